#include "cam/clearance_clipping.h"

#include <gtest/gtest.h>

#include <cmath>

#include "cam/contour_ops.h"
#include "fake_shapes.h"
#include "utils/math.h"

namespace quarv {
namespace {

using Points = std::vector<QPointF>;
using testing::squarePolygon;

const Points kBoundary = squarePolygon({0, 0}, 20);

TEST(ClearanceClipping, ContourClearEverywhereComesBackWholeAndClosed) {
    // Points every millimetre along the 10 mm square inside the 20 mm one.
    Points ring;
    for (int i = 0; i < 10; ++i)
        ring.push_back({5.0 + i, 5});
    for (int i = 0; i < 10; ++i)
        ring.push_back({15, 5.0 + i});
    for (int i = 0; i < 10; ++i)
        ring.push_back({15.0 - i, 15});
    for (int i = 0; i < 10; ++i)
        ring.push_back({5, 15.0 - i});
    const auto result = clipContoursToInsideClearance({annotatedContour(ring, true)}, kBoundary, 3);
    ASSERT_EQ(result.size(), 1u);
    EXPECT_TRUE(result[0].closed);
    EXPECT_EQ(result[0].points, (Points{{5, 5}, {15, 5}, {15, 15}, {5, 15}}));
}

TEST(ClearanceClipping, RepeatedPointIsNoGap) {
    // Repeated exactly and within a nanometre: both are one spot of the run.
    const Points ring{{5, 5}, {10, 5}, {10, 5}, {15, 5}, {15, 15}, {15, 15 + 1e-7}, {5, 15}};
    const auto result = clipContoursToInsideClearance({annotatedContour(ring, true)}, kBoundary, 3);
    ASSERT_EQ(result.size(), 1u);
    EXPECT_TRUE(result[0].closed);
    EXPECT_EQ(result[0].points, (Points{{5, 5}, {15, 5}, {15, 15}, {5, 15}}));
}

TEST(ClearanceClipping, NoValidPointGivesNothingAndZeroClearanceChangesNothing) {
    const ToolpathContours ring{annotatedContour(squarePolygon({1, 1}, 18), true)};
    EXPECT_TRUE(clipContoursToInsideClearance(ring, kBoundary, 3).empty());
    EXPECT_EQ(clipContoursToInsideClearance(ring, kBoundary, 0), ring);
}

TEST(ClearanceClipping, LostStretchSplitsAClosedContourAtItsFirstPoint) {
    // The square's bottom side runs 1 mm from the boundary between x 8 and 12.
    const Points boundary{{0, 0}, {8, 0}, {8, 4}, {12, 4}, {12, 0}, {20, 0}, {20, 20}, {0, 20}};
    const Points ring{{15, 15}, {5, 15}, {5, 5}, {15, 5}};
    const auto pieces = clipContoursToInsideClearance({annotatedContour(ring, true)}, boundary, 2);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_FALSE(pieces[0].closed);
    EXPECT_FALSE(pieces[1].closed);
    EXPECT_EQ(pieces[0].points.front(), pieces[1].points.back())
        << "neither piece joins across the contour's first point";
    EXPECT_EQ(pieces[0].points.front(), QPointF(15, 15));
    // The stretch within 2 mm of the notch's floor, x 8 - sqrt(3) .. 12 + sqrt(3).
    EXPECT_NEAR(pieces[0].points.back().x(), 8 - std::sqrt(3.0), 0.002);
    EXPECT_NEAR(pieces[1].points.front().x(), 12 + std::sqrt(3.0), 0.002);
    // Both pieces remember the orientation of the closed contour.
    EXPECT_EQ(pieces[0].sourceClockwise, signedArea(ring) < 0);
    EXPECT_EQ(pieces[1].sourceClockwise, signedArea(ring) < 0);
}

TEST(ClearanceClipping, ScrapsShorterThanTwoTenthsAreDropped) {
    // Only 0.15 mm of the segment lies 3 mm or more inside the boundary.
    const ToolpathContours line{annotatedContour({{2.85, 10}, {17, 10}}, false)};
    const Points tall{{0, 0}, {6, 0}, {6, 20}, {0, 20}};
    EXPECT_TRUE(clipContoursToInsideClearance(line, tall, 3).empty());
    const ToolpathContours longer{annotatedContour({{2.5, 10}, {17, 10}}, false)};
    EXPECT_EQ(clipContoursToInsideClearance(longer, tall, 2.6).size(), 1u);
}

// A run ending in a step shorter than 0.05 mm: merging it slides the vertex
// before it onto the end. Along a straight line that is harmless; where the
// run bends, the chord would cut the corner towards the wall, so the run
// keeps its vertex.
TEST(ClearanceClipping, FlushMergesAShortLastStepOnlyWhereTheRunStaysPut) {
    struct Case {
        const char* name;
        Points run;
        Points expected;
    };
    const Case cases[] = {
        {"straight", {{0, 0}, {1, 0}, {1.03, 0}}, {{0, 0}, {1.03, 0}}},
        {"bent", {{0, 0}, {1, 0}, {1.03, 0.03}}, {{0, 0}, {1, 0}, {1.03, 0.03}}},
        {"bent within 0.0002 mm", {{0, 0}, {1, 0}, {1.04, 0.0001}}, {{0, 0}, {1.04, 0.0001}}},
    };
    for (const Case& c : cases) {
        ToolpathContours output;
        appendClippedContour(output, c.run, std::nullopt, true);
        ASSERT_EQ(output.size(), 1u) << c.name;
        EXPECT_EQ(output[0].points, c.expected) << c.name;
        EXPECT_FALSE(output[0].closed) << c.name;
        EXPECT_EQ(output[0].sourceClockwise, std::optional<bool>(true)) << c.name;
    }
}

TEST(ClearanceClipping, TransitionPointLiesOnTheValidSideWithinBisectionPrecision) {
    const ValidityTest right = [](QPointF p) { return p.x() >= 3.3; };
    const QPointF a(0, 0), b(10, 0);
    const QPointF entry = findTransitionPoint(a, b, right, false, 0.25, 0.5);
    EXPECT_GE(entry.x(), 3.3);
    EXPECT_LE(entry.x() - 3.3, 2.5 / std::pow(2, 20));
    const ValidityTest left = [](QPointF p) { return p.x() <= 3.3; };
    const QPointF exit = findTransitionPoint(a, b, left, true, 0.25, 0.5);
    EXPECT_LE(exit.x(), 3.3);
    EXPECT_LE(3.3 - exit.x(), 2.5 / std::pow(2, 20));
}

TEST(ClearanceClipping, ForbiddenAreaKeepsTheLineAtItsClearance) {
    const ToolpathContours line{annotatedContour({{0, 10}, {30, 10}}, false)};
    const std::vector<ForbiddenArea> areas{{squarePolygon({10, 5}, 10), 2}};
    const auto pieces = clipContoursAgainstForbiddenAreas(line, areas);
    ASSERT_EQ(pieces.size(), 2u);
    // Within the 0.001 mm by which a tool centre counts as clear.
    EXPECT_NEAR(pieces[0].points.back().x(), 8, 0.0011);
    EXPECT_NEAR(pieces[1].points.front().x(), 22, 0.0011);
    EXPECT_EQ(clipContoursAgainstForbiddenAreas(line, {}), line);
}

TEST(SegmentIntersection, TouchingEndsDoNotSplitCrossingsDo) {
    EXPECT_FALSE(segmentIntersection({0, 0}, {10, 0}, {10, 0}, {10, 10}));
    EXPECT_FALSE(segmentIntersection({0, 0}, {10, 0}, {5, 0}, {5, 10}));
    EXPECT_FALSE(segmentIntersection({0, 0}, {10, 0}, {0, 1}, {10, 1}));
    const auto hit = segmentIntersection({0, 0}, {10, 0}, {5, -5}, {5, 5});
    ASSERT_TRUE(hit);
    EXPECT_DOUBLE_EQ(hit->t, 0.5);
    EXPECT_DOUBLE_EQ(hit->u, 0.5);
    EXPECT_EQ(hit->point, QPointF(5, 0));
}

TEST(SelfIntersectionCleanup, CrossedOutlineKeepsThePiecesOnTheWantedSide) {
    // A bow-tie crossing itself at (4.8, 4.8): a triangle of 43.2 mm2 on the
    // right and one of 19.2 mm2 on the left.
    const Points bowTie{{0, 0}, {12, 12}, {12, 0}, {0, 8}};
    EXPECT_EQ(splitSegmentsAtIntersections(bowTie).size(), 6u);
    // With every piece wanted, the chain runs straight on through the
    // crossing and comes back as one figure of eight.
    const auto both =
        cleanContourSelfIntersectionLoops(bowTie, squarePolygon({-1, -1}, 15), true, 1.0);
    ASSERT_EQ(both.size(), 1u);
    EXPECT_EQ(both[0].size(), 6u);

    // Pieces on the unwanted side of the source are left out before the
    // loops are rebuilt: only the right triangle lies inside this source.
    const Points right = squarePolygon({4, -1}, 10);
    const auto kept = cleanContourSelfIntersectionLoops(bowTie, right, true, 1.0);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_NEAR(std::abs(signedArea(kept[0])), 43.2, 1e-9);
    EXPECT_EQ(cleanContourSelfIntersections(bowTie, right, true), kept[0]);
}

TEST(SelfIntersectionCleanup, EveryCrossingOfAStarPolygonSplitsBothEdges) {
    // The star {n/k} joins every k-th of n points on a circle: each edge
    // crosses 2 (k - 1) others, so it falls into 2k - 1 pieces.
    struct Case {
        int n;
        int k;
    };
    for (const Case c : {Case{7, 2}, Case{7, 3}, Case{17, 5}, Case{31, 4}}) {
        Points star;
        for (int i = 0; i < c.n; ++i) {
            const double a = 2 * kPi * ((i * c.k) % c.n) / c.n;
            star.push_back({40 + 30 * std::cos(a), 40 + 30 * std::sin(a)});
        }
        const auto segments = splitSegmentsAtIntersections(star);
        EXPECT_EQ(segments.size(), static_cast<std::size_t>(c.n * (2 * c.k - 1)))
            << c.n << "/" << c.k;
        // The pieces follow the outline end to end.
        for (std::size_t i = 1; i < segments.size(); ++i) {
            EXPECT_EQ(segments[i].start, segments[i - 1].end) << i;
        }
    }
}

TEST(SelfIntersectionCleanup, OffsetOfOnlyTinySegmentsGivesNoLoop) {
    const Points small = squarePolygon({0, 0}, 0.5);
    EXPECT_TRUE(cleanContourSelfIntersectionLoops(small, small, true, 1.0).empty());
    EXPECT_EQ(cleanContourSelfIntersections(small, small, true), small);
}

TEST(BuildLoops, ChainsSegmentsBackToTheirStart) {
    const std::vector<Segment> segments{{{0, 0}, {10, 0}},
                                        {{10, 10}, {10, 0}},
                                        {{10, 10}, {0, 10}},
                                        {{0, 10}, {0, 0}},
                                        {{20, 20}, {30, 20}}};
    const auto loops = buildLoops(segments);
    ASSERT_EQ(loops.size(), 1u);
    EXPECT_EQ(loops[0], (Points{{0, 0}, {10, 0}, {10, 10}, {0, 10}}));
    EXPECT_EQ(ptKey({1.23456, -0.00004}), "12346,0");
}

TEST(PolygonContainment, MostlyInsideAndInsideAnyBoundary) {
    const Points outer = squarePolygon({0, 0}, 20);
    EXPECT_TRUE(isPolygonMostlyInsidePolygon(squarePolygon({5, 5}, 5), outer));
    EXPECT_TRUE(isPolygonMostlyInsidePolygon(outer, outer));
    EXPECT_FALSE(isPolygonMostlyInsidePolygon(squarePolygon({18, 5}, 5), outer));
    EXPECT_FALSE(isPolygonMostlyInsidePolygon({{1, 1}, {2, 2}}, outer));
    EXPECT_TRUE(
        isPolygonInsideAnyBoundary(squarePolygon({5, 5}, 5), {squarePolygon({30, 30}, 5), outer}));
    EXPECT_FALSE(isPolygonInsideAnyBoundary(squarePolygon({30, 5}, 5), {outer}));
}

TEST(DirectHoles, OnlyTheNextLevelInsideTheHostIsForbidden) {
    const std::vector<Points> polygons{squarePolygon({0, 0}, 50), squarePolygon({10, 10}, 30),
                                       squarePolygon({20, 20}, 10), squarePolygon({60, 0}, 10)};
    const std::vector<int> depths{0, 1, 2, 0};
    const auto holes = directHoleForbiddenAreasForHost(0, depths, polygons, 0);
    ASSERT_EQ(holes.size(), 1u);
    EXPECT_EQ(holes[0].polygon, polygons[1]);
    EXPECT_DOUBLE_EQ(holes[0].clearanceMm, 0.001);
    EXPECT_TRUE(directHoleForbiddenAreasForHost(9, depths, polygons, 1).empty());
    EXPECT_TRUE(directHoleForbiddenAreasForHost(0, {0, 1}, polygons, 1).empty());
}

}  // namespace
}  // namespace quarv
