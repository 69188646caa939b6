/*
 * Turns a press into a selection click or a dragged box. The box is kept in world millimetres to
 * compare it with shape bounds, while the click test uses canvas pixels and so does not vary with
 * the zoom. The start points set at the press serve both move and release; release leaves them in
 * place for reset to clear.
 */
#include "page/gestures/box_selection_gesture.h"

#include <algorithm>
#include <cmath>

namespace quarv {
namespace {

// A release this close to the press is a click.
constexpr double kBoxClickPx = 4;

// Strict overlap: rectangles that only touch do not count.
bool overlaps(const QRectF& a, const QRectF& b) {
    // A perfectly vertical drag gives a box of zero width, which still hits a shape it runs
    // strictly inside.
    return a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() &&
           b.top() < a.bottom();
}

}  // namespace

CanvasGesture::Press BoxSelectionGesture::press(const GesturePress& press) {
    if (!press.primary()) {
        return Press::ignored;
    }
    if (press.additive) {
        return toggleOrStart();
    }
    tools().controller().setSelection({});
    return start(false);
}

CanvasGesture::Press BoxSelectionGesture::toggleOrStart() {
    CanvasSelection& selection = tools().selection();
    const ShapePtr hit = selection.hitTestShape(tools().pointer().lastMm, selection.toleranceMm());
    if (!hit) {
        return start(true);
    }
    selection.toggleShapeInSelection(hit);
    std::optional<int>& point = tools().pointEditing().selectedPointIndex;
    // Read before the reset below, since `point` refers to the host's own state.
    const bool hadPoint = point.has_value();
    point.reset();
    reset();
    if (hadPoint) {
        tools().page().rebuild();
    }
    return Press::handled;
}

CanvasGesture::Press BoxSelectionGesture::start(bool additive) {
    const CanvasPointer& pointer = tools().pointer();
    additive_ = additive;
    startMm_ = pointer.lastMm;
    startPx_ = pointer.lastPx;
    // A zero-size box rather than none, so that release also works when no move came in between.
    boxMm_ = QRectF(pointer.lastMm, QSizeF(0, 0));
    tools().pointEditing().selectedPointIndex.reset();
    tools().page().rebuild();
    return Press::started;
}

void BoxSelectionGesture::move(const GestureMotion& motion) {
    if (startMm_) {
        // A drag may go up or left, but overlaps needs ordered edges: from (50, 40) to (10, 20),
        // left becomes 10 and right 50.
        boxMm_ = QRectF(*startMm_, motion.worldMm).normalized();
        tools().page().rebuild();
    }
}

void BoxSelectionGesture::release(QPointF releasePx) {
    if (!boxMm_ || !startPx_) {
        return;
    }
    EditorController& controller = tools().controller();
    const QPointF d = releasePx - *startPx_;
    // An offset of (3, 2) is about 3.6 pixels and counts as a click; (3, 4) is 5 and selects by
    // box.
    if (std::hypot(d.x(), d.y()) <= kBoxClickPx) {
        if (!additive_) {
            controller.setSelection({});
        }
        return;
    }
    ShapeList hits;
    for (const ShapePtr& shape : controller.shapes()) {
        if (overlaps(shape->worldBounds(), *boxMm_)) {
            hits.push_back(shape);
        }
    }
    if (!additive_) {
        controller.setSelection(hits);
        return;
    }
    // Shapes already selected keep their place and are not toggled off; new ones go to the end.
    ShapeList result = controller.view.selection;
    for (const ShapePtr& hit : hits) {
        if (std::find(result.begin(), result.end(), hit) == result.end()) {
            result.push_back(hit);
        }
    }
    controller.setSelection(result);
}

void BoxSelectionGesture::reset() {
    startMm_.reset();
    startPx_.reset();
    boxMm_.reset();
    additive_ = false;
}

}  // namespace quarv
