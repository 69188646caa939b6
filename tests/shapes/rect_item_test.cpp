#include "shapes/rect_item.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "shapes/paint_check.h"
#include "support/expect_near.h"
#include "support/table_case.h"
#include "utils/math.h"

namespace quarv {
namespace {

using testing::expectNear;

double outlineLength(const ShapeItem& shape) {
    double total = 0;
    for (const ContourMeasure& m : shape.outlinePathWorld().measure()) {
        total += m.length();
    }
    return total;
}

// The local point of a handle on a w x h rectangle centred on the origin.
QPointF handlePoint(ResizeHandle handle, double w, double h) {
    const QPointF s = handleSign(handle);
    return QPointF(s.x() * w / 2, s.y() * h / 2);
}

constexpr ResizeHandle kAllHandles[] = {
    ResizeHandle::topLeft,     ResizeHandle::top,    ResizeHandle::topRight,   ResizeHandle::right,
    ResizeHandle::bottomRight, ResizeHandle::bottom, ResizeHandle::bottomLeft, ResizeHandle::left};

ResizeHandle opposite(ResizeHandle handle) {
    return static_cast<ResizeHandle>((static_cast<int>(handle) + 4) % 8);
}

// --- resize ---------------------------------------------------------------

struct ResizeCase {
    std::string name;
    double width, height;
    ResizeHandle handle;
    QPointF delta;
    double expectedWidth, expectedHeight;
    QPointF expectedPosition;
};

using testing::PrintTo;

class RectResizeTest : public ::testing::TestWithParam<ResizeCase> {};

TEST_P(RectResizeTest, MovesTheDraggedEdgesOnly) {
    const ResizeCase& c = GetParam();
    RectItem rect("rect_0001", QPointF(), c.width, c.height);
    rect.resize(c.handle, c.delta);
    EXPECT_DOUBLE_EQ(rect.widthMm, c.expectedWidth);
    EXPECT_DOUBLE_EQ(rect.heightMm, c.expectedHeight);
    expectNear(rect.position, c.expectedPosition);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RectResizeTest,
    ::testing::Values(
        ResizeCase{"right", 100, 50, ResizeHandle::right, {10, 3}, 110, 50, {5, 0}},
        ResizeCase{"topLeft", 100, 50, ResizeHandle::topLeft, {10, 4}, 90, 46, {5, 2}},
        ResizeCase{"top", 100, 50, ResizeHandle::top, {7, -6}, 100, 56, {0, -3}},
        ResizeCase{"topRight", 100, 50, ResizeHandle::topRight, {6, -2}, 106, 52, {3, -1}},
        ResizeCase{"bottomRight", 100, 50, ResizeHandle::bottomRight, {10, 10}, 110, 60, {5, 5}},
        ResizeCase{"bottom", 100, 50, ResizeHandle::bottom, {3, 5}, 100, 55, {0, 2.5}},
        ResizeCase{"bottomLeft", 100, 50, ResizeHandle::bottomLeft, {-4, 8}, 104, 58, {-2, 4}},
        ResizeCase{"left", 100, 50, ResizeHandle::left, {-10, 0}, 110, 50, {-5, 0}},
        // At a clamp the size stops but the centre keeps sliding by half the delta.
        ResizeCase{"clampedAtOneMillimetre", 3, 50, ResizeHandle::right, {-10, 0}, 1, 50, {-5, 0}},
        ResizeCase{"clampedAtTheLargestSize",
                   99990,
                   50,
                   ResizeHandle::left,
                   {-30, 0},
                   100000,
                   50,
                   {-15, 0}},
        ResizeCase{
            "negativeSizeRepairedByTheClamp", -20, 50, ResizeHandle::right, {4, 0}, 1, 50, {2, 0}}),
    [](const auto& info) { return info.param.name; });

TEST(RectItem, RotatedResizeKeepsTheOppositeHandleInPlace) {
    for (ResizeHandle handle : kAllHandles) {
        SCOPED_TRACE(static_cast<int>(handle));
        RectItem rect("rect_0001", QPointF(30, -20), 100, 50, 0, 37);
        const QPointF fixedBefore =
            rect.localToWorld(handlePoint(opposite(handle), rect.widthMm, rect.heightMm));
        rect.resize(handle, QPointF(6, -9));
        const QPointF fixedAfter =
            rect.localToWorld(handlePoint(opposite(handle), rect.widthMm, rect.heightMm));
        expectNear(fixedAfter, fixedBefore);
    }
}

TEST(RectItem, ResizeOfARotatedRectWorksInItsOwnFrame) {
    // Turned by 90 degrees, the local right edge faces world +y.
    RectItem rect("rect_0001", QPointF(), 100, 50, 0, 90);
    rect.resize(ResizeHandle::right, QPointF(0, 10));
    EXPECT_NEAR(rect.widthMm, 110, 1e-9);
    EXPECT_NEAR(rect.heightMm, 50, 1e-9);
    expectNear(rect.position, QPointF(0, 5));
}

// --- uniform resize -----------------------------------------------------------

TEST(RectItem, UniformResizeScalesByTheDominantAxis) {
    struct Case {
        ResizeHandle handle;
        QPointF delta;
        double width, height;
    };
    const Case cases[] = {
        {ResizeHandle::bottomRight, {10, 10}, 120, 60},        // fy 0.2 beats fx 0.1
        {ResizeHandle::bottomRight, {10, -5}, 110, 55},        // |fx| = |fy|: x wins
        {ResizeHandle::topLeft, {20, 0}, 80, 40},              // shrink by the x pull
        {ResizeHandle::topRight, {0, -25}, 150, 75},           // grow by the y pull
        {ResizeHandle::bottomLeft, {200, 0}, 2, 1},            // stops at 1 mm on the short side
        {ResizeHandle::bottomRight, {1e7, 0}, 100000, 50000},  // stops at the largest size
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.handle));
        RectItem rect("rect_0001", QPointF(), 100, 50);
        const QPointF fixed = handlePoint(opposite(c.handle), 100, 50);
        rect.resizeUniform(c.handle, c.delta);
        EXPECT_NEAR(rect.widthMm, c.width, 1e-9);
        EXPECT_NEAR(rect.heightMm, c.height, 1e-9);
        // The opposite corner stays exactly in place.
        expectNear(rect.localToWorld(handlePoint(opposite(c.handle), c.width, c.height)), fixed);
    }
}

TEST(RectItem, UniformResizeExampleKeepsTheTopLeftCorner) {
    RectItem rect("rect_0001", QPointF(), 100, 50);
    rect.resizeUniform(ResizeHandle::bottomRight, QPointF(10, 10));
    EXPECT_DOUBLE_EQ(rect.widthMm, 120);
    EXPECT_DOUBLE_EQ(rect.heightMm, 60);
    expectNear(rect.position - QPointF(60, 30), QPointF(-50, -25));
}

TEST(RectItem, UniformResizeAtAnEdgeIsAPlainResize) {
    RectItem uniform("rect_0001", QPointF(), 100, 50, 0, 20);
    RectItem plain("rect_0002", QPointF(), 100, 50, 0, 20);
    uniform.resizeUniform(ResizeHandle::right, QPointF(10, 3));
    plain.resize(ResizeHandle::right, QPointF(10, 3));
    EXPECT_EQ(uniform.widthMm, plain.widthMm);
    EXPECT_EQ(uniform.heightMm, plain.heightMm);
    EXPECT_EQ(uniform.position, plain.position);
}

TEST(RectItem, UniformResizeOfARotatedRectKeepsTheOppositeCorner) {
    RectItem rect("rect_0001", QPointF(5, 5), 40, 30, 0, 120);
    const QPointF fixed = rect.localToWorld(handlePoint(ResizeHandle::bottomRight, 40, 30));
    rect.resizeUniform(ResizeHandle::topLeft, QPointF(-3, 8));
    EXPECT_NEAR(rect.widthMm / rect.heightMm, 40.0 / 30.0, 1e-12);
    expectNear(
        rect.localToWorld(handlePoint(ResizeHandle::bottomRight, rect.widthMm, rect.heightMm)),
        fixed);
}

// --- containment, hit test, outline -----------------------------------------------

TEST(RectItem, ContainsPointUsesTheHalfOpenRule) {
    const RectItem rect("rect_0001", QPointF(), 100, 50);
    struct Case {
        QPointF point;
        bool inside;
    };
    const Case cases[] = {
        {{-50, -25}, true}, {{0, 0}, true},   {{49.999, 24.999}, true},
        {{50, 0}, false},   {{0, 25}, false}, {{-50.001, 0}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rect.containsPoint(c.point), c.inside) << c.point.x() << "," << c.point.y();
    }
}

TEST(RectItem, ContainsPointTestsInTheLocalFrame) {
    const RectItem rect("rect_0001", QPointF(100, 100), 100, 10, 0, 90);
    EXPECT_TRUE(rect.containsPoint(QPointF(100, 140)));
    EXPECT_FALSE(rect.containsPoint(QPointF(140, 100)));
}

TEST(RectItem, HitTestOutlineFindsTheStrokeNotTheInside) {
    const RectItem rect("rect_0001", QPointF(), 100, 50, 0, 30);
    const QPointF onRightEdge = rect.localToWorld(QPointF(50, 10));
    EXPECT_TRUE(rect.hitTestOutline(onRightEdge, 0.5));
    EXPECT_TRUE(rect.hitTestOutline(rect.localToWorld(QPointF(50.4, 10)), 0.5));
    EXPECT_FALSE(rect.hitTestOutline(rect.localToWorld(QPointF(51, 10)), 0.5));
    EXPECT_FALSE(rect.hitTestOutline(QPointF(), 0.5));
    EXPECT_FALSE(rect.hitTestOutline(onRightEdge, 0));
}

TEST(RectItem, CornerRadiusIsLimitedWhereItIsUsed) {
    struct Case {
        double cornerRadius;
        double effective;
        double outline;
    };
    const Case cases[] = {
        {0, 0, 300},
        {-3, 0, 300},
        {10, 10, 300 - 8 * 10 + 2 * kPi * 10},
        {40, 25, 300 - 8 * 25 + 2 * kPi * 25},
    };
    for (const Case& c : cases) {
        const RectItem rect("rect_0001", QPointF(7, 7), 100, 50, c.cornerRadius, 15);
        EXPECT_DOUBLE_EQ(rect.effectiveCornerRadius(), c.effective) << c.cornerRadius;
        EXPECT_NEAR(outlineLength(rect), c.outline, 1e-9) << c.cornerRadius;
        EXPECT_EQ(rect.cornerRadiusMm, c.cornerRadius);  // stored unchanged
    }
    // A damaged negative size draws sharp corners.
    EXPECT_EQ(RectItem("rect_0002", QPointF(), -100, 50, 10).effectiveCornerRadius(), 0);
}

TEST(RectItem, RoundedOutlineIsClosedAndFollowsTheCorners) {
    const RectItem rect("rect_0001", QPointF(10, 20), 40, 20, 5, 90);
    const Path2D outline = rect.outlinePathWorld();
    ASSERT_EQ(outline.contours().size(), 1u);
    EXPECT_TRUE(outline.contours()[0].closed);
    // Every sampled point lies on the rounded rectangle: within the straight
    // band of an edge or at 5 mm from a corner centre.
    for (const PolylineContour& c : rect.outlinePolylines(0.6)) {
        for (const QPointF& world : c.points) {
            const QPointF p = rect.worldToLocal(world);
            const double dx = std::max(std::abs(p.x()) - 15, 0.0);
            const double dy = std::max(std::abs(p.y()) - 5, 0.0);
            EXPECT_NEAR(std::hypot(dx, dy), 5, 1e-9) << p.x() << ", " << p.y();
        }
    }
}

// --- painting ---------------------------------------------------------------------

TEST(RectItem, PaintDrawsTheRotatedRectAndRestoresThePainter) {
    const RectItem rect("rect_0001", QPointF(50, 50), 60, 20, 0, 90);
    const QImage image = testing::paintShape(rect, testing::filled(Qt::red));
    EXPECT_TRUE(testing::pixelIs(image, 50, 25, Qt::red));    // inside once turned
    EXPECT_TRUE(testing::pixelIs(image, 25, 50, Qt::white));  // inside only unturned
}

TEST(RectItem, PaintDrawsRoundedCornersWithTheEffectiveRadius) {
    const RectItem rect("rect_0001", QPointF(50, 50), 80, 40, 100);  // radius 20: a stadium
    const QImage image = testing::paintShape(rect, testing::filled(Qt::blue));
    EXPECT_TRUE(testing::pixelIs(image, 50, 50, Qt::blue));
    EXPECT_TRUE(testing::pixelIs(image, 13, 33, Qt::white));  // cut off corner
    EXPECT_TRUE(testing::pixelIs(image, 12, 50, Qt::blue));
}

TEST(RectItem, PaintStrokesWithTheGivenWidth) {
    const RectItem rect("rect_0001", QPointF(50, 50), 60, 60);
    const QImage image =
        testing::paintShape(rect, ShapePaint{Qt::black, false, 2}, QSize(200, 200), 2);
    EXPECT_TRUE(testing::pixelIs(image, 40, 100, Qt::black));  // left edge at x = 20 mm
    EXPECT_TRUE(testing::pixelIs(image, 100, 100, Qt::white));
}

}  // namespace
}  // namespace quarv
