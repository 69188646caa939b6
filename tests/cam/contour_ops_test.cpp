/*
 * Checks each contour helper on small point lists whose results can be worked out by hand. Where a
 * helper has a tolerance, the cases sit on both sides of it, so a changed limit fails a test. The
 * calls share no state, and empty, single-point and zero-length inputs are tried next to the
 * ordinary ones.
 */
#include "cam/contour_ops.h"

#include <gtest/gtest.h>

#include <vector>

namespace quarv {
namespace {

using Points = std::vector<QPointF>;

TEST(ContourOps, DedupeContourDropsOnlyANearRepeatOfTheFirstPoint) {
    // The last point is 0.0000005 from the first and goes; at 0.001, below, it stays.
    EXPECT_EQ(dedupeContour({{0, 0}, {5, 0}, {5, 5}, {0, 0.0000005}}),
              (Points{{0, 0}, {5, 0}, {5, 5}}));
    const Points apart{{0, 0}, {5, 0}, {0, 0.001}};
    EXPECT_EQ(dedupeContour(apart), apart);
    EXPECT_EQ(dedupeContour({{1, 1}}), (Points{{1, 1}}));
}

TEST(ContourOps, PruneTinySegmentsKeepsPointsAtLeastTheMinimumApart) {
    // The last point is about 0.028 from the first, so it is dropped for the closing edge, not for
    // the leg before it.
    EXPECT_EQ(pruneTinySegmentsClosed({{0, 0}, {0.05, 0}, {1, 0}, {1, 1}, {0.02, 0.02}}, 0.1),
              (Points{{0, 0}, {1, 0}, {1, 1}}));
    // Pruning would leave two points: the triangle comes back as it was.
    const Points thin{{0, 0}, {0.05, 0}, {1, 0}};
    EXPECT_EQ(pruneTinySegmentsClosed(thin, 0.1), thin);
}

TEST(ContourOps, PointOnTheEdgeWithinAThousandthCountsAsInside) {
    const Points square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    EXPECT_TRUE(pointInPolygonOrOnEdge(square, {5, 5}));
    EXPECT_TRUE(pointInPolygonOrOnEdge(square, {10, 5}));
    EXPECT_TRUE(pointInPolygonOrOnEdge(square, {5, 10.0005}));
    EXPECT_FALSE(pointInPolygonOrOnEdge(square, {5, 10.002}));
}

TEST(ContourOps, CentroidIsTheVertexMean) {
    // The sums are 20 and 25 over five vertices. The extra vertex on the left side pulls x to 4,
    // where an area centroid would give 5.
    EXPECT_EQ(polygonCentroid({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 5}}), QPointF(4, 5));
    EXPECT_EQ(polygonCentroid({}), QPointF(0, 0));
}

TEST(ContourOps, RotateClosedContourTakesTheIndexModuloTheCount) {
    const Points five{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}};
    EXPECT_EQ(rotateClosedContour(five, 7).front(), QPointF(2, 0));
    // In C++ -1 % 5 is -1, so a negative index has to be wrapped to 4.
    EXPECT_EQ(rotateClosedContour(five, -1).front(), QPointF(4, 0));
    EXPECT_EQ(rotateClosedContour(five, 0), five);
    EXPECT_EQ(rotateClosedContour(five, 2), (Points{{2, 0}, {3, 0}, {4, 0}, {0, 0}, {1, 0}}));
    EXPECT_TRUE(rotateClosedContour({}, 3).empty());
}

TEST(ContourOps, ProjectionParameterIsClampedToTheSegment) {
    const QPointF a(0, 0), b(10, 0);
    EXPECT_DOUBLE_EQ(projectPointOnSegmentT({-3, 4}, a, b), 0);
    EXPECT_DOUBLE_EQ(projectPointOnSegmentT({13, 4}, a, b), 1);
    EXPECT_DOUBLE_EQ(projectPointOnSegmentT({4, 4}, a, b), 0.4);
    // With both ends equal the squared length is zero, and the result must be 0, not a division by
    // zero.
    EXPECT_DOUBLE_EQ(projectPointOnSegmentT({4, 4}, a, a), 0);
}

TEST(ContourOps, PolylineLengthSumsTheLegs) {
    EXPECT_DOUBLE_EQ(polylineLength({{0, 0}, {3, 4}, {3, 10}}), 11);
    EXPECT_DOUBLE_EQ(polylineLength({{1, 1}}), 0);
}

}  // namespace
}  // namespace quarv
