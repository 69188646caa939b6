/*
 * Checks geometry and number helpers against values worked out by hand, mostly as tables walked in
 * a loop. The helpers are called directly and the tests share no state, so they can run in any
 * order. Results that are picked from the inputs or exact in doubles are compared for equality,
 * the others within a small tolerance.
 */
#include "utils/math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quarv {
namespace {

TEST(Math, RotatePointTurnsClockwiseOnScreenForPositiveAngles) {
    struct Case {
        QPointF vector;
        double angle;
        QPointF expected;
    };
    const Case cases[] = {
        {{1, 0}, kPi / 2, {0, 1}},  // +x turns towards +y (down)
        {{0, 1}, kPi / 2, {-1, 0}},  {{3, 4}, kPi, {-3, -4}},
        {{2, 0}, -kPi / 2, {0, -2}}, {{5, 7}, 0, {5, 7}},
    };
    for (const Case& c : cases) {
        const QPointF r = rotatePoint(c.vector, c.angle);
        // The cosine of kPi / 2 is not exactly zero in doubles, so the rotated coordinates can
        // miss whole numbers by a rounding error.
        EXPECT_NEAR(r.x(), c.expected.x(), 1e-12) << c.vector.x() << "," << c.vector.y();
        EXPECT_NEAR(r.y(), c.expected.y(), 1e-12) << c.vector.x() << "," << c.vector.y();
    }
}

TEST(Math, ScreenAndWorldMappingAreInverse) {
    const QPointF pan(120, -40);
    const double ppm = 2.5;
    // The pan is taken off before dividing by the scale: (145 - 120) / 2.5 = 10 and (10 + 40) /
    // 2.5 = 20. The other direction multiplies first and then adds the pan.
    EXPECT_EQ(screenToWorld(QPointF(145, 10), pan, ppm), QPointF(10, 20));
    EXPECT_EQ(worldToScreen(QPointF(10, 20), pan, ppm), QPointF(145, 10));
    const QPointF world(-33.25, 71.5);
    const QPointF back = screenToWorld(worldToScreen(world, pan, ppm), pan, ppm);
    EXPECT_NEAR(back.x(), world.x(), 1e-12);
    EXPECT_NEAR(back.y(), world.y(), 1e-12);
}

TEST(Math, ClampDoubleLetsTheLowerBoundWin) {
    struct Case {
        double value, lower, upper, expected;
    };
    const Case cases[] = {
        {0.5, 0, 1, 0.5},
        {-1, 0, 1, 0},
        {2, 0, 1, 1},
        // Inverted bounds: below the lower bound gives it, otherwise the upper.
        {5, 10, 1, 10},
        {0, 10, 1, 10},
        {20, 10, 1, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(clampDouble(c.value, c.lower, c.upper), c.expected)
            << c.value << " in " << c.lower << ".." << c.upper;
    }
    // NaN has to pass through unclamped. It compares unequal even to itself, so it cannot be a row
    // of the table.
    EXPECT_TRUE(std::isnan(clampDouble(std::numeric_limits<double>::quiet_NaN(), 0, 1)));
}

TEST(Math, CeilCountStaysWithinItsBoundsAtAnyMagnitude) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::pair<double, int> cases[] = {
        {2.2, 3},
        {3, 3},
        {0.5, 1},
        {-7, 1},
        {99999.1, 100000},
        {1e300, 100000},
        {3.9e151, 100000},
        {-1e300, 1},
        {inf, 100000},
        {-inf, 1},
        {std::numeric_limits<double>::quiet_NaN(), 1},
    };
    // The result is an int, and converting a double outside the int range is undefined, so huge
    // and infinite values must be limited before the conversion. NaN gives the lower bound, 1.
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(ceilCountWithin(value, 1, 100000), expected) << value;
    }
}

TEST(Math, NormalizeDegreesGivesTheEuclideanRemainder) {
    struct Case {
        double degrees, expected;
    };
    const Case cases[] = {{370, 10},      {-30, 330},    {360, 0},        {-720, 0},      {0, 0},
                          {359.5, 359.5}, {-359.5, 0.5}, {1080.25, 0.25}, {-0.25, 359.75}};
    // The result is never negative: -30 gives 330, and 1080.25 loses three full turns to give
    // 0.25.
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(normalizeDegrees(c.degrees), c.expected) << c.degrees;
    }
    // A negative angle too small to survive adding 360 still lands in range.
    const double tiny = normalizeDegrees(-1e-20);
    EXPECT_GE(tiny, 0);
    EXPECT_LT(tiny, 360);
}

}  // namespace
}  // namespace quarv
