/*
 * Exercises the behaviour that shapes share, using rectangles, circles and paths as concrete
 * samples. The first tests build a shape, turn or move it, and check that position, angle and
 * contour tabs change together, since tabs are kept in world coordinates and must follow the shape
 * by hand. The middle tests take the world outline apart, first as evenly sampled polylines, then
 * as the V-carve outline with its exact corners and bounded chord error. The last two run
 * followShapeList on pairs of lists that share the same shape objects and record what its two
 * callbacks report.
 */
#include "shapes/shape_item.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "cam/v_carve_test_shapes.h"
#include "shapes/circle_item.h"
#include "shapes/path_item.h"
#include "shapes/rect_item.h"
#include "support/expect_near.h"
#include "utils/geo_utils.h"

namespace quarv {
namespace {

using testing::expectNear;

// The id serves as the first name, the angle starts at 0 and machining is on. Both label offsets
// start at zero, while the two label text sizes differ, 6 against 5.5, so they can't be folded
// into one default.
TEST(ShapeItem, NewShapeTakesItsIdAsNameAndDefaultLabels) {
    const RectItem rect("rect_0007", QPointF(3, 4), 10, 20);
    EXPECT_EQ(rect.id(), "rect_0007");
    EXPECT_EQ(rect.name, "rect_0007");
    EXPECT_FALSE(rect.contourGroupId.has_value());
    EXPECT_EQ(rect.position, QPointF(3, 4));
    EXPECT_EQ(rect.rotationDeg, 0);
    EXPECT_TRUE(rect.isMachiningEnabled);
    EXPECT_EQ(rect.nameLabelOffsetMm, QPointF());
    EXPECT_EQ(rect.depthLabelOffsetMm, QPointF());
    EXPECT_EQ(rect.nameLabelTextSizeMm, 6);
    EXPECT_EQ(rect.depthLabelTextSizeMm, 5.5);
    EXPECT_TRUE(rect.machining.contourTabsMm.empty());
}

TEST(ShapeItem, ShapeTypeNamesAreTheStoredForm) {
    const std::pair<ShapeType, const char*> names[] = {
        {ShapeType::rect, "rect"}, {ShapeType::circle, "circle"},
        {ShapeType::line, "line"}, {ShapeType::path, "path"},
        {ShapeType::text, "text"}, {ShapeType::watermark, "watermark"},
    };
    // Each pair is checked in both directions, so a changed spelling fails here before stored text
    // stops being recognised.
    for (const auto& [type, name] : names) {
        EXPECT_EQ(toString(type), name);
        EXPECT_EQ(shapeTypeFromString(name), type);
    }
    // The lookup is case-sensitive, and text that matches no type gives an empty optional, not a
    // default type.
    EXPECT_FALSE(shapeTypeFromString("Rect").has_value());
    EXPECT_FALSE(shapeTypeFromString("").has_value());
}

TEST(ShapeItem, HandleSignsAndCorners) {
    struct Case {
        ResizeHandle handle;
        QPointF sign;
        bool corner;
    };
    // World y grows downwards, so the top handles carry y = -1 and the bottom ones y = +1. A
    // handle is a corner exactly when both of its signs are non-zero; an edge handle has a 0 on
    // the axis it doesn't resize.
    const Case cases[] = {
        {ResizeHandle::topLeft, {-1, -1}, true},   {ResizeHandle::top, {0, -1}, false},
        {ResizeHandle::topRight, {1, -1}, true},   {ResizeHandle::right, {1, 0}, false},
        {ResizeHandle::bottomRight, {1, 1}, true}, {ResizeHandle::bottom, {0, 1}, false},
        {ResizeHandle::bottomLeft, {-1, 1}, true}, {ResizeHandle::left, {-1, 0}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(handleSign(c.handle), c.sign) << static_cast<int>(c.handle);
        EXPECT_EQ(isCornerResizeHandle(c.handle), c.corner) << static_cast<int>(c.handle);
    }
}

TEST(ShapeItem, RotateKeepsTheAngleInRange) {
    struct Case {
        double start, by, expected;
    };
    // Results lie in [0, 360): 0 + 370 gives 10, 10 - 30 = -20 wraps up to 340, and 90 + 270 lands
    // on 0, not on 360. The -720 case covers more than one full turn backwards.
    const Case cases[] = {{0, 370, 10}, {10, -30, 340}, {370, 0, 10}, {90, 270, 0}, {0, -720, 0}};
    for (const Case& c : cases) {
        RectItem rect("rect_0001", QPointF(), 10, 10, 0, c.start);
        rect.rotate(c.by);
        EXPECT_DOUBLE_EQ(rect.rotationDeg, c.expected) << c.start << " by " << c.by;
    }
}

TEST(ShapeItem, RotateTurnsTabsAboutThePosition) {
    RectItem rect("rect_0001", QPointF(10, 10), 20, 20);
    rect.machining.contourTabsMm = {QPointF(20, 10), QPointF(10, 0)};
    rect.rotate(90);
    ASSERT_EQ(rect.machining.contourTabsMm.size(), 2u);
    // A turn by +90 maps an offset (x, y) from the centre to (-y, x). The tab at (20, 10) has
    // offset (10, 0), which becomes (0, 10), so it ends at (10, 20). The tab at (10, 0) has offset
    // (0, -10), which becomes (10, 0), so it ends at (20, 10).
    expectNear(rect.machining.contourTabsMm[0], QPointF(10, 20));
    expectNear(rect.machining.contourTabsMm[1], QPointF(20, 10));
    EXPECT_EQ(rect.position, QPointF(10, 10));

    // A zero turn still normalises the angle but leaves the tabs bit for bit.
    rect.rotationDeg = 450;
    const auto tabs = rect.machining.contourTabsMm;
    rect.rotate(0);
    EXPECT_EQ(rect.rotationDeg, 90);
    EXPECT_EQ(rect.machining.contourTabsMm, tabs);
}

TEST(ShapeItem, RotateAroundATinyAngleChangesNothing) {
    RectItem rect("rect_0001", QPointF(15, 5), 20, 20);
    // The angle is set on the field directly, past any normalising in the constructor or in
    // rotate.
    rect.rotationDeg = 370;  // not normalised: proves nothing ran
    rect.machining.contourTabsMm = {QPointF(17, 8)};
    // Unlike rotate(0), which still brings 450 down to 90, a tiny turn here must return before
    // touching the angle, so 370 stays 370.
    rect.rotateAround(1e-10, QPointF(5, 5));
    EXPECT_EQ(rect.rotationDeg, 370);
    EXPECT_EQ(rect.position, QPointF(15, 5));
    EXPECT_EQ(rect.machining.contourTabsMm, std::vector<QPointF>{QPointF(17, 8)});
}

TEST(ShapeItem, RotateAroundTurnsPositionAngleAndTabsAboutThePivot) {
    const QPointF pivot(5, 5);
    RectItem rect("rect_0001", pivot + QPointF(10, 0), 20, 20, 0, 30);
    // The second tab sits on the pivot itself, so it must stay put whatever the angle.
    rect.machining.contourTabsMm = {QPointF(17, 8), QPointF(5, 5)};
    rect.rotateAround(90, pivot);
    expectNear(rect.position, pivot + QPointF(0, 10));
    EXPECT_DOUBLE_EQ(rect.rotationDeg, 120);
    ASSERT_EQ(rect.machining.contourTabsMm.size(), 2u);
    expectNear(rect.machining.contourTabsMm[0], QPointF(2, 17));  // (12, 3) turned to (-3, 12)
    expectNear(rect.machining.contourTabsMm[1], pivot);

    // The outline turns with it: a full turn in four steps comes back.
    for (int i = 0; i < 3; ++i) {
        // With the first turn this makes 4 x 90 = 360 degrees. The angle runs 30, 120, 210, 300
        // and wraps from 390 back to 30; the comparisons allow a tolerance because rounding builds
        // up over the four turns.
        rect.rotateAround(90, pivot);
    }
    expectNear(rect.position, pivot + QPointF(10, 0));
    EXPECT_NEAR(rect.rotationDeg, 30, 1e-9);
    expectNear(rect.machining.contourTabsMm[0], QPointF(17, 8));
}

TEST(ShapeItem, TranslateCarriesTabs) {
    CircleItem circle("circle_0001", QPointF(1, 2), 5);
    // Moving a shape without tabs must not create any.
    circle.translate(QPointF(3, -4));
    EXPECT_EQ(circle.position, QPointF(4, -2));
    EXPECT_TRUE(circle.machining.contourTabsMm.empty());

    circle.machining.contourTabsMm = {QPointF(9, -2), QPointF(4, 3)};
    circle.translate(QPointF(-1, 0.5));
    EXPECT_EQ(circle.position, QPointF(3, -1.5));
    EXPECT_EQ(circle.machining.contourTabsMm,
              (std::vector<QPointF>{QPointF(8, -1.5), QPointF(3, 3.5)}));
}

TEST(ShapeItem, WorldBoundsEncloseTheRotatedLocalBounds) {
    struct Case {
        double rotation;
        QRectF expected;  // left, top, right, bottom via corners
    };
    // At 45 degrees the half extent is the same on both axes: (50 + 25) x cos 45 = 75 / 1.4142,
    // about 53.03.
    const double h = (100 + 50) / (2 * std::sqrt(2.0));
    const Case cases[] = {
        {0, QRectF(QPointF(-50, -25), QPointF(50, 25))},
        {90, QRectF(QPointF(-25, -50), QPointF(25, 50))},
        {45, QRectF(QPointF(-h, -h), QPointF(h, h))},
        {180, QRectF(QPointF(-50, -25), QPointF(50, 25))},
    };
    for (const Case& c : cases) {
        RectItem rect("rect_0001", QPointF(), 100, 50, 0, c.rotation);
        const QRectF b = rect.worldBounds();
        EXPECT_NEAR(b.left(), c.expected.left(), 1e-9) << c.rotation;
        EXPECT_NEAR(b.top(), c.expected.top(), 1e-9) << c.rotation;
        EXPECT_NEAR(b.right(), c.expected.right(), 1e-9) << c.rotation;
        EXPECT_NEAR(b.bottom(), c.expected.bottom(), 1e-9) << c.rotation;
    }
    // A quarter turn swaps the half extents to 25 across and 50 down, so the box starts at 200 -
    // 25 = 175 and -10 - 50 = -60. This shows that the position is added after the rotation.
    RectItem moved("rect_0002", QPointF(200, -10), 100, 50, 0, 90);
    const QRectF b = moved.worldBounds();
    EXPECT_NEAR(b.left(), 175, 1e-9);
    EXPECT_NEAR(b.top(), -60, 1e-9);
}

TEST(ShapeItem, OutlinePolylinesSampleTheWorldOutline) {
    RectItem rect("rect_0001", QPointF(50, 20), 10, 10, 0, 90);
    const auto polylines = rect.outlinePolylines(1);
    ASSERT_EQ(polylines.size(), 1u);
    EXPECT_TRUE(polylines[0].closed);
    // A sampled closed outline repeats its first point at the end, unlike the V-carve outline,
    // which has just one point per corner.
    EXPECT_GE(polylines[0].points.size(), 41u);  // every millimetre of 40, then the end
    expectNear(polylines[0].points.back(), polylines[0].points.front());
    EXPECT_EQ(polylines[0].points, pathToPolylines(rect.outlinePathWorld(), 1)[0].points);
    // The sides lie 5 from the centre (50, 20). The quarter turn of a square keeps them parallel
    // to the axes, so a point on the outline has x at 45 or 55, or y at 15 or 25.
    for (const QPointF& p : polylines[0].points) {
        const bool onEdge =
            std::abs(std::abs(p.x() - 50) - 5) < 1e-9 || std::abs(std::abs(p.y() - 20) - 5) < 1e-9;
        EXPECT_TRUE(onEdge) << p.x() << ", " << p.y();
    }
}

// A V-bit reaches into every corner of a straight-sided outline: the V-carve
// outline keeps each straight run as one edge between its exact corners.
TEST(ShapeItem, VCarveOutlineIsOneEdgePerStraightRunBetweenExactCorners) {
    const RectItem rect("rect_0001", QPointF(100, 80), 150, 100, 0, 30);
    const std::vector<QPointF> starPoints = testing::star(QPointF(100, 80), 70, 35, 10).points;
    const auto star = PathItem::fromWorldPoints("path_0002", starPoints, true);
    // The cases hold references, so the shapes above must outlive the table. The star is compared
    // with the world points it was made from, which also checks that fromWorldPoints keeps their
    // places and order.
    struct Case {
        const char* name;
        const ShapeItem& shape;
        std::vector<QPointF> corners;
    };
    const Case cases[] = {
        {"rotated rectangle",
         rect,
         {rect.localToWorld({-75, -50}), rect.localToWorld({75, -50}), rect.localToWorld({75, 50}),
          rect.localToWorld({-75, 50})}},
        {"10-point star", *star, starPoints},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto outline = c.shape.vCarveOutlinePolylines();
        ASSERT_EQ(outline.size(), 1u);
        EXPECT_TRUE(outline[0].closed);
        // An equal count rules out both extra points along a straight run and a repeated closing
        // point.
        ASSERT_EQ(outline[0].points.size(), c.corners.size());
        for (std::size_t k = 0; k < c.corners.size(); ++k) {
            expectNear(outline[0].points[k], c.corners[k], 1e-12);
        }
    }
}

// Curves are cut into chords that stay within a hundredth of a millimetre of
// the true curve, and no finer than that needs.
TEST(ShapeItem, VCarveOutlineCutsCurvesIntoChordsWithinAHundredth) {
    // For a radius of 150, a chord that strays at most 0.01 spans about 2 x sqrt(0.02 / 150) =
    // 0.0231 radians, so a full circle needs about 273 chords. The cap of 300 leaves little room
    // for finer cutting.
    const CircleItem circle("circle_0001", QPointF(100, 100), 150);
    // With corner radius 20 the same sum gives about 0.0632 radians per chord, or 25 chords per
    // quarter turn and some 100 for the four corners, under the cap of 120.
    const RectItem rounded("rect_0002", QPointF(0, 0), 150, 100, 20, 15);
    PathItemOptions smooth;
    smooth.useBezierInterpolation = true;
    const PathItem curvy("path_0003", QPointF(50, 50),
                         {{-60, -20}, {0, -50}, {60, -10}, {30, 40}, {-40, 30}}, true, smooth);
    struct Case {
        const char* name;
        const ShapeItem& shape;
        std::size_t maxPoints;
    };
    for (const Case& c :
         {Case{"circle 300 mm", circle, 300}, Case{"rounded rectangle", rounded, 120},
          Case{"smooth path", curvy, 2000}}) {
        SCOPED_TRACE(c.name);
        const auto outline = c.shape.vCarveOutlinePolylines();
        ASSERT_EQ(outline.size(), 1u);
        EXPECT_LE(outline[0].points.size(), c.maxPoints);
        const Path2D path = c.shape.outlinePathWorld();
        ASSERT_EQ(path.contours().size(), 1u);
        // Misses are counted and checked once, so a bad outline gives one failure instead of
        // thousands. The samples come from the true curve and are measured against the chords, so
        // a piece of curve the chords cut off is noticed too.
        int far = 0;
        for (const PathSegment& segment : path.contours()[0].segments) {
            for (int k = 0; k <= 20000; ++k) {
                far +=
                    pointNearContour(outline[0], segment.pointAt(k / 20000.0), 0.01 + 1e-9) ? 0 : 1;
            }
        }
        EXPECT_EQ(far, 0);
    }
}

// A list followed from a copy of the list before is the list now, holding
// the very shapes; only the shapes between those both lists start and end
// with are reported, as left behind or found elsewhere.
TEST(ShapeItem, FollowedListIsTheListNowAndReportsWhatMoved) {
    ShapeList shapes;
    for (int i = 0; i < 8; ++i) {
        shapes.push_back(
            std::make_shared<RectItem>(QStringLiteral("rect_%1").arg(i), QPointF(i, 0), 1, 1));
    }
    const ShapePtr added = std::make_shared<RectItem>("rect_new", QPointF(0, 0), 1, 1);
    // Copying a ShapeList copies shared pointers, so all the lists below hold the same shape
    // objects and differ just in order and membership.
    const auto without = [&](std::size_t place) {
        ShapeList list = shapes;
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(place));
        return list;
    };
    const auto ids = [](const std::vector<const ShapeItem*>& list) {
        QStringList names;
        for (const ShapeItem* shape : list) {
            names << shape->id();
        }
        return names.join(' ');
    };
    struct Case {
        const char* name;
        ShapeList now;
        const char* passedOver;
        const char* elsewhere;
    };
    ShapeList toTheEnd = without(2);
    toTheEnd.push_back(shapes[2]);
    ShapeList withAdded = shapes;
    // The new shape lands between rect_4 and rect_5, so shapes on both sides of it stay in line
    // and go unreported.
    withAdded.insert(withAdded.begin() + 5, added);
    ShapeList swapped = shapes;
    std::swap(swapped[1], swapped[6]);
    ShapeList replaced = shapes;
    replaced[3] = added;
    ShapeList backFromTheEnd = without(7);
    backFromTheEnd.insert(backFromTheEnd.begin() + 2, shapes[7]);
    // The old middle 3 4 becomes 4 3. The walk passes over rect_3 to reach rect_4, then finds
    // rect_3 elsewhere, so one of the two is reported and the other counts as having stayed.
    ShapeList neighboursSwapped = shapes;
    std::swap(neighboursSwapped[3], neighboursSwapped[4]);
    const std::vector<Case> cases = {
        {"the same list", shapes, "", ""},
        {"one removed", without(4), "rect_4", ""},
        {"the first removed", without(0), "rect_0", ""},
        {"the last removed", without(7), "rect_7", ""},
        {"one brought to the end", toTheEnd, "rect_2", "rect_2"},
        {"the last taken back", backFromTheEnd, "rect_7", "rect_7"},
        {"two neighbours swapped", neighboursSwapped, "rect_3", "rect_3"},
        {"one added", withAdded, "", "rect_new"},
        {"two swapped", swapped, "rect_1 rect_6", "rect_6 rect_1"},
        {"one replaced", replaced, "rect_3", "rect_new"},
        {"emptied", {}, "rect_0 rect_1 rect_2 rect_3 rect_4 rect_5 rect_6 rect_7", ""},
    };
    for (const Case& c : cases) {
        std::vector<const ShapeItem*> passed;
        std::vector<const ShapeItem*> found;
        const ShapeList followed = followShapeList(
            shapes, c.now, [&](const ShapeItem* shape) { passed.push_back(shape); },
            [&](const ShapePtr& shape) { found.push_back(shape.get()); });
        // Shared pointers compare by address, so this holds only if the result has the very same
        // objects in the same order, not equal copies.
        EXPECT_EQ(followed, c.now) << c.name;
        EXPECT_EQ(ids(passed), QString::fromLatin1(c.passedOver)) << c.name;
        EXPECT_EQ(ids(found), QString::fromLatin1(c.elsewhere)) << c.name;
    }
}

// A list reordered at large is still the list now: past a few misses the
// walk finds the shapes by a map and moves them over unreported, and a shape
// reported as found elsewhere is one reported as left behind, so that a
// shape that only moved is seen to have stayed in the list.
TEST(ShapeItem, FollowedListReorderedAtLargeReportsEachMovedShapeBothWays) {
    ShapeList shapes;
    for (int i = 0; i < 40; ++i) {
        shapes.push_back(
            std::make_shared<RectItem>(QStringLiteral("rect_%1").arg(i), QPointF(i, 0), 1, 1));
    }
    // Full reversal leaves no common start or end to trim, so the whole list goes through the
    // walk.
    ShapeList now(shapes.rbegin(), shapes.rend());
    std::set<const ShapeItem*> passed;
    std::set<const ShapeItem*> found;
    const ShapeList followed = followShapeList(
        shapes, now, [&](const ShapeItem* shape) { passed.insert(shape); },
        [&](const ShapePtr& shape) { found.insert(shape.get()); });
    EXPECT_EQ(followed, now);
    // No shape was added or removed, so each reported shape must show up in both sets. A shape in
    // one set alone would look like a removal or an addition.
    EXPECT_EQ(passed, found);
    // Fewer than 20 of the 40 shapes may be reported, which holds only if the rest are moved over
    // silently.
    EXPECT_LT(found.size(), shapes.size() / 2);
}

}  // namespace
}  // namespace quarv
