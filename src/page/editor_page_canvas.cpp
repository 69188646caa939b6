// Pointer dispatch of the canvas: which gesture a press starts, how moves
// feed it and how a release or cancel ends it.
#include <QApplication>
#include <cmath>

#include "page/editor_page.h"
#include "utils/math.h"

namespace quarv {
namespace {

constexpr int kPrimary = 1;
constexpr int kSecondary = 2;
constexpr int kMiddle = 4;
constexpr double kDeadZonePx = 3;

}  // namespace

QPointF EditorPage::toWorld(QPointF canvasPx) const {
    return screenToWorld(canvasPx, controller_.pan, controller_.ppm);
}

bool EditorPage::isPrimaryShortcutPressed() const {
    if (shortcutOverride_) {
        return *shortcutOverride_;
    }
    const Qt::KeyboardModifiers modifiers = QApplication::keyboardModifiers();
    return modifiers.testFlag(Qt::ControlModifier) || modifiers.testFlag(Qt::MetaModifier);
}

void EditorPage::onPointerDown(const CanvasPointerEvent& event) {
    handlePointerDown(event);
    if (canvas_.isShapeGesture()) {
        rebuildToolpathsPreview();
        rebuild();
    }
}

void EditorPage::handlePointerDown(const CanvasPointerEvent& event) {
    if (canvasWidget_->focusPolicy() != Qt::NoFocus) {
        canvasWidget_->setFocus();
    }
    if (event.touch) {
        canvas_.activeTouchPointers.insert(event.pointerId);
        if (canvas_.activeTouchPointers.size() > 1) {
            cancelDragForTouchTransform();
            return;
        }
    }
    if (canvas_.touchTransformActive) {
        return;
    }
    if (event.buttons == kPrimary) {
        const QPointF layout = toWorld(event.positionPx) + controller_.activeOffset();
        const PlateauPtr plateau = controller_.plateauAt(layout);
        if (plateau &&
            !(controller_.activePlateauId && *controller_.activePlateauId == plateau->id)) {
            activatePlateau(plateau);
        }
    }
    if (controller_.plateausEnabled && !controller_.activePlateau()) {
        return;
    }
    canvas_.lastPointerPx = event.positionPx;
    canvas_.pointerDownPx = event.positionPx;
    canvas_.lastPointerMm = toWorld(event.positionPx);
    canvas_.dragMoved = false;
    canvas_.groupMemberUnderPointer.reset();

    if (controller_.settingGcodeOrigin && event.buttons == kPrimary) {
        // One click places the origin on the nearest grid node.
        controller_.setGcodeOrigin(canvas_.lastPointerMm);
        controller_.setSettingGcodeOrigin(false);
        canvas_.dragMode = DragMode::none;
    } else if (event.buttons == kMiddle) {
        canvas_.dragMode = DragMode::pan;
    } else if (event.buttons == kSecondary) {
        canvas_.measureStartMm = canvas_.lastPointerMm;
        canvas_.measureEndMm = canvas_.lastPointerMm;
        canvas_.dragMode = DragMode::measure;
        rebuild();
    } else if (event.buttons == kPrimary) {
        primaryPress(event);
    }
}

void EditorPage::primaryPress(const CanvasPointerEvent& event) {
    const bool additive = isPrimaryShortcutPressed();
    const std::optional<QString> groupId = fullySelectedGroupId();
    const ShapePtr single =
        controller_.selection.size() == 1 ? controller_.selection.front() : nullptr;
    std::optional<HandleHit> singleHit;
    if (single) {
        singleHit = hitTestHandles(event.positionPx, *single, controller_.pan, controller_.ppm);
    }
    const bool onResizeHandle = single && !canvas_.editPathPointsMode &&
                                !canvas_.contourTabEditMode && singleHit &&
                                singleHit->kind == HandleKind::resize;
    if (additive && !onResizeHandle) {
        additivePress();
        return;
    }
    if (controller_.selection.size() >= 2) {
        if (const std::optional<QRectF> bounds = selectionBounds()) {
            const auto hit = hitTestHandleBounds(event.positionPx, *bounds, controller_.pan,
                                                 controller_.ppm, false);
            if (hit && hit->kind == HandleKind::rotate) {
                beginRotateSelection(*bounds);
                return;
            }
        }
    }
    if (single && singleHit) {
        if (singleHit->kind == HandleKind::rotate) {
            beginRotateShape(single);
        } else if (singleHit->handle) {
            beginResize(*singleHit->handle);
        }
        return;
    }
    plainPressSelection(groupId);
}

void EditorPage::onPointerMove(const CanvasPointerEvent& event) {
    if (event.touch && (canvas_.touchTransformActive || canvas_.activeTouchPointers.size() > 1)) {
        return;
    }
    if (canvas_.dragMode == DragMode::none) {
        return;
    }
    const QPointF worldNow = toWorld(event.positionPx);
    const QPointF worldDelta = worldNow - canvas_.lastPointerMm;
    const QPointF canvasDelta = event.positionPx - canvas_.lastPointerPx;
    if (!canvas_.dragMoved && canvas_.pointerDownPx) {
        const QPointF d = event.positionPx - *canvas_.pointerDownPx;
        if (std::hypot(d.x(), d.y()) > kDeadZonePx) {
            canvas_.dragMoved = true;
        }
    }
    switch (canvas_.dragMode) {
        case DragMode::pan:
            controller_.panBy(canvasDelta);
            break;
        case DragMode::move:
            if (canvas_.dragMoved) {
                moveStep(worldNow);
            }
            break;
        case DragMode::resize:
            resizeStep(worldDelta);
            break;
        case DragMode::rotate:
            rotateStep(worldNow);
            break;
        case DragMode::measure:
            canvas_.measureEndMm = worldNow;
            rebuild();
            break;
        case DragMode::selectBox:
            if (canvas_.selectionBoxStartMm) {
                canvas_.selectionBoxMm =
                    QRectF(*canvas_.selectionBoxStartMm, worldNow).normalized();
                rebuild();
            }
            break;
        case DragMode::moveAnnotation:
        case DragMode::editPoint:
        case DragMode::none:
            break;
    }
    canvas_.lastPointerMm = worldNow;
    canvas_.lastPointerPx = event.positionPx;
}

void EditorPage::onPointerUp(const CanvasPointerEvent& event) {
    if (event.touch) {
        canvas_.activeTouchPointers.erase(event.pointerId);
        if (canvas_.touchTransformActive || !canvas_.activeTouchPointers.empty()) {
            return;
        }
    }
    const bool shapeGesture = canvas_.isShapeGesture();
    if (canvas_.dragMode == DragMode::selectBox) {
        resolveSelectionBox(event.positionPx);
    }
    if (canvas_.dragMode == DragMode::move) {
        if (!canvas_.dragMoved) {
            const ShapePtr member = canvas_.groupMemberUnderPointer;
            const ShapeList& shapes = controller_.shapes();
            if (member && std::find(shapes.begin(), shapes.end(), member) != shapes.end()) {
                controller_.select(member);
            }
        } else {
            finishMove(event.positionPx);
        }
    }
    history_.endHistoryTransaction();
    resetDragState();
    if (shapeGesture) {
        rebuildToolpathsPreview();
    }
    rebuild();
}

void EditorPage::onPointerCancel(const CanvasPointerEvent& event) {
    if (event.touch) {
        canvas_.activeTouchPointers.erase(event.pointerId);
        if (canvas_.activeTouchPointers.empty()) {
            canvas_.touchTransformActive = false;
        }
    }
    canvas_.pointerDownPx.reset();
    canvas_.dragMoved = false;
    canvas_.groupMemberUnderPointer.reset();
    history_.endHistoryTransaction();
    cancelDragForTouchTransform();
}

void EditorPage::cancelDragForTouchTransform() {
    const CanvasInteractionState& c = canvas_;
    if (c.dragMode == DragMode::none && !c.activeResizeHandle && !c.draggedPointIndex &&
        !c.measureStartMm && !c.measureEndMm && !c.selectionBoxStartMm && !c.selectionBoxMm &&
        !c.annotationShapeCenterMm) {
        return;
    }
    const bool shapeGesture = c.isShapeGesture();
    history_.endHistoryTransaction();
    resetDragState();
    if (shapeGesture) {
        rebuildToolpathsPreview();
    }
    rebuild();
}

void EditorPage::resetDragState() {
    CanvasInteractionState& c = canvas_;
    c.dragMode = DragMode::none;
    c.activeResizeHandle.reset();
    c.draggedPointIndex.reset();
    c.pointSnapTargetMm.reset();
    c.pointerDownPx.reset();
    c.moveStartMm.reset();
    c.moveSnapReferenceMm.reset();
    c.groupMemberUnderPointer.reset();
    c.annotationShapeCenterMm.reset();
    c.annotationLabelCenterMm.reset();
    c.measureStartMm.reset();
    c.measureEndMm.reset();
    c.selectionBoxStartMm.reset();
    c.selectionBoxStartPx.reset();
    c.selectionBoxMm.reset();
    c.moveAppliedOffsetMm = QPointF();
    c.dragMoved = false;
    c.selectionBoxAdditive = false;
}

bool EditorPage::onKeyDown(int key, Qt::KeyboardModifiers modifiers) {
    const bool primary =
        modifiers.testFlag(Qt::ControlModifier) || modifiers.testFlag(Qt::MetaModifier);
    if (primary && key == Qt::Key_Z) {
        if (modifiers.testFlag(Qt::ShiftModifier)) {
            history_.redo();
        } else {
            history_.undo();
        }
        return true;
    }
    if (primary && key == Qt::Key_Y) {
        history_.redo();
        return true;
    }
    if (primary && key == Qt::Key_C) {
        copySelectedShapes();
        return true;
    }
    if (primary && key == Qt::Key_V) {
        pasteCopiedShapes();
        return true;
    }
    if (key == Qt::Key_Delete) {
        controller_.deleteSelected();
        return true;
    }
    return false;
}

void EditorPage::onPointerHover(const CanvasPointerEvent&) {
    // Hover only matters to point and tab editing; without them it clears.
    clearHover();
}

void EditorPage::onPointerLeave() {
    clearHover();
}

void EditorPage::clearHover() {
    CanvasInteractionState& c = canvas_;
    if (!c.hoverPointIndex && !c.hoverSegmentIndex && !c.hoverContourTabMm &&
        !c.hoverContourTabIndex) {
        return;
    }
    c.hoverPointIndex.reset();
    c.hoverSegmentIndex.reset();
    c.hoverContourTabMm.reset();
    c.hoverContourTabIndex.reset();
    rebuild();
}

}  // namespace quarv
