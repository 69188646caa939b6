#include "page/gestures/rotate_gesture.h"

#include <cmath>

#include "utils/math.h"

namespace quarv {

CanvasGesture::Press RotateGesture::press(const GesturePress& press) {
    const EditorController& controller = tools().controller();
    if (!press.primary() || press.additive) {
        return Press::ignored;
    }
    const QPointF pointer = tools().pointer().lastMm;
    const ShapeList& selection = controller.view.selection;
    if (selection.size() >= 2) {
        const std::optional<QRectF> bounds = tools().selection().selectionBounds();
        if (!bounds) {
            return Press::ignored;
        }
        const auto hit = hitTestHandleBounds(press.event.positionPx, *bounds, controller.view.pan,
                                             controller.view.ppm, false);
        if (!hit || hit->kind != HandleKind::rotate) {
            return Press::ignored;
        }
        tools().page().history.beginHistoryTransaction();
        centerMm_ = bounds->center();
    } else if (selection.size() == 1) {
        const ShapePtr& shape = selection.front();
        const auto hit = hitTestHandles(press.event.positionPx, *shape, controller.view.pan,
                                        controller.view.ppm);
        if (!hit || hit->kind != HandleKind::rotate) {
            return Press::ignored;
        }
        tools().page().history.beginHistoryTransaction();
        startDeg_ = shape->rotationDeg;
        centerMm_ = shape->position;
    } else {
        return Press::ignored;
    }
    const QPointF d = pointer - centerMm_;
    angleRad_ = std::atan2(d.y(), d.x());
    return Press::started;
}

void RotateGesture::move(const GestureMotion& motion) {
    EditorController& controller = tools().controller();
    const ShapeList& selection = controller.view.selection;
    if (selection.size() == 1) {
        const ShapePtr& shape = selection.front();
        const QPointF d = motion.worldMm - shape->position;
        const double angle = std::atan2(d.y(), d.x());
        const double target = normalizeDegrees(startDeg_ + (angle - angleRad_) * 180 / kPi);
        double delta = target - shape->rotationDeg;
        if (delta > 180) {
            delta -= 360;
        } else if (delta < -180) {
            delta += 360;
        }
        shape->rotate(delta);
        controller.refresh();
        return;
    }
    if (selection.size() > 1) {
        const QPointF d = motion.worldMm - centerMm_;
        const double angle = std::atan2(d.y(), d.x());
        double delta = angle - angleRad_;
        delta = std::atan2(std::sin(delta), std::cos(delta));
        angleRad_ = angle;
        const double degrees = delta * 180 / kPi;
        if (std::abs(degrees) > 1e-9) {
            for (const ShapePtr& shape : selection) {
                shape->rotateAround(degrees, centerMm_);
            }
            controller.refresh();
        }
    }
}

}  // namespace quarv
