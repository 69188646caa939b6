#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "cam/clearance_clipping.h"
#include "cam/gcode_exporter.h"
#include "fake_shapes.h"
#include "shapes/circle_item.h"
#include "shapes/line_item.h"
#include "shapes/rect_item.h"
#include "utils/geo_utils.h"

namespace quarv {
namespace {

using Points = std::vector<QPointF>;
using testing::FakePathItem;
using testing::FakeTextItem;
using testing::squarePolygon;

MachiningSettings profile(CutArea area, double tool = 6) {
    MachiningSettings m;
    m.area = area;
    m.toolDiameterMm = tool;
    m.stockAllowanceMm = 0;
    m.contourAllowanceMm = 0;
    return m;
}

QRectF boundsOf(const AnnotatedPolylineContour& c) {
    return boundsOfPoints(c.points);
}

TEST(ToolpathBuilder, RectangleInsideAndOutsideProfiles) {
    RectItem rect("rect_0001", QPointF(50, 50), 20, 10);
    GCodeExporter exporter;

    rect.machining = profile(CutArea::contour);
    const auto inside = exporter.buildToolpathsForShape(rect);
    ASSERT_EQ(inside.size(), 1u);
    EXPECT_TRUE(inside[0].closed);
    EXPECT_EQ(inside[0].points.size(), 4u);
    EXPECT_EQ(boundsOf(inside[0]), QRectF(43, 48, 14, 4));

    rect.machining = profile(CutArea::contourOutside);
    const auto outside = exporter.buildToolpathsForShape(rect);
    ASSERT_EQ(outside.size(), 1u);
    EXPECT_TRUE(outside[0].closed);
    EXPECT_EQ(outside[0].points.size(), 4u) << "sharp corners";
    EXPECT_EQ(boundsOf(outside[0]), QRectF(37, 42, 26, 16));
}

TEST(ToolpathBuilder, AllowancesWidenTheProfileOffset) {
    CircleItem circle("circle_0001", QPointF(0, 0), 20);
    circle.machining = profile(CutArea::contourOutside);
    circle.machining.stockAllowanceMm = 0.5;
    circle.machining.contourAllowanceMm = 0.25;
    GCodeExporter exporter;
    const auto paths = exporter.buildToolpathsForShape(circle);
    ASSERT_EQ(paths.size(), 1u);
    for (const QPointF& p : paths[0].points) {
        EXPECT_NEAR(std::hypot(p.x(), p.y()), 23.75, 0.05);
    }
}

TEST(ToolpathBuilder, OpenOutlinesAreFollowedAsTheyAre) {
    auto line = LineItem::fromWorldPoints("line_0001", QPointF(0, 0), QPointF(30, 0));
    FakePathItem open("path_0002", {{0, 0}, {10, 0}, {10, 10}}, {}, false);
    GCodeExporter exporter;
    for (CutArea area : {CutArea::contour, CutArea::contourOutside, CutArea::pocket}) {
        line->machining = profile(area);
        const auto linePaths = exporter.buildToolpathsForShape(*line);
        ASSERT_EQ(linePaths.size(), 1u);
        EXPECT_FALSE(linePaths[0].closed);
        EXPECT_EQ(linePaths[0].points.front(), QPointF(0, 0));
        EXPECT_EQ(linePaths[0].points.back(), QPointF(30, 0));

        open.machining = profile(area);
        const auto pathPaths = exporter.buildToolpathsForShape(open);
        ASSERT_EQ(pathPaths.size(), 1u);
        EXPECT_EQ(pathPaths[0].points, (Points{{0, 0}, {10, 0}, {10, 10}}));
    }
}

TEST(ToolpathBuilder, LaserOutsideProfileIsCutInside) {
    RectItem rect("rect_0001", QPointF(50, 50), 20, 10);
    rect.machining = profile(CutArea::contourOutside, 0.2);
    rect.machining.toolType = ToolType::laser;
    GCodeExporter exporter;
    const auto paths = exporter.buildToolpathsForShape(rect);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(boundsOf(paths[0]), QRectF(40.1, 45.1, 19.8, 9.8));
}

TEST(ToolpathBuilder, NoToolDiameterMeansNoToolpath) {
    RectItem rect("rect_0001", QPointF(50, 50), 20, 10);
    GCodeExporter exporter;
    for (double diameter : {0.0, -3.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        rect.machining = profile(CutArea::contour, diameter);
        EXPECT_TRUE(exporter.buildToolpathsForShape(rect).empty()) << diameter;
    }
}

TEST(ToolpathBuilder, ProfilesAreOrientedForTheCutDirection) {
    CircleItem circle("circle_0001", QPointF(0, 0), 10);
    GCodeExporter exporter;
    struct Case {
        CutArea area;
        CutDirection direction;
        bool negativeArea;
    };
    for (const Case& c : {Case{CutArea::contour, CutDirection::climb, true},
                          Case{CutArea::contour, CutDirection::conventional, false},
                          Case{CutArea::contourOutside, CutDirection::climb, false},
                          Case{CutArea::contourOutside, CutDirection::conventional, true}}) {
        circle.machining = profile(c.area, 2);
        circle.machining.direction = c.direction;
        const auto paths = exporter.buildToolpathsForShape(circle);
        ASSERT_EQ(paths.size(), 1u);
        EXPECT_EQ(signedArea(paths[0].points) < 0, c.negativeArea);
    }
}

// A letter "O": a 20 mm square outline with a 10 mm square counter.
std::shared_ptr<FakeTextItem> letterO() {
    return std::make_shared<FakeTextItem>(
        "text_0001", std::vector<Points>{squarePolygon({0, 0}, 20), squarePolygon({5, 5}, 10)});
}

TEST(ToolpathBuilder, MilledTextIsCutInsideItsLettersAndAroundItsCounters) {
    auto text = letterO();
    text->machining = profile(CutArea::contour, 2);
    GCodeExporter exporter;
    const auto paths = exporter.buildToolpathsForShape(*text);
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(boundsOf(paths[0]), QRectF(1, 1, 18, 18));
    EXPECT_EQ(boundsOf(paths[1]), QRectF(4, 4, 12, 12));
}

TEST(ToolpathBuilder, OutsideProfileFollowsHolesOnTheirOwnInside) {
    // The tool must stay out of the letter's body: around the outline on its
    // outside, around the counter inside the counter.
    auto text = letterO();
    text->machining = profile(CutArea::contourOutside, 2);
    GCodeExporter exporter;
    const auto paths = exporter.buildToolpathsForShape(*text);
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(boundsOf(paths[0]), QRectF(-1, -1, 22, 22));
    EXPECT_EQ(boundsOf(paths[1]), QRectF(6, 6, 8, 8));
    // Both run the same way round: the counter's path turns with the
    // material on the same hand as the outline's.
    EXPECT_EQ(signedArea(paths[0].points) < 0, signedArea(paths[1].points) > 0);
}

TEST(ToolpathBuilder, NestingDepthsCountTheEnclosingPolygons) {
    EXPECT_EQ(computePolygonNestingDepths({squarePolygon({0, 0}, 50),
                                           squarePolygon({10, 10}, 30),
                                           squarePolygon({20, 20}, 10),
                                           squarePolygon({60, 0}, 5),
                                           {{0, 0}, {1, 1}}}),
              (std::vector<int>{0, 1, 2, 0, 0}));
    EXPECT_TRUE(computePolygonNestingDepths({}).empty());
}

TEST(ToolpathBuilder, GroupMemberInsideTheShapeIsAvoided) {
    auto host = std::make_shared<RectItem>("rect_0001", QPointF(50, 50), 40, 40);
    auto inner = std::make_shared<CircleItem>("circle_0002", QPointF(50, 36), 3);
    auto beside = std::make_shared<CircleItem>("circle_0003", QPointF(150, 50), 3);
    host->machining = profile(CutArea::contour, 6);
    host->contourGroupId = " g1 ";
    inner->contourGroupId = "g1";
    inner->machining.stockAllowanceMm = 0.5;
    inner->isMachiningEnabled = false;  // still counts
    beside->contourGroupId = "g1";
    GCodeExporter exporter;
    exporter.allShapes = {host, inner, beside};

    const auto areas = exporter.groupForbiddenAreasForShapeIn(exporter.allShapes, *host);
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_DOUBLE_EQ(areas[0].clearanceMm, 3.5);

    // The inside profile starts at (33, 33) and runs along y = 33, passing
    // 0 .. 3 mm from the inner circle (radius 3 at y 36): that stretch is cut
    // away, leaving two open pieces.
    const auto avoided = exporter.buildToolpathsForShapeWithGroupAvoids(*host);
    ASSERT_EQ(avoided.size(), 2u);
    for (const auto& piece : avoided) {
        EXPECT_FALSE(piece.closed);
        for (const QPointF& p : piece.points) {
            EXPECT_GE(distancePointToSegment(QPointF(50, 36), p, p), 3 + 3.5 - 0.01)
                << "the circle is sampled as a polygon";
        }
    }
    EXPECT_EQ(exporter.buildToolpathsForShape(*host).size(), 1u);
    EXPECT_TRUE(exporter.buildToolpathsForShape(*host)[0].closed);

    inner->contourGroupId = "other";
    EXPECT_TRUE(exporter.groupForbiddenAreasForShapeIn(exporter.allShapes, *host).empty());
}

// A shape whose outline cannot be computed.
class BrokenShape : public FakePathItem {
  public:
    BrokenShape() : FakePathItem("path_0009", {}, {}, true) {}
    std::vector<PolylineContour> machiningOutlinePolylines(double) const override {
        throw std::runtime_error("broken outline");
    }
    std::optional<PolylineWithCornerRadii> cornerRoundedPolyline() const override { return {}; }
};

TEST(ToolpathPreview, GivesOneEntryPerContourAndRestoresTheJobFields) {
    auto rect = std::make_shared<RectItem>("rect_0001", QPointF(100, 600), 40, 20);
    rect->machining = profile(CutArea::contour);
    rect->machining.depthMm = 3;
    rect->machining.passDepthMm = 1.5;
    auto text = letterO();
    text->machining = profile(CutArea::contour, 2);
    auto laser = std::make_shared<RectItem>("rect_0003", QPointF(10, 10), 5, 5);
    laser->machining.toolType = ToolType::laser;
    auto disabled = std::make_shared<CircleItem>("circle_0004", QPointF(10, 10), 5);
    disabled->isMachiningEnabled = false;

    GCodeExporter exporter;
    exporter.gcodeOriginMm = QPointF(0, 650);
    const ShapeList before{disabled};
    exporter.allShapes = before;
    const ShapeList job{rect, text, laser, disabled};
    const auto entries = exporter.buildToolpathPreview(job, job, nullptr);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].shapeId, "rect_0001");
    EXPECT_EQ(boundsOfPoints(entries[0].contour.points), QRectF(83, 593, 34, 14))
        << "the rectangle's exact program mapped back to the world";
    EXPECT_DOUBLE_EQ(entries[0].depthMm, 3);
    EXPECT_DOUBLE_EQ(entries[0].passDepthMm, 1.5);
    EXPECT_DOUBLE_EQ(entries[0].toolDiameterMm, 6);
    EXPECT_FALSE(entries[0].pointDepthsMm);
    EXPECT_EQ(entries[1].shapeId, "text_0001");
    EXPECT_EQ(entries[2].shapeId, "text_0001");
    EXPECT_EQ(exporter.gcodeOriginMm, QPointF(0, 650));
    EXPECT_EQ(exporter.allShapes, before);

    auto broken = std::make_shared<BrokenShape>();
    EXPECT_THROW(exporter.buildToolpathPreview({broken}, {broken}, nullptr), std::runtime_error);
    EXPECT_EQ(exporter.gcodeOriginMm, QPointF(0, 650));
    EXPECT_EQ(exporter.allShapes, before);
}

}  // namespace
}  // namespace quarv
