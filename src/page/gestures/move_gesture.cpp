/*
 * Selects the shape under a press and drags the whole selection with it, optionally snapped to the
 * grid. press() tries a member of the fully selected group, then the inside of a selected shape,
 * then any outline, and hands the shape found to begin(), which opens the history transaction and
 * picks the snap reference. move() works from the total offset since the press and applies what is
 * still missing, while release() either turns a click into a member selection or transfers the
 * selection to another plateau. reset() clears what a drag has stored.
 */
#include "page/gestures/move_gesture.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "shapes/line_item.h"
#include "shapes/path_item.h"
#include "shapes/rect_item.h"
#include "shapes/shape_limits.h"
#include "utils/geo_utils.h"

namespace quarv {
namespace {

bool contains(const ShapeList& list, const ShapePtr& shape) {
    return std::find(list.begin(), list.end(), shape) != list.end();
}

}  // namespace

// Corners are taken in the shape's own frame and converted one by one, so they follow its
// placement in the world. An empty result makes begin() fall back to the outline.
std::vector<QPointF> MoveGesture::snapPointsForShape(const ShapeItem& shape) {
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

CanvasGesture::Press MoveGesture::press(const GesturePress& press) {
    if (!press.primary() || press.additive) {
        return Press::ignored;
    }
    EditorController& controller = tools().controller();
    CanvasSelection& selection = tools().selection();
    // Read before anything below changes the selection, because rememberGroupMember() compares
    // against the group as it was at the press.
    const std::optional<QString> groupId = selection.fullySelectedGroupId();
    const QPointF point = tools().pointer().lastMm;
    const double tolerance = selection.toleranceMm();
    groupMemberUnderPointer_.reset();
    if (groupId) {
        // A group member comes first and only gets the focus here; selecting it alone waits for
        // release(), which does so if the pointer has not moved.
        if (const ShapePtr member = selection.hitTestWithinSelectedGroup(point, tolerance)) {
            groupMemberUnderPointer_ = member;
            controller.focusSelectedShape(member);
            begin(member);
            return Press::started;
        }
    }
    auto rememberGroupMember = [&](const ShapePtr& shape) {
        if (groupId && trimmedContourGroupId(*shape) == *groupId) {
            groupMemberUnderPointer_ = shape;
        }
    };
    if (const ShapePtr inside = selection.hitTestSelectedContains(point)) {
        rememberGroupMember(inside);
        if (controller.view.selection.size() > 1) {
            controller.focusSelectedShape(inside);
        }
        begin(inside);
        return Press::started;
    }
    if (const ShapePtr hit = selection.hitTestOutline(point, tolerance)) {
        // A hit on one of several selected shapes must not reselect, or the others would drop out
        // of the drag.
        if (controller.view.selection.size() > 1 && contains(controller.view.selection, hit)) {
            rememberGroupMember(hit);
            controller.focusSelectedShape(hit);
            begin(hit);
        } else {
            selection.selectShapeOrGroupFromOutlineHit(hit);
            begin(hit);
            std::optional<int>& selectedPoint = tools().pointEditing().selectedPointIndex;
            if (selectedPoint) {
                selectedPoint.reset();
                tools().page().rebuild();
            }
        }
        return Press::started;
    }
    return Press::ignored;
}

void MoveGesture::begin(const ShapePtr& shape) {
    EditorController& controller = tools().controller();
    const QPointF pointer = tools().pointer().lastMm;
    tools().page().history.beginHistoryTransaction();
    startMm_ = pointer;
    appliedOffsetMm_ = QPointF();
    snapReferenceMm_.reset();
    if (!controller.view.snapToGrid) {
        return;
    }
    std::vector<QPointF> candidates;
    const auto* rect = dynamic_cast<const RectItem*>(shape.get());
    const auto* path = dynamic_cast<const PathItem*>(shape.get());
    // The corner points of a rounded shape do not lie on its outline, so one radius above zero is
    // enough to use the outline's vertices instead.
    bool rounded = rect && rect->cornerRadiusMm > 0;
    if (path) {
        const std::vector<double> radii = path->cornerRadiiMm();
        rounded = std::any_of(radii.begin(), radii.end(), [](double r) { return r > 0; });
    }
    if (!rounded) {
        candidates = snapPointsForShape(*shape);
    }
    if (candidates.empty()) {
        for (const PolylineContour& c :
             shape->outlinePolylines(std::max(controller.view.gridStepMm, 1.0))) {
            candidates.insert(candidates.end(), c.points.begin(), c.points.end());
        }
    }
    if (candidates.empty()) {
        snapReferenceMm_ = shape->position;
        return;
    }
    double best = std::numeric_limits<double>::infinity();
    // The reference is the candidate nearest the press. The strict comparison keeps the earlier
    // one when two are equally near.
    for (const QPointF& c : candidates) {
        const double d = std::hypot(c.x() - pointer.x(), c.y() - pointer.y());
        if (d < best) {
            best = d;
            snapReferenceMm_ = c;
        }
    }
}

void MoveGesture::move(const GestureMotion& motion) {
    EditorController& controller = tools().controller();
    if (!tools().pointer().moved || !startMm_ || controller.view.selection.empty()) {
        return;
    }
    QPointF total = motion.worldMm - *startMm_;
    if (controller.view.snapToGrid && snapReferenceMm_) {
        const QPointF reference = *snapReferenceMm_;
        // The reference point is what gets snapped, not the pointer: with the reference at x = 12
        // and a pointer travel of 5, the point would be at 17; if the grid sends that to 20, the
        // total becomes 8.
        total = tools().selection().snapWorldToGrid(reference + total) - reference;
    }
    // The selection stops at the coordinate bound, as one block; the pointer
    // going back takes it back from where it stopped.
    std::vector<const ShapeItem*> moved;
    for (const ShapePtr& shape : controller.view.selection) {
        moved.push_back(shape.get());
    }
    // Only the part not yet applied is asked for: with a total of 8 and 5 already applied, the
    // step is 3 before limiting.
    const QPointF step = translationWithinLimits(moved, total - appliedOffsetMm_);
    // Compares squared lengths, so steps up to 1e-9 mm count as no movement and cause no refresh.
    if (step.x() * step.x() + step.y() * step.y() <= 1e-18) {
        return;
    }
    for (const ShapePtr& shape : controller.view.selection) {
        shape->translate(step);
    }
    // Adds the limited step rather than the requested one, so the offset matches where the shapes
    // really are after a stop at the bound.
    appliedOffsetMm_ += step;
    controller.refreshShapes(controller.view.selection);
}

void MoveGesture::release(QPointF releasePx) {
    EditorController& controller = tools().controller();
    if (!tools().pointer().moved) {
        const ShapePtr member = groupMemberUnderPointer_;
        // The member was remembered at the press; it is selected only if it is still in the
        // document.
        if (member && contains(controller.shapes(), member)) {
            controller.select(member);
        }
        return;
    }
    // Plateaus are looked up in layout coordinates, so the active plateau's offset is added to the
    // world position.
    const QPointF layout = tools().toWorld(releasePx) + controller.activeOffset();
    const PlateauPtr plateau = controller.plateauAt(layout);
    if (!plateau) {
        return;
    }
    // Dropped on another plateau, the selection stays where it is when a
    // shape would lie beyond the coordinate bound in that plateau's frame.
    const PageContext& page = tools().page();
    const QStringList beyond = controller.selectionBeyondLimitsIn(plateau, page.tr);
    if (!beyond.isEmpty()) {
        page.showSnack(page.tr(QStringLiteral("Non deplace vers %1, hors limites : "),
                               QStringLiteral("Not moved to %1, beyond the bounds: "))
                           .arg(plateau->name) +
                       beyond.join(QStringLiteral(", ")));
        return;
    }
    controller.transferSelectionTo(plateau);
}

void MoveGesture::reset() {
    startMm_.reset();
    snapReferenceMm_.reset();
    appliedOffsetMm_ = QPointF();
    groupMemberUnderPointer_.reset();
}

}  // namespace quarv
