/*
 * Checks the squareness measurement made from two probed lines, P1-P2 and P3-P4. compute gives the
 * angle between them, its error and an M556 command, compared here as formatted text, and the
 * outline of a bracket to print. Inputs from which no angle or bracket can be made must give no
 * result.
 */
#include "vision/axis_orthogonality.h"

#include <gtest/gtest.h>

namespace quarv::axis_orthogonality {
namespace {

// Comparing fixed-decimal text sets the precision of each check and avoids a separate tolerance.
QString fixed(double value, int decimals) {
    return QString::number(value, 'f', decimals);
}

TEST(AxisOrthogonality, MeasuresTheAngleAndGivesTheCompensationCommand) {
    struct Case {
        const char* name;
        QPointF p3, p4;
        bool invert;
        const char* angle;
        const char* error;
        const char* command;
    };
    // In the acute case P4 is off by 1 over a height of 140: atan(1/140) is 0.40925 degrees, so
    // the angle is 90 - 0.40925 = 89.5908, and X is 100 / 140 = 0.71429. Swapping P3 and P4 turns
    // the angle into its supplement, 90.4092, but must leave the error and the command alone.
    const Case cases[] = {
        {"square", {40, 40}, {40, 180}, false, "90.0000", "0.00000", "M556 S100.000 X0.00000"},
        {"acute", {40, 40}, {41, 180}, false, "89.5908", "-0.40925", "M556 S100.000 X-0.71429"},
        {"acute, sign inverted",
         {40, 40},
         {41, 180},
         true,
         "89.5908",
         "0.40925",
         "M556 S100.000 X0.71429"},
        {"acute, P3 and P4 swapped",
         {41, 180},
         {40, 40},
         false,
         "90.4092",
         "-0.40925",
         "M556 S100.000 X-0.71429"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Inputs inputs{{40, 40}, {180, 40}, c.p3, c.p4};
        inputs.invertSign = c.invert;
        const auto result = compute(inputs);
        // Stops here because the lines below dereference the result.
        ASSERT_TRUE(result);
        EXPECT_EQ(fixed(result->measuredAngleDeg, 4), c.angle);
        EXPECT_EQ(fixed(result->angleErrorDeg, 5), c.error);
        EXPECT_EQ(result->m556Command(), c.command);
    }
}

TEST(AxisOrthogonality, TheBracketIsSquareWithItsCornerAtTheProbedLines) {
    const auto result = compute(Inputs{{40, 40}, {180, 40}, {40, 40}, {40, 180}});
    ASSERT_TRUE(result);
    const auto outline = result->bracketPolygonMm();
    // The outer corner is where the lines cross, at (40, 40). The default legs are 160 long,
    // reaching 200, and the inner corner at (60, 60) makes them 20 wide.
    EXPECT_EQ(outline[0], QPointF(40, 40));
    EXPECT_EQ(outline[1], QPointF(200, 40));
    EXPECT_EQ(outline[3], QPointF(60, 60));
    EXPECT_EQ(outline[5], QPointF(40, 200));
}

TEST(AxisOrthogonality, InputsThatGiveNoResult) {
    // P1 and P2 coincide, so the first line has no direction.
    Inputs same{{40, 40}, {40, 40}, {40, 40}, {40, 180}};
    EXPECT_FALSE(compute(same));
    // Parallel lines never cross, so there is no corner.
    Inputs parallel{{40, 40}, {180, 40}, {40, 60}, {180, 60}};
    EXPECT_FALSE(compute(parallel));
    Inputs shortLeg{{40, 40}, {180, 40}, {40, 40}, {40, 180}};
    // A leg as long as it is wide, 20, leaves no arm; 20.5 is enough.
    shortLeg.legXMm = 20;
    EXPECT_FALSE(compute(shortLeg));
    shortLeg.legXMm = 20.5;
    EXPECT_TRUE(compute(shortLeg));
    Inputs noReference{{40, 40}, {180, 40}, {40, 40}, {40, 180}};
    noReference.referenceLengthMm = 0;
    EXPECT_FALSE(compute(noReference));
    // Spaces around the number and a decimal comma are accepted.
    EXPECT_EQ(readDouble(" 12,5 "), 12.5);
    EXPECT_FALSE(readDouble(""));
    EXPECT_FALSE(readDouble("mot"));
}

}  // namespace
}  // namespace quarv::axis_orthogonality
