#include "cam/raster_pocket.h"

#include <gtest/gtest.h>

#include <cmath>

#include "cam/contour_ops.h"
#include "support/polygons.h"
#include "utils/geo_utils.h"
#include "utils/math.h"

namespace quarv {
namespace {

using Points = std::vector<QPointF>;
using testing::rectangle;

Points regularPolygon(QPointF center, double radius, int sides, double phaseDeg = 0) {
    Points points;
    for (int i = 0; i < sides; ++i) {
        const double a = degToRad(phaseDeg + 360.0 * i / sides);
        points.push_back(center + QPointF(std::cos(a), std::sin(a)) * radius);
    }
    return points;
}

// A U lying on its side: two horizontal arms joined on the left.
const Points kSidewaysU{{0, 0}, {30, 0}, {30, 10}, {10, 10}, {10, 20}, {30, 20}, {30, 30}, {0, 30}};

struct AxisCase {
    const char* name;
    Points polygon;
    bool passesAlongX;
};

TEST(RasterPocketFill, PassesRunAlongTheLongerSideOfTheBounds) {
    const AxisCase cases[] = {
        {"40 x 20", rectangle(0, 0, 40, 20), true},
        {"20 x 40", rectangle(0, 0, 20, 40), false},
        {"30 x 30 square", rectangle(5, 5, 30, 30), false},
    };
    for (const AxisCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool bidirectional : {false, true}) {
            const ToolpathContours passes = scanlineFill(c.polygon, bidirectional, 3);
            ASSERT_FALSE(passes.empty());
            for (const AnnotatedPolylineContour& pass : passes) {
                EXPECT_FALSE(pass.closed);
                // Within one contour every other move is a pass; the moves
                // between passes step across.
                for (std::size_t k = 0; k + 1 < pass.points.size(); k += 2) {
                    const QPointF a = pass.points[k], b = pass.points[k + 1];
                    if (c.passesAlongX) {
                        EXPECT_EQ(a.y(), b.y());
                    } else {
                        EXPECT_EQ(a.x(), b.x());
                    }
                }
            }
        }
    }
}

TEST(RasterPocketFill, ScanLinesStartOnTheLeftExtentOneStepoverApart) {
    const ToolpathContours passes = scanlineFill(rectangle(2, 0, 10, 40), false, 3);
    ASSERT_EQ(passes.size(), 4u);
    const double offsets[] = {0, 3, 6, 9};
    for (std::size_t k = 0; k < passes.size(); ++k) {
        ASSERT_EQ(passes[k].points.size(), 2u);
        EXPECT_DOUBLE_EQ(passes[k].points[0].x(), 2 + offsets[k]);
        // One-way passes always run towards the larger coordinate.
        EXPECT_EQ(passes[k].points[0], QPointF(2 + offsets[k], 0));
        EXPECT_EQ(passes[k].points[1], QPointF(2 + offsets[k], 40));
    }
}

TEST(RasterPocketFill, SwappedFrameRunsPassesTowardsLargerX) {
    const ToolpathContours passes = scanlineFill(rectangle(0, 0, 40, 7), false, 3);
    ASSERT_EQ(passes.size(), 3u);
    EXPECT_EQ(passes[1].points, (Points{{0, 3}, {40, 3}}));
}

TEST(RasterPocketFill, ScanLineThroughASingleVertexGivesAZeroLengthPass) {
    const Points triangle{{0, 10}, {20, 0}, {20, 20}};
    const ToolpathContours passes = scanlineFillVertical(triangle, false, 5);
    ASSERT_EQ(passes.size(), 4u);
    EXPECT_EQ(passes[0].points, (Points{{0, 10}, {0, 10}}));
    EXPECT_EQ(passes[1].points, (Points{{5, 7.5}, {5, 12.5}}));
}

TEST(RasterPocketFill, OneWayFillOfAConvexPolygonIsTwoPointPassesInOneDirection) {
    const ToolpathContours passes = scanlineFill(regularPolygon({50, 50}, 20, 48, 3), false, 2.5);
    ASSERT_GT(passes.size(), 10u);
    for (const AnnotatedPolylineContour& pass : passes) {
        ASSERT_EQ(pass.points.size(), 2u);
        EXPECT_LE(pass.points[0].y(), pass.points[1].y());
    }
}

TEST(RasterPocketFill, BidirectionalFillOfACircleIsOneAlternatingZigzag) {
    const Points circle = regularPolygon({50, 50}, 20, 64, 3);
    const ToolpathContours passes = scanlineFill(circle, true, 2.5);
    ASSERT_EQ(passes.size(), 1u);
    const Points& zigzag = passes[0].points;
    ASSERT_GT(zigzag.size(), 20u);
    // The first scan line touches the leftmost vertex only: a pass of no
    // length, which still counts in the alternation.
    EXPECT_EQ(zigzag[0], zigzag[1]);
    for (std::size_t k = 2; k + 1 < zigzag.size(); k += 2) {
        const bool up = zigzag[k + 1].y() > zigzag[k].y();
        EXPECT_EQ(up, (k / 2) % 2 == 0) << "pass " << k / 2;
    }
}

TEST(RasterPocketFill, BidirectionalRectangleJoinsOnlyAlongItsLeastEdge) {
    // Passes at x = 0, 3, ..., 18: the move along y = 40 counts as outside,
    // the one along y = 0 as inside, so the first chain holds one pass and
    // every later chain two.
    const ToolpathContours chains = scanlineFill(rectangle(0, 0, 20, 40), true, 3);
    ASSERT_EQ(chains.size(), 4u);
    EXPECT_EQ(chains[0].points, (Points{{0, 0}, {0, 40}}));
    EXPECT_EQ(chains[1].points, (Points{{3, 40}, {3, 0}, {6, 0}, {6, 40}}));
    EXPECT_EQ(chains[3].points, (Points{{15, 40}, {15, 0}, {18, 0}, {18, 40}}));
}

TEST(RasterPocketFill, BidirectionalUShapeNeverChainsAcrossTheGap) {
    const ToolpathContours chains = scanlineFillVertical(kSidewaysU, true, 4);
    ASSERT_GT(chains.size(), 1u);
    // x = 12: the segments [0, 10] and [20, 30], the second one reversed.
    bool sawLineWithTwoSegments = false;
    for (const AnnotatedPolylineContour& chain : chains) {
        for (std::size_t k = 0; k + 3 < chain.points.size(); k += 2) {
            EXPECT_TRUE(
                segmentInsidePolygon(chain.points[k + 1], chain.points[k + 2], kSidewaysU, 4));
        }
    }
    for (std::size_t c = 0; c < chains.size(); ++c) {
        const Points& p = chains[c].points;
        for (std::size_t k = 0; k + 1 < p.size(); k += 2) {
            if (p[k].x() == 12 && p[k].y() == 10 && p[k + 1].y() == 0) {
                // The lower segment of x = 12 runs down, so the upper one,
                // next in the counter, runs up and starts a new chain.
                ASSERT_LT(c + 1, chains.size());
                EXPECT_EQ(chains[c + 1].points[0], QPointF(12, 20));
                EXPECT_EQ(chains[c + 1].points[1], QPointF(12, 30));
                sawLineWithTwoSegments = true;
            }
        }
    }
    EXPECT_TRUE(sawLineWithTwoSegments);
}

TEST(RasterPocketFill, FewerThanThreePointsGiveNothing) {
    const Points two{{0, 0}, {10, 10}};
    for (bool bidirectional : {false, true}) {
        EXPECT_TRUE(scanlineFill(two, bidirectional, 1).empty());
        EXPECT_TRUE(scanlineFillVertical(two, bidirectional, 1).empty());
        EXPECT_TRUE(scanlineFill({}, bidirectional, 1).empty());
    }
}

TEST(SegmentInsidePolygon, SamplesOnlyTheInteriorOfTheMove) {
    const Points square = rectangle(0, 0, 10, 10);
    EXPECT_TRUE(segmentInsidePolygon({2, 5}, {8, 5}, square, 1));
    EXPECT_TRUE(segmentInsidePolygon({3, 3}, {3, 3}, square, 1));
    // End points outside are not tested, only the samples between them.
    EXPECT_TRUE(segmentInsidePolygon({-0.1, 5}, {10.1, 5}, square, 1));
    EXPECT_FALSE(segmentInsidePolygon({2, 5}, {12, 5}, square, 1));
    // Through the gap of the U.
    EXPECT_FALSE(segmentInsidePolygon({20, 5}, {20, 25}, kSidewaysU, 4));
    EXPECT_TRUE(segmentInsidePolygon({5, 5}, {5, 25}, kSidewaysU, 4));
}

}  // namespace
}  // namespace quarv
