/*
 * Exercises a text shape from its stored fields through to its geometry: the polylines in world
 * coordinates, the painted path, the local bounds, hit testing, resizing and painting. The
 * single-stroke cases build their item with one helper and compare against coordinates worked out
 * by hand, so they load no font files. The TrueType cases share a fixture that first fills the
 * static font library and skips a test when the regular Roboto face is absent; they compare
 * against the lower-level layout functions or against the item's own polylines at a known step.
 * Lengths are in millimetres and y grows downward, so the top of a glyph has the smaller y.
 */
#include "shapes/text_item.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>

#include "shapes/single_stroke_font.h"
#include "shapes/text_font_library.h"
#include "shapes/text_layout.h"
#include "shapes/true_type_text.h"
#include "text_font_test_support.h"
#include "utils/geo_utils.h"
#include "utils/math.h"

namespace quarv {
namespace {

// Pools the points of all contours before measuring, so the result is one box around the whole
// text rather than a box per stroke.
QRectF boundsOf(const std::vector<PolylineContour>& contours) {
    std::vector<QPointF> all;
    for (const PolylineContour& c : contours) {
        all.insert(all.end(), c.points.begin(), c.points.end());
    }
    return boundsOfPoints(all);
}

// Compares contour by contour and point by point, so the order of strokes and the starting point
// of each one matter as well as the shape. The sizes are asserted before indexing, which keeps the
// loops in range. A failed assertion leaves this helper only; the calling test carries on.
void expectSameContours(const std::vector<PolylineContour>& actual,
                        const std::vector<PolylineContour>& expected, double tolerance = 1e-9) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i].closed, expected[i].closed);
        ASSERT_EQ(actual[i].points.size(), expected[i].points.size()) << "contour " << i;
        for (std::size_t j = 0; j < expected[i].points.size(); ++j) {
            EXPECT_NEAR(actual[i].points[j].x(), expected[i].points[j].x(), tolerance);
            EXPECT_NEAR(actual[i].points[j].y(), expected[i].points[j].y(), tolerance);
        }
    }
}

// Builds an upright or turned single-stroke text that is not italic. The default position lies
// away from the origin, so geometry left in local coordinates would not match the expected world
// points.
TextItem monoText(const QString& text, double height = 10, QPointF position = {100, 50},
                  double rotationDeg = 0) {
    return TextItem(QStringLiteral("text_0001"), position, text, height, TextVectorFont::monoLine,
                    false, rotationDeg);
}

// The display name starts out equal to the id, and machining is on without being asked for. Font
// names convert in both directions, and an unknown name yields an empty optional rather than some
// default font.
TEST(TextItem, ConstructorRestoresStoredFieldsWithBaseDefaults) {
    TextItem item(QStringLiteral("text_0007"), {3, 4}, QStringLiteral("Hi"), 12,
                  TextVectorFont::robotoBold, true, 30);
    EXPECT_EQ(item.type(), ShapeType::text);
    EXPECT_EQ(item.id(), QStringLiteral("text_0007"));
    EXPECT_EQ(item.name, QStringLiteral("text_0007"));
    EXPECT_EQ(item.text, QStringLiteral("Hi"));
    EXPECT_EQ(item.heightMm, 12);
    EXPECT_TRUE(item.italic);
    EXPECT_EQ(item.fontFamily, TextVectorFont::robotoBold);
    EXPECT_EQ(item.rotationDeg, 30);
    EXPECT_TRUE(item.isMachiningEnabled);
    EXPECT_EQ(toString(item.fontFamily), QStringLiteral("robotoBold"));
    EXPECT_EQ(textVectorFontFromString(QStringLiteral("timesNewRoman")),
              TextVectorFont::timesNewRoman);
    EXPECT_FALSE(textVectorFontFromString(QStringLiteral("comicSans")).has_value());
}

TEST(TextItem, MonoLineTextIsCentredOnItsPosition) {
    const TextItem item = monoText(QStringLiteral("A"));
    // "A" spans 0.62 .. 5.58 by 0 .. 10 before centring about (3.1, 5).
    expectSameContours(item.toWorldPolylines(0.5), {{{{97.52, 55}, {100, 45}, {102.48, 55}}, false},
                                                    {{{98.388, 50.8}, {101.612, 50.8}}, false}});
    const QRectF local = item.localBounds();
    EXPECT_NEAR(local.left(), -2.48, 1e-9);
    EXPECT_NEAR(local.top(), -5, 1e-9);
    EXPECT_NEAR(local.width(), 4.96, 1e-9);
    EXPECT_NEAR(local.height(), 10, 1e-9);
    // The painted path and the polylines are the same strokes.
    expectSameContours(item.outlinePathWorld().flatten(), item.outlinePolylines(0.5));
}

// An unusable height is treated like a missing text: no contours, an empty path and a default
// rectangle. None of these inputs may produce points that are not numbers.
TEST(TextItem, TextsWithoutInkGiveNothing) {
    struct Case {
        const char* label;
        QString text;
        double height;
    };
    const Case cases[] = {
        {"empty", QString(), 10},
        {"spaces", QStringLiteral("   "), 10},
        {"line breaks only", QStringLiteral("\r\n\n"), 10},
        {"zero height", QStringLiteral("AB"), 0},
        {"negative height", QStringLiteral("AB"), -4},
        {"NaN height", QStringLiteral("AB"), std::nan("")},
        {"infinite height", QStringLiteral("AB"), INFINITY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const TextItem item = monoText(c.text, c.height);
        EXPECT_TRUE(item.toWorldPolylines(0.5).empty());
        EXPECT_TRUE(item.outlinePolylines(0.1).empty());
        EXPECT_TRUE(item.outlinePathWorld().isEmpty());
        EXPECT_EQ(item.localBounds(), QRectF());
        // The probe is the item's own position, the place where a leftover box or margin around
        // nothing would be hit first.
        EXPECT_FALSE(item.containsPoint({100, 50}));
        EXPECT_FALSE(item.hitTestOutline({100, 50}, 5));
    }
}

// A single horizontal stroke has width but no height. It still yields a polyline and is centred on
// its position, yet the path counts as empty and both hit tests fail, even for a point lying
// exactly on the stroke.
TEST(TextItem, FlatTextIsCentredButHasNoArea) {
    const TextItem dash = monoText(QStringLiteral("-"));
    // The stroke runs 0.2 .. 0.8 glyph widths (1.24 .. 4.96 mm) at mid height.
    expectSameContours(dash.toWorldPolylines(0.5), {{{{98.14, 50}, {101.86, 50}}, false}});
    EXPECT_NEAR(dash.localBounds().center().x(), 0, 1e-9);
    EXPECT_NEAR(dash.localBounds().center().y(), 0, 1e-9);
    EXPECT_FALSE(dash.containsPoint({100, 50}));
    EXPECT_TRUE(dash.outlinePathWorld().isEmpty());
    EXPECT_FALSE(dash.hitTestOutline({100, 50}, 1));
}

// A carriage return followed by a line feed must count as one break, and either character alone as
// one break too. Counting the pair twice would insert an extra empty line and shift the whole
// centred block. The third text mixes styles: one pair, then two lone carriage returns that leave
// an empty line between C and D.
TEST(TextItem, AllLineBreakStylesGiveTheSameGeometry) {
    const auto reference = monoText(QStringLiteral("AB\nC\n\nD")).toWorldPolylines(0.5);
    expectSameContours(monoText(QStringLiteral("AB\r\nC\r\n\r\nD")).toWorldPolylines(0.5),
                       reference);
    expectSameContours(monoText(QStringLiteral("AB\rC\r\rD")).toWorldPolylines(0.5), reference);
    expectSameContours(monoText(QStringLiteral("AB\r\nC\r\rD")).toWorldPolylines(0.5), reference);
    EXPECT_EQ(monoText(QStringLiteral("AB\rC\r\rD")).localBounds(),
              monoText(QStringLiteral("AB\nC\n\nD")).localBounds());
}

// The round glyph is eight segments through nine points, with the last point repeating the first.
// It is closed by that repeated point and not by the flag, so code that drops repeated ends must
// leave open contours alone.
TEST(TextItem, RoundGlyphStaysAnOpenPolylineBackToItsStart) {
    const auto contours = monoText(QStringLiteral("O")).toWorldPolylines(0.5);
    ASSERT_EQ(contours.size(), 1u);
    EXPECT_FALSE(contours[0].closed);
    EXPECT_EQ(contours[0].points.size(), 9u);
    EXPECT_EQ(contours[0].points.front(), contours[0].points.back());
}

// The third case shows every rule at once: (5e-7, 0) falls to its neighbour (0, 0), (1, 1e-7)
// falls to (1, 0), and the final (2e-7, 0) goes because it matches the start of a closed contour.
// The first two cases have the same points and differ only in the flag, which decides whether the
// repeated start survives. Cleaning may leave two points, one or none, so callers cannot count on
// a polygon.
TEST(TextItem, CleaningDropsNearDuplicatesAndAClosedContoursRepeatedStart) {
    struct Case {
        std::vector<QPointF> in;
        bool closed;
        std::vector<QPointF> out;
    };
    const Case cases[] = {
        {{{0, 0}, {1, 0}, {1, 1}, {0, 0}}, true, {{0, 0}, {1, 0}, {1, 1}}},
        {{{0, 0}, {1, 0}, {1, 1}, {0, 0}}, false, {{0, 0}, {1, 0}, {1, 1}, {0, 0}}},
        {{{0, 0}, {5e-7, 0}, {1, 0}, {1, 1e-7}, {1, 1}, {2e-7, 0}}, true, {{0, 0}, {1, 0}, {1, 1}}},
        {{{0, 0}, {1, 0}, {0, 0}}, true, {{0, 0}, {1, 0}}},
        {{{0, 0}, {0, 0}}, true, {{0, 0}}},
        {{}, true, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cleanContourPoints(c.in, c.closed), c.out);
    }
}

// The expected points come from the upright text by swapping coordinates, without using any
// rotation code. The position is off the origin, so turning about the origin instead would fail.
// For example, an offset of (2, -5) becomes (5, 2).
TEST(TextItem, RotationTurnsThePolylinesAboutThePosition) {
    const QPointF position(40, -20);
    const auto upright = monoText(QStringLiteral("R2"), 10, position).toWorldPolylines(0.5);
    const auto turned = monoText(QStringLiteral("R2"), 10, position, 90).toWorldPolylines(0.5);
    std::vector<PolylineContour> expected = upright;
    for (PolylineContour& c : expected) {
        for (QPointF& p : c.points) {
            // A quarter turn from +x toward +y: (x, y) -> (-y, x) about the position.
            const QPointF d = p - position;
            p = position + QPointF(-d.y(), d.x());
        }
    }
    expectSameContours(turned, expected);
}

// Dragging any handle keeps the opposite edge or corner of the text's box in
// place: the text keeps its aspect ratio and slides by half the drag.
TEST(TextItem, ResizeKeepsTheOppositeSideOfTheBoxInPlace) {
    struct Case {
        ResizeHandle handle;
        QPointF anchor;     // fixed point of the box, in units of (w/2, h/2)
        QPointF localDrag;  // in units of (a, 1) mm, a = width / height
    };
    const Case cases[] = {
        {ResizeHandle::topLeft, {1, 1}, {-3, -3}},     {ResizeHandle::top, {0, 1}, {0, -3}},
        {ResizeHandle::topRight, {-1, 1}, {3, -3}},    {ResizeHandle::right, {-1, 0}, {3, 0}},
        {ResizeHandle::bottomRight, {-1, -1}, {3, 3}}, {ResizeHandle::bottom, {0, -1}, {0, 3}},
        {ResizeHandle::bottomLeft, {1, -1}, {-3, 3}},  {ResizeHandle::left, {1, 0}, {-3, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.handle));
        TextItem item = monoText(QStringLiteral("QUARV"), 10, {20, 30}, 30);
        const QRectF before = item.localBounds();
        // The drags are scaled by this ratio so that a sideways pull of 3a and a vertical pull of
        // 3 ask for the same growth. Each handle therefore ends at 10 + 3 = 13 mm, and a corner
        // drag agrees on both axes.
        const double a = before.width() / before.height();
        // Local bounds are centred on zero, so half the width and height reach the edges. The item
        // is captured by reference: the second call uses the position as moved by the resize.
        auto anchorWorld = [&](const QRectF& b) {
            return item.localToWorld(
                QPointF(c.anchor.x() * b.width() / 2, c.anchor.y() * b.height() / 2));
        };
        const QPointF fixedBefore = anchorWorld(before);
        const QPointF drag(c.localDrag.x() * a, c.localDrag.y());
        // The drag is given in the text's own frame and turned by the item's 30 degrees, because a
        // resize takes the movement in world coordinates.
        item.resize(c.handle, rotatePoint(drag, degToRad(30)));
        EXPECT_NEAR(item.heightMm, 13, 1e-9);
        const QPointF fixedAfter = anchorWorld(item.localBounds());
        EXPECT_NEAR(fixedAfter.x(), fixedBefore.x(), 1e-9);
        EXPECT_NEAR(fixedAfter.y(), fixedBefore.y(), 1e-9);
    }
}

// Pulling the top edge down by 15 asks for 10 - 15 = -5 mm, which is held at 1, while the position
// still moves by half the drag, 7.5. The later pull of 20000 is held at the upper limit of 10000.
TEST(TextItem, ResizeClampsTheHeightButStillSlides) {
    TextItem item = monoText(QStringLiteral("A"), 10, {0, 0});
    item.resize(ResizeHandle::top, {0, 15});
    EXPECT_EQ(item.heightMm, 1);
    EXPECT_EQ(item.position, QPointF(0, 7.5));
    EXPECT_NEAR(item.localBounds().height(), 1, 1e-9);

    item.resize(ResizeHandle::bottom, {0, 20000});
    EXPECT_EQ(item.heightMm, 10000);

    // A flat text counts as square: dragging right by 4 adds 4.
    TextItem dash = monoText(QStringLiteral("-"), 10, {0, 0});
    // With no height there is no width-to-height ratio to divide by, so the ratio is taken as 1
    // and the sideways drag goes straight into the height: 10 + 4 = 14.
    dash.resize(ResizeHandle::right, {4, 0});
    EXPECT_NEAR(dash.heightMm, 14, 1e-9);

    // A drag that is not a number changes nothing.
    TextItem kept = monoText(QStringLiteral("A"), 10, {0, 0});
    // One bad component is enough to reject the whole drag, even though the other one is finite
    // here.
    kept.resize(ResizeHandle::right, {std::nan(""), 1});
    kept.resize(ResizeHandle::bottom, {0, INFINITY});
    EXPECT_EQ(kept.heightMm, 10);
    EXPECT_EQ(kept.position, QPointF(0, 0));
}

// Zero, negative and non-finite heights all become 1; infinity is not turned into the upper limit
// that resizing uses. A small positive value such as 0.2 is kept, so the lower limit of 1 applied
// while dragging does not hold here.
TEST(TextItem, UpdateHeightReplacesUnusableValuesByOne) {
    struct Case {
        double in;
        double stored;
    };
    for (const Case c : {Case{7, 7}, Case{0, 1}, Case{-3, 1}, Case{std::nan(""), 1},
                         Case{INFINITY, 1}, Case{0.2, 0.2}}) {
        TextItem item = monoText(QStringLiteral("A"));
        item.updateHeight(c.in);
        EXPECT_EQ(item.heightMm, c.stored);
        EXPECT_NEAR(item.localBounds().height(), c.stored, 1e-9);
    }
}

// The bounds must reflect the fields as they are when asked for. The end of the test writes two
// fields without any update call and expects the first box back, so geometry remembered from the
// italic "II" must not be returned.
TEST(TextItem, UpdatesAndDirectWritesReshapeTheText) {
    TextItem item = monoText(QStringLiteral("I"));
    const QRectF narrow = item.localBounds();
    item.updateText(QStringLiteral("II"));
    EXPECT_GT(item.localBounds().width(), narrow.width());
    item.updateItalic(true);
    EXPECT_GT(item.localBounds().width(), narrow.width() * 2);
    // A field written directly (as a reader restoring a shape might) is
    // picked up as well.
    item.text = QStringLiteral("I");
    item.italic = false;
    EXPECT_EQ(item.localBounds(), narrow);
}

TEST(TextItem, ContainsPointUsesTheBoxGrownByAMargin) {
    // "I" at 10 mm: box 4.96 x 10 around (100, 50); margin max(0.5, 1.5) = 1.5.
    const TextItem item = monoText(QStringLiteral("I"));
    struct Case {
        QPointF point;
        bool inside;
    };
    // The grown box includes its top edge but not its right or bottom edge: y 43.5 is a hit, while
    // x 103.98 and y 56.5 are misses.
    const Case cases[] = {
        {{100, 50}, true},          {{102.48 + 1.4, 50}, true}, {{102.48 + 1.5, 50}, false},
        {{97.52 - 1.49, 50}, true}, {{100, 45 - 1.5}, true},    {{100, 55 + 1.5}, false},
        {{100, 55 + 1.49}, true},   {{110, 50}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(item.containsPoint(c.point), c.inside) << c.point.x() << ", " << c.point.y();
    }
    // A small text keeps a margin of at least half a millimetre.
    const TextItem tiny = monoText(QStringLiteral("I"), 2);
    // At 2 mm the proportional margin would be 0.3, so the floor of 0.5 applies. The half width is
    // 0.496, which puts the limit at 100.996, between the two probes.
    EXPECT_TRUE(tiny.containsPoint({100 + 0.496 + 0.45, 50}));
    EXPECT_FALSE(tiny.containsPoint({100 + 0.496 + 0.55, 50}));
    // Rotated texts test in their own frame.
    const TextItem turned = monoText(QStringLiteral("I"), 10, {100, 50}, 90);
    // After a quarter turn the half width plus margin, 2.48 + 1.5 = 3.98, lies along y, so 53.5 is
    // inside and 54.5 outside. The half height plus margin, 6.5, now lies along x and takes in
    // 106.
    EXPECT_TRUE(turned.containsPoint({100, 53.5}));
    EXPECT_FALSE(turned.containsPoint({100, 54.5}));
    EXPECT_TRUE(turned.containsPoint({106, 50}));
}

// Distance to the strokes decides, not the box: (101.5, 50) is inside the box but 1.5 mm from the
// stem, so it misses. A tolerance of zero or less hits nothing, even directly on the stem.
TEST(TextItem, HitTestFollowsTheStrokes) {
    const TextItem item = monoText(QStringLiteral("I"));
    EXPECT_TRUE(item.hitTestOutline({100.2, 50}, 0.5));  // the stem
    EXPECT_TRUE(item.hitTestOutline({101, 45.3}, 0.5));  // the top bar
    EXPECT_FALSE(item.hitTestOutline({101.5, 50}, 0.5));
    EXPECT_FALSE(item.hitTestOutline({100, 50}, 0));
    EXPECT_FALSE(item.hitTestOutline({100, 50}, -1));
}

TEST(TextItem, PaintDrawsAroundThePositionAndRestoresThePainter) {
    QImage image(200, 200, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.scale(2, 2);  // 2 pixels per millimetre
    // Taken after the scaling, so the painter has to come back with the caller's own transform and
    // not merely a reset one.
    const QTransform before = painter.transform();
    const TextItem item = monoText(QStringLiteral("I"), 20, {50, 50}, 90);
    item.paint(painter, ShapePaint{Qt::black, false, 0.5});
    EXPECT_EQ(painter.transform(), before);
    painter.end();
    // Turned a quarter, the stem runs along x through the centre; the ends of
    // the box along y stay blank.
    EXPECT_EQ(image.pixelColor(100, 100), QColor(Qt::black));
    // The 20 mm stem covers x 40 to 60 mm, which is pixels 80 to 120, so this pixel sits at its
    // end. Without the rotation the stem would run along y and the blank pixel (100, 80) would be
    // black instead.
    EXPECT_EQ(image.pixelColor(80, 100), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(100, 80), QColor(Qt::white));
}

// Position, rotation and flattening step are all unusable here. The number of contours must still
// match that of a normally placed text; the coordinates are not compared, since they cannot be
// meaningful. Hit tests answer no, and a resize must not let the bad values leak into the height.
TEST(TextItem, NonFinitePlacementKeepsTheGlyphsAndHitsNothing) {
    TextItem item = monoText(QStringLiteral("AB"), 10, {std::nan(""), INFINITY}, std::nan(""));
    const std::size_t glyphContours =
        monoText(QStringLiteral("AB")).toWorldPolylines(std::nan("")).size();
    EXPECT_GT(glyphContours, 0u);
    EXPECT_EQ(item.toWorldPolylines(std::nan("")).size(), glyphContours);
    EXPECT_FALSE(item.containsPoint({0, 0}));
    EXPECT_FALSE(item.hitTestOutline({0, 0}, 1));
    item.resize(ResizeHandle::right, {1, 1});
    EXPECT_TRUE(std::isfinite(item.heightMm));
}

// Texts in TrueType fonts, with every installed font loaded.
class TrueTypeTextItem : public ::testing::Test {
  protected:
    // Runs once for the whole suite, because the library is static and its fonts stay loaded
    // between the tests.
    static void SetUpTestSuite() { ASSERT_TRUE(test_support::loadBuildFonts()); }
    void SetUp() override {
        // Loading can finish without this particular font, so its presence is checked before each
        // test, which is then skipped rather than failed.
        if (!TextFontLibrary::fontFor(TextVectorFont::robotoRegular)) {
            GTEST_SKIP() << "roboto-regular.ttf was not copied into the build's assets";
        }
    }
};

TEST_F(TrueTypeTextItem, OutlinesComeFromTheFontFileCentredOnThePosition) {
    const TextItem item(QStringLiteral("text_0001"), {100, 50}, QStringLiteral("Hi"), 20,
                        TextVectorFont::robotoRegular);
    const auto contours = item.toWorldPolylines(0.2);
    // H has one contour, i two: closed outlines, not single strokes.
    ASSERT_EQ(contours.size(), 3u);
    for (const PolylineContour& c : contours) {
        EXPECT_TRUE(c.closed);
    }
    // The same outlines as laid out in the font, moved so that the text's
    // box is centred on the position.
    auto font = TextFontLibrary::fontFor(TextVectorFont::robotoRegular);
    // The layout functions take the set of supported characters along with the font, so the same
    // set has to be used here as for the item.
    const auto runes = TextFontLibrary::supportedRunes(TextVectorFont::robotoRegular);
    const QPointF centre =
        textPathBounds(buildTtfPath(*font, runes, QStringLiteral("Hi"), 20)).center();
    // The step of 0.2 must equal the one passed to the item above; a different step could give
    // curves a different number of points and break the comparison.
    std::vector<PolylineContour> expected =
        buildTtfPolylines(*font, runes, QStringLiteral("Hi"), 20, false, 0.2);
    for (PolylineContour& c : expected) {
        for (QPointF& p : c.points) {
            p = p - centre + QPointF(100, 50);
        }
    }
    expectSameContours(contours, expected);
    // About 0.72 em from the foot of the H to the dot of the i, where the
    // single-stroke font would fill the whole 20 mm.
    EXPECT_NEAR(boundsOf(contours).height(), 0.72 * 20, 0.3);
    // The painted path covers the same box.
    const QRectF painted = item.outlinePathWorld().bounds();
    const QRectF machined = boundsOf(contours);
    EXPECT_NEAR(painted.left(), machined.left(), 0.01);
    EXPECT_NEAR(painted.right(), machined.right(), 0.01);
    EXPECT_NEAR(painted.top(), machined.top(), 0.01);
    EXPECT_NEAR(painted.bottom(), machined.bottom(), 0.01);
}

// With y growing downward, the TrueType italic has its top shifted to the left of its foot and the
// single-stroke italic to the right, each by more than 3 mm at a height of 20. The letter "I"
// suits this because its upright left side is vertical, so any difference comes from the slant.
TEST_F(TrueTypeTextItem, ItalicLeansAgainstTheSingleStrokeItalic) {
    // Leftmost x among the topmost and among the bottommost points.
    auto leftAt = [](const std::vector<PolylineContour>& contours, bool top) {
        const QRectF b = boundsOf(contours);
        const double y = top ? b.top() : b.bottom();
        // Starting at infinity lets the first match win. A match is certain, because the box was
        // measured from these same points.
        double left = INFINITY;
        for (const PolylineContour& c : contours) {
            for (const QPointF& p : c.points) {
                if (std::abs(p.y() - y) < 1e-6) {
                    left = std::min(left, p.x());
                }
            }
        }
        return left;
    };
    const TextItem ttf(QStringLiteral("text_0001"), {0, 0}, QStringLiteral("I"), 20,
                       TextVectorFont::robotoRegular, true);
    const auto ttfContours = ttf.toWorldPolylines(0.5);
    EXPECT_LT(leftAt(ttfContours, true), leftAt(ttfContours, false) - 3);

    const TextItem mono(QStringLiteral("text_0002"), {0, 0}, QStringLiteral("I"), 20,
                        TextVectorFont::monoLine, true);
    const auto monoContours = mono.toWorldPolylines(0.5);
    EXPECT_GT(leftAt(monoContours, true), leftAt(monoContours, false) + 3);

    // The italic path is centred like the polylines.
    const QRectF painted = ttf.outlinePathWorld().bounds();
    EXPECT_NEAR(painted.center().x(), boundsOf(ttfContours).center().x(), 0.01);
}

TEST_F(TrueTypeTextItem, EveryInstalledFontOutlinesText) {
    for (TextVectorFont font : kAllTextVectorFonts) {
        // Which fonts are present depends on the build, so missing ones are passed over, as is the
        // single-stroke font, which has no font file.
        if (!usesTtf(font) || !TextFontLibrary::fontFor(font)) {
            continue;
        }
        SCOPED_TRACE(toString(font).toStdString());
        const TextItem item(QStringLiteral("text_0001"), {0, 0}, QStringLiteral("Foam 42"), 10,
                            font);
        const auto contours = item.toWorldPolylines(0.5);
        ASSERT_FALSE(contours.empty());
        EXPECT_TRUE(contours.front().closed);
        // The height sets the size of the em and not of the ink, so these letters stay below 10
        // mm.
        EXPECT_LT(item.localBounds().height(), 10);
    }
}

// Traced through the rule: 4 / 160 = 0.025 is raised to 0.05, 32 / 160 gives 0.2, 96 / 160 just
// reaches 0.6, and 400 / 160 = 2.5 is cut back to 0.6. The argument passed in acts as the upper
// limit and wins over the lower one when it is smaller still.
TEST_F(TrueTypeTextItem, MachiningStepFollowsTheHeightWithinItsBounds) {
    // height / 160, at least 0.05 mm and at most the milling step of 0.6 mm.
    const std::vector<std::pair<double, double>> heightAndStep{
        {4, 0.05}, {8, 0.05}, {32, 0.2}, {96, 0.6}, {400, 0.6}};
    for (const auto& [height, step] : heightAndStep) {
        SCOPED_TRACE(height);
        const TextItem item(QStringLiteral("text_0001"), {50, 40}, QStringLiteral("So"), height,
                            TextVectorFont::robotoRegular);
        expectSameContours(item.machiningOutlinePolylines(0.6), item.toWorldPolylines(step));
    }
    // The step matters for these curves, so the comparison above says
    // something.
    const TextItem item(QStringLiteral("text_0001"), {50, 40}, QStringLiteral("So"), 32,
                        TextVectorFont::robotoRegular);
    EXPECT_NE(item.toWorldPolylines(0.2), item.toWorldPolylines(0.6));
    // A caller asking for a finer step than the finest one still gets it.
    EXPECT_EQ(item.machiningOutlinePolylines(0.01), item.toWorldPolylines(0.01));
}

// A V-carved text is planned on its glyph outlines as before, at 0.1 mm,
// so its programs do not change with the exact outlines of the other kinds.
TEST_F(TrueTypeTextItem, VCarveOutlineIsTheGlyphOutlineAtATenthOfAMillimetre) {
    // By the machining rule a height of 32 mm would give a step of 0.2, so equality at 0.1 shows
    // that the V-carve outline does not follow the height.
    const TextItem item(QStringLiteral("text_0001"), {50, 40}, QStringLiteral("So"), 32,
                        TextVectorFont::robotoRegular);
    EXPECT_EQ(item.vCarveOutlinePolylines(), item.toWorldPolylines(0.1));
}

}  // namespace
}  // namespace quarv
