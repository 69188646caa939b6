/*
 * Fixes the points that offsetPolygonMitred returns for small outlines worked out by hand: a
 * negative distance insets, a positive one grows, and the result keeps the order and the
 * orientation of the input. Further cases cover what happens to points that are no real corners,
 * to sharp tips and to insets larger than the outline. lineIntersection, which takes each line as
 * a point and a direction, is checked at the end.
 */
#include "cam/polygon_offset.h"

#include <gtest/gtest.h>

#include <cmath>

#include "cam/toolpath_contours.h"
#include "utils/geo_utils.h"
#include "utils/tolerances.h"
#include "utils/vector2d.h"

namespace quarv {
namespace {

using Points = std::vector<QPointF>;

// Compares in order, so the starting point matters as well as the outline. A wrong size leaves
// this helper at once, before the loop could read past the shorter list, but the calling test goes
// on.
void expectPointsNear(const Points& actual, const Points& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i].x(), expected[i].x(), 1e-9) << "point " << i;
        EXPECT_NEAR(actual[i].y(), expected[i].y(), 1e-9) << "point " << i;
    }
}

const Points kSquare{{0, 0}, {10, 0}, {10, 10}, {0, 10}};

TEST(PolygonOffset, PositiveDistanceGrowsNegativeShrinksWhateverTheOrientation) {
    expectPointsNear(offsetPolygonMitred(kSquare, -1), {{1, 1}, {9, 1}, {9, 9}, {1, 9}});
    expectPointsNear(offsetPolygonMitred(kSquare, 1), {{-1, -1}, {11, -1}, {11, 11}, {-1, 11}});
    // The same square walked the other way round: -1 must still shrink it, and the sign of its
    // area must stay as it was.
    const Points reversed{{0, 10}, {10, 10}, {10, 0}, {0, 0}};
    const Points inset = offsetPolygonMitred(reversed, -1);
    expectPointsNear(inset, {{1, 9}, {9, 9}, {9, 1}, {1, 1}});
    EXPECT_EQ(signedArea(inset) < 0, signedArea(reversed) < 0);
}

TEST(PolygonOffset, TinyDistanceOrTooFewPointsReturnTheInput) {
    // These compare exactly: the input comes back untouched, not recomputed with rounding.
    EXPECT_EQ(offsetPolygonMitred(kSquare, 0), kSquare);
    EXPECT_EQ(offsetPolygonMitred(kSquare, -0.000001), kSquare);
    const Points two{{0, 0}, {5, 0}};
    EXPECT_EQ(offsetPolygonMitred(two, -1), two);
}

TEST(PolygonOffset, OutwardSharpCornerIsMitredWithoutLimit) {
    // An isosceles triangle whose apex at the origin has a 10 degree angle.
    const double half = 5 * M_PI / 180;
    const Points triangle{{0, 0},
                          {100 * std::cos(half), 100 * std::sin(half)},
                          {100 * std::cos(half), -100 * std::sin(half)}};
    const Points grown = offsetPolygonMitred(triangle, 1);
    ASSERT_EQ(grown.size(), 3u);
    // A mitre tip lies distance / sin(half the angle) from its corner. With 5 degrees and a
    // distance of 1 that is 1 / 0.08716 = 11.47, more than eleven times the offset, and it must
    // not be cut short.
    EXPECT_NEAR(std::hypot(grown[0].x(), grown[0].y()), 1 / std::sin(half), 1e-9);
    EXPECT_NEAR(std::hypot(grown[0].x(), grown[0].y()), 11.47, 0.005);
}

TEST(PolygonOffset, RepeatedPointGivesNoOutputForEitherCopy) {
    const Points withRepeat{{0, 0}, {10, 0}, {10, 0}, {10, 10}, {0, 10}};
    // The corner at (10, 0) is cut: the output runs from (1, 1) to (9, 9).
    expectPointsNear(offsetPolygonMitred(withRepeat, -1), {{1, 1}, {9, 9}, {1, 9}});
}

// A 30 x 40 mm outline whose slanted first side is sampled at 61 points,
// none on a round coordinate, as a drawn path's outline is.
Points sampledSlantedSide() {
    Points outline;
    // Both ends are included: k = 0 gives (0, 0) and k = 60 gives (30, 17.3). With the two points
    // added below the outline has 63 points but only four real corners.
    for (int k = 0; k <= 60; ++k) {
        outline.push_back(QPointF(30.0 * k / 60, 17.3 * k / 60));
    }
    outline.push_back({30, 40});
    outline.push_back({0, 40});
    return outline;
}

TEST(PolygonOffset, StraightThroughAndRepeatedPointsLeaveNoEdgeOfNoLength) {
    struct Case {
        const char* name;
        Points polygon;
        std::size_t corners;  // points of the offset, each a real corner
    };
    // A point repeated at a corner costs that corner, so the square yields 3 points; repeated on a
    // straight run it costs nothing and the square keeps its 4. Repeating the first point at the
    // end counts as a repeated corner.
    const std::vector<Case> cases = {
        {"a point in the middle of a side", {{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}}, 4},
        {"several points along two sides",
         {{0, 0}, {2.5, 0}, {5, 0}, {10, 0}, {10, 3}, {10, 10}, {0, 10}},
         4},
        {"the closing side through a point", {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 5}}, 4},
        {"a point repeated", {{0, 0}, {10, 0}, {10, 0}, {10, 10}, {0, 10}}, 3},
        {"a point repeated on a straight run",
         {{0, 0}, {5, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}},
         4},
        {"the first point repeated at the end", {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, 3},
        {"a sampled slanted side", sampledSlantedSide(), 4},
    };
    for (const Case& c : cases) {
        for (const double distance : {-1.0, 1.0}) {
            const Points offset = offsetPolygonMitred(c.polygon, distance);
            SCOPED_TRACE(std::string(c.name) + ", distance " + std::to_string(distance));
            ASSERT_EQ(offset.size(), c.corners);
            for (std::size_t i = 0; i < offset.size(); ++i) {
                const QPointF a = offset[i], b = offset[(i + 1) % offset.size()];
                // The size is added before 1 is taken away, as the index is unsigned and would
                // wrap at i = 0.
                const QPointF before = offset[(i + offset.size() - 1) % offset.size()];
                EXPECT_GT(pointDistance(a, b), 0.5) << "edge " << i;
                // The cross product shrinks to about zero when the outline runs straight through a
                // point, so this fails for a point that is no corner, just as the line above fails
                // for an edge of no length.
                EXPECT_GT(std::abs(cross(a - before, b - a)), kParallelSine) << "point " << i;
            }
        }
    }
}

TEST(PolygonOffset, StartingInTheMiddleOfASideKeepsThatStart) {
    const Points polygon{{5, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    // The first point (5, 0) lies on a straight side, where it would be dropped anywhere else in
    // the list, yet it comes out as (5, 1). The result thus has five points, not four, and still
    // starts where the input did.
    expectPointsNear(offsetPolygonMitred(polygon, -1), {{5, 1}, {9, 1}, {9, 9}, {1, 9}, {1, 1}});
    expectPointsNear(offsetPolygonMitred(polygon, 1),
                     {{5, -1}, {11, -1}, {11, 11}, {-1, 11}, {-1, -1}});
}

TEST(PolygonOffset, OversizedInsetIsReturnedCrossed) {
    const Points thin{{0, 0}, {10, 0}, {10, 2}, {0, 2}};
    // Every mitre falls outside the thin rectangle, so every corner is
    // bevelled and the outline crosses itself; the caller cleans it up.
    const Points crossed = offsetPolygonMitred(thin, -3);
    // Two points for each of the four corners. The mitre of (0, 0) would be (3, 3), above the
    // height of 2; instead the corner is moved by 3 along the normal of each adjoining side,
    // giving (3, 0) for the left side and (0, 3) for the bottom one.
    EXPECT_EQ(crossed.size(), 8u);
    EXPECT_EQ(crossed[0], QPointF(3, 0));
    EXPECT_EQ(crossed[1], QPointF(0, 3));
}

TEST(LineIntersection, ParallelLinesDoNotMeet) {
    EXPECT_FALSE(lineIntersection({{0, 0}, {1, 0}}, {{0, 1}, {1, 0}}));
    // The second line runs vertically through x = 3, so it meets the x axis at (3, 0).
    const auto x = lineIntersection({{0, 0}, {1, 0}}, {{3, -2}, {0, 1}});
    ASSERT_TRUE(x);
    EXPECT_EQ(*x, QPointF(3, 0));
}

}  // namespace
}  // namespace quarv
