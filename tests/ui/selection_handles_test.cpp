/*
 * Pins down where the resize and rotate handles of a selection sit, which of them a press takes,
 * and whether they are painted; a last test covers the overlay that reports the view. Bounds are
 * in world millimetres and presses in screen pixels, joined by a pan and a zoom in px/mm, so the
 * expected numbers are worked out at 1 or 2 px/mm without a pan. The handles keep their size in
 * pixels at any zoom, which is why they overlap each other, or cover the body, once a shape is
 * small on screen.
 */
#include "ui/selection_handles.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "shapes/line_item.h"
#include "shapes/rect_item.h"
#include "ui/cam_overlay.h"
#include "utils/math.h"

namespace quarv {
namespace {

// A 100 x 50 mm rectangle centred at (100, 100), shown at 2 px/mm with no
// pan: its bounds run from (100, 150) to (300, 250) on screen.
const QRectF kBounds(QPointF(50, 75), QPointF(150, 125));

// The order runs clockwise from the top-left corner: 1 is the middle of the top edge, 3 that of
// the right edge, 7 that of the left. Hit tests depend on it when squares overlap.
TEST(SelectionHandles, PositionsFollowTheHandleOrder) {
    const auto positions = handlePositions(kBounds);
    EXPECT_EQ(positions[0].first, ResizeHandle::topLeft);
    EXPECT_EQ(positions[0].second, QPointF(50, 75));
    EXPECT_EQ(positions[1].second, QPointF(100, 75));
    EXPECT_EQ(positions[3].second, QPointF(150, 100));
    EXPECT_EQ(positions[7].first, ResizeHandle::left);
    EXPECT_EQ(positions[7].second, QPointF(50, 100));
    // The rotate handle stands 24 px above the top edge, so its world distance shrinks with the
    // zoom: 75 - 24 / 2 = 63 mm.
    EXPECT_EQ(rotateHandlePosition(kBounds, 2), QPointF(100, 63));
}

// A square reaches 6 px each way from its handle, its left and top edges included and its right
// and bottom ones not: x runs from 94 up to, but not including, 106. The last check presses the
// very centre of the handle, with the final argument turning the hit off.
TEST(SelectionHandles, ResizeSquaresAreHalfOpen) {
    // topLeft is at screen (100, 150).
    auto hit = hitTestHandleBounds(QPointF(94, 144), kBounds, QPointF(), 2);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->kind, HandleKind::resize);
    EXPECT_EQ(hit->handle, ResizeHandle::topLeft);
    EXPECT_FALSE(hitTestHandleBounds(QPointF(106, 150), kBounds, QPointF(), 2));
    EXPECT_FALSE(hitTestHandleBounds(QPointF(100, 156), kBounds, QPointF(), 2));
    EXPECT_FALSE(hitTestHandleBounds(QPointF(100, 150), kBounds, QPointF(), 2, false));
}

TEST(SelectionHandles, RotateHandleHitsWithinTwelvePixels) {
    const QRectF tiny(QPointF(10, 10), QPointF(12, 12));
    const double ppm = 1;
    const QPointF rotate = rotateHandlePosition(tiny, ppm);  // (11, -14) on screen
    const QPointF press(rotate.x(), rotate.y() + 11);
    auto hit = hitTestHandleBounds(press, tiny, QPointF(), ppm);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->kind, HandleKind::rotate);
    EXPECT_FALSE(hitTestHandleBounds(QPointF(rotate.x(), rotate.y() - 12.5), tiny, QPointF(), ppm));
}

// At 1 px/mm the top handle is at (11, 10), exactly under the press, yet topLeft at (10, 10) wins:
// the first square in the handle order that holds the point is taken, not the nearest.
TEST(SelectionHandles, OverlappingSquaresGoToTheEarlierHandle) {
    const QRectF narrow(QPointF(10, 10), QPointF(12, 40));
    auto hit = hitTestHandleBounds(QPointF(11, 10), narrow, QPointF(), 1);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->handle, ResizeHandle::topLeft);
}

TEST(SelectionHandles, HitTestOfAShapeUsesItsWorldBounds) {
    RectItem rect("rect_0001", QPointF(100, 100), 100, 50, 0, 90);
    // Rotated by 90 degrees: bounds (75, 50)-(125, 150); bottomRight at (250, 300) px.
    auto hit = hitTestHandles(QPointF(250, 300), rect, QPointF(), 2);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->handle, ResizeHandle::bottomRight);
}

// On the small shape, 20 x 12 px, handle squares would leave no body to grab for a move, so a
// press inside the body takes none of them and only their outer parts hit. At 24 x 24 px the
// handles win inside the body again, and a line keeps its end handles although they lie on it.
TEST(SelectionHandles, InsideTheBodyOfAShapeSmallOnScreenNoHandleHits) {
    // At 2 px/mm, with the world origin at the screen origin.
    const RectItem small("rect_0001", QPointF(45, 63), 10, 6);   // (80, 120)-(100, 132) px
    const RectItem large("rect_0002", QPointF(45, 63), 12, 12);  // (78, 114)-(102, 138) px
    const LineItem line("line_0001", QPointF(45, 63), QPointF(-5, 0), QPointF(5, 0));
    struct Case {
        const char* name;
        const ShapeItem& shape;
        QPointF at;
        std::optional<ResizeHandle> handle;
    };
    // The top handle of the small shape is at (90, 120) px with a square from y = 114 to 126: a
    // press at 122 is in the square and the body, one at 116 in the square alone.
    const Case cases[] = {
        {"small: top handle inside the body", small, {90, 122}, std::nullopt},
        {"small: top-left handle inside the body", small, {82, 121}, std::nullopt},
        {"small: top handle above the body", small, {90, 116}, ResizeHandle::top},
        {"small: bottom-right handle beyond the corner",
         small,
         {103, 135},
         ResizeHandle::bottomRight},
        {"24 px across: top handle inside the body", large, {90, 117}, ResizeHandle::top},
        {"24 px across: top-left handle inside the body", large, {80, 116}, ResizeHandle::topLeft},
        {"line: its end handle on the line", line, {80, 126}, ResizeHandle::topLeft},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto hit = hitTestHandles(c.at, c.shape, QPointF(), 2);
        ASSERT_EQ(hit.has_value(), c.handle.has_value());
        if (hit) {
            EXPECT_EQ(hit->kind, HandleKind::resize);
            EXPECT_EQ(hit->handle, c.handle);
        }
    }
    // The rotate handle never overlaps the body: it always hits.
    const QPointF rotate =
        worldToScreen(rotateHandlePosition(small.worldBounds(), 2), QPointF(), 2);
    // The handle's centre is at (90, 96) px, 24 px above the body's top at 120, so even its radius
    // of 12 px ends short of the body.
    ASSERT_TRUE(hitTestHandles(rotate, small, QPointF(), 2));
    EXPECT_EQ(hitTestHandles(rotate, small, QPointF(), 2)->kind, HandleKind::rotate);
}

int paintedPixels(const SelectionHandlesPainter& painter) {
    QImage image(400, 300, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels; without this fill the count would include them.
    image.fill(Qt::transparent);
    QPainter p(&image);
    painter.paint(p);
    // The painter is ended before the pixels are read, so that its drawing is complete in the
    // image.
    p.end();
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += image.pixelColor(x, y).alpha() > 0 ? 1 : 0;
        }
    }
    return count;
}

TEST(SelectionHandles, NothingSelectedDrawsNothing) {
    EXPECT_EQ(paintedPixels(SelectionHandlesPainter(nullptr, std::nullopt, 2, QPointF(), false)),
              0);
    RectItem rect("rect_0001", QPointF(100, 100), 100, 50);
    EXPECT_GT(paintedPixels(SelectionHandlesPainter(&rect, std::nullopt, 2, QPointF(), true)), 0);
}

// The zoom is written with two decimals and the pan rounded to whole pixels, 37.6 giving 38. A
// click on the button reaches the callback at once, without an event loop.
TEST(CamOverlay, ShowsZoomAndRoundedPan) {
    EXPECT_EQ(CamOverlay::formatStatus(2, QPointF(100.4, 37.6)),
              QStringLiteral("ppm: 2.00   pan: 100, 38"));
    CamOverlay overlay;
    int resets = 0;
    overlay.setOnResetView([&] { ++resets; });
    overlay.resetButton()->click();
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(overlay.resetButton()->text(), QStringLiteral("Reset view"));
}

}  // namespace
}  // namespace quarv
