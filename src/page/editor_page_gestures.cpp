// Gestures that move, resize and turn shapes, and those that move the view:
// pan, wheel zoom and pinch.
#include <algorithm>
#include <cmath>
#include <limits>

#include "page/editor_page.h"
#include "shapes/line_item.h"
#include "shapes/path_item.h"
#include "shapes/rect_item.h"
#include "utils/math.h"

namespace quarv {
namespace {

// Bounds for controller_.ppm during a pinch, in pixels per millimetre. onScaleUpdate clamps to
// them; the wheel goes through zoomAt and does not use them.
constexpr double kPinchMinPpm = 0.2;
constexpr double kPinchMaxPpm = 20;

}  // namespace

// Rounds each axis on its own to the nearest multiple of the grid step, so the grid passes through
// the world origin. With a step of 5, (12.4, 12.6) becomes (10, 15), since 2.48 rounds to 2 and
// 2.52 to 3.
QPointF EditorPage::snapWorldToGrid(QPointF point) const {
    const double step = controller_.gridStepMm;
    // Written as a negated comparison so that NaN is caught along with zero and negative steps;
    // the divisions below then have a positive divisor.
    if (!(step > 0)) {
        return point;
    }
    return QPointF(std::round(point.x() / step) * step, std::round(point.y() / step) * step);
}

// The corners go through localToWorld one by one, so a turned rectangle gives its real corners and
// not those of its bounding box. An empty result for other types makes beginShapeMove fall back to
// outline points.
std::vector<QPointF> EditorPage::snapPointsForShape(const ShapeItem& shape) {
    if (const auto* rect = dynamic_cast<const RectItem*>(&shape)) {
        const QRectF b = rect->localBounds();
        return {rect->localToWorld(b.topLeft()), rect->localToWorld(b.topRight()),
                rect->localToWorld(b.bottomRight()), rect->localToWorld(b.bottomLeft())};
    }
    if (const auto* path = dynamic_cast<const PathItem*>(&shape)) {
        return path->worldPoints();
    }
    if (const auto* line = dynamic_cast<const LineItem*>(&shape)) {
        return line->worldPoints();
    }
    return {};
}

// Records where the drag starts and, with grid snapping on, the point of the shape that is to land
// on the grid: the candidate nearest the pointer. moveStep works from these values alone, so they
// must be set before the first step.
void EditorPage::beginShapeMove(const ShapePtr& shape) {
    history_.beginHistoryTransaction();
    canvas_.dragMode = DragMode::move;
    canvas_.moveStartMm = canvas_.lastPointerMm;
    canvas_.moveAppliedOffsetMm = QPointF();
    canvas_.moveSnapReferenceMm.reset();
    if (!controller_.snapToGrid) {
        return;
    }
    std::vector<QPointF> candidates;
    const auto* rect = dynamic_cast<const RectItem*>(shape.get());
    const auto* path = dynamic_cast<const PathItem*>(shape.get());
    // The corners of a rounded shape lie off its visible outline, so one radius above zero is
    // enough to drop them and take outline points instead.
    bool rounded = rect && rect->cornerRadiusMm > 0;
    if (path) {
        const std::vector<double> radii = path->cornerRadiiMm();
        rounded = std::any_of(radii.begin(), radii.end(), [](double r) { return r > 0; });
    }
    if (!rounded) {
        candidates = snapPointsForShape(*shape);
    }
    // Reached by rounded shapes and by types without snap points of their own. A grid step finer
    // than 1 is passed on as 1.0.
    if (candidates.empty()) {
        for (const PolylineContour& c :
             shape->outlinePolylines(std::max(controller_.gridStepMm, 1.0))) {
            candidates.insert(candidates.end(), c.points.begin(), c.points.end());
        }
    }
    if (candidates.empty()) {
        canvas_.moveSnapReferenceMm = shape->position;
        return;
    }
    double best = std::numeric_limits<double>::infinity();
    for (const QPointF& c : candidates) {
        const double d =
            std::hypot(c.x() - canvas_.lastPointerMm.x(), c.y() - canvas_.lastPointerMm.y());
        // The strict comparison keeps the first of several equally near candidates.
        if (d < best) {
            best = d;
            canvas_.moveSnapReferenceMm = c;
        }
    }
}

// Measures the whole drag from its start and applies only what is still lacking. Snapping each
// small pointer movement by itself would round it away to nothing, and the shape would stay stuck.
void EditorPage::moveStep(QPointF worldNow) {
    if (!canvas_.moveStartMm || controller_.selection.empty()) {
        return;
    }
    QPointF total = worldNow - *canvas_.moveStartMm;
    // The reference is chosen at the start of the drag, so snapping switched on midway has none
    // and the move stays free. With a step of 5 and a reference at 12, a drag of 2 gives 14,
    // snapped to 15, so the total is 3. A drag of 4 gives 16, again 15, and nothing more moves. A
    // drag of 6 gives 18, snapped to 20, for a total of 8 and a step of 5.
    if (controller_.snapToGrid && canvas_.moveSnapReferenceMm) {
        const QPointF reference = *canvas_.moveSnapReferenceMm;
        total = snapWorldToGrid(reference + total) - reference;
    }
    const QPointF step = total - canvas_.moveAppliedOffsetMm;
    // Compares the squared length, so the limit is a distance of 1e-9 mm. It skips the refresh
    // while the pointer stays within one grid cell.
    if (step.x() * step.x() + step.y() * step.y() <= 1e-18) {
        return;
    }
    // All selected shapes get the same step, which keeps their spacing; only the reference point
    // is sure to fall on the grid.
    for (const ShapePtr& shape : controller_.selection) {
        shape->translate(step);
    }
    canvas_.moveAppliedOffsetMm = total;
    controller_.refresh();
}

void EditorPage::finishMove(QPointF releasePx) {
    // The active offset turns the world point into layout coordinates, in which plateauAt looks. A
    // release outside every plateau gives null and leaves the selection where it is.
    const QPointF layout = toWorld(releasePx) + controller_.activeOffset();
    if (const PlateauPtr plateau = controller_.plateauAt(layout)) {
        controller_.transferSelectionTo(plateau);
    }
}

void EditorPage::beginResize(ResizeHandle handle) {
    history_.beginHistoryTransaction();
    canvas_.dragMode = DragMode::resize;
    canvas_.activeResizeHandle = handle;
}

// Takes the movement since the last call, unlike moveStep and rotateStep, which take the pointer's
// position. It does nothing without a handle from beginResize or unless exactly one shape is
// selected.
void EditorPage::resizeStep(QPointF worldDelta) {
    if (!canvas_.activeResizeHandle || controller_.selection.size() != 1) {
        return;
    }
    const ShapePtr& shape = controller_.selection.front();
    const ResizeHandle handle = *canvas_.activeResizeHandle;
    const bool modifier = isPrimaryShortcutPressed();
    // The modifier works in opposite ways: a path keeps its proportions unless it is pressed, on
    // whichever handle; other shapes keep them only while it is pressed, and only on a corner
    // handle.
    const bool uniform =
        shape->type() == ShapeType::path ? !modifier : (modifier && isCornerResizeHandle(handle));
    if (uniform) {
        shape->resizeUniform(handle, worldDelta);
    } else {
        shape->resize(handle, worldDelta);
    }
    controller_.refresh();
}

// Keeps the shape's rotation and the pointer's angle around its position, both as at the start.
// rotateStep derives each target from this pair, so rounding does not add up over a long turn.
void EditorPage::beginRotateShape(const ShapePtr& shape) {
    history_.beginHistoryTransaction();
    canvas_.dragMode = DragMode::rotate;
    canvas_.rotateStartDeg = shape->rotationDeg;
    const QPointF d = canvas_.lastPointerMm - shape->position;
    canvas_.rotateAngleRad = std::atan2(d.y(), d.x());
}

void EditorPage::beginRotateSelection(const QRectF& bounds) {
    history_.beginHistoryTransaction();
    canvas_.dragMode = DragMode::rotate;
    // The pivot is fixed here because the bounds change as the shapes turn; recomputing the centre
    // at each step would make the group drift.
    canvas_.rotateCenterMm = bounds.center();
    const QPointF d = canvas_.lastPointerMm - canvas_.rotateCenterMm;
    canvas_.rotateAngleRad = std::atan2(d.y(), d.x());
}

void EditorPage::rotateStep(QPointF worldNow) {
    const ShapeList& selection = controller_.selection;
    if (selection.size() == 1) {
        const ShapePtr& shape = selection.front();
        const QPointF d = worldNow - shape->position;
        const double angle = std::atan2(d.y(), d.x());
        const double target =
            normalizeDegrees(canvas_.rotateStartDeg + (angle - canvas_.rotateAngleRad) * 180 / kPi);
        // The shorter way round is taken across the wrap. If the target is 10 and the shape stands
        // at 350, the difference is -340, and adding 360 gives a turn of 20.
        double delta = target - shape->rotationDeg;
        if (delta > 180) {
            delta -= 360;
        } else if (delta < -180) {
            delta += 360;
        }
        shape->rotate(delta);
        controller_.refresh();
        return;
    }
    if (selection.size() > 1) {
        const QPointF d = worldNow - canvas_.rotateCenterMm;
        const double angle = std::atan2(d.y(), d.x());
        double delta = angle - canvas_.rotateAngleRad;
        // Sine and cosine bring the difference back to half a turn either way: a pointer going
        // from 179 to -179 degrees gives -358, which becomes 2. Unlike the single shape, a group
        // turns by increments, so the stored angle moves on at each call.
        delta = std::atan2(std::sin(delta), std::cos(delta));
        canvas_.rotateAngleRad = angle;
        const double degrees = delta * 180 / kPi;
        if (std::abs(degrees) > 1e-9) {
            for (const ShapePtr& shape : selection) {
                shape->rotateAround(degrees, canvas_.rotateCenterMm);
            }
            controller_.refresh();
        }
    }
}

void EditorPage::onScroll(QPointF positionPx, double deltaY) {
    controller_.zoomAt(positionPx, deltaY > 0 ? 0.9 : 1.1);
}

void EditorPage::onScaleStart(QPointF focalPx, int) {
    if (canvas_.activeTouchPointers.size() < 2) {
        return;
    }
    canvas_.touchTransformActive = true;
    canvas_.pinchStartPpm = controller_.ppm;
    canvas_.pinchAnchorMm = toWorld(focalPx);
    cancelDragForTouchTransform();
}

// A pinch goes on with a single finger once it is active. When the second finger was not yet known
// at onScaleStart, the starting values are taken here instead.
void EditorPage::onScaleUpdate(QPointF focalPx, double scale, int pointerCount) {
    if (pointerCount < 2 && !canvas_.touchTransformActive) {
        return;
    }
    if (!canvas_.touchTransformActive) {
        canvas_.touchTransformActive = true;
        canvas_.pinchStartPpm = controller_.ppm;
        canvas_.pinchAnchorMm = toWorld(focalPx);
        cancelDragForTouchTransform();
    }
    // The scale applies to the zoom at the start of the pinch, not to the current one, so
    // successive updates do not multiply up. From 4, a scale of 10 asks for 40 and gets 20.
    const double ppm = std::clamp(canvas_.pinchStartPpm * scale, kPinchMinPpm, kPinchMaxPpm);
    controller_.ppm = ppm;
    // Solves pixel = world * ppm + pan for the pan that keeps the anchor under the fingers. On one
    // axis, a focal point at 300 and an anchor at 50 mm with ppm 4 give a pan of 100. The clamped
    // ppm must be used, or the view would slide once the limit is reached.
    controller_.pan = focalPx - canvas_.pinchAnchorMm * ppm;
    controller_.notifyListeners();
}

void EditorPage::onScaleEnd() {
    canvas_.touchTransformActive = false;
}

}  // namespace quarv
