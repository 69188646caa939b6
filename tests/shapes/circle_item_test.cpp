/*
 * Checks a circle that keeps a centre, a radius in millimetres and a rotation. Each test builds
 * its own CircleItem, so the tests share no state and may run in any order. The resize tests
 * change the circle and read back its radius and centre; the others query a const circle for
 * containment, outline, bounds, hits or painted pixels.
 */
#include "shapes/circle_item.h"

#include <gtest/gtest.h>

#include <cmath>

#include "shapes/paint_check.h"
#include "utils/math.h"

namespace quarv {
namespace {

TEST(CircleItem, ResizeChangesTheDiameterByTheMeanPull) {
    struct Case {
        double radius;
        ResizeHandle handle;
        QPointF delta;
        double expectedRadius;
        QPointF expectedPosition;
    };
    // Each side is limited to 1 to 100000 mm before the two are averaged. Left by 30 turns a width
    // of 20 into -10, held at 1, so the radius is (1 + 20) / 4 = 5.25. An edge handle ignores the
    // delta across it: top takes -6 from {3, -6}, giving (20 + 26) / 4 = 11.5.
    const Case cases[] = {
        {10, ResizeHandle::right, {4, 0}, 11, {2, 0}},
        {10, ResizeHandle::bottomRight, {4, 4}, 12, {2, 2}},
        {10, ResizeHandle::topLeft, {4, 4}, 8, {2, 2}},
        {10, ResizeHandle::top, {3, -6}, 11.5, {0, -3}},
        // A diameter that would go below 1 mm stops there; the centre still
        // slides by half the delta.
        {10, ResizeHandle::left, {30, 0}, 5.25, {15, 0}},
        {0.2, ResizeHandle::right, {0, 0}, 0.5, {0, 0}},
        {50000, ResizeHandle::bottomRight, {10, 10}, 50000, {5, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.handle));
        CircleItem circle("circle_0001", QPointF(), c.radius);
        circle.resize(c.handle, c.delta);
        EXPECT_DOUBLE_EQ(circle.radiusMm, c.expectedRadius);
        EXPECT_NEAR(circle.position.x(), c.expectedPosition.x(), 1e-12);
        EXPECT_NEAR(circle.position.y(), c.expectedPosition.y(), 1e-12);
    }
}

TEST(CircleItem, ResizeOfATurnedCircleWorksInItsOwnFrame) {
    CircleItem circle("circle_0001", QPointF(10, 10), 10, 90);
    // Local +x faces world +y: a pull along world x is a pull on the height.
    circle.resize(ResizeHandle::right, QPointF(4, 0));
    // At 90 degrees the world pull (4, 0) is (0, -4) locally, and the right handle uses just local
    // x, so nothing changes.
    EXPECT_DOUBLE_EQ(circle.radiusMm, 10);
    EXPECT_NEAR(circle.position.x(), 10, 1e-12);
    circle.resize(ResizeHandle::right, QPointF(0, 4));
    EXPECT_DOUBLE_EQ(circle.radiusMm, 11);
    EXPECT_NEAR(circle.position.y(), 12, 1e-12);
}

TEST(CircleItem, ContainsPointIncludesTheRim) {
    const CircleItem circle("circle_0001", QPointF(5, 5), 10, 33);
    EXPECT_TRUE(circle.containsPoint(QPointF(5, 5)));
    EXPECT_TRUE(circle.containsPoint(QPointF(15, 5)));
    EXPECT_TRUE(circle.containsPoint(QPointF(5, -5)));
    // The offset 7.1, 7.1 is about 10.04 from the centre, just past the radius though well inside
    // the bounding square.
    EXPECT_FALSE(circle.containsPoint(QPointF(12.1, 12.1)));
    EXPECT_FALSE(circle.containsPoint(QPointF(15.001, 5)));
}

TEST(CircleItem, OutlineIsTheExactCircle) {
    const CircleItem circle("circle_0001", QPointF(20, -10), 8, 45);
    const Path2D outline = circle.outlinePathWorld();
    ASSERT_EQ(outline.contours().size(), 1u);
    EXPECT_TRUE(outline.contours()[0].closed);
    EXPECT_NEAR(outline.measure()[0].length(), 16 * kPi, 1e-9);
    const auto polylines = circle.outlinePolylines(0.6);
    ASSERT_EQ(polylines.size(), 1u);
    EXPECT_TRUE(polylines[0].closed);
    // The flattened points must lie on the circle itself, so the tolerance of 0.6 may affect the
    // chords between them but not the points.
    for (const QPointF& p : polylines[0].points) {
        EXPECT_NEAR(std::hypot(p.x() - 20, p.y() + 10), 8, 1e-9);
    }
    EXPECT_NEAR(polylines[0].points.front().x(), polylines[0].points.back().x(), 1e-9);
    EXPECT_NEAR(polylines[0].points.front().y(), polylines[0].points.back().y(), 1e-9);
}

TEST(CircleItem, BoundsAndHitTest) {
    const CircleItem circle("circle_0001", QPointF(20, 30), 5, 45);
    EXPECT_EQ(circle.localBounds(), QRectF(-5, -5, 10, 10));
    const QRectF world = circle.worldBounds();  // the rotated square's bounds
    EXPECT_NEAR(world.width(), 10 * std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(world.center().x(), 20, 1e-9);
    EXPECT_TRUE(circle.hitTestOutline(QPointF(25.3, 30), 0.5));
    EXPECT_FALSE(circle.hitTestOutline(QPointF(20, 30), 0.5));
    // The hit test measures distance to the rim, so the centre misses; with zero tolerance even a
    // point on the rim misses.
    EXPECT_FALSE(circle.hitTestOutline(QPointF(25, 30), 0));
}

TEST(CircleItem, PaintDrawsTheDiscAndRestoresThePainter) {
    const CircleItem circle("circle_0001", QPointF(50, 50), 20, 70);
    const QImage image = testing::paintShape(circle, testing::filled(Qt::red));
    EXPECT_TRUE(testing::pixelIs(image, 50, 50, Qt::red));
    EXPECT_TRUE(testing::pixelIs(image, 50, 68, Qt::red));
    EXPECT_TRUE(testing::pixelIs(image, 50, 73, Qt::white));
    EXPECT_TRUE(testing::pixelIs(image, 61, 61, Qt::red));
    // This pixel is about 22.6 from the centre, beyond the radius of 20, while 61, 61 is about
    // 15.6 away.
    EXPECT_TRUE(testing::pixelIs(image, 66, 66, Qt::white));
}

}  // namespace
}  // namespace quarv
