/*
 * Checks how separate open shapes are chained end to end into one contour. joinSelectedEntities
 * merges the closest pair of ends within a tolerance, again and again, and succeeds when a single
 * chain is left, which is closed if its own ends meet too. joinOpenPaths works on paths, takes the
 * first pair that meets and returns the chains it ends with, joined or not. In both, two merged
 * ends become one point at their midpoint, while corner radii, links and the list of source shapes
 * follow the order of the chain.
 */
#include "shapes/contour_joiner.h"

#include <gtest/gtest.h>

#include "shapes/line_item.h"
#include "shapes/path_item.h"
#include "shapes/rect_item.h"
#include "shapes/text_item.h"
#include "shapes/watermark_item.h"
#include "support/expect_near.h"

namespace quarv {
namespace {

using testing::expectNear;

// Takes a fresh id for each line, so tests can build as many as they need and compare them by
// pointer.
ShapePtr line(QPointF a, QPointF b) {
    return LineItem::fromWorldPoints(IdGenerator::next("line"), a, b);
}

TEST(ContourJoiner, SquareOfLinesInAnyOrderAndDirectionCloses) {
    const QPointF a(0, 0), b(10, 0), c(10, 10), d(0, 10);
    const ShapeList shapes = {line(c, b), line(a, d), line(a, b), line(c, d)};
    const ContourJoinResult r = ContourJoiner::joinSelectedEntities(shapes, 0.1);
    ASSERT_TRUE(r.success());
    EXPECT_TRUE(r.closed);
    EXPECT_EQ(r.points.size(), 4u);
    // Four lines need three merges to become one chain. Closing that chain is not counted as a
    // join, but it does fuse the two last ends, which leaves four points instead of five.
    EXPECT_EQ(r.joinCount, 3);
    EXPECT_EQ(r.chainCount, 1);
    EXPECT_EQ(r.consumedShapes.size(), 4u);
    for (QPointF corner : {a, b, c, d}) {
        EXPECT_TRUE(std::any_of(r.points.begin(), r.points.end(), [&](QPointF p) {
            return std::hypot(p.x() - corner.x(), p.y() - corner.y()) < 1e-9;
        }));
    }
}

// Each mode of meeting ends, with the chain order and the shared midpoint.
TEST(ContourJoiner, EachModeOfMeetingEndsJoinsAtTheMidpoint) {
    // a runs from a0 to a1 and b from b0 to b1. bFirst tells whether b leads the merged chain,
    // which also fixes the order of consumedShapes.
    struct Case {
        const char* name;
        QPointF a0, a1, b0, b1;
        std::vector<QPointF> expected;
        bool bFirst;
    };
    // Midpoint of the two ends that meet: (10 + 10.1) / 2 = 10.05. The rows keep the same geometry
    // and vary just the drawing direction, so an end-to-end meeting reverses b, a start-to-start
    // meeting reverses a, and a start-to-end meeting puts b in front with neither reversed.
    const QPointF joint(10.05, 0);
    const Case cases[] = {
        {"aEndToBStart", {0, 0}, {10, 0}, {10.1, 0}, {10.1, 5}, {{0, 0}, joint, {10.1, 5}}, false},
        {"aEndToBEnd", {0, 0}, {10, 0}, {10.1, 5}, {10.1, 0}, {{0, 0}, joint, {10.1, 5}}, false},
        {"aStartToBStart",
         {10, 0},
         {0, 0},
         {10.1, 0},
         {10.1, 5},
         {{0, 0}, joint, {10.1, 5}},
         false},
        {"aStartToBEnd", {10, 0}, {0, 0}, {10.1, 5}, {10.1, 0}, {{10.1, 5}, joint, {0, 0}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ShapePtr a = line(c.a0, c.a1);
        const ShapePtr b = line(c.b0, c.b1);
        const ContourJoinResult r = ContourJoiner::joinSelectedEntities({a, b}, 0.5);
        ASSERT_TRUE(r.success());
        EXPECT_FALSE(r.closed);
        EXPECT_EQ(r.joinCount, 1);
        ASSERT_EQ(r.points.size(), c.expected.size());
        for (std::size_t k = 0; k < c.expected.size(); ++k) {
            expectNear(r.points[k], c.expected[k]);
        }
        // The lists hold shared pointers, so this compares the identity of the shapes and their
        // order along the chain.
        EXPECT_EQ(r.consumedShapes, c.bFirst ? (ShapeList{b, a}) : (ShapeList{a, b}));
    }
}

TEST(ContourJoiner, ToleranceDecidesAndIsClamped) {
    const ShapeList apart = {line({0, 0}, {10, 0}), line({10.2, 0}, {20, 0})};
    EXPECT_TRUE(ContourJoiner::joinSelectedEntities(apart, 0.5).success());
    // The gap is 0.2, too wide for 0.1. A failed join still reports its chains and the shapes in
    // them, but leaves points and radii empty, so callers must test success() before using the
    // geometry.
    const ContourJoinResult tight = ContourJoiner::joinSelectedEntities(apart, 0.1);
    EXPECT_FALSE(tight.success());
    EXPECT_EQ(tight.chainCount, 2);
    EXPECT_TRUE(tight.points.empty());
    EXPECT_TRUE(tight.cornerRadiiMm.empty());
    EXPECT_EQ(tight.consumedShapes.size(), 2u);
    // 3 behaves as 0.5; 0 as 1e-6.
    EXPECT_TRUE(ContourJoiner::joinSelectedEntities(apart, 3).success());
    // The gap of 5e-7 lies under the floor of 1e-6, so a tolerance of 0 still joins it; the gap of
    // 1e-5 below lies over the floor.
    const ShapeList nearlyTouching = {line({0, 0}, {10, 0}), line({10.0000005, 0}, {20, 0})};
    EXPECT_TRUE(ContourJoiner::joinSelectedEntities(nearlyTouching, 0).success());
    const ShapeList tinyGap = {line({0, 0}, {10, 0}), line({10.00001, 0}, {20, 0})};
    EXPECT_FALSE(ContourJoiner::joinSelectedEntities(tinyGap, 0).success());
    EXPECT_FALSE(ContourJoiner::joinSelectedEntities(tinyGap, 0.6 - 0.6).success());
}

// On equal distances the lower first index, then the lower second index,
// then the earlier mode wins.
TEST(ContourJoiner, EqualDistancesMergeTheFirstCandidateFound) {
    // Three lines ending at one point: the pair (0, 1) is merged, and the
    // third line stays apart.
    const ShapePtr a = line({-10, 0}, {0, 0});
    const ShapePtr b = line({10, 0}, {0, 0});
    const ShapePtr c = line({0, 10}, {0, 0});
    const ContourJoinResult star = ContourJoiner::joinSelectedEntities({a, b, c}, 0.5);
    EXPECT_FALSE(star.success());
    EXPECT_EQ(star.joinCount, 1);
    // Once a and b are merged, their shared point is inside the chain, whose free ends are now at
    // -10 and 10. The end of c can no longer reach one of them.
    EXPECT_EQ(star.chainCount, 2);
    EXPECT_EQ(star.consumedShapes, (ShapeList{a, b, c}));

    // Within one pair, end-to-start (found first) beats the equally far
    // start-to-end: the closed result starts at the closing midpoint.
    const ShapePtr first = line({0, 0}, {10, 0});
    // Both gaps are exactly 0.25, which binary floating point holds without rounding, so this is a
    // true tie. End-to-start gives 0, 10.125, -0.25, and closing averages 0 and -0.25 into -0.125
    // as the first point. Had start-to-end won, the result would start at 10.125.
    const ShapePtr second = line({10.25, 0}, {-0.25, 0});
    const ContourJoinResult loop = ContourJoiner::joinSelectedEntities({first, second}, 0.5);
    ASSERT_TRUE(loop.success());
    EXPECT_TRUE(loop.closed);
    ASSERT_EQ(loop.points.size(), 2u);
    expectNear(loop.points[0], QPointF(-0.125, 0));
    expectNear(loop.points[1], QPointF(10.125, 0));
}

TEST(ContourJoiner, ClosedShapesStopEveryJoin) {
    const auto rect = std::make_shared<RectItem>("rect_0001", QPointF(50, 50), 20, 10);
    const ContourJoinResult r =
        ContourJoiner::joinSelectedEntities({rect, line({0, 0}, {10, 0})}, 0.5);
    EXPECT_FALSE(r.success());
    EXPECT_EQ(r.closedChainCount, 1);
    EXPECT_EQ(r.joinCount, 0);
    EXPECT_EQ(r.chainCount, 2);

    // A closed shape counts as a finished chain. By itself it is the single chain that success
    // needs; next to another chain, as above, the join fails.
    const ContourJoinResult alone = ContourJoiner::joinSelectedEntities({rect}, 0.5);
    EXPECT_TRUE(alone.success());
    EXPECT_TRUE(alone.closed);
    EXPECT_EQ(alone.closedChainCount, 1);
    // The outline's repeated first point is removed.
    EXPECT_GT(std::hypot(alone.points.front().x() - alone.points.back().x(),
                         alone.points.front().y() - alone.points.back().y()),
              1e-6);
}

// A text raises ignoredTextCount, while a watermark leaves no trace in the result. Neither enters
// consumedShapes nor keeps the lines around it from joining, but a selection of nothing else has
// no chain and so fails.
TEST(ContourJoiner, TextsAreCountedAndWatermarksSkipped) {
    const auto text = std::make_shared<TextItem>("text_0001", QPointF(0, 0), "A", 10);
    const auto watermark = std::make_shared<WatermarkItem>(
        QByteArray("jpeg"), "watermark_0001", QSizeF(100, 80), QPointF(0, 0), 10, 8, 0.5);
    const ContourJoinResult none = ContourJoiner::joinSelectedEntities({text, watermark}, 0.1);
    EXPECT_EQ(none.ignoredTextCount, 1);
    EXPECT_EQ(none.chainCount, 0);
    EXPECT_TRUE(none.consumedShapes.empty());
    EXPECT_FALSE(none.success());

    const ContourJoinResult r = ContourJoiner::joinSelectedEntities(
        {line({0, 0}, {10, 0}), text, watermark, line({10, 0}, {10, 10})}, 0.1);
    EXPECT_TRUE(r.success());
    EXPECT_EQ(r.ignoredTextCount, 1);
    EXPECT_EQ(r.consumedShapes.size(), 2u);
}

// Radii are matched to points by index, so each merge has to combine two radii where it fuses two
// points. The options object is reused between paths; each path keeps the radii it was built with.
TEST(ContourJoiner, PathRadiiFollowThePointsAndJunctionsTakeTheLarger) {
    PathItemOptions options;
    options.cornerRadiiMm = std::vector<double>{0, 2, 0};
    const auto a =
        std::make_shared<PathItem>("path_0001", QPointF(0, 0),
                                   std::vector<QPointF>{{0, 0}, {10, 0}, {10, 10}}, false, options);
    options.cornerRadiiMm = std::vector<double>{3, 1, 0};
    const auto b = std::make_shared<PathItem>("path_0002", QPointF(0, 0),
                                              std::vector<QPointF>{{10, 10}, {0, 10}, {0, 20}},
                                              false, options);
    const ContourJoinResult r = ContourJoiner::joinSelectedEntities({a, b}, 0.1);
    ASSERT_TRUE(r.success());
    // The last point of a has radius 0 and the first of b has 3; the shared corner at (10, 10)
    // takes 3.
    EXPECT_EQ(r.cornerRadiiMm, (std::vector<double>{0, 2, 3, 1, 0}));

    // A radii list that does not match the points counts as zeros.
    const auto odd = std::make_shared<PathItem>(
        "path_0003", QPointF(0, 0), std::vector<QPointF>{{0, 0}, {10, 0}, {10, 10}}, false);
    // The constructor pads radii to the point count; a duplicate point then
    // removed keeps the radii by position, cut at the end.
    options.cornerRadiiMm = std::vector<double>{1, 2, 3, 4};
    // Dropping the second (5, 0) leaves three points, and the radii are cut to 1, 2, 3. The corner
    // at (5, 5) therefore ends up with 3, not the 4 it was given.
    const auto withDuplicate = std::make_shared<PathItem>(
        "path_0004", QPointF(0, 0), std::vector<QPointF>{{0, 0}, {5, 0}, {5, 0}, {5, 5}}, false,
        options);
    const ContourJoinResult d = ContourJoiner::joinSelectedEntities({withDuplicate}, 0.1);
    ASSERT_TRUE(d.success());
    EXPECT_EQ(d.points.size(), 3u);
    EXPECT_EQ(d.cornerRadiiMm, (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(ContourJoiner::joinSelectedEntities({odd}, 0.1).cornerRadiiMm,
              (std::vector<double>{0, 0, 0}));
}

// The two equal points collapse into one, and a single point has no two ends to join, so the shape
// is left out of consumedShapes as well.
TEST(ContourJoiner, DegenerateShapesGiveNoChain) {
    const auto dot = std::make_shared<PathItem>("path_0005", QPointF(0, 0),
                                                std::vector<QPointF>{{3, 3}, {3, 3}}, false);
    const ContourJoinResult r = ContourJoiner::joinSelectedEntities({dot}, 0.1);
    EXPECT_EQ(r.chainCount, 0);
    EXPECT_TRUE(r.consumedShapes.empty());
}

// Builds a path with its closed flag false, placed at the origin so that its points can be read as
// world coordinates. Each entry of links is a group of point indices within this path.
std::shared_ptr<PathItem> openPath(const char* id, std::vector<QPointF> points,
                                   std::vector<std::vector<int>> links = {}) {
    PathItemOptions options;
    options.linkedSegments = std::move(links);
    return std::make_shared<PathItem>(id, QPointF(0, 0), std::move(points), false, options);
}

// Unlike the entity join, the path join takes the first meeting pair in list
// order, not the closest one.
TEST(ContourJoiner, OpenPathsJoinTheFirstMeetingPairNotTheClosest) {
    // The end of a is 0.4 from b but just 0.1 from c. Since b comes earlier in the list, it wins,
    // and the joint is (10 + 10.4) / 2 = 10.2. The start of c then meets neither free end, so c is
    // returned as a chain of its own.
    const auto a = openPath("path_0011", {{0, 0}, {10, 0}});
    const auto b = openPath("path_0012", {{10.4, 0}, {20, 0}});
    const auto c = openPath("path_0013", {{10.1, 0}, {10.1, -10}});
    const std::vector<ContourChain> chains = ContourJoiner::joinOpenPaths({a, b, c}, 0.5);
    ASSERT_EQ(chains.size(), 2u);
    EXPECT_EQ(chains[0].shapes, (ShapeList{a, b}));
    ASSERT_EQ(chains[0].points.size(), 3u);
    expectNear(chains[0].points[1], {10.2, 0});
    EXPECT_FALSE(chains[0].closed);
    EXPECT_EQ(chains[1].shapes, ShapeList{c});
}

// A chain whose ends meet closes; a link to its last point moves to the first.
TEST(ContourJoiner, OpenPathsCloseAndCarryTheirLinks) {
    const auto a = openPath("path_0021", {{0, 0}, {10, 0}, {10, 10}}, {{1, 2}});
    const auto b = openPath("path_0022", {{10, 10}, {0, 10}, {0, 0.2}}, {{1, 2}});
    const auto closed = std::make_shared<PathItem>(
        "path_0023", QPointF(0, 0), std::vector<QPointF>{{0, 0}, {5, 5}, {0, 5}}, true);
    // The closed path between a and b is passed over: it yields no chain and does not stop the
    // other two from joining.
    const std::vector<ContourChain> chains = ContourJoiner::joinOpenPaths({a, closed, b}, 0.5);
    ASSERT_EQ(chains.size(), 1u);
    const ContourChain& loop = chains[0];
    EXPECT_TRUE(loop.closed);
    ASSERT_EQ(loop.points.size(), 4u);
    expectNear(loop.points[0], {0, 0.1});
    EXPECT_EQ(loop.cornerRadiiMm.size(), 4u);
    // The joined chain first has five points, and b's indices shift by 2 because its first point
    // fuses with a's last, so its link {1, 2} becomes {3, 4}. Closing fuses point 4 into point 0
    // at (0, 0.1), and the link ends as {0, 3}, in ascending order. The link of a stays as it was.
    EXPECT_EQ(loop.linkedSegments, (std::vector<std::vector<int>>{{1, 2}, {0, 3}}));
}

}  // namespace
}  // namespace quarv
