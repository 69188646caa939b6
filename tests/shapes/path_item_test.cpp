/*
 * Checks the editable state of PathItem: how the constructor cleans its options, how edits keep
 * points, corner radii and linked segments in step, and how resizing changes scale and position
 * while the base points stay. World points pass through scale, then rotation, then position, and
 * edits given in world coordinates take the reverse way. Radii run parallel to the points and
 * linked segments refer to points by index, so an insertion or removal must update both. The last
 * tests cover the geometry stamp, which changes with edits, and the bounds kept between queries,
 * which must follow every value they depend on.
 */
#include "shapes/path_item.h"
#include "support/expect_near.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>

namespace quarv {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

using Pairs = std::vector<std::vector<int>>;

// Points 10 mm apart whose y alternates between 0 and 5, so no two coincide and no three
// neighbours lie on a line.
std::vector<QPointF> row(int count) {
    std::vector<QPointF> points;
    for (int i = 0; i < count; ++i) {
        points.emplace_back(10.0 * i, (i % 2) * 5.0);
    }
    return points;
}

PathItem pathWithSegments(int count, const Pairs& segments, bool closed = false) {
    PathItemOptions options;
    options.linkedSegments = segments;
    return PathItem("path_0001", QPointF(), row(count), closed, options);
}

using testing::expectNear;

TEST(PathItem, ConstructorFitsTheRadiusListToThePoints) {
    struct Case {
        int points;
        std::optional<std::vector<double>> radii;
        std::vector<double> expected;
    };
    const std::vector<Case> cases{
        {5, std::vector<double>{1, 2}, {1, 2, 0, 0, 0}},
        {2, std::vector<double>{1, 2, 3}, {1, 2}},
        {3, std::nullopt, {0, 0, 0}},
        // The values themselves are kept, even damaged ones.
        {2, std::vector<double>{-4, kNaN}, {-4, kNaN}},
    };
    // A short list is filled up with zeros, a long one is cut, and an absent one becomes all
    // zeros. Code that indexes the radii by point relies on the two lengths being equal.
    for (const Case& c : cases) {
        PathItemOptions options;
        options.cornerRadiiMm = c.radii;
        const PathItem path("path_0001", QPointF(), row(c.points), false, options);
        const auto radii = path.cornerRadiiMm();
        ASSERT_EQ(radii.size(), c.expected.size());
        for (std::size_t i = 0; i < radii.size(); ++i) {
            // NaN is unequal to itself, so EXPECT_EQ could not confirm that it was kept.
            if (std::isnan(c.expected[i])) {
                EXPECT_TRUE(std::isnan(radii[i]));
            } else {
                EXPECT_EQ(radii[i], c.expected[i]);
            }
        }
    }
}

TEST(PathItem, ConstructorDropsInvalidAndRepeatedLinkedSegments) {
    // Only {1, 3} survives: {3, 1} is put in ascending order and {1, 3} then repeats it, {2, 2}
    // joins a point to itself, {0, 9} and {-1, 2} are out of range for five points, and {4} lacks
    // a second index.
    const Pairs pairs{{3, 1}, {1, 3}, {2, 2}, {0, 9}, {-1, 2}, {4}};
    EXPECT_EQ(pathWithSegments(5, pairs).linkedSegments(), (Pairs{{1, 3}}));
    EXPECT_TRUE(pathWithSegments(1, pairs).linkedSegments().empty());
    EXPECT_EQ(PathLinkSegment({1, 3}).key(), "1-3");
}

TEST(PathItem, ConstructorClampsSettingsAndKeepsScaleAndRotation) {
    PathItemOptions options;
    options.rotationDeg = 400;
    options.scaleX = -2;
    options.scaleY = 0;
    options.bezierTangentStabilization = 150;
    options.simplificationInterpolationOrder = 0;
    options.simplificationMinDistanceMm = -1;
    options.simplificationMaxErrorMm = 5000;
    options.simplificationCornerPreservation = 9;
    const PathItem path("path_0001", QPointF(1, 2), row(3), true, options);
    // Rotation and scale are stored as given: 400 degrees is not wrapped to 40, and a negative or
    // zero scale stays. Code that divides by a scale has to deal with zero itself.
    EXPECT_EQ(path.rotationDeg, 400);
    EXPECT_EQ(path.scaleX, -2);
    EXPECT_EQ(path.scaleY, 0);
    // From here on each setting is pulled to the nearest end of its range, for example 150 to 100
    // and 5000 to 1000.
    EXPECT_EQ(path.bezierTangentStabilization(), 100);
    EXPECT_EQ(path.simplificationInterpolationOrder(), 1);
    EXPECT_EQ(path.simplificationMinDistanceMm(), 0);
    EXPECT_EQ(path.simplificationMaxErrorMm(), 1000);
    EXPECT_EQ(path.simplificationCornerPreservation(), 3);
    EXPECT_EQ(path.simplificationPercent(), 0);
    EXPECT_FALSE(path.hasSimplificationSource());
    EXPECT_EQ(path.name, "path_0001");
    EXPECT_TRUE(path.isMachiningEnabled);
    EXPECT_EQ(path.type(), ShapeType::path);
}

TEST(PathItem, SettingsThatAreNotNumbersTakeTheirDefaults) {
    PathItemOptions options;
    // Comparisons with NaN are false, so an ordinary clamp would let it through. These settings
    // fall back to their defaults instead of to an end of the range.
    options.bezierTangentStabilization = kNaN;
    options.simplificationInterpolationOrder = kNaN;
    options.simplificationMinDistanceMm = kNaN;
    options.simplificationMaxErrorMm = kNaN;
    options.simplificationCornerPreservation = kNaN;
    const PathItem path("path_0001", QPointF(), row(3), false, options);
    EXPECT_EQ(path.bezierTangentStabilization(), 70);
    EXPECT_EQ(path.simplificationInterpolationOrder(), 4);
    EXPECT_EQ(path.simplificationMinDistanceMm(), 1);
    EXPECT_EQ(path.simplificationMaxErrorMm(), 0);
    EXPECT_EQ(path.simplificationCornerPreservation(), 1);
}

TEST(PathItem, AlgorithmNamesRoundTrip) {
    for (auto algorithm : {PathSimplificationAlgorithm::adaptiveCurvature,
                           PathSimplificationAlgorithm::intelligentContour,
                           PathSimplificationAlgorithm::ramerDouglasPeucker,
                           PathSimplificationAlgorithm::visvalingamWhyatt}) {
        EXPECT_EQ(pathSimplificationAlgorithmFromString(toString(algorithm)), algorithm);
    }
    EXPECT_EQ(toString(PathSimplificationAlgorithm::ramerDouglasPeucker), "ramerDouglasPeucker");
    EXPECT_FALSE(pathSimplificationAlgorithmFromString("rdp").has_value());
}

TEST(PathItem, FromWorldPointsCentresOnTheBounds) {
    const auto path = PathItem::fromWorldPoints("path_0002", {{10, 20}, {30, 20}, {30, 60}}, true);
    // The bounds run from (10, 20) to (30, 60), so the centre is (20, 40), and the base points are
    // offsets from it. This is the centre of the bounds, not the average of the points.
    EXPECT_EQ(path->position, QPointF(20, 40));
    EXPECT_EQ(path->basePoints(), (std::vector<QPointF>{{-10, -20}, {10, -20}, {10, 20}}));
    EXPECT_EQ(path->cornerRadiiMm(), (std::vector<double>{0, 0, 0}));
    EXPECT_TRUE(path->closed());
    EXPECT_EQ(path->worldPoints(), (std::vector<QPointF>{{10, 20}, {30, 20}, {30, 60}}));
}

TEST(PathItem, WorldPointsApplyScaleThenRotationThenPosition) {
    PathItemOptions options;
    options.rotationDeg = 90;
    options.scaleX = 2;
    options.scaleY = 3;
    PathItem path("path_0001", QPointF(100, 50), {{1, 0}, {0, 1}}, false, options);
    // (1, 0) is scaled to (2, 0), turned to (0, 2) and moved to (100, 52). Rotating before scaling
    // would use scaleY instead and give y = 53.
    expectNear(path.worldPointAt(0), QPointF(100, 52));
    expectNear(path.worldPointAt(1), QPointF(97, 50));
    // Reading a bad index throws, whereas setWorldPoint ignores one.
    EXPECT_THROW(path.worldPointAt(2), std::out_of_range);
    EXPECT_THROW(path.worldPointAt(-1), std::out_of_range);

    // An edit given a world point stores it back in the path's own frame.
    path.setWorldPoint(1, QPointF(94, 54));
    // The offset from the position is (-6, 4); turning it back by 90 degrees gives (4, 6), and
    // dividing by the scales gives (2, 2).
    expectNear(path.basePoints()[1], QPointF(4.0 / 2, 6.0 / 3));
    expectNear(path.worldPointAt(1), QPointF(94, 54));
}

TEST(PathItem, ZeroScaleCountsAsOneWhenStoringAWorldPoint) {
    PathItemOptions options;
    options.scaleX = 0;
    PathItem path("path_0001", QPointF(10, 0), {{0, 0}, {5, 5}}, false, options);
    // The way back divides by the scale, and a zero would store an infinite coordinate. With 1 in
    // its place, x becomes 17 - 10 = 7.
    path.setWorldPoint(1, QPointF(17, 4));
    EXPECT_EQ(path.basePoints()[1], QPointF(7, 4));
}

TEST(PathItem, SetWorldPointOutOfRangeOrNotFiniteChangesNothing) {
    PathItem path("path_0001", QPointF(), row(3), false);
    const auto before = path.basePoints();
    // Index 3 is one past the end of three points. setWorldPoint refuses it and does not append.
    path.setWorldPoint(3, QPointF(1, 1));
    path.setWorldPoint(-1, QPointF(1, 1));
    path.setWorldPoint(0, QPointF(kNaN, 1));
    path.setWorldPoint(0, QPointF(1, kInf));
    path.insertWorldPoint(1, QPointF(kInf, 0));
    EXPECT_EQ(path.basePoints(), before);
    // A refused insertion must not add a radius either, or the list would be longer than the
    // points.
    EXPECT_EQ(path.cornerRadiiMm().size(), 3u);
}

TEST(PathItem, RemovePointRespectsTheMinimumCount) {
    struct Case {
        int points;
        bool closed;
        int index;
        bool removed;
    };
    // A closed path keeps at least three points and an open one at least two. The entry with two
    // open points and the one with three closed points are therefore refused although their
    // indices are valid.
    const std::vector<Case> cases{
        {3, true, 0, false}, {2, false, 1, false}, {3, false, 1, true},
        {4, true, 3, true},  {4, true, 4, false},  {4, true, -1, false},
    };
    for (const Case& c : cases) {
        PathItem path("path_0001", QPointF(), row(c.points), c.closed);
        EXPECT_EQ(path.removePointAt(c.index), c.removed) << c.points << " " << c.index;
        EXPECT_EQ(path.pointCount(), c.removed ? c.points - 1 : c.points);
        EXPECT_EQ(path.cornerRadiiMm().size(), static_cast<std::size_t>(path.pointCount()));
    }
}

TEST(PathItem, RemovingAPointDropsAndShiftsLinkedSegments) {
    PathItemOptions options;
    options.cornerRadiiMm = std::vector<double>{0, 1, 2, 3, 4};
    options.linkedSegments = Pairs{{0, 2}, {1, 4}, {3, 4}};
    PathItem path("path_0001", QPointF(), row(5), false, options);
    ASSERT_TRUE(path.removePointAt(2));
    // {0, 2} loses an end and goes away. Indices above 2 move down by one, so {1, 4} becomes {1,
    // 3} and {3, 4} becomes {2, 3}.
    EXPECT_EQ(path.linkedSegments(), (Pairs{{1, 3}, {2, 3}}));
    EXPECT_EQ(path.cornerRadiiMm(), (std::vector<double>{0, 1, 3, 4}));
    EXPECT_EQ(path.basePoints()[2], row(5)[3]);
}

TEST(PathItem, InsertingAPointShiftsLaterSegmentEnds) {
    PathItem path = pathWithSegments(5, {{2, 4}, {0, 1}});
    path.insertWorldPoint(2, QPointF(15, 9));
    // Ends at or after the insertion index move up with their points: {2, 4} becomes {3, 5}, while
    // {0, 1} lies before it. Each link goes on joining the same two points.
    EXPECT_EQ(path.linkedSegments(), (Pairs{{3, 5}, {0, 1}}));
    EXPECT_EQ(path.basePoints()[2], QPointF(15, 9));
    EXPECT_EQ(path.cornerRadiiMm()[2], 0);

    // An index outside the list is clamped to the nearest end. This one goes in at 0 and moves
    // every link up by one; the next one is appended and moves none.
    path.insertWorldPoint(-5, QPointF(-1, -1));
    EXPECT_EQ(path.basePoints().front(), QPointF(-1, -1));
    path.insertWorldPoint(100, QPointF(99, 99));
    EXPECT_EQ(path.basePoints().back(), QPointF(99, 99));
    EXPECT_EQ(path.pointCount(), 8);
    EXPECT_EQ(path.cornerRadiiMm().size(), 8u);
    EXPECT_EQ(path.linkedSegments(), (Pairs{{4, 6}, {1, 2}}));
}

TEST(PathItem, MergeKeepsTheSmallerIndexAtTheMidpointWithTheLargerRadius) {
    PathItemOptions options;
    options.cornerRadiiMm = std::vector<double>{0, 2, 0, 0, 7, 0, 0};
    options.linkedSegments = Pairs{{4, 6}, {1, 4}, {0, 2}};
    PathItem path("path_0001", QPointF(5, 5), row(7), false, options);
    const QPointF midpoint = (path.worldPointAt(1) + path.worldPointAt(4)) / 2;

    // The order of the arguments does not matter: 1 is kept and 4 is removed, and the returned
    // index is where the merged point now lives.
    EXPECT_EQ(path.mergePoints(4, 1), 1);
    EXPECT_EQ(path.pointCount(), 6);
    expectNear(path.worldPointAt(1), midpoint);
    EXPECT_EQ(path.cornerRadiiMm(), (std::vector<double>{0, 7, 0, 0, 0, 0}));
    // Ends at 4 are redirected to 1 and higher indices close the gap, so {4, 6} becomes {1, 5}.
    // {1, 4} would join the merged point to itself and is dropped.
    EXPECT_EQ(path.linkedSegments(), (Pairs{{1, 5}, {0, 2}}));
}

TEST(PathItem, MergeIsRefusedForBadIndicesOrTooFewPoints) {
    PathItem open = pathWithSegments(3, {});
    EXPECT_EQ(open.mergePoints(1, 1), std::nullopt);
    EXPECT_EQ(open.mergePoints(0, 3), std::nullopt);
    EXPECT_EQ(open.mergePoints(-1, 2), std::nullopt);
    // The minimum counts of removePointAt apply here too, because a merge takes one point away:
    // two open points or a closed triangle cannot be merged.
    PathItem two = pathWithSegments(2, {});
    EXPECT_EQ(two.mergePoints(0, 1), std::nullopt);
    PathItem triangle = pathWithSegments(3, {}, true);
    EXPECT_EQ(triangle.mergePoints(0, 1), std::nullopt);
    EXPECT_EQ(triangle.pointCount(), 3);

    PathItemOptions options;
    options.cornerRadiiMm = std::vector<double>{kNaN, 3, 0};
    PathItem damaged("path_0001", QPointF(), row(3), false, options);
    EXPECT_EQ(damaged.mergePoints(0, 1), 0);
    // A damaged radius at the kept index stays as it is and is not replaced by the other point's
    // 3.
    EXPECT_TRUE(std::isnan(damaged.cornerRadiiMm()[0]));
}

TEST(PathItem, AddLinkedSegmentRefusesInvalidAndExistingPairs) {
    PathItem path = pathWithSegments(4, {{0, 2}});
    // Links have no direction, so (2, 0) is the existing {0, 2}.
    EXPECT_FALSE(path.addLinkedSegmentBetweenPoints(2, 0));
    EXPECT_FALSE(path.addLinkedSegmentBetweenPoints(1, 1));
    EXPECT_FALSE(path.addLinkedSegmentBetweenPoints(1, 4));
    EXPECT_FALSE(path.addLinkedSegmentBetweenPoints(-1, 2));
    EXPECT_TRUE(path.addLinkedSegmentBetweenPoints(3, 1));
    EXPECT_EQ(path.linkedSegments(), (Pairs{{0, 2}, {1, 3}}));

    // Replaces the whole list and filters it as the constructor does: {3, 0} is reordered, its
    // repeat is dropped, and 7 is out of range for four points.
    path.setLinkedSegments({{3, 0}, {0, 3}, {1, 7}});
    EXPECT_EQ(path.linkedSegments(), (Pairs{{0, 3}}));
}

TEST(PathItem, SetClosedKeepsPointsRadiiAndSegments) {
    PathItem path = pathWithSegments(4, {{0, 2}});
    path.setCornerRadiusMm(1, 3);
    // Index 9 does not exist; the call is ignored and the list keeps its four entries.
    path.setCornerRadiusMm(9, 3);
    path.setClosed(true);
    EXPECT_TRUE(path.closed());
    EXPECT_EQ(path.basePoints(), row(4));
    EXPECT_EQ(path.cornerRadiiMm(), (std::vector<double>{0, 3, 0, 0}));
    EXPECT_EQ(path.linkedSegments(), (Pairs{{0, 2}}));
}

// A 10 x 10 square path around its origin.
PathItem square(double rotationDeg = 0) {
    PathItemOptions options;
    options.rotationDeg = rotationDeg;
    return PathItem("path_0001", QPointF(), {{-5, -5}, {5, -5}, {5, 5}, {-5, 5}}, true, options);
}

TEST(PathItem, ResizeScalesAndKeepsTheOppositeEdge) {
    PathItem path = square();
    path.resize(ResizeHandle::right, QPointF(10, 3));
    // The width grows from 10 to 20 and the y part of the delta has no effect on a side handle.
    // The position moves by half the growth, which leaves the left edge at x = -5.
    EXPECT_DOUBLE_EQ(path.scaleX, 2);
    EXPECT_DOUBLE_EQ(path.scaleY, 1);
    expectNear(path.position, QPointF(5, 0));
    EXPECT_EQ(path.basePoints()[0], QPointF(-5, -5));

    path.resize(ResizeHandle::topLeft, QPointF(4, 2));
    // The second resize works on the current size: the width is 20 - 4 = 16 and the height 10 - 2
    // = 8, each divided by the base size of 10. Half the delta, (2, 1), is added to the position.
    EXPECT_DOUBLE_EQ(path.scaleX, 1.6);
    EXPECT_DOUBLE_EQ(path.scaleY, 0.8);
    expectNear(path.position, QPointF(7, 1));
}

TEST(PathItem, ResizeClampsTheWidthButStillSlidesByHalfTheDelta) {
    // Rotated by 90 degrees: the path's own x axis points down the world y.
    PathItem path = square(90);
    path.resize(ResizeHandle::left, QPointF(0, 15));
    // The world delta (0, 15) is 15 mm along the path's own x axis, so the left handle asks for a
    // width of 10 - 15 = -5, which is raised to the minimum of 1 mm.
    EXPECT_DOUBLE_EQ(path.scaleX * 10, 1);
    // The slide uses the full 15 mm and not the clamped change, so the opposite edge moves as well
    // once the minimum is reached.
    expectNear(path.position, QPointF(0, 7.5));
}

TEST(PathItem, ResizeOfAVerticalLineCountsItsWidthAsOne) {
    PathItem path("path_0001", QPointF(), {{0, 0}, {0, 10}, {0, 20}}, false);
    path.resize(ResizeHandle::right, QPointF(4, 0));
    // The points span no width, and the scale is the new width over the base width. Counting the
    // base as 1 gives (1 + 4) / 1 = 5 instead of a division by zero.
    EXPECT_DOUBLE_EQ(path.scaleX, 5);
    EXPECT_TRUE(std::isfinite(path.worldPointAt(2).x()));
}

TEST(PathItem, ResizeUniformKeepsTheAspectRatioAndTheOppositeSide) {
    PathItem path("path_0001", QPointF(), {{-10, -5}, {10, -5}, {10, 5}}, false);
    path.resizeUniform(ResizeHandle::bottomRight, QPointF(10, 1));
    // The width asks for 30 / 20 = 1.5 and the height for 11 / 10 = 1.1; the 1.5 is applied to
    // both axes. The position moves by half the real growth of 10 by 5 mm, which is not half the
    // delta.
    EXPECT_DOUBLE_EQ(path.scaleX, 1.5);
    EXPECT_DOUBLE_EQ(path.scaleY, 1.5);
    expectNear(path.position, QPointF(5, 2.5));
    expectNear(path.worldPointAt(0), QPointF(-10, -5));

    // An edge handle scales both axes too; the right edge stays at x = 20.
    path.resizeUniform(ResizeHandle::left, QPointF(15, 0));
    // The width goes from 30 to 15 mm, or 0.75 of the base 20. The height shrinks evenly about its
    // centre, so the position's y stays at 2.5.
    EXPECT_DOUBLE_EQ(path.scaleX, 0.75);
    EXPECT_DOUBLE_EQ(path.scaleY, 0.75);
    expectNear(path.position, QPointF(12.5, 2.5));
    EXPECT_NEAR(path.worldPointAt(1).x(), 20, 1e-9);

    // Shrinking far past nothing stops at 1 mm for the smaller side.
    path.resizeUniform(ResizeHandle::topLeft, QPointF(1000, 1000));
    // The height is the smaller side, so its 1 mm minimum fixes the scale at 0.1 for both axes and
    // the width ends at 2 mm.
    EXPECT_NEAR(path.scaleY * 10, 1, 1e-12);
    EXPECT_DOUBLE_EQ(path.scaleX, path.scaleY);
}

TEST(PathItem, ResizeIgnoresADeltaThatIsNotFinite) {
    PathItem path = square();
    // One broken value refuses the whole resize. Stored in the scale or position, it would spread
    // to every world point.
    path.resize(ResizeHandle::right, QPointF(kNaN, 0));
    path.resizeUniform(ResizeHandle::bottomRight, QPointF(kInf, 0));
    EXPECT_EQ(path.scaleX, 1);
    EXPECT_EQ(path.scaleY, 1);
    EXPECT_EQ(path.position, QPointF());
}

TEST(PathItem, TranslateAndRotateUseTheBaseOperations) {
    PathItem path = square();
    path.machining.contourTabsMm = {QPointF(5, 0)};
    path.translate(QPointF(10, 0));
    path.rotate(90);
    expectNear(path.worldPointAt(1), QPointF(15, 5));
    // Tabs are held in world coordinates and have to move with the shape: (5, 0) goes to (15, 0),
    // and the turn about the position (10, 0) brings it to (10, 5).
    expectNear(path.machining.contourTabsMm[0], QPointF(10, 5));
}

}  // namespace
}  // namespace quarv

namespace quarv {
namespace {

// Every member that changes a path's points, radii, links, closing or
// simplification gives it a new geometry stamp, even when it changes
// nothing; reading does not, and no two paths share one.
TEST(PathItemGeometryStampTest, EveryEditingMemberGivesANewStamp) {
    // A member is covered only once it has an entry here, so a new editing member needs one. The
    // name serves to label failures.
    const std::vector<std::pair<const char*, std::function<void(PathItem&)>>> edits = {
        {"setWorldPoint", [](PathItem& p) { p.setWorldPoint(1, QPointF(3, 4)); }},
        {"insertWorldPoint", [](PathItem& p) { p.insertWorldPoint(1, QPointF(3, 4)); }},
        {"removePointAt", [](PathItem& p) { p.removePointAt(1); }},
        {"mergePoints", [](PathItem& p) { p.mergePoints(1, 2); }},
        {"addLinkedSegmentBetweenPoints",
         [](PathItem& p) { p.addLinkedSegmentBetweenPoints(0, 2); }},
        {"setLinkedSegments",
         [](PathItem& p) {
             p.setLinkedSegments({{0, 3}});
         }},
        {"setClosed", [](PathItem& p) { p.setClosed(false); }},
        {"setCornerRadiusMm", [](PathItem& p) { p.setCornerRadiusMm(2, 1.5); }},
        {"resize", [](PathItem& p) { p.resize(ResizeHandle::right, QPointF(2, 0)); }},
        {"resizeUniform",
         [](PathItem& p) { p.resizeUniform(ResizeHandle::bottomRight, QPointF(2, 2)); }},
        {"applySimplification", [](PathItem& p) { p.applySimplification(40, 4); }},
        {"clearSimplification", [](PathItem& p) { p.clearSimplification(); }},
        {"setSimplificationInterpolationOrder",
         [](PathItem& p) { p.setSimplificationInterpolationOrder(6); }},
        {"setSimplificationCornerPreservation",
         [](PathItem& p) { p.setSimplificationCornerPreservation(2); }},
        {"setSimplificationMaxErrorMm", [](PathItem& p) { p.setSimplificationMaxErrorMm(0.5); }},
        {"setSimplificationAlgorithm",
         [](PathItem& p) {
             p.setSimplificationAlgorithm(PathSimplificationAlgorithm::ramerDouglasPeucker);
         }},
        {"setSimplificationMinDistanceMm",
         [](PathItem& p) { p.setSimplificationMinDistanceMm(2); }},
        {"setBezierTangentStabilization", [](PathItem& p) { p.setBezierTangentStabilization(30); }},
        // Refused edits still count as edits.
        {"refused setWorldPoint", [](PathItem& p) { p.setWorldPoint(99, QPointF(3, 4)); }},
    };
    for (const auto& [name, edit] : edits) {
        PathItem path("path_0001", QPointF(5, 5), row(6), true);
        // Built from the same values as path, so the stamps can differ only if they identify the
        // object and not its content.
        const PathItem other("path_0002", QPointF(5, 5), row(6), true);
        EXPECT_NE(path.geometryStamp(), other.geometryStamp()) << name;
        const std::uint64_t before = path.geometryStamp();
        (void)path.worldPoints();
        (void)path.outlinePathWorld();
        // Asserted between the reads and the edit, so a change caused by reading is not mistaken
        // for the edit's new stamp.
        EXPECT_EQ(path.geometryStamp(), before) << name;
        edit(path);
        EXPECT_NE(path.geometryStamp(), before) << name;
    }
}

}  // namespace
}  // namespace quarv

namespace quarv {
namespace {

// The bounds a path keeps between queries follow every value they come
// from: after each edit they are those of the outline as it is now.
TEST(PathItemBoundsTest, KeptBoundsFollowEveryValueTheyComeFrom) {
    // Some entries write public fields and run no member function that could discard the kept
    // bounds. The next query has to notice the change by itself.
    const std::vector<std::pair<const char*, std::function<void(PathItem&)>>> edits = {
        {"position", [](PathItem& p) { p.position += QPointF(7, -3); }},
        {"rotationDeg", [](PathItem& p) { p.rotationDeg = 30; }},
        {"scaleX", [](PathItem& p) { p.scaleX = 2; }},
        {"scaleY", [](PathItem& p) { p.scaleY = 0.5; }},
        {"useBezierInterpolation", [](PathItem& p) { p.useBezierInterpolation = true; }},
        {"limitBezierTangents",
         [](PathItem& p) {
             // The spline is switched on and its bounds are queried first, so that they are kept
             // before the one value under test changes. Without that query, switching to a spline
             // would already force new bounds and hide a missed dependency.
             p.useBezierInterpolation = true;
             (void)p.worldBounds();
             p.limitBezierTangents = false;
         }},
        {"setBezierTangentStabilization",
         [](PathItem& p) {
             p.useBezierInterpolation = true;
             (void)p.worldBounds();
             p.setBezierTangentStabilization(0);
         }},
        {"translate", [](PathItem& p) { p.translate(QPointF(-4, 9)); }},
        {"rotate", [](PathItem& p) { p.rotate(-45); }},
        {"setWorldPoint", [](PathItem& p) { p.setWorldPoint(3, QPointF(30, 40)); }},
        {"removePointAt", [](PathItem& p) { p.removePointAt(5); }},
        {"setCornerRadiusMm", [](PathItem& p) { p.setCornerRadiusMm(2, 4); }},
        {"setLinkedSegments",
         [](PathItem& p) {
             p.setLinkedSegments({{0, 3}});
         }},
        {"resize", [](PathItem& p) { p.resize(ResizeHandle::right, QPointF(12, 0)); }},
    };
    for (const auto& [name, edit] : edits) {
        // The query right after construction fills the kept bounds. Without it, the query after
        // the edit would be the first one and could not return an outdated result.
        PathItem path("path_0001", QPointF(5, 5), row(6), false);
        (void)path.worldBounds();
        edit(path);
        // The outline is built from the path's current state, which makes it the reference for the
        // bounds.
        const QRectF expected = path.outlinePathWorld().bounds();
        const QRectF bounds = path.worldBounds();
        expectNear(bounds.topLeft(), expected.topLeft());
        expectNear(bounds.bottomRight(), expected.bottomRight());
        // The comparisons above print no entry name; this one does, so a wrong size can be traced
        // to its edit.
        EXPECT_TRUE(std::abs(bounds.width() - expected.width()) < 1e-9) << name;
    }
}

// A hit test answers as the outline's stroke does, near the ends of an open
// path and the edges of its bounds too.
TEST(PathItemBoundsTest, HitTestsAnswerAsTheOutlineDoes) {
    // A horizontal line has bounds without height, so a quick rejection by bounds must widen them
    // by the tolerance or it would lose the hit at (5, 0.99).
    PathItem path("path_0001", QPointF(0, 0), {QPointF(0, 0), QPointF(10, 0)}, false);
    struct Case {
        QPointF point;
        double tolerance;
        bool hit;
    };
    // Distances count past the ends as well: (10.5, 0) is 0.5 mm beyond the last point and hits,
    // and (12, 0) is 2 mm beyond it and misses. A NaN coordinate must miss too.
    const std::vector<Case> cases = {
        {QPointF(5, 0), 0.1, true}, {QPointF(10.5, 0), 1, true},  {QPointF(-0.9, 0.1), 1, true},
        {QPointF(12, 0), 1, false}, {QPointF(5, 0.99), 1, true},  {QPointF(5, 1.01), 1, false},
        {QPointF(5, -3), 1, false}, {QPointF(kNaN, 0), 1, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(path.hitTestOutline(c.point, c.tolerance), c.hit)
            << c.point.x() << "," << c.point.y();
    }
    PathItem closed("path_0002", QPointF(0, 0),
                    {QPointF(0, 0), QPointF(10, 0), QPointF(10, 10), QPointF(0, 10)}, true);
    EXPECT_TRUE(closed.containsPoint(QPointF(5, 5)));
    EXPECT_FALSE(closed.containsPoint(QPointF(11, 5)));
    // Just above the top edge: containsPoint has no tolerance, unlike the hit test.
    EXPECT_FALSE(closed.containsPoint(QPointF(5, -0.01)));
}

}  // namespace
}  // namespace quarv
