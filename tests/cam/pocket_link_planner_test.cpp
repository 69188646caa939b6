/*
 * Checks the planner that tells whether a tool centre may stand at a point or move straight
 * between two, and that routes around obstacles through waypoints. A planner is built from
 * obstacles, pocket boundaries and candidate waypoints, each boundary with its own clearance. The
 * route test leans on the two safety checks: it first shows that the direct move is refused, then
 * tests the legs of the detour one by one. The segment intersection predicate is tested apart, on
 * a table of cases.
 */
#include "cam/pocket_link_planner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "cam/contour_ops.h"
#include "support/polygons.h"

namespace quarv {
namespace {

using Points = std::vector<QPointF>;
using testing::rectangle;

// A 100 mm square pocket with a 20 x 10 mm island, both kept 3 mm clear.
PocketLinkPlanner islandPlanner(const Points& candidates = {}) {
    // The island is simply a second boundary nested in the first. Level with it, the tool centre
    // must stay at x = 37 or less, or 63 or more.
    return PocketLinkPlanner({},
                             {PocketBoundary(rectangle(0, 0, 100, 100), 3),
                              PocketBoundary(rectangle(40, 45, 20, 10), 3)},
                             candidates);
}

TEST(PocketLinkPlanner, ToolCentreExactlyAtTheClearanceIsSafe) {
    const PocketLinkPlanner planner = islandPlanner();
    EXPECT_TRUE(planner.isPointSafe({3, 20}));
    // This point is 0.0005 mm short of the clearance and passes; the next, 0.002 mm short, fails.
    // The tolerance lies between the two.
    EXPECT_TRUE(planner.isPointSafe({2.9995, 20}));
    EXPECT_FALSE(planner.isPointSafe({2.998, 20}));
    EXPECT_TRUE(planner.isPointSafe({37, 50}));
    EXPECT_FALSE(planner.isPointSafe({37.002, 50}));
    // Along a wall at exactly the clearance.
    EXPECT_TRUE(planner.isSegmentSafe({3, 3}, {3, 97}));
    EXPECT_FALSE(planner.isSegmentSafe({3, 3}, {2.99, 97}));
}

TEST(PocketLinkPlanner, PointsMustLieInsideThePocketAndOutsideObstacles) {
    const PocketLinkPlanner planner({PocketBoundary(rectangle(10, 10, 10, 10), 2)},
                                    {PocketBoundary(rectangle(0, 0, 100, 100), 3),
                                     PocketBoundary(rectangle(40, 45, 20, 10), 3)},
                                    {});
    EXPECT_FALSE(planner.isPointSafe({50, 50}));    // inside the island
    EXPECT_FALSE(planner.isPointSafe({150, 50}));   // outside the pocket
    EXPECT_FALSE(planner.isPointSafe({15, 15}));    // inside the obstacle
    // The obstacle ends at x = 20 and asks for 2 mm: 21.5 leaves 1.5, while 22 leaves exactly 2.
    EXPECT_FALSE(planner.isPointSafe({21.5, 15}));  // too near the obstacle
    EXPECT_TRUE(planner.isPointSafe({22, 15}));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Comparisons with NaN are false, so a bare "distance below clearance" test would let this
    // point through.
    EXPECT_FALSE(planner.isPointSafe({nan, 50}));
    EXPECT_FALSE(planner.isPointSafe({std::numeric_limits<double>::infinity(), 50}));
    // Both ends safe, the move between them crosses the island.
    EXPECT_FALSE(planner.isSegmentSafe({50, 30}, {50, 70}));
    EXPECT_TRUE(planner.isSegmentSafe({30, 30}, {70, 30}));
}

TEST(PocketLinkPlanner, WaypointsAreDistinctSafeAndAtMost384) {
    Points candidates{{50, 50}, {10, 10}, {10, 10}, {1, 1}};
    for (int i = 0; i < 1000; ++i) {
        // These run from x = 5 to 94.91, all clear of walls and island, so far more than 384
        // usable candidates compete and the cap has to act.
        candidates.push_back({5 + 0.09 * i, 30});
    }
    const PocketLinkPlanner planner = islandPlanner(candidates);
    ASSERT_LE(planner.waypoints().size(), PocketLinkPlanner::kMaxWaypoints);
    EXPECT_GE(planner.waypoints().size(), 300u);
    // (50, 50) lies in the island and is dropped, which leaves (10, 10) first; its duplicate is
    // kept once.
    EXPECT_EQ(planner.waypoints()[0], QPointF(10, 10));
    for (std::size_t i = 0; i < planner.waypoints().size(); ++i) {
        EXPECT_TRUE(planner.isPointSafe(planner.waypoints()[i]));
        for (std::size_t j = 0; j < i; ++j) {
            EXPECT_NE(planner.waypoints()[i], planner.waypoints()[j]);
        }
    }
}

TEST(PocketLinkPlanner, RoutesAroundAnIslandThroughWaypoints) {
    // The wall contour of the island, 3 mm out.
    PocketLinkPlanner planner = islandPlanner({{37, 42}, {63, 42}, {63, 58}, {37, 58}});
    const QPointF from(37, 50), to(63, 50);
    ASSERT_FALSE(planner.isSegmentSafe(from, to));
    const auto path = planner.route(from, to, 50);
    ASSERT_TRUE(path);
    EXPECT_EQ(path->front(), from);
    EXPECT_EQ(path->back(), to);
    // Down 8 to y = 42, across 26, back up 8: 42 mm, the same by y = 58. A bound of 50 admits it,
    // 41 does not.
    EXPECT_NEAR(polylineLength(*path), 8 + 26 + 8, 1e-9);
    for (std::size_t k = 1; k < path->size(); ++k) {
        EXPECT_TRUE(planner.isSegmentSafe((*path)[k - 1], (*path)[k]));
    }
    // No way round within the allowed length, and none from an unsafe point.
    EXPECT_FALSE(planner.route(from, to, 41));
    EXPECT_FALSE(planner.route({50, 50}, to, 1000));
    // A straight safe move is its own route; a bound below the distance is not.
    EXPECT_EQ(planner.route({10, 10}, {10, 90}, 80), (Points{{10, 10}, {10, 90}}));
    EXPECT_FALSE(planner.route({10, 10}, {10, 90}, 79.99));
}

struct IntersectCase {
    const char* name;
    QPointF p1, p2, p3, p4;
    bool expected;
};

TEST(SegmentsIntersect, EndsCountAndParallelSegmentsMeetOnlyWhenTouching) {
    // In "would cross beyond the end" the lines meet at (5, 5), past the first segment's end at
    // (4, 4).
    const IntersectCase cases[] = {
        {"crossing", {0, 0}, {10, 10}, {0, 10}, {10, 0}, true},
        {"touching at an end", {0, 0}, {10, 0}, {10, 0}, {10, 10}, true},
        {"apart", {0, 0}, {10, 0}, {0, 1}, {10, 2}, false},
        {"would cross beyond the end", {0, 0}, {4, 4}, {0, 10}, {10, 0}, false},
        {"collinear overlap", {0, 0}, {10, 0}, {5, 0}, {15, 0}, true},
        {"collinear apart", {0, 0}, {10, 0}, {11, 0}, {15, 0}, false},
        {"parallel", {0, 0}, {10, 0}, {0, 0.001}, {10, 0.001}, false},
        {"point on segment", {5, 0}, {5, 0}, {0, 0}, {10, 0}, true},
    };
    for (const IntersectCase& c : cases) {
        EXPECT_EQ(segmentsIntersect(c.p1, c.p2, c.p3, c.p4), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace quarv
