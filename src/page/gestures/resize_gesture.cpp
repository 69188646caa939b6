#include "page/gestures/resize_gesture.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "document/shape_json.h"
#include "shapes/shape_limits.h"
#include "utils/import_limits.h"

namespace quarv {
namespace {

using ResizeStep = std::function<void(ShapeItem&, QPointF)>;

// Whether a step of `delta` surely leaves the shape within the bound: its
// outline grown by more than the step can move any of its points (a text's
// width follows its height by its aspect) stays inside. Only a shape near the
// bound, or a very thin one, is tried on a copy first.
bool surelyStaysWithinLimits(const ShapeItem& shape, QPointF delta) {
    const QRectF bounds = shape.worldBounds();
    const double thin = std::max(std::min(bounds.width(), bounds.height()), 1.0);
    const double aspect = std::max(bounds.width(), bounds.height()) / thin;
    const double reach = (std::abs(delta.x()) + std::abs(delta.y())) * 2 * (1 + aspect) + 1;
    return import_limits::isSanePoint(bounds.topLeft() - QPointF(reach, reach)) &&
           import_limits::isSanePoint(bounds.bottomRight() + QPointF(reach, reach)) &&
           import_limits::isSanePoint(shape.position - QPointF(reach, reach)) &&
           import_limits::isSanePoint(shape.position + QPointF(reach, reach));
}

bool stepStaysWithinLimits(const ShapeItem& shape, QPointF delta, const ResizeStep& step) {
    const ShapePtr copy = documentCopyOfShape(shape);
    if (!copy) {
        return false;
    }
    step(*copy, delta);
    return isShapePlaceWithinLimits(*copy);
}

// The part of `delta` the shape can be resized by and stay within the
// coordinate bound: all of it, or as much as a search on copies finds.
QPointF resizeWithinLimits(const ShapeItem& shape, QPointF delta, const ResizeStep& step) {
    if (!isShapePlaceWithinLimits(shape) || surelyStaysWithinLimits(shape, delta) ||
        stepStaysWithinLimits(shape, delta, step)) {
        return delta;
    }
    return delta * partWithinLimits([&](double part) {
               return stepStaysWithinLimits(shape, delta * part, step);
           });
}

}  // namespace

CanvasGesture::Press ResizeGesture::press(const GesturePress& press) {
    const EditorController& controller = tools().controller();
    if (!press.primary() || controller.view.selection.size() != 1) {
        return Press::ignored;
    }
    const ShapePtr& shape = controller.view.selection.front();
    const std::optional<HandleHit> hit =
        hitTestHandles(press.event.positionPx, *shape, controller.view.pan, controller.view.ppm);
    if (!hit || hit->kind != HandleKind::resize) {
        return Press::ignored;
    }
    // Control adds to the selection, except on a resize handle outside the
    // point and tab editors.
    if (press.additive &&
        (tools().pointEditing().editPathPointsMode || tools().tabEditing().contourTabEditMode)) {
        return Press::ignored;
    }
    if (!hit->handle) {
        return Press::handled;
    }
    tools().page().history.beginHistoryTransaction();
    handle_ = *hit->handle;
    return Press::started;
}

void ResizeGesture::move(const GestureMotion& motion) {
    EditorController& controller = tools().controller();
    if (!handle_ || controller.view.selection.size() != 1) {
        return;
    }
    const ShapePtr& shape = controller.view.selection.front();
    const bool modifier = tools().isPrimaryShortcutPressed();
    const bool uniform =
        shape->type() == ShapeType::path ? !modifier : (modifier && isCornerResizeHandle(*handle_));
    const ResizeHandle handle = *handle_;
    const ResizeStep step = [handle, uniform](ShapeItem& s, QPointF delta) {
        if (uniform) {
            s.resizeUniform(handle, delta);
        } else {
            s.resize(handle, delta);
        }
    };
    // The dragged side stops at the coordinate bound.
    step(*shape, resizeWithinLimits(*shape, motion.worldDelta, step));
    // Only the shape's values changed: the steps after the notification
    // look at it alone.
    controller.refreshShapes(controller.view.selection);
}

}  // namespace quarv
