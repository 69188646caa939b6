#include "cam/wall_contours.h"

#include <gtest/gtest.h>

#include <cmath>

#include "cam/clearance_clipping.h"
#include "cam/contour_ops.h"
#include "cam/gcode_exporter.h"
#include "shapes/rect_item.h"
#include "utils/geo_utils.h"
#include "utils/math.h"

namespace quarv {
namespace {

using Points = std::vector<QPointF>;

Points circlePolygon(QPointF center, double radius, int sides = 96) {
    Points points;
    for (int i = 0; i < sides; ++i) {
        const double a = degToRad(360.0 * i / sides);
        points.push_back(center + QPointF(std::cos(a), std::sin(a)) * radius);
    }
    return points;
}

Points square(QPointF topLeft, double side) {
    return {topLeft, topLeft + QPointF(side, 0), topLeft + QPointF(side, side),
            topLeft + QPointF(0, side)};
}

TEST(PocketWalls, RoundedRectangleWallIsExact) {
    // 100 x 60 mm, corner radius 10, 6 mm tool, 0.2 mm stock allowance: the
    // wall runs 3.2 mm in, 93.6 x 53.6 mm with corners of radius 6.8 mm.
    RectItem rect("rect_0001", QPointF(100, 80), 100, 60, 10);
    rect.machining.area = CutArea::pocket;
    rect.machining.toolDiameterMm = 6;
    rect.machining.stockAllowanceMm = 0.2;
    rect.machining.pocketFinishEnabled = false;
    const auto polygons = GCodeExporter().shapeToClosedPolygons(rect);
    const ToolpathContours walls =
        buildPocketBoundaryCleanupContours({}, 0, {0}, polygons, 3.2, &rect);
    ASSERT_EQ(walls.size(), 1u);
    EXPECT_TRUE(walls[0].closed);
    const QRectF bounds = boundsOfPoints(walls[0].points);
    EXPECT_NEAR(bounds.width(), 93.6, 1e-9);
    EXPECT_NEAR(bounds.height(), 53.6, 1e-9);
    EXPECT_NEAR(bounds.center().x(), 100, 1e-9);
    EXPECT_NEAR(bounds.center().y(), 80, 1e-9);
    const QPointF cornerCenters[] = {{60, 60}, {140, 60}, {140, 100}, {60, 100}};
    int arcPoints = 0;
    for (QPointF p : walls[0].points) {
        for (QPointF c : cornerCenters) {
            if (std::abs(p.x() - c.x()) > 1e-9 && std::abs(p.y() - c.y()) > 1e-9 &&
                std::abs(p.x() - 100) > 40 && std::abs(p.y() - 80) > 20 &&
                pointDistance(p, c) < 10) {
                EXPECT_NEAR(pointDistance(p, c), 6.8, 1e-9);
                ++arcPoints;
            }
        }
    }
    EXPECT_GE(arcPoints, 4);

    // The pocket itself ends its fill with that same wall.
    const ToolpathContours pocket = GCodeExporter().buildToolpathsForShape(rect);
    const auto wall = std::find_if(pocket.begin(), pocket.end(), [](const auto& c) {
        return c.closed && std::abs(boundsOfPoints(c.points).width() - 93.6) < 1e-6;
    });
    EXPECT_NE(wall, pocket.end());
}

TEST(PocketWalls, CornerRadiusBelowTheOffsetGivesSharpCorners) {
    RectItem rect("rect_0001", QPointF(0, 0), 40, 20, 2);
    const auto polygons = GCodeExporter().shapeToClosedPolygons(rect);
    const ToolpathContours walls =
        buildPocketBoundaryCleanupContours({}, 0, {0}, polygons, 3, &rect);
    ASSERT_EQ(walls.size(), 1u);
    ASSERT_EQ(walls[0].points.size(), 4u);
    for (QPointF p : walls[0].points) {
        EXPECT_DOUBLE_EQ(std::abs(p.x()), 17);
        EXPECT_DOUBLE_EQ(std::abs(p.y()), 7);
    }
}

TEST(PocketWalls, CircleWithIslandNearTheWall) {
    // The island's edge comes within 2 mm of the host's 3 mm wall path.
    const Points host = circlePolygon({50, 50}, 30);
    const Points island = circlePolygon({65, 50}, 10);
    const ToolpathContours walls =
        buildPocketBoundaryCleanupContours({}, 0, {0, 1}, {host, island}, 3);
    ASSERT_GE(walls.size(), 2u);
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

TEST(PocketWalls, ForbiddenAreaIsContouredAtTheLargerOfItsClearanceAndTheOffset) {
    const Points host = square({0, 0}, 100);
    const Points area = square({45, 45}, 10);
    for (const auto& [clearance, expected] : {std::pair{1.0, 3.0}, std::pair{5.0, 5.0}}) {
        const ToolpathContours walls =
            buildPocketBoundaryCleanupContours({{area, clearance}}, 0, {0}, {host}, 3);
        ASSERT_EQ(walls.size(), 2u);
        EXPECT_TRUE(walls[1].closed);
        const QRectF around = boundsOfPoints(walls[1].points);
        EXPECT_NEAR(around.left(), 45 - expected, 1e-6);
        EXPECT_NEAR(around.width(), 10 + 2 * expected, 1e-6);
    }
}

TEST(PocketWalls, UnusableInputGivesNothing) {
    const Points host = square({0, 0}, 100);
    EXPECT_TRUE(buildPocketBoundaryCleanupContours({}, 0, {0}, {host}, 0).empty());
    EXPECT_TRUE(buildPocketBoundaryCleanupContours({}, 0, {0}, {host}, -1).empty());
    EXPECT_TRUE(buildPocketBoundaryCleanupContours({}, 0, {0, 1}, {host}, 3).empty());
    EXPECT_TRUE(buildPocketBoundaryCleanupContours({}, 1, {0}, {host}, 3).empty());
    EXPECT_TRUE(buildPocketBoundaryCleanupContours({}, 0, {0}, {{{0, 0}, {10, 0}}}, 3).empty());
}

}  // namespace
}  // namespace quarv
