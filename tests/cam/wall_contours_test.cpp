/*
 * Checks the tool-centre paths laid along a pocket's walls, islands and forbidden areas by
 * measuring the returned points against distances worked out by hand. Without a RectItem the walls
 * follow the polygons; with one they come from its own size and corner radius. Some tests pick
 * contours by position, host first and islands or areas after it, so they depend on that order.
 * The last test looks for the same wall in a complete pocket from ToolpathPlanner.
 */
#include "cam/wall_contours.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "cam/clearance_clipping.h"
#include "cam/gcode_exporter.h"
#include "fake_shapes.h"
#include "shapes/circle_item.h"
#include "shapes/rect_item.h"
#include "utils/geo_utils.h"

namespace quarv {
namespace {

using Points = std::vector<QPointF>;
using testing::squarePolygon;

// The first point is not repeated at the end. Chords cut inside the true circle by radius * (1 -
// cos 0.5°), about 0.0011 mm at radius 30, so checks against the true radius need a tolerance.
Points circlePolygon(QPointF centre, double radius) {
    Points points;
    for (int i = 0; i < 360; ++i) {
        const double a = i * M_PI / 180;
        points.push_back(centre + radius * QPointF(std::cos(a), std::sin(a)));
    }
    return points;
}

TEST(WallContours, RectangleHostGetsItsExactRoundedWall) {
    RectItem rect("rect_0001", QPointF(50, 30), 100, 60, 10);
    // A wall made from this square would be 60 - 6.4 = 53.6 mm wide, not 100 - 6.4 = 93.6, so the
    // width shows which shape was used.
    const std::vector<Points> polygons{squarePolygon({0, 0}, 60)};  // not used for a rectangle
    const auto walls = buildPocketBoundaryCleanupContours({}, 0, {0}, polygons, 3.2, &rect);
    ASSERT_EQ(walls.size(), 1u);
    EXPECT_TRUE(walls[0].closed);
    const QRectF bounds = boundsOfPoints(walls[0].points);
    EXPECT_NEAR(bounds.width(), 93.6, 1e-9);
    EXPECT_NEAR(bounds.height(), 53.6, 1e-9);
    // The corner arc keeps 6.8 mm from its centre at (3.2 + 6.8, 3.2 + 6.8).
    for (const QPointF& p : walls[0].points) {
        if (p.x() < 10 && p.y() < 10) {
            EXPECT_NEAR(std::hypot(p.x() - 10, p.y() - 10), 6.8, 1e-9);
        }
    }
}

TEST(WallContours, HostAndIslandAreFollowedAtTheOffset) {
    const std::vector<Points> polygons{circlePolygon({0, 0}, 30), circlePolygon({10, 0}, 8)};
    const auto walls = buildPocketBoundaryCleanupContours({}, 0, {0, 1}, polygons, 3);
    ASSERT_GE(walls.size(), 2u);
    // The host wall is cut where it would pass within 3 mm of the island.
    for (const auto& wall : walls) {
        for (const QPointF& p : wall.points) {
            EXPECT_LE(std::hypot(p.x(), p.y()), 27 + 0.01);
            EXPECT_GE(std::hypot(p.x() - 10, p.y()), 11 - 0.01);
        }
    }
    const auto& island = walls.back();
    EXPECT_TRUE(island.closed);
    // The loop only sets a lower limit around the island; this pins the path to 8 + 3 = 11.
    EXPECT_NEAR(std::hypot(island.points[0].x() - 10, island.points[0].y()), 11, 0.01);
}

TEST(WallContours, DegenerateRequestsGiveNothing) {
    const std::vector<Points> polygons{squarePolygon({0, 0}, 20)};
    EXPECT_TRUE(buildPocketBoundaryCleanupContours({}, 0, {0}, polygons, 0).empty());
    // Index 1 has no polygon, and the whole request then gives nothing, not just the host's wall.
    EXPECT_TRUE(buildPocketBoundaryCleanupContours({}, 0, {0, 1}, polygons, 2).empty());
    EXPECT_TRUE(buildPocketBoundaryCleanupContours({}, 3, {0}, polygons, 2).empty());
    EXPECT_TRUE(buildPocketBoundaryCleanupContours({}, 0, {0}, {{{0, 0}, {1, 1}}}, 2).empty());
}

TEST(WallContours, ForbiddenAreaIsContouredAtTheLargerOfItsClearanceAndTheOffset) {
    const std::vector<Points> polygons{squarePolygon({0, 0}, 60)};
    for (double clearance : {1.0, 5.0}) {
        const std::vector<ForbiddenArea> areas{{squarePolygon({25, 25}, 10), clearance}};
        const auto walls = buildPocketBoundaryCleanupContours(areas, 0, {0}, polygons, 3);
        ASSERT_EQ(walls.size(), 2u);
        const QRectF around = boundsOfPoints(walls[1].points);
        // Clearance 1 loses to the offset, so the contour spans 22 to 38; clearance 5 wins and
        // gives 20 to 40. Both stay clear of the host wall at 3 to 57, hence two contours.
        const double expected = std::max(clearance, 3.0);
        EXPECT_NEAR(around.left(), 25 - expected, 1e-6) << clearance;
        EXPECT_NEAR(around.width(), 10 + 2 * expected, 1e-6) << clearance;
    }
}

TEST(WallContours, CornerRadiusBelowTheOffsetGivesSharpCorners) {
    RectItem rect("rect_0001", QPointF(0, 0), 40, 20, 2);
    const auto polygons = ToolpathPlanner().shapeToClosedPolygons(rect);
    const ToolpathContours walls =
        buildPocketBoundaryCleanupContours({}, 0, {0}, polygons, 3, &rect);
    ASSERT_EQ(walls.size(), 1u);
    // The radius would shrink to 2 - 3 = -1, so no arc is left and each corner is one point.
    ASSERT_EQ(walls[0].points.size(), 4u);
    for (QPointF p : walls[0].points) {
        EXPECT_DOUBLE_EQ(std::abs(p.x()), 17);
        EXPECT_DOUBLE_EQ(std::abs(p.y()), 7);
    }
}
TEST(WallContours, CircleWithIslandNearTheWall) {
    // The island's edge comes within 2 mm of the host's 3 mm wall path.
    const Points host = circlePolygon({50, 50}, 30);
    const Points island = circlePolygon({65, 50}, 10);
    const ToolpathContours walls =
        buildPocketBoundaryCleanupContours({}, 0, {0, 1}, {host, island}, 3);
    ASSERT_GE(walls.size(), 2u);
    // The island path reaches x = 65 + 13 = 78, past the host path at 50 + 27 = 77, so they cross.
    // The flags gather over all pieces, since one piece need not follow both.
    bool followsIsland = false;
    bool followsHost = false;
    for (const AnnotatedPolylineContour& wall : walls) {
        // Both the host path and the island path lose the stretch where they
        // would come too close, so all pieces are open.
        EXPECT_FALSE(wall.closed);
        for (QPointF p : wall.points) {
            EXPECT_TRUE(isToolCenterInsideBoundary(p, host, 3));
            EXPECT_TRUE(isToolCenterOutsideBoundary(p, island, 3));
            followsIsland |= std::abs(distanceToPolygonEdges(p, island) - 3) < 0.01;
            followsHost |= std::abs(distanceToPolygonEdges(p, host) - 3) < 0.01;
        }
    }
    EXPECT_TRUE(followsIsland);
    EXPECT_TRUE(followsHost);
}
TEST(WallContours, PocketEndsItsFillWithTheExactRectangleWall) {
    RectItem rect("rect_0001", QPointF(100, 80), 100, 60, 10);
    rect.machining.area = CutArea::pocket;
    rect.machining.toolDiameterMm = 6;
    rect.machining.stockAllowanceMm = 0.2;
    rect.machining.pocketFinishEnabled = false;
    const ToolpathContours pocket = ToolpathPlanner().buildToolpathsForShape(rect);
    // The wall lies at 6 / 2 + 0.2 = 3.2 mm, as in the first test. Only closure and size are
    // compared, so its place in the toolpath does not matter.
    const auto wall = std::find_if(pocket.begin(), pocket.end(), [](const auto& c) {
        const QRectF bounds = boundsOfPoints(c.points);
        return c.closed && std::abs(bounds.width() - 93.6) < 1e-9 &&
               std::abs(bounds.height() - 53.6) < 1e-9;
    });
    EXPECT_NE(wall, pocket.end());
}

}  // namespace
}  // namespace quarv
