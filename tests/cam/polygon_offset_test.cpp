#include "cam/polygon_offset.h"

#include <gtest/gtest.h>

#include <cmath>

#include "cam/toolpath_contours.h"

namespace quarv {
namespace {

using Points = std::vector<QPointF>;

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
    const Points reversed{{0, 10}, {10, 10}, {10, 0}, {0, 0}};
    const Points inset = offsetPolygonMitred(reversed, -1);
    expectPointsNear(inset, {{1, 9}, {9, 9}, {9, 1}, {1, 1}});
    EXPECT_EQ(signedArea(inset) < 0, signedArea(reversed) < 0);
}

TEST(PolygonOffset, TinyDistanceOrTooFewPointsReturnTheInput) {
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
    EXPECT_NEAR(std::hypot(grown[0].x(), grown[0].y()), 1 / std::sin(half), 1e-9);
    EXPECT_NEAR(std::hypot(grown[0].x(), grown[0].y()), 11.47, 0.005);
}

TEST(PolygonOffset, RepeatedPointGivesNoOutputForEitherCopy) {
    const Points withRepeat{{0, 0}, {10, 0}, {10, 0}, {10, 10}, {0, 10}};
    // The corner at (10, 0) is cut: the output runs from (1, 1) to (9, 9).
    expectPointsNear(offsetPolygonMitred(withRepeat, -1), {{1, 1}, {9, 9}, {1, 9}});
}

TEST(PolygonOffset, OversizedInsetIsReturnedCrossed) {
    const Points thin{{0, 0}, {10, 0}, {10, 2}, {0, 2}};
    // Every mitre falls outside the thin rectangle, so every corner is
    // bevelled and the outline crosses itself; the caller cleans it up.
    const Points crossed = offsetPolygonMitred(thin, -3);
    EXPECT_EQ(crossed.size(), 8u);
    EXPECT_EQ(crossed[0], QPointF(3, 0));
    EXPECT_EQ(crossed[1], QPointF(0, 3));
}

TEST(LineIntersection, ParallelLinesDoNotMeet) {
    EXPECT_FALSE(lineIntersection({{0, 0}, {1, 0}}, {{0, 1}, {1, 0}}));
    const auto x = lineIntersection({{0, 0}, {1, 0}}, {{3, -2}, {0, 1}});
    ASSERT_TRUE(x);
    EXPECT_EQ(*x, QPointF(3, 0));
}

}  // namespace
}  // namespace quarv
