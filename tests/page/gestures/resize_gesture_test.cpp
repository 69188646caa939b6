#include "page/gestures/resize_gesture.h"

#include <gtest/gtest.h>

#include <QTest>

#include "page/gestures/canvas_mouse.h"
#include "shapes/circle_item.h"
#include "shapes/rect_item.h"
#include "shapes/text_item.h"

namespace quarv {
namespace {

// Presses on the selection handles with real mouse events on the canvas
// widget: which gesture a press starts and what the drag then does.
struct HandlePressTest : CanvasMouseFixture {
    void SetUp() override {
        CanvasMouseFixture::SetUp();
        page->show();
    }

    void setView(double ppm) {
        controller().view.ppm = ppm;
        controller().view.pan = QPointF(0, 0);
        controller().refresh();
    }

    // A canvas pixel for a world point, offset by whole pixels.
    QPoint pixel(QPointF world, QPoint offsetPx = QPoint()) const {
        return px(world).toPoint() + offsetPx;
    }

    void press(QPoint at) { QTest::mousePress(page->canvas(), Qt::LeftButton, {}, at); }
    void dragTo(QPoint from, QPoint to) {
        QTest::mouseMove(page->canvas(), (from + to) / 2);
        QTest::mouseMove(page->canvas(), to);
        QTest::mouseRelease(page->canvas(), Qt::LeftButton, {}, to);
    }
    DragMode mode() const { return page->canvasTools().dragMode(); }
};

TEST_F(HandlePressTest, ANewTextPressedAtItsCentreMovesAtLowZoom) {
    // 12 mm text at 1.2 px/mm: about 35 x 10 px on screen, so the top and
    // bottom handles' hit squares cover its middle.
    setView(1.2);
    page->addText();
    ASSERT_EQ(controller().view.selection.size(), 1u);
    auto text = std::dynamic_pointer_cast<TextItem>(controller().view.selection.front());
    ASSERT_TRUE(text);
    const QRectF before = text->worldBounds();
    const QPointF position = text->position;

    const QPoint from = pixel(before.center());
    press(from);
    EXPECT_EQ(mode(), DragMode::move);
    dragTo(from, from + QPoint(24, 36));

    EXPECT_EQ(text->heightMm, 12);
    EXPECT_NEAR(text->worldBounds().width(), before.width(), 1e-9);
    EXPECT_NEAR(text->worldBounds().height(), before.height(), 1e-9);
    EXPECT_NEAR(text->position.x(), position.x() + 20, 1e-9);
    EXPECT_NEAR(text->position.y(), position.y() + 30, 1e-9);
}

TEST_F(HandlePressTest, ADragStartingJustAboveACircleMovesItWithoutTurning) {
    setView(0.8);
    page->addCircle();
    auto circle = std::dynamic_pointer_cast<CircleItem>(controller().view.selection.front());
    ASSERT_TRUE(circle);
    const QRectF bounds = circle->worldBounds();
    const QPointF position = circle->position;

    const QPoint from = pixel(QPointF(bounds.center().x(), bounds.top()), QPoint(0, -9));
    press(from);
    EXPECT_EQ(mode(), DragMode::move);
    dragTo(from, from + QPoint(16, 8));

    EXPECT_EQ(circle->rotationDeg, 0);
    EXPECT_EQ(circle->radiusMm, 40);
    EXPECT_NEAR(circle->position.x(), position.x() + 20, 1e-9);
    EXPECT_NEAR(circle->position.y(), position.y() + 10, 1e-9);
}

TEST_F(HandlePressTest, HandlesOfALargeShapeStillResizeAndRotate) {
    // 120 x 80 mm at 2 px/mm: 240 x 160 px, from (80, 120) to (320, 280) on
    // screen; the rotate handle is at (200, 96). Every press but the last
    // lies on a handle's hit square or circle, most of them inside the body.
    struct Case {
        const char* name;
        QPoint at;
        DragMode mode;
        QMarginsF boundsChange;  // left, top, right, bottom after a (10, 6) px drag
    };
    const QMarginsF none;
    const Case cases[] = {
        {"top-left corner, 3 px inside", {83, 123}, DragMode::resize, {5, 3, 0, 0}},
        {"top edge, 3 px inside", {200, 123}, DragMode::resize, {0, 3, 0, 0}},
        {"right edge, 5 px inside", {315, 200}, DragMode::resize, {0, 0, 5, 0}},
        {"bottom-right corner, 2 px outside", {322, 282}, DragMode::resize, {0, 0, 5, 3}},
        {"left edge, on the outline", {80, 200}, DragMode::resize, {5, 0, 0, 0}},
        {"rotate handle", {200, 96}, DragMode::rotate, none},
        {"rotate handle, 11 px below it", {200, 107}, DragMode::rotate, none},
        {"body centre", {200, 200}, DragMode::move, {5, 3, 5, 3}},
    };
    auto rect = std::make_shared<RectItem>("rect_0001", QPointF(100, 100), 120, 80);
    controller().addShape(rect);
    controller().select(rect);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rect->position = QPointF(100, 100);
        rect->widthMm = 120;
        rect->heightMm = 80;
        rect->rotationDeg = 0;
        setView(2);
        const QRectF before = rect->worldBounds();

        press(c.at);
        EXPECT_EQ(mode(), c.mode);
        dragTo(c.at, c.at + QPoint(10, 6));

        if (c.mode == DragMode::rotate) {
            EXPECT_NE(rect->rotationDeg, 0);
            continue;
        }
        const QRectF after = rect->worldBounds();
        EXPECT_NEAR(after.left() - before.left(), c.boundsChange.left(), 1e-9);
        EXPECT_NEAR(after.top() - before.top(), c.boundsChange.top(), 1e-9);
        EXPECT_NEAR(after.right() - before.right(), c.boundsChange.right(), 1e-9);
        EXPECT_NEAR(after.bottom() - before.bottom(), c.boundsChange.bottom(), 1e-9);
    }
}

TEST_F(HandlePressTest, HandlesOfASmallShapeStillWorkWhereTheyStandClearOfItsBody) {
    // 10 x 6 mm at 2 px/mm: 20 x 12 px, from (80, 120) to (100, 132).
    struct Case {
        const char* name;
        QPoint at;
        DragMode mode;
    };
    const Case cases[] = {
        {"top handle, 4 px above the body", {90, 116}, DragMode::resize},
        {"bottom-right handle, outside the corner", {103, 135}, DragMode::resize},
        {"rotate handle", {90, 96}, DragMode::rotate},
        {"top handle, inside the body", {90, 122}, DragMode::move},
        {"top-left handle, inside the body", {82, 121}, DragMode::move},
    };
    auto rect = std::make_shared<RectItem>("rect_0001", QPointF(45, 63), 10, 6);
    controller().addShape(rect);
    controller().select(rect);
    setView(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        press(c.at);
        EXPECT_EQ(mode(), c.mode);
        QTest::mouseRelease(page->canvas(), Qt::LeftButton, {}, c.at);
    }
}

}  // namespace
}  // namespace quarv
