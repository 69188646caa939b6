#include "foam/foam_scene.h"

#include <gtest/gtest.h>

#include "shapes/line_item.h"
#include "shapes/rect_item.h"
#include "shapes/watermark_item.h"

namespace quarv {
namespace {

// A shape whose outline is exactly the polylines it is given.
class PolylineShape : public ShapeItem {
  public:
    PolylineShape(QString id, std::vector<PolylineContour> polylines)
        : ShapeItem(std::move(id), QPointF(), 0), polylines_(std::move(polylines)) {}

    ShapeType type() const override { return ShapeType::text; }
    QRectF localBounds() const override { return QRectF(); }
    void paint(QPainter&, const ShapePaint&) const override {}
    bool hitTestOutline(QPointF, double) const override { return false; }
    bool containsPoint(QPointF) const override { return false; }
    void resize(ResizeHandle, QPointF) override {}
    Path2D outlinePathWorld() const override { return Path2D(); }
    // The contours of the scene come from here. The argument is ignored, so the point counts a
    // test asks for are exactly the ones that reach the thinning step.
    std::vector<PolylineContour> outlinePolylines(double) const override { return polylines_; }

  private:
    std::vector<PolylineContour> polylines_;
};

// The x of a point is its index, so the points that survive thinning tell which source points were
// chosen.
PolylineContour numberedPoints(int count, bool closed = true) {
    PolylineContour contour;
    contour.closed = closed;
    for (int i = 0; i < count; ++i) {
        contour.points.emplace_back(i, 0);
    }
    return contour;
}

PlateauPtr plateau(QString name, QSizeF size, std::optional<FoamStock> stock = {},
                   ShapeList shapes = {}) {
    // The name doubles as the id, so plateaus used together in a test need different names.
    auto result = std::make_shared<FoamPlateau>(name, name, size, 30.0, std::move(stock),
                                                std::nullopt, std::move(shapes));
    return result;
}

TEST(FoamSceneTest, PlateauWithoutStockIsTheDefaultRectangle) {
    const Json scene = buildPlateausFoamScenePayload({plateau("P1", QSizeF(420, 650))});
    // The default stock is written out in full: its unit square is scaled to the slab, giving
    // corners in millimetres, and both default colours appear.
    EXPECT_EQ(encodeJson(scene, false),
              R"({"plateaus":[{"workArea":{"width":420.0,"height":650.0},"plateThickness":30.0,)"
              R"("stock":{"outline":[{"x":0.0,"y":0.0},{"x":420.0,"y":0.0},{"x":420.0,"y":650.0},)"
              R"({"x":0.0,"y":650.0}],"topColor":"#080808","coreColor":"#b01820"},"shapes":[],)"
              R"("name":"P1","offset":{"x":0.0,"y":0.0}}]})");
}

TEST(FoamSceneTest, ColoursAreLowerCaseRgbWithoutAlpha) {
    // The first byte is the alpha: 0x80FFA0C0 loses its 80 and becomes ffa0c0. The second colour
    // checks that leading zeros are kept, as 000a0b has to stay six digits long.
    const FoamStock stock(FoamStockShape::rectangle, {}, 0x80FFA0C0u, 0xFF000A0Bu);
    const Json slab = buildFoamScenePayload(stock, {}, QSizeF(100, 100), 10);
    EXPECT_EQ(slab["stock"]["topColor"], "#ffa0c0");
    EXPECT_EQ(slab["stock"]["coreColor"], "#000a0b");
}

TEST(FoamSceneTest, PointsAreRoundedToThreeDecimalsHalvesAwayFromZero) {
    struct Case {
        double value;
        double written;
    };
    // 0.0625 is exact in binary, so 62.5 thousandths is a true half: it goes to 63, where rounding
    // to even would give 62. 1.23449 must go down to 1.234, which fails if it is first rounded to
    // four decimals.
    for (const Case& c : {Case{1.23449, 1.234}, Case{-2.0005, -2.001}, Case{0.0625, 0.063},
                          Case{-0.0625, -0.063}, Case{7.0, 7.0}}) {
        EXPECT_EQ(foamScenePoint(QPointF(c.value, 0))["x"].get<double>(), c.written) << c.value;
    }
}

TEST(FoamSceneTest, LongContoursAreThinnedTo600EvenlySpreadPoints) {
    const PolylineShape shape("s", {numberedPoints(1500)});
    const Json contours = foamSceneShape(shape)["contours"];
    ASSERT_EQ(contours.size(), 1u);
    const Json& points = contours[0]["points"];
    ASSERT_EQ(points.size(), 600u);
    // The step is 1500 / 600 = 2.5 and the index is cut to a whole number: 2.5 gives 2, 7.5 gives
    // 7, 12.5 gives 12. The last one is 599 * 2.5 = 1497.5, hence 1497, so the final source point
    // is not kept.
    const int expected[] = {0, 2, 5, 7, 10, 12, 15};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(points[i]["x"].get<double>(), expected[i]) << i;
    }
    EXPECT_EQ(points[599]["x"].get<double>(), 1497.0);
    // At the cap the points are used unchanged.
    EXPECT_EQ(foamSceneShape(
                  PolylineShape("s", {numberedPoints(600)}))["contours"][0]["points"][599]["x"],
              599.0);
}

TEST(FoamSceneTest, AShapeKeepsItsFirst48ContoursOfTwoPointsOrMore) {
    std::vector<PolylineContour> polylines;
    polylines.push_back(numberedPoints(1));  // too short: skipped, not counted
    for (int i = 0; i < 50; ++i) {
        PolylineContour contour = numberedPoints(3);
        // Marks the contour with its number, so the checks below can tell that 0 to 47 were kept
        // and the last two dropped.
        contour.points[0].setY(i);
        polylines.push_back(contour);
    }
    const Json contours = foamSceneShape(PolylineShape("text", polylines))["contours"];
    ASSERT_EQ(contours.size(), 48u);
    EXPECT_EQ(contours[0]["points"][0]["y"], 0.0);
    EXPECT_EQ(contours[47]["points"][0]["y"], 47.0);
}

TEST(FoamSceneTest, ShapeObjectCarriesAreaAbsoluteDepthAndOpenContours) {
    auto line = std::make_shared<LineItem>("line_1", QPointF(50, 50), 20.0);
    line->name = "Trait";
    line->machining.area = CutArea::pocket;
    // A negative depth is written as its absolute value, 3.0.
    line->machining.depthMm = -3;
    // Turning machining off does not remove the shape from the scene, and the key list below shows
    // that the flag is not written.
    line->isMachiningEnabled = false;
    const Json shape = foamSceneShape(*line);
    EXPECT_EQ(shape["id"], "line_1");
    EXPECT_EQ(shape["name"], "Trait");
    EXPECT_EQ(shape["area"], "pocket");
    EXPECT_EQ(shape["depth"], 3.0);
    ASSERT_EQ(shape["contours"].size(), 1u);
    EXPECT_FALSE(shape["contours"][0]["closed"].get<bool>());
    std::vector<std::string> keys;
    for (const auto& item : shape.items()) {
        keys.push_back(item.key());
    }
    // Fixes both the set of keys and their order.
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "area", "depth", "contours"}));
}

TEST(FoamSceneTest, WatermarksAreLeftOutAndShapeOrderKept) {
    auto rect = std::make_shared<RectItem>("rect_1", QPointF(50, 50), 20, 10);
    rect->machining.area = CutArea::contourOutside;
    auto watermark = std::make_shared<WatermarkItem>(QByteArray(), "wm_1", QSizeF(10, 10),
                                                     QPointF(20, 20), 10, 10, 0.5);
    auto line = std::make_shared<LineItem>("line_1", QPointF(30, 30));
    // The watermark sits between the two others, so leaving it out must close the gap without
    // disturbing their order.
    const Json slab =
        buildFoamScenePayload(FoamStock(), {rect, watermark, line}, QSizeF(200, 100), 20);
    ASSERT_EQ(slab["shapes"].size(), 2u);
    EXPECT_EQ(slab["shapes"][0]["id"], "rect_1");
    EXPECT_EQ(slab["shapes"][0]["area"], "contourOutside");
    EXPECT_TRUE(slab["shapes"][0]["contours"][0]["closed"].get<bool>());
    EXPECT_EQ(slab["shapes"][1]["id"], "line_1");
}

TEST(FoamSceneTest, TwoPlateausInOrderEachWithItsOffset) {
    PlateauPtr first = plateau("A", QSizeF(100, 100));
    PlateauPtr second = plateau("B", QSizeF(200, 50),
                                FoamStock(FoamStockShape::round, {}, 0xFFFFFFFFu, 0xFF00FF00u));
    // Offsets are rounded to three decimals like points: 200.00049 goes down to 200.0 and 12.3456
    // up to 12.346.
    second->offset = QPointF(200.00049, 12.3456);
    const Json plateaus = buildPlateausFoamScenePayload({first, second})["plateaus"];
    ASSERT_EQ(plateaus.size(), 2u);
    EXPECT_EQ(plateaus[0]["name"], "A");
    EXPECT_EQ(plateaus[1]["name"], "B");
    EXPECT_EQ(encodeJson(plateaus[1]["offset"], false), R"({"x":200.0,"y":12.346})");
    // The round stock is written as a polygon of 128 points.
    EXPECT_EQ(plateaus[1]["stock"]["outline"].size(), 128u);
    EXPECT_EQ(plateaus[1]["stock"]["coreColor"], "#00ff00");
}

TEST(FoamSceneTest, SceneReplacesTheFirstTokenOnlyAsBase64OfUtf8Json) {
    // The two escaped bytes are é in UTF-8. With plateaus put before name, the expected text also
    // needs the keys in insertion order, not sorted.
    const Json scene = {{"plateaus", Json::array()}, {"name", "mousse \xC3\xA9"}};
    const QByteArray page =
        placeFoamSceneInPage("a __QUARV_SCENE_BASE64__ b __QUARV_SCENE_BASE64__", scene);
    const QByteArray base64 = QByteArray(R"({"plateaus":[],"name":"mousse é"})").toBase64();
    // The second token stays in the page as plain text, so the replacement stops after one match.
    EXPECT_EQ(page, "a " + base64 + " b __QUARV_SCENE_BASE64__");
}

}  // namespace
}  // namespace quarv
