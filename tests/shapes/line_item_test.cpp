/*
 * Checks LineItem, which keeps two end points in local coordinates beside a position and a
 * rotation. The tests go through its construction, length changes, dragging of ends by index or
 * resize handle, hit testing, bounds, sampling and painting. Most edits are made on the local
 * points and checked through worldPoints, so the mapping between the two is tested along the way.
 * Two rules recur: a length stays between 0.5 and 100000 mm, and a locked line keeps its length
 * when an end is dragged.
 */
#include "shapes/line_item.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "shapes/paint_check.h"
#include "support/expect_near.h"
#include "support/table_case.h"
#include "utils/math.h"

namespace quarv {
namespace {

using testing::expectNear;

double distance(QPointF a, QPointF b) {
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

TEST(LineItem, ConstructorLengthIsAbsoluteAndClamped) {
    struct Case {
        double requested, expected;
    };
    const Case cases[] = {{100, 100}, {-30, 30}, {0.1, 0.5}, {0, 0.5}, {200000, 100000}};
    // The line is centred on the local origin along x, so a request of 0.1 is raised to 0.5 and
    // gives ends at -0.25 and 0.25.
    for (const Case& c : cases) {
        const LineItem line("line_0001", QPointF(5, 5), c.requested);
        EXPECT_DOUBLE_EQ(line.lengthMm(), c.expected) << c.requested;
        EXPECT_EQ(line.startLocal(), QPointF(-c.expected / 2, 0));
        EXPECT_EQ(line.endLocal(), QPointF(c.expected / 2, 0));
    }
    const LineItem defaults("line_0002", QPointF());
    EXPECT_EQ(defaults.lengthMm(), 100);
    EXPECT_FALSE(defaults.lengthLocked);
}

TEST(LineItem, GivenEndPointsAreKeptAboveTheMinimumLength) {
    // The given ends are kept as they are and not centred on the position. The length follows from
    // them: sides of 4 and 3 give 5.
    const LineItem line("line_0001", QPointF(1, 1), QPointF(-3, 0), QPointF(1, 3));
    EXPECT_EQ(line.startLocal(), QPointF(-3, 0));
    EXPECT_EQ(line.endLocal(), QPointF(1, 3));
    EXPECT_DOUBLE_EQ(line.lengthMm(), 5);

    // Coincident ends have no direction: the line grows along local +x.
    const LineItem point("line_0002", QPointF(), QPointF(2, 2), QPointF(2, 2));
    EXPECT_EQ(point.startLocal(), QPointF(1.75, 2));
    EXPECT_EQ(point.endLocal(), QPointF(2.25, 2));

    // Ends that are not numbers give a minimal line at the local origin.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A single NaN coordinate discards both ends, so the valid end (1, 1) is not kept either.
    const LineItem broken("line_0003", QPointF(), QPointF(nan, 0), QPointF(1, 1));
    EXPECT_EQ(broken.startLocal(), QPointF(-0.25, 0));
    EXPECT_EQ(broken.endLocal(), QPointF(0.25, 0));
    const LineItem brokenLength("line_0004", QPointF(), nan);
    EXPECT_DOUBLE_EQ(brokenLength.lengthMm(), 0.5);
}

TEST(LineItem, FromWorldPointsCentresThePosition) {
    const auto line = LineItem::fromWorldPoints("line_0001", QPointF(10, 20), QPointF(30, 0), true);
    // The position becomes the midpoint of the two world points, and the local ends are measured
    // from it: (10, 20) - (20, 10) = (-10, 10). With a rotation of 0 the way back is exact.
    EXPECT_EQ(line->position, QPointF(20, 10));
    EXPECT_EQ(line->rotationDeg, 0);
    EXPECT_TRUE(line->lengthLocked);
    EXPECT_EQ(line->localPoints(), (std::vector<QPointF>{QPointF(-10, 10), QPointF(10, -10)}));
    EXPECT_EQ(line->worldPoints(), (std::vector<QPointF>{QPointF(10, 20), QPointF(30, 0)}));
}

TEST(LineItem, SetLengthKeepsMidpointAndDirection) {
    LineItem line("line_0001", QPointF(), QPointF(0, 0), QPointF(6, 8));
    // The sign of the length is dropped. The midpoint is (3, 4) and the direction (0.6, 0.8), so a
    // half length of 10 moves the ends by (6, 8) each way, to (-3, -4) and (9, 12).
    line.setLengthMm(-20);
    expectNear(line.startLocal(), QPointF(-3, -4));
    expectNear(line.endLocal(), QPointF(9, 12));
    // The calls build on each other: this one shrinks the line just set to 20, down to the minimum
    // of 0.5, and the next one stretches it to the upper limit.
    line.setLengthMm(0.01);
    EXPECT_NEAR(line.lengthMm(), 0.5, 1e-12);
    expectNear((line.startLocal() + line.endLocal()) / 2, QPointF(3, 4));
    line.setLengthMm(1e9);
    EXPECT_NEAR(line.lengthMm(), 100000, 1e-6);

    // A length that is not a number leaves the line as it was.
    const QPointF start = line.startLocal(), end = line.endLocal();
    line.setLengthMm(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(line.startLocal(), start);
    EXPECT_EQ(line.endLocal(), end);
}

struct SetPointCase {
    std::string name;
    bool locked;
    int index;
    QPointF target;                      // world
    QPointF expectedStart, expectedEnd;  // world
};

using testing::PrintTo;

class LineSetWorldPointTest : public ::testing::TestWithParam<SetPointCase> {};

// The line runs from world (0, 0) to (10, 0), stored turned by 90 degrees
// about (5, 0) so that the world-to-local mapping takes part.
TEST_P(LineSetWorldPointTest, MovesOneEnd) {
    const SetPointCase& c = GetParam();
    // A turn by 90 degrees takes the local end (0, 5) to the world offset (-5, 0), which added to
    // (5, 0) gives (0, 0). Code that mixed up local and world points would fail here.
    LineItem line("line_0001", QPointF(5, 0), QPointF(0, 5), QPointF(0, -5), c.locked, 90);
    expectNear(line.worldPoints()[0], QPointF(0, 0));
    expectNear(line.worldPoints()[1], QPointF(10, 0));
    line.setWorldPoint(c.index, c.target);
    expectNear(line.worldPoints()[0], c.expectedStart);
    expectNear(line.worldPoints()[1], c.expectedEnd);
    // Moving an end changes the local points and leaves the position alone, so the position need
    // not be the midpoint afterwards.
    EXPECT_EQ(line.position, QPointF(5, 0));
}

// A locked end takes the direction of the target and not its distance: from (0, 0) towards (0, 30)
// it stops at (0, 10). A target on the fixed end gives no direction, and the line stays as it is.
// The lambda at the end turns each name into part of the test name, which allows letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineSetWorldPointTest,
    ::testing::Values(
        SetPointCase{"endFollowsThePoint", false, 1, {7, 4}, {0, 0}, {7, 4}},
        SetPointCase{"startFollowsThePoint", false, 0, {-2, 3}, {-2, 3}, {10, 0}},
        // Dropped onto the start: 0.5 mm centred there along local +x (world +y here).
        SetPointCase{"endOntoStartLeavesMinimalLine", false, 1, {0, 0}, {0, -0.25}, {0, 0.25}},
        SetPointCase{"lockedEndPointsTowardsThePoint", true, 1, {0, 30}, {0, 0}, {0, 10}},
        SetPointCase{"lockedStartKeepsLength", true, 0, {10, -3}, {10, -10}, {10, 0}},
        SetPointCase{"lockedOntoTheOtherEndKeepsTheLine", true, 1, {0, 0}, {0, 0}, {10, 0}},
        SetPointCase{"otherIndexIgnored", false, 2, {50, 50}, {0, 0}, {10, 0}},
        SetPointCase{"negativeIndexIgnored", false, -1, {50, 50}, {0, 0}, {10, 0}}),
    [](const auto& info) { return info.param.name; });

TEST(LineItem, ResizeMovesAnEndOrTheWholeLine) {
    struct Case {
        ResizeHandle handle;
        QPointF expectedStart, expectedEnd;
    };
    const QPointF delta(2, 3);
    // The three right handles move the second end and the three left ones the first. Top and
    // bottom shift both ends by the delta, which keeps the length.
    const Case cases[] = {
        {ResizeHandle::right, {0, 0}, {12, 3}},       {ResizeHandle::topRight, {0, 0}, {12, 3}},
        {ResizeHandle::bottomRight, {0, 0}, {12, 3}}, {ResizeHandle::left, {2, 3}, {10, 0}},
        {ResizeHandle::topLeft, {2, 3}, {10, 0}},     {ResizeHandle::bottomLeft, {2, 3}, {10, 0}},
        {ResizeHandle::top, {2, 3}, {12, 3}},         {ResizeHandle::bottom, {2, 3}, {12, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.handle));
        // Turned by 30 degrees: the end points move by the world delta all the same.
        LineItem line("line_0001", QPointF(5, 0), 10, false, 0);
        // The rotation swings the ends away from their places, and the two calls after it put them
        // back at (0, 0) and (10, 0), so the expected values hold despite the turn.
        line.rotate(30);
        line.setWorldPoint(0, QPointF(0, 0));
        line.setWorldPoint(1, QPointF(10, 0));
        line.resize(c.handle, delta);
        expectNear(line.worldPoints()[0], c.expectedStart);
        expectNear(line.worldPoints()[1], c.expectedEnd);
    }
}

TEST(LineItem, ResizeOfALockedLineTurnsIt) {
    LineItem line("line_0001", QPointF(), 10, true);
    // The end at (5, 0) is dragged to (-5, 10). Seen from the fixed start (-5, 0) that is straight
    // along +y at a distance of 10, so the locked length puts the end exactly there.
    line.resize(ResizeHandle::right, QPointF(-10, 10));
    EXPECT_NEAR(line.lengthMm(), 10, 1e-9);
    expectNear(line.startLocal(), QPointF(-5, 0));
    expectNear(line.endLocal(), QPointF(-5, 10));
}

TEST(LineItem, ContainsPointWithinThreeMillimetres) {
    const auto line = LineItem::fromWorldPoints("line_0001", QPointF(0, 0), QPointF(10, 0));
    struct Case {
        QPointF point;
        bool inside;
    };
    // The distance is taken to the segment, so the ends are rounded: (12, 2) is 2.83 from (10, 0)
    // and inside, (12.2, 2.2) is 3.11 away and outside. Exactly 3 still counts.
    const Case cases[] = {
        {{5, 0}, true},  {{5, 3}, true},       {{5, -3.01}, false},
        {{-3, 0}, true},  // beyond the start, within 3 mm of it
        {{12, 2}, true}, {{12.2, 2.2}, false}, {{-2.5, 2}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(line->containsPoint(c.point), c.inside) << c.point.x() << "," << c.point.y();
    }
}

TEST(LineItem, LocalBoundsGrowByAMicron) {
    const LineItem line("line_0001", QPointF(), QPointF(-5, 0), QPointF(5, 0));
    // A horizontal line would have bounds of zero height, which QRectF treats as empty; the margin
    // of 0.001 on each side prevents that.
    const QRectF b = line.localBounds();
    EXPECT_DOUBLE_EQ(b.left(), -5.001);
    EXPECT_DOUBLE_EQ(b.right(), 5.001);
    EXPECT_DOUBLE_EQ(b.top(), -0.001);
    EXPECT_DOUBLE_EQ(b.bottom(), 0.001);
}

TEST(LineItem, OutlineIsOpenAndEndsExactlyAtTheSecondPoint) {
    const auto line = LineItem::fromWorldPoints("line_0001", QPointF(1, 1), QPointF(4, 5));
    const auto polylines = line->outlinePolylines(0.6);
    ASSERT_EQ(polylines.size(), 1u);
    EXPECT_FALSE(polylines[0].closed);
    const auto& points = polylines[0].points;
    // The length is 5, so eight full steps reach 4.8 and the true end follows 0.2 later. The loop
    // below leaves out that shorter last gap.
    ASSERT_EQ(points.size(), 10u);  // 0, 0.6, ... 4.8 and the end
    EXPECT_EQ(points.front(), QPointF(1, 1));
    EXPECT_EQ(points.back(), QPointF(4, 5));
    for (std::size_t i = 1; i + 1 < points.size(); ++i) {
        EXPECT_NEAR(distance(points[i - 1], points[i]), 0.6, 1e-9);
    }
    // The point is the middle of the line, yet a tolerance of 0 gives no hit, so callers need a
    // positive one.
    EXPECT_TRUE(line->hitTestOutline(QPointF(2.5, 3), 0.1));
    EXPECT_FALSE(line->hitTestOutline(QPointF(2.5, 3), 0));
}

TEST(LineItem, PaintDrawsTheSegmentAndRestoresThePainter) {
    const auto line = LineItem::fromWorldPoints("line_0001", QPointF(10, 80), QPointF(90, 80));
    const QImage image = testing::paintShape(*line, ShapePaint{Qt::blue, false, 2});
    // The samples lie on the line, 10 units beside it, and 5 units before its start, which would
    // catch a line drawn too wide or too long.
    EXPECT_TRUE(testing::pixelIs(image, 50, 80, Qt::blue));
    EXPECT_TRUE(testing::pixelIs(image, 50, 70, Qt::white));
    EXPECT_TRUE(testing::pixelIs(image, 5, 80, Qt::white));
}

}  // namespace
}  // namespace quarv
