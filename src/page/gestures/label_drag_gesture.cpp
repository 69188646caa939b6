/*
 * Drags the name or depth label of a shape by changing the offset stored in the shape itself.
 * press() finds the label under the pointer, selects its shape, opens a history transaction and
 * keeps the shape and the label kind; move() then adds each pointer step to the offset, and
 * reset() lets go of everything. The hit test and the link's end point take the label's box from
 * the same function, so the link ends at the centre of the box that was grabbed.
 */
#include "page/gestures/label_drag_gesture.h"

#include "shapes/shape_limits.h"

#include "ui/board_painter.h"

namespace quarv {
namespace {

// A label is grabbed up to this far outside its box.
constexpr double kLabelMarginPx = 3;

}  // namespace

QRectF LabelDragGesture::annotationRectWorld(const ShapeItem& shape, AnnotationKind kind) const {
    const double ppm = tools().controller().view.ppm;
    if (kind == AnnotationKind::name) {
        if (BoardPainter::nameLabelText(shape).isEmpty()) {
            return QRectF();
        }
        return BoardPainter::nameLabelRect(shape, ppm);
    }
    return BoardPainter::depthLabelRect(shape, ppm);
}

std::optional<LabelDragGesture::AnnotationHit> LabelDragGesture::hitTestAnnotation(
    QPointF p) const {
    const EditorController& controller = tools().controller();
    const bool names = controller.view.showShapeNames;
    const bool depths = controller.view.showShapeDepths;
    if (!names && !depths) {
        return std::nullopt;
    }
    // The margin is fixed on screen, so it shrinks in world units as the view zooms in: 3 px are
    // 1.5 mm at ppm 2 and 0.3 mm at ppm 10.
    const double m = kLabelMarginPx / controller.view.ppm;
    auto hits = [&](const QRectF& r) {
        // The first two tests turn away an empty box, which the margin alone would make hittable
        // around its corner.
        return r.left() < r.right() && r.top() < r.bottom() && p.x() >= r.left() - m &&
               p.x() < r.right() + m && p.y() >= r.top() - m && p.y() < r.bottom() + m;
    };
    const ShapeList& shapes = controller.shapes();
    // Walks from the back of the list, so where labels overlap the shape later in the list wins.
    for (auto it = shapes.rbegin(); it != shapes.rend(); ++it) {
        const ShapePtr& shape = *it;
        if (shape->type() == ShapeType::watermark) {
            continue;
        }
        if (depths && shape->isMachiningEnabled) {
            const QRectF r = annotationRectWorld(*shape, AnnotationKind::depth);
            if (hits(r)) {
                return AnnotationHit{shape, AnnotationKind::depth, r};
            }
        }
        if (names) {
            const QRectF r = annotationRectWorld(*shape, AnnotationKind::name);
            if (hits(r)) {
                return AnnotationHit{shape, AnnotationKind::name, r};
            }
        }
    }
    return std::nullopt;
}

CanvasGesture::Press LabelDragGesture::press(const GesturePress& press) {
    // Control adds to the selection, except on a resize handle.
    if (!press.primary() || (press.additive && !press.onResizeHandle)) {
        return Press::ignored;
    }
    const std::optional<AnnotationHit> hit = hitTestAnnotation(tools().pointer().lastMm);
    if (!hit) {
        return Press::ignored;
    }
    tools().controller().select(hit->shape);
    tools().page().history.beginHistoryTransaction();
    annotationShape_ = hit->shape;
    annotationKind_ = hit->kind;
    state_.annotationShapeCenterMm = hit->shape->worldBounds().center();
    state_.annotationLabelCenterMm = hit->rectMm.center();
    // The press may have selected another shape, which an index into the previous one's points
    // would not fit.
    tools().pointEditing().selectedPointIndex.reset();
    tools().page().rebuild();
    return Press::started;
}

void LabelDragGesture::move(const GestureMotion& motion) {
    // press() sets both and reset() clears both; updateCenters() below dereferences them without a
    // check.
    if (!annotationShape_ || !annotationKind_) {
        return;
    }
    ShapeItem& shape = *annotationShape_;
    QPointF& offset = *annotationKind_ == AnnotationKind::name ? shape.nameLabelOffsetMm
                                                               : shape.depthLabelOffsetMm;
    // A label stops at the coordinate bound.
    offset = pointWithinLimits(offset + motion.worldDelta);
    // Must follow the offset change, since the label's box is computed from the shape as it now
    // stands.
    updateCenters();
    tools().page().rebuild();
    // A label offset changes without a notification: inside the open
    // transaction this only brings the present snapshot up to date.
    tools().page().history.recordHistoryChangeIfNeeded();
}

void LabelDragGesture::updateCenters() {
    state_.annotationShapeCenterMm = annotationShape_->worldBounds().center();
    state_.annotationLabelCenterMm =
        annotationRectWorld(*annotationShape_, *annotationKind_).center();
}

void LabelDragGesture::reset() {
    annotationShape_.reset();
    annotationKind_.reset();
    state_.reset();
}

}  // namespace quarv
