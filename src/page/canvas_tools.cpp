// Pointer dispatch of the canvas: which gesture a press starts, how moves
// feed it and how a release or cancel ends it; wheel zoom and pinch.
#include "page/canvas_tools.h"

#include <QApplication>
#include <algorithm>
#include <cmath>

#include "page/gestures/box_selection_gesture.h"
#include "page/gestures/label_drag_gesture.h"
#include "page/gestures/measure_gesture.h"
#include "page/gestures/move_gesture.h"
#include "page/gestures/origin_pick_gesture.h"
#include "page/gestures/pan_gesture.h"
#include "page/gestures/point_edit_gesture.h"
#include "page/gestures/resize_gesture.h"
#include "page/gestures/rotate_gesture.h"
#include "page/gestures/tab_edit_gesture.h"
#include "utils/math.h"

namespace quarv {
namespace {

// The pointer must leave this circle around the press before a move counts.
constexpr double kDeadZonePx = 3;
// These limits hold for the pinch in scaleUpdate(); the wheel goes through the controller's
// zoomAt() instead.
constexpr double kPinchMinPpm = 0.2;
constexpr double kPinchMaxPpm = 20;

}  // namespace

CanvasTools::CanvasTools(PageContext& page, Hooks hooks)
    : page_(page), hooks_(std::move(hooks)), selection_(page.controller) {
    // A press is offered to the gestures in this order.
    add<OriginPickGesture>();
    add<PanGesture>();
    add<MeasureGesture>();
    add<TabEditGesture>();
    add<LabelDragGesture>();
    add<PointEditGesture>();
    add<ResizeGesture>();
    add<RotateGesture>();
    add<MoveGesture>();
    // Being last, this gesture is offered only the presses that the others ignored. Moving an
    // entry changes which gesture wins a contested press.
    add<BoxSelectionGesture>();
}

CanvasTools::~CanvasTools() = default;

QPointF CanvasTools::toWorld(QPointF canvasPx) const {
    return screenToWorld(canvasPx, controller().view.pan, controller().view.ppm);
}

PointEditingState& CanvasTools::pointEditing() {
    return gesture<PointEditGesture>().state();
}

TabEditingState& CanvasTools::tabEditing() {
    return gesture<TabEditGesture>().state();
}

ToolpathContours CanvasTools::toolpathsForShape(const ShapeItem& shape) const {
    // This hook and the two message hooks may be left unset, with an empty result or 0 standing
    // in. rebuildToolpathsPreview and activatePlateau are called without such a test, so they must
    // be provided.
    return hooks_.toolpathsForShape ? hooks_.toolpathsForShape(shape) : ToolpathContours();
}

int CanvasTools::showOnlyMessage(const QString& text, int displayMs) {
    return hooks_.showOnlyMessage ? hooks_.showOnlyMessage(text, displayMs) : 0;
}

void CanvasTools::closeMessage(int handle) {
    if (hooks_.closeMessage) {
        hooks_.closeMessage(handle);
    }
}

bool CanvasTools::isPrimaryShortcutPressed() const {
    // An override, when set, replaces the keyboard state entirely, including when it says the
    // shortcut is not pressed.
    if (shortcutOverride_) {
        return *shortcutOverride_;
    }
    const Qt::KeyboardModifiers modifiers = QApplication::keyboardModifiers();
    return modifiers.testFlag(Qt::ControlModifier) || modifiers.testFlag(Qt::MetaModifier);
}

DragMode CanvasTools::dragMode() const {
    return active_ ? active_->mode() : DragMode::none;
}

bool CanvasTools::isShapeGesture() const {
    return active_ && active_->editsShapes();
}

// The preview is rebuilt once the gesture is active and again after its end, so each rebuild sees
// the drag mode of that moment.
void CanvasTools::pointerDown(const CanvasPointerEvent& event) {
    press(event);
    if (isShapeGesture()) {
        hooks_.rebuildToolpathsPreview();
        page_.rebuild();
    }
}

void CanvasTools::press(const CanvasPointerEvent& event) {
    if (event.touch) {
        activeTouchPointers_.insert(event.pointerId);
        // A second finger turns the interaction into a pinch, so the drag begun by the first one
        // is ended here and no gesture sees this press.
        if (activeTouchPointers_.size() > 1) {
            cancelDragForTouchTransform();
            return;
        }
    }
    // Stays true until scaleEnd() or the cancel of the last finger, so a finger put down in
    // between starts no drag.
    if (touchTransformActive_) {
        return;
    }
    EditorController& c = controller();
    if (event.buttons == GesturePress::kPrimaryButton) {
        // toWorld() gives coordinates local to the active plateau; adding its offset makes them
        // comparable across plateaus. The switch comes before the pointer is recorded, so lastMm
        // and the gestures work from the view as it stands afterwards.
        const PlateauPtr plateau = c.plateauAt(toWorld(event.positionPx) + c.activeOffset());
        if (plateau && !(c.view.activePlateauId && *c.view.activePlateauId == plateau->id)) {
            hooks_.activatePlateau(plateau);
        }
    }
    if (!c.activePlateau()) {
        return;
    }
    pointer_.lastPx = event.positionPx;
    pointer_.downPx = event.positionPx;
    pointer_.lastMm = toWorld(event.positionPx);
    pointer_.moved = false;

    GesturePress press{event,
                       event.buttons == GesturePress::kPrimaryButton && isPrimaryShortcutPressed()};
    // The handle test is limited to a shortcut press on a single selected shape outside the point
    // and tab editing modes. In other cases the flag is not set here.
    if (press.additive && c.view.selection.size() == 1 && !pointEditing().editPathPointsMode &&
        !tabEditing().contourTabEditMode) {
        const auto hit =
            hitTestHandles(event.positionPx, *c.view.selection.front(), c.view.pan, c.view.ppm);
        press.onResizeHandle = hit && hit->kind == HandleKind::resize;
    }
    // A press that no gesture takes leaves the running one as it is.
    for (const auto& gesture : gestures_) {
        // A gesture can ignore the press, start, or handle it on the spot. The last case also ends
        // the search, but leaves no gesture active to receive moves.
        const CanvasGesture::Press result = gesture->press(press);
        if (result != CanvasGesture::Press::ignored) {
            active_ = result == CanvasGesture::Press::started ? gesture.get() : nullptr;
            return;
        }
    }
}

void CanvasTools::pointerMove(const CanvasPointerEvent& event) {
    if (event.touch && (touchTransformActive_ || activeTouchPointers_.size() > 1)) {
        return;
    }
    if (!active_) {
        return;
    }
    const QPointF worldNow = toWorld(event.positionPx);
    // Both deltas are measured from the previous event, not from the press, so a gesture that
    // needs the total must accumulate it.
    const GestureMotion motion{worldNow, worldNow - pointer_.lastMm,
                               event.positionPx - pointer_.lastPx};
    if (!pointer_.moved && pointer_.downPx) {
        const QPointF d = event.positionPx - *pointer_.downPx;
        // An offset of (2, 2) is 2.83 px and stays inside; (3, 1) is 3.16 px and leaves. Once set,
        // the flag survives a return to the centre. Moves inside the zone still reach the gesture,
        // which has to consult the flag itself.
        if (std::hypot(d.x(), d.y()) > kDeadZonePx) {
            pointer_.moved = true;
        }
    }
    active_->move(motion);
    pointer_.lastMm = worldNow;
    pointer_.lastPx = event.positionPx;
}

void CanvasTools::pointerUp(const CanvasPointerEvent& event) {
    if (event.touch) {
        activeTouchPointers_.erase(event.pointerId);
        // Lifting one finger of several, or any during a pinch, finishes nothing.
        if (touchTransformActive_ || !activeTouchPointers_.empty()) {
            return;
        }
    }
    // Read before resetDragState() clears the active gesture, otherwise the preview would not be
    // rebuilt. The release runs before the transaction ends, so that its edits can belong to the
    // same undo step as the drag.
    const bool shapeGesture = isShapeGesture();
    if (active_) {
        active_->release(event.positionPx);
    }
    page_.history.endHistoryTransaction();
    resetDragState();
    if (shapeGesture) {
        hooks_.rebuildToolpathsPreview();
    }
    page_.rebuild();
}

void CanvasTools::pointerCancel(const CanvasPointerEvent& event) {
    if (event.touch) {
        activeTouchPointers_.erase(event.pointerId);
        if (activeTouchPointers_.empty()) {
            touchTransformActive_ = false;
        }
    }
    pointer_.downPx.reset();
    pointer_.moved = false;
    // Ended here as well because the call below returns early when no gesture is active or holding
    // state. The gesture's release() is not called on a cancel.
    page_.history.endHistoryTransaction();
    cancelDragForTouchTransform();
}

void CanvasTools::cancelDragForTouchTransform() {
    // A gesture may keep state without being the active one, and that must be cleared too. With
    // neither, returning avoids a needless rebuild.
    const bool holds = std::any_of(gestures_.begin(), gestures_.end(),
                                   [](const auto& g) { return g->holdsState(); });
    if (!active_ && !holds) {
        return;
    }
    const bool shapeGesture = isShapeGesture();
    page_.history.endHistoryTransaction();
    resetDragState();
    if (shapeGesture) {
        hooks_.rebuildToolpathsPreview();
    }
    page_.rebuild();
}

void CanvasTools::resetDragState() {
    // The pointer does not own the gesture, which stays in gestures_ for the next press.
    active_ = nullptr;
    for (const auto& gesture : gestures_) {
        gesture->reset();
    }
    pointer_.downPx.reset();
    pointer_.moved = false;
}

// Unlike resetDragState(), this leaves the active gesture, the pointer and the history transaction
// alone, and it also drops the point and tab editing modes.
void CanvasTools::resetTransientState() {
    gesture<LabelDragGesture>().reset();
    gesture<PointEditGesture>().resetModes();
    tabEditing() = TabEditingState();
    gesture<MeasureGesture>().reset();
    gesture<BoxSelectionGesture>().reset();
}

CanvasOverlay CanvasTools::overlay() const {
    CanvasOverlay overlay;
    for (const auto& gesture : gestures_) {
        gesture->paint(overlay);
    }
    return overlay;
}

void CanvasTools::documentChanged() {
    for (const auto& gesture : gestures_) {
        gesture->documentChanged();
    }
}

void CanvasTools::pointerHover(const CanvasPointerEvent& event) {
    // Hover only matters to the modes that take it; without them it clears.
    for (const auto& gesture : gestures_) {
        if (gesture->hover(event.positionPx)) {
            return;
        }
    }
    clearHover();
}

void CanvasTools::pointerLeave() {
    clearHover();
}

void CanvasTools::clearHover() {
    // Returning when nothing is hovered spares a page rebuild on every plain mouse move.
    if (!pointEditing().hovers() && !tabEditing().hovers()) {
        return;
    }
    pointEditing().clearHover();
    tabEditing().clearHover();
    page_.rebuild();
}

void CanvasTools::scroll(QPointF positionPx, double deltaY) {
    controller().zoomAt(positionPx, deltaY > 0 ? 0.9 : 1.1);
}

void CanvasTools::scaleStart(QPointF focalPx, int) {
    if (activeTouchPointers_.size() < 2) {
        return;
    }
    touchTransformActive_ = true;
    // The starting scale and the world point under the fingers are the fixed reference for the
    // whole pinch.
    pinchStartPpm_ = controller().view.ppm;
    pinchAnchorMm_ = toWorld(focalPx);
    cancelDragForTouchTransform();
}

void CanvasTools::scaleUpdate(QPointF focalPx, double scale, int pointerCount) {
    if (pointerCount < 2 && !touchTransformActive_) {
        return;
    }
    // Covers a pinch that scaleStart() declined because fewer than two touches were registered;
    // the reference is then taken from this first update.
    if (!touchTransformActive_) {
        touchTransformActive_ = true;
        pinchStartPpm_ = controller().view.ppm;
        pinchAnchorMm_ = toWorld(focalPx);
        cancelDragForTouchTransform();
    }
    EditorController& c = controller();
    // The factor applies to the starting scale, so updates do not compound. Starting at 2 with a
    // factor of 1.5 gives 3; with the anchor at (50, 20) and the focal point at (300, 150), the
    // pan becomes (150, 90), which keeps the anchor under the fingers.
    const double ppm = std::clamp(pinchStartPpm_ * scale, kPinchMinPpm, kPinchMaxPpm);
    c.view.ppm = ppm;
    c.view.pan = focalPx - pinchAnchorMm_ * ppm;
    c.notifyListeners();
}

void CanvasTools::scaleEnd() {
    // Fingers still down remain registered until their own release or cancel, so a new touch
    // beside them counts as a second finger.
    touchTransformActive_ = false;
}

}  // namespace quarv
