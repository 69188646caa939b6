#include "page/gestures/resize_gesture.h"

namespace quarv {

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
    if (uniform) {
        shape->resizeUniform(*handle_, motion.worldDelta);
    } else {
        shape->resize(*handle_, motion.worldDelta);
    }
    controller.refresh();
}

}  // namespace quarv
