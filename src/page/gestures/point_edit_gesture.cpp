/*
 * Edits the points of the one selected path or line: dragging a point, inserting one at a
 * segment's midpoint, linking two points or merging them. press() leads to pressPoint(), where the
 * link and merge tools come first, then a point under the pointer, then a midpoint; the last two
 * start a drag that move() carries on and release() finishes. Picks, hover and drag share state_,
 * which holds indices into the shape's point list, so a change to that list can make them stale.
 * The two tools need a path, and a line turns into one when a point is inserted.
 */
#include "page/gestures/point_edit_gesture.h"

#include <algorithm>
#include <cmath>

#include "page/gestures/move_gesture.h"
#include "shapes/line_item.h"
#include "shapes/path_item.h"
#include "shapes/shape_common_state.h"
#include "shapes/shape_limits.h"
#include "utils/geo_utils.h"
#include "utils/math.h"
#include "utils/tolerances.h"

namespace quarv {
namespace {

// A point is within reach of the pointer up to this canvas distance.
constexpr double kPointHitPx = 7;
// Presses this close to the last one step through coincident points.
constexpr double kPointCyclePx = 4;
// Side of the square marker at a segment's midpoint.
constexpr double kMidpointMarkerPx = 8;

// A point's place in the result is its index for hit tests, picks and drags. Other shapes give no
// points, so nothing on them can be hit.
std::vector<QPointF> editablePoints(const ShapeItem& shape) {
    if (const auto* path = dynamic_cast<const PathItem*>(&shape)) {
        return path->worldPoints();
    }
    if (const auto* line = dynamic_cast<const LineItem*>(&shape)) {
        return line->worldPoints();
    }
    return {};
}

}  // namespace

// Null unless exactly one shape is selected and it is a path or a line. The selection is read at
// each call, so no edited shape is kept that could go stale.
ShapePtr PointEditGesture::editedShape() const {
    const ShapeList& selection = tools().controller().view.selection;
    if (selection.size() != 1) {
        return nullptr;
    }
    const ShapePtr& shape = selection.front();
    const ShapeType type = shape->type();
    return type == ShapeType::path || type == ShapeType::line ? shape : nullptr;
}

bool PointEditGesture::canEditSelectedPoints() const {
    return editedShape() != nullptr;
}

void PointEditGesture::setEditPathPointsMode(bool on) {
    // Point and tab editing exclude each other. A request to switch on without an editable shape
    // takes the other branch and leaves the mode.
    if (on && canEditSelectedPoints()) {
        state_.editPathPointsMode = true;
        tools().tabEditing().contourTabEditMode = false;
        tools().tabEditing().clearHover();
    } else {
        state_.leave();
    }
    tools().page().rebuild();
}

// The callers pass their own flag and pick first and the other tool's second, so one body serves
// both. Switching a tool off leaves the other tool as it is.
void PointEditGesture::switchTool(bool on, bool& tool, std::optional<int>& pick, bool& otherTool,
                                  std::optional<int>& otherPick) {
    // The two path tools exclude each other; each switch drops its own pick.
    tool = on;
    if (on) {
        otherTool = false;
        otherPick.reset();
        state_.selectedPointIndex.reset();
    }
    pick.reset();
    tools().page().rebuild();
}

void PointEditGesture::setSegmentLinkMode(bool on) {
    switchTool(on, state_.segmentLinkMode, state_.segmentLinkFirstIndex, state_.pointMergeMode,
               state_.pointMergeFirstIndex);
}

void PointEditGesture::setPointMergeMode(bool on) {
    switchTool(on, state_.pointMergeMode, state_.pointMergeFirstIndex, state_.segmentLinkMode,
               state_.segmentLinkFirstIndex);
}

void PointEditGesture::clearSegmentLinkPick() {
    state_.segmentLinkFirstIndex.reset();
    tools().page().rebuild();
}

void PointEditGesture::clearPointMergePick() {
    state_.pointMergeFirstIndex.reset();
    tools().page().rebuild();
}

void PointEditGesture::resetModes() {
    // Goes further than leave(): a dragged point and its snap target are dropped as well.
    state_ = PointEditingState();
}

void PointEditGesture::documentChanged() {
    // The picks of the path tools live only while they index a point of the
    // one selected path; point editing itself stays on.
    const auto path = std::dynamic_pointer_cast<PathItem>(editedShape());
    if (state_.editPathPointsMode && path) {
        auto keep = [&](std::optional<int>& index) {
            // Valid indices run from 0 to pointCount() - 1: a pick of 5 is dropped once the path
            // has 5 points, while a pick of 4 stays.
            if (index && (*index < 0 || *index >= path->pointCount())) {
                index.reset();
            }
        };
        keep(state_.segmentLinkFirstIndex);
        keep(state_.pointMergeFirstIndex);
        return;
    }
    state_.segmentLinkMode = false;
    state_.pointMergeMode = false;
    state_.segmentLinkFirstIndex.reset();
    state_.pointMergeFirstIndex.reset();
}

// Returns the index of a point within kPointHitPx of the pointer, the nearest one first. Each call
// also updates the cycling state, so a repeated call at the same place can give a different index.
std::optional<int> PointEditGesture::hitTestEditablePoint(QPointF canvasPx,
                                                          const std::vector<QPointF>& points,
                                                          const QString& shapeId) {
    const EditorController& controller = tools().controller();
    std::vector<std::pair<double, int>> candidates;
    for (int i = 0; i < static_cast<int>(points.size()); ++i) {
        const QPointF screen = worldToScreen(points[i], controller.view.pan, controller.view.ppm);
        const double d = pointDistance(screen, canvasPx);
        if (d <= kPointHitPx) {
            candidates.emplace_back(d, i);
        }
    }
    if (candidates.empty()) {
        // A miss forgets the last hit, so the next hit starts again at the nearest point.
        pointHitCandidates_.clear();
        pointHitScreenPx_.reset();
        pointHitCycle_ = 0;
        pointHitShapeId_.reset();
        return std::nullopt;
    }
    // Points at equal distance keep their index order. Coincident points thus give the same list
    // each time, which the comparison below depends on.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<int> indices;
    for (const auto& c : candidates) {
        indices.push_back(c.second);
    }
    const bool samePlace = indices == pointHitCandidates_ && pointHitShapeId_ == shapeId &&
                           pointHitScreenPx_ &&
                           pointDistance(*pointHitScreenPx_, canvasPx) <= kPointCyclePx;
    // With points 2 and 5 on one spot, calls in the same place give 2, then 5, then 2 again.
    // Another shape, another candidate list or a jump of more than kPointCyclePx starts over at 0.
    const int k = samePlace ? (pointHitCycle_ + 1) % static_cast<int>(indices.size()) : 0;
    pointHitCycle_ = k;
    pointHitCandidates_ = std::move(indices);
    // The distance is measured from the latest hit, not from the first of the series.
    pointHitScreenPx_ = canvasPx;
    pointHitShapeId_ = shapeId;
    return pointHitCandidates_[static_cast<std::size_t>(k)];
}

// Looks for a midpoint marker under the pointer and gives both the segment's index and the index a
// new point would take. The marker has a fixed size on screen, whatever the zoom.
std::optional<PointEditGesture::SegmentHit> PointEditGesture::hitTestSegmentMidpoint(
    QPointF canvasPx, bool closed, const std::vector<QPointF>& points) const {
    const int n = static_cast<int>(points.size());
    if (n < 2) {
        return std::nullopt;
    }
    const EditorController& controller = tools().controller();
    auto hits = [&](QPointF midpoint) {
        const QPointF c = worldToScreen(midpoint, controller.view.pan, controller.view.ppm);
        const double half = kMidpointMarkerPx / 2;
        return canvasPx.x() >= c.x() - half && canvasPx.x() < c.x() + half &&
               canvasPx.y() >= c.y() - half && canvasPx.y() < c.y() + half;
    };
    for (int i = 0; i + 1 < n; ++i) {
        const QPointF mid = (points[i] + points[i + 1]) / 2;
        if (hits(mid)) {
            return SegmentHit{i + 1, i, mid};
        }
    }
    if (closed) {
        // The closing segment runs from the last point to the first. With 4 points it is segment
        // 3, and a new point goes in at index 4, the end of the list.
        const QPointF mid = (points[n - 1] + points[0]) / 2;
        if (hits(mid)) {
            return SegmentHit{n, n - 1, mid};
        }
    }
    return std::nullopt;
}

// A line has only two ends, so a third point needs a path. The new open path runs through the
// first end, q and the second end, takes over the line's common state and its place in the list,
// and becomes the selection. If the line is not in the list, the result is null and neither list
// nor selection changes.
std::shared_ptr<PathItem> PointEditGesture::convertLineToPathWithInsertedPoint(
    const std::shared_ptr<LineItem>& line, QPointF q) {
    EditorController& controller = tools().controller();
    const std::vector<QPointF> ends = line->worldPoints();
    auto path = PathItem::fromWorldPoints(line->id(), {ends[0], q, ends[1]}, false);
    copyShapeCommonState(*line, *path);
    ShapeList& shapes = controller.shapes();
    const auto at = std::find(shapes.begin(), shapes.end(), line);
    if (at == shapes.end()) {
        return nullptr;
    }
    // Same id: the execution order and every reference by id still hold.
    *at = path;
    controller.setSelection({path});
    return path;
}

double PointEditGesture::pointSnapToleranceMm() const {
    // Ten pixels in millimetres, kept between 0.5 and 3: ppm 2 gives 5, cut to 3; ppm 10 gives 1;
    // ppm 40 gives 0.25, raised to 0.5.
    return std::clamp(10 / tools().controller().view.ppm, 0.5, 3.0);
}

namespace {

// Whether a snap point of `shape` may lie within `tolerance` of `p`. The
// points of a line, and of a path without rounded corners, lie on its outline,
// so within its kept world bounds: a drawing of thousands of paths is looked
// at through those alone, at every move of a dragged point. Other shapes
// have a few snap points, some off their outline (a rounded rectangle's
// corners), and are always looked at.
bool snapPointsMayLieNear(const ShapeItem& shape, QPointF p, double tolerance) {
    const double reach = tolerance + kSamePointMm;
    if (shape.worldBounds().adjusted(-reach, -reach, reach, reach).contains(p)) {
        return true;
    }
    if (const auto* path = dynamic_cast<const PathItem*>(&shape)) {
        const std::vector<double>& radii = path->cornerRadiiMm();
        return std::any_of(radii.begin(), radii.end(), [](double r) { return r > 0; });
    }
    return dynamic_cast<const LineItem*>(&shape) == nullptr;
}

}  // namespace

std::optional<PointEditGesture::SnapCandidate> PointEditGesture::nearestOtherEntityPoint(
    QPointF p, const ShapeItem& edited, double tolerance) const {
    std::optional<SnapCandidate> best;
    for (const ShapePtr& shape : tools().controller().shapes()) {
        // The edited shape is left out, or the dragged point would snap to its own position and
        // stick there.
        if (shape.get() == &edited || shape->type() == ShapeType::text ||
            shape->type() == ShapeType::watermark || !snapPointsMayLieNear(*shape, p, tolerance)) {
            continue;
        }
        for (const QPointF& point : MoveGesture::snapPointsForShape(*shape)) {
            const double d = pointDistance(point, p);
            // A point exactly at the tolerance still counts. Among equally near points the first
            // one found stays.
            if (d <= tolerance && (!best || d < best->distanceMm)) {
                best = SnapCandidate{point, d};
            }
        }
    }
    return best;
}

CanvasGesture::Press PointEditGesture::press(const GesturePress& press) {
    if (!press.primary() || press.additive || !state_.editPathPointsMode) {
        return Press::ignored;
    }
    const ShapePtr shape = editedShape();
    if (!shape) {
        return Press::ignored;
    }
    const Press result = pressPoint(shape, press.event.positionPx);
    // A press that hits nothing drops the selected point but stays ignored.
    if (result == Press::ignored && state_.selectedPointIndex) {
        state_.selectedPointIndex.reset();
        tools().page().rebuild();
    }
    return result;
}

CanvasGesture::Press PointEditGesture::pressPoint(const ShapePtr& shape, QPointF canvasPx) {
    EditorController& controller = tools().controller();
    const auto path = std::dynamic_pointer_cast<PathItem>(shape);
    const std::vector<QPointF> points = editablePoints(*shape);
    const std::optional<int> index = hitTestEditablePoint(canvasPx, points, shape->id());

    // The path tools take every press: a pick, or the end of the first pick.
    auto pickOrClear = [&](std::optional<int>& first, auto handle) {
        if (index) {
            (this->*handle)(*path, *index);
        } else if (first) {
            first.reset();
            tools().page().rebuild();
        }
        return Press::handled;
    };
    if (state_.segmentLinkMode && path) {
        return pickOrClear(state_.segmentLinkFirstIndex,
                           &PointEditGesture::handlePathSegmentPointClick);
    }
    if (state_.pointMergeMode && path) {
        return pickOrClear(state_.pointMergeFirstIndex,
                           &PointEditGesture::handlePathPointMergeClick);
    }
    if (index) {
        return startDrag(*index);
    }

    // A line counts as open, so it has no closing segment.
    const std::optional<SegmentHit> mid =
        hitTestSegmentMidpoint(canvasPx, path && path->closed(), points);
    if (!mid) {
        return Press::ignored;
    }
    QPointF q = mid->midpointMm;
    if (controller.view.snapToGrid) {
        q = tools().selection().snapWorldToGrid(q);
    }
    if (path) {
        // The transaction opens on the snapshot before the insertion: the
        // new point and its drag are one undo step.
        path->insertWorldPoint(mid->insertIndex, q);
        const Press started = startDrag(mid->insertIndex);
        controller.refresh();
        return started;
    }
    // editedShape() lets through paths and lines only, so what is not a path here is a line.
    const auto line = std::dynamic_pointer_cast<LineItem>(shape);
    const std::shared_ptr<PathItem> replaced = convertLineToPathWithInsertedPoint(line, q);
    if (!replaced) {
        return Press::ignored;
    }
    // A line's one segment gives insert index 1, the middle of the new path's three points; the
    // clamp keeps the index inside the path.
    const Press started = startDrag(std::clamp(mid->insertIndex, 0, replaced->pointCount() - 1));
    controller.refresh();
    return started;
}

// Shared by a press on a point and by an insertion. The dragged point is also the selected one,
// and the transaction is still open on return, so the moves that follow join it.
CanvasGesture::Press PointEditGesture::startDrag(int index) {
    state_.draggedPointIndex = index;
    state_.selectedPointIndex = index;
    tools().page().rebuild();
    tools().page().history.beginHistoryTransaction();
    return Press::started;
}

void PointEditGesture::handlePathSegmentPointClick(PathItem& path, int index) {
    std::optional<int>& first = state_.segmentLinkFirstIndex;
    if (!first) {
        first = index;
        tools().page().rebuild();
        return;
    }
    // A click on the picked point, or an index past the end of the path, changes nothing and keeps
    // the first pick.
    if (index == *first || *first >= path.pointCount() || index >= path.pointCount()) {
        return;
    }
    // Two different indices can lie on the same spot; a segment between them would have no length.
    if (pointDistance(path.worldPointAt(*first), path.worldPointAt(index)) <= kSamePointMm) {
        return;
    }
    if (path.addLinkedSegmentBetweenPoints(*first, index)) {
        tools().controller().refresh();
    }
    // The next click links on from this point.
    state_.segmentLinkFirstIndex = index;
    tools().page().rebuild();
}

void PointEditGesture::handlePathPointMergeClick(PathItem& path, int index) {
    std::optional<int>& first = state_.pointMergeFirstIndex;
    if (!first) {
        first = index;
        tools().page().rebuild();
        return;
    }
    // A second click on the same point takes the pick back.
    if (index == *first) {
        first.reset();
        tools().page().rebuild();
        return;
    }
    std::optional<int> kept;
    {
        // The inner block ends the transaction before the result is looked at, so it is closed on
        // the refused path too.
        HistoryTransaction transaction(tools().page().history);
        kept = path.mergePoints(*first, index);
        // Taken before the transaction ends: the merge has no notification
        // of its own until the refresh below.
        tools().page().history.recordHistoryChangeIfNeeded();
    }
    if (!kept) {
        // Refused: the second pick becomes the first.
        first = index;
        tools().page().rebuild();
        return;
    }
    // The merge can shift the path's indices, so the ones taken before it are dropped and only the
    // index returned by the merge is used.
    state_.pointMergeFirstIndex.reset();
    state_.draggedPointIndex.reset();
    state_.clearHover();
    state_.selectedPointIndex = kept;
    tools().page().rebuild();
    tools().controller().refresh();
}

void PointEditGesture::setPointSnapTarget(std::optional<QPointF> target) {
    const std::optional<QPointF>& current = state_.pointSnapTargetMm;
    if (!target && !current) {
        return;
    }
    // A target that has barely moved counts as the same one, which saves a rebuild at each pointer
    // step while the point stays snapped.
    if (target && current && pointDistance(*target, *current) <= kCoincidentMm) {
        return;
    }
    state_.pointSnapTargetMm = target;
    tools().page().rebuild();
}

// Needs a selection that is not empty, since it takes the front shape unchecked; move() and
// release() test for exactly one shape first.
void PointEditGesture::setPoint(int index, QPointF target) {
    const ShapePtr& shape = tools().controller().view.selection.front();
    // A dragged point stops at the coordinate bound.
    target = pointWithinLimits(target);
    if (auto* path = dynamic_cast<PathItem*>(shape.get())) {
        path->setWorldPoint(index, target);
    } else if (auto* line = dynamic_cast<LineItem*>(shape.get())) {
        // The line keeps a locked length and its minimum length.
        line->setWorldPoint(index, target);
    }
}

void PointEditGesture::move(const GestureMotion& motion) {
    EditorController& controller = tools().controller();
    if (controller.view.selection.size() != 1 || !state_.draggedPointIndex) {
        return;
    }
    const ShapeItem& shape = *controller.view.selection.front();
    // A point of another shape wins over the grid, and the grid over the bare pointer position.
    // Only the first kind is shown as a snap target.
    const std::optional<SnapCandidate> snap =
        nearestOtherEntityPoint(motion.worldMm, shape, pointSnapToleranceMm());
    QPointF target = motion.worldMm;
    if (snap) {
        target = snap->pointMm;
    } else if (controller.view.snapToGrid) {
        target = tools().selection().snapWorldToGrid(motion.worldMm);
    }
    setPointSnapTarget(snap ? std::optional<QPointF>(snap->pointMm) : std::nullopt);
    setPoint(*state_.draggedPointIndex, target);
    // Only the shape's points changed.
    controller.refreshShapes(controller.view.selection);
}

void PointEditGesture::release(QPointF) {
    EditorController& controller = tools().controller();
    // Without a snap target the point stays where the last move put it.
    if (!state_.pointSnapTargetMm || controller.view.selection.size() != 1 ||
        !state_.draggedPointIndex) {
        return;
    }
    // The point lands exactly on the target it showed.
    setPoint(*state_.draggedPointIndex, *state_.pointSnapTargetMm);
    controller.refreshShapes(controller.view.selection);
}

// Returns true whenever point editing has a shape to work on, even with nothing under the pointer,
// because the hover is then updated to empty.
bool PointEditGesture::hover(QPointF canvasPx) {
    if (!state_.editPathPointsMode) {
        return false;
    }
    const ShapePtr shape = editedShape();
    if (!shape) {
        return false;
    }
    const auto* path = dynamic_cast<const PathItem*>(shape.get());
    const std::vector<QPointF> points = editablePoints(*shape);
    const std::optional<int> point = hitTestEditablePoint(canvasPx, points, shape->id());
    std::optional<int> segment;
    // A point hides the midpoint beneath it. With the link tool on a path, midpoints are not
    // offered, as pressPoint() uses each press there for picking and inserts nothing.
    if (!point && !(state_.segmentLinkMode && path)) {
        if (const auto mid = hitTestSegmentMidpoint(canvasPx, path && path->closed(), points)) {
            segment = mid->segmentIndex;
        }
    }
    setHover(point, segment);
    return true;
}

void PointEditGesture::setHover(std::optional<int> point, std::optional<int> segment) {
    TabEditingState& tabs = tools().tabEditing();
    // Pointer motion that changes nothing asks for no rebuild. A hover left over from tab editing
    // counts as a change, so it is cleared and redrawn.
    if (point == state_.hoverPointIndex && segment == state_.hoverSegmentIndex && !tabs.hovers()) {
        return;
    }
    state_.hoverPointIndex = point;
    state_.hoverSegmentIndex = segment;
    tabs.clearHover();
    tools().page().rebuild();
}

}  // namespace quarv
