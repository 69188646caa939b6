/*
 * Tests how the name and depth labels of a shape are found and dragged on the canvas. The fixture
 * puts a named rectangle and a circle on the page, shows both kinds of label and selects the
 * circle, so a press on a rectangle label also has to change the selection. The tests take a
 * label's box from the gesture in world coordinates, aim hit tests or mouse events at it, and read
 * back the label offsets, the overlay and the undo history.
 */
#include "page/gestures/label_drag_gesture.h"

#include <gtest/gtest.h>

#include "page/gestures/canvas_mouse.h"
#include "shapes/circle_item.h"
#include "shapes/rect_item.h"

namespace quarv {
namespace {

using Kind = LabelDragGesture::AnnotationKind;

// Name and depth labels on the real canvas at 2 px/mm.
struct LabelDragTest : CanvasMouseFixture {
    std::shared_ptr<RectItem> rect;
    std::shared_ptr<CircleItem> circle;

    void SetUp() override {
        CanvasMouseFixture::SetUp();
        page->show();
        // Outline x 40..80, y 50..70.
        rect = std::make_shared<RectItem>("rect_0001", QPointF(60, 60), 40, 20);
        rect->name = "Cadre";
        circle = std::make_shared<CircleItem>("circle_0001", QPointF(150, 60), 10);
        controller().addShape(rect);
        controller().addShape(circle);
        controller().view.showShapeNames = true;
        controller().view.showShapeDepths = true;
        controller().select(circle);
        page->history().resetHistory();
    }

    LabelDragGesture& labels() { return page->canvasTools().gesture<LabelDragGesture>(); }
};

TEST_F(LabelDragTest, DraggingANameLabelMovesItWithoutSnappingAsOneStep) {
    controller().view.snapToGrid = true;
    const QPointF grab = labels().annotationRectWorld(*rect, Kind::name).center();
    mouseDown(grab);
    EXPECT_EQ(page->canvasTools().dragMode(), DragMode::moveAnnotation);
    EXPECT_EQ(controller().view.selection, ShapeList{rect});
    // Counted after the press, so the difference checked at the end covers only what the moves and
    // the release record.
    const std::size_t before = undoSteps();
    mouseDrag(grab + QPointF(2, 1));
    // Moves are measured from the grab point and do not add up: the label ends at (3.5, -1.5), not
    // at the sum (5.5, -0.5). Grid snapping is on, yet the fractions survive.
    mouseDrag(grab + QPointF(3.5, -1.5));
    const CanvasOverlay overlay = page->canvas()->board().overlay;
    EXPECT_EQ(overlay.annotationShapeCenterMm, QPointF(60, 60));
    ASSERT_TRUE(overlay.annotationLabelCenterMm);
    EXPECT_NEAR(overlay.annotationLabelCenterMm->x(), grab.x() + 3.5, 1e-9);
    mouseUp(grab + QPointF(3.5, -1.5));
    EXPECT_NEAR(rect->nameLabelOffsetMm.x(), 3.5, 1e-9);
    EXPECT_NEAR(rect->nameLabelOffsetMm.y(), -1.5, 1e-9);
    EXPECT_EQ(rect->position, QPointF(60, 60));
    EXPECT_FALSE(page->canvas()->board().overlay.annotationLabelCenterMm);
    EXPECT_EQ(undoSteps(), before + 1);
    page->history().undo();
    // Looked up by id again, because the document need not hold the object behind rect after an
    // undo.
    EXPECT_EQ(shapeWithId("rect_0001")->nameLabelOffsetMm, QPointF());
}

TEST_F(LabelDragTest, ADepthLabelDragMovesTheDepthLabelOnly) {
    const QPointF grab = labels().annotationRectWorld(*rect, Kind::depth).center();
    mouseDragFromTo(grab, grab + QPointF(0, 10));
    EXPECT_NEAR(rect->depthLabelOffsetMm.y(), 10, 1e-9);
    EXPECT_EQ(rect->nameLabelOffsetMm, QPointF());
}

TEST_F(LabelDragTest, LabelsThatAreNotShownCannotBeGrabbed) {
    const QPointF name = labels().annotationRectWorld(*rect, Kind::name).center();
    const QPointF depth = labels().annotationRectWorld(*rect, Kind::depth).center();
    ASSERT_EQ(labels().hitTestAnnotation(name)->kind, Kind::name);

    // A name of blanks counts as no name: its box is empty and the old spot no longer hits.
    rect->name = "  ";
    EXPECT_TRUE(labels().annotationRectWorld(*rect, Kind::name).isEmpty());
    EXPECT_FALSE(labels().hitTestAnnotation(name));
    rect->isMachiningEnabled = false;
    EXPECT_FALSE(labels().hitTestAnnotation(depth));
    // Machining goes back on so that the next check can fail only through the view switch.
    rect->isMachiningEnabled = true;
    controller().view.showShapeDepths = false;
    EXPECT_FALSE(labels().hitTestAnnotation(depth));
}

TEST_F(LabelDragTest, WhereLabelsOverlapTheDepthLabelIsTaken) {
    const QRectF name = labels().annotationRectWorld(*rect, Kind::name);
    const QRectF depth = labels().annotationRectWorld(*rect, Kind::depth);
    // Shifts the depth label by the gap between the two top left corners, so both boxes start at
    // the same corner and the name's centre lies in both.
    rect->depthLabelOffsetMm = name.topLeft() - depth.topLeft();
    const auto hit = labels().hitTestAnnotation(name.center());
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->kind, Kind::depth);
    EXPECT_EQ(hit->shape, rect);
}

// Text size 6 mm gives k = 1: at 2 px/mm the text starts 4 mm above the top
// edge and the box adds 1.5k px (0.75 mm) above it and 2k px on the left.
TEST_F(LabelDragTest, TheNameLabelSitsAboveTheShapeByZoomDependentInsets) {
    const QRectF box = labels().annotationRectWorld(*rect, Kind::name);
    EXPECT_NEAR(box.left(), 40, 1e-9);
    EXPECT_NEAR(box.top(), 50 - 4 - 0.75, 1e-9);
    // Twice the text size doubles both insets: the top goes from 45.25 to 40.5.
    rect->nameLabelTextSizeMm = 12;
    EXPECT_NEAR(labels().annotationRectWorld(*rect, Kind::name).top(), 50 - 8 - 1.5, 1e-9);
}

}  // namespace
}  // namespace quarv
