#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <optional>
#include <set>

#include "shapes/shape_item.h"

namespace quarv {

// The gesture in progress on the canvas.
enum class DragMode {
    none,
    pan,
    move,
    moveAnnotation,
    resize,
    rotate,
    editPoint,
    measure,
    selectBox
};

// The transient state of the canvas: which gesture runs, where it started,
// what is hovered. Never saved and never part of an undo step.
struct CanvasInteractionState {
    DragMode dragMode = DragMode::none;
    QPointF lastPointerPx;
    QPointF lastPointerMm;
    std::optional<QPointF> pointerDownPx;
    bool dragMoved = false;
    ShapePtr groupMemberUnderPointer;
    std::optional<QPointF> moveStartMm;
    std::optional<QPointF> moveSnapReferenceMm;
    QPointF moveAppliedOffsetMm;
    std::optional<ResizeHandle> activeResizeHandle;
    double rotateStartDeg = 0;
    double rotateAngleRad = 0;
    QPointF rotateCenterMm;
    std::optional<QPointF> selectionBoxStartMm;
    std::optional<QPointF> selectionBoxStartPx;
    std::optional<QRectF> selectionBoxMm;
    bool selectionBoxAdditive = false;
    std::optional<QPointF> measureStartMm;
    std::optional<QPointF> measureEndMm;
    std::optional<QPointF> annotationShapeCenterMm;
    std::optional<QPointF> annotationLabelCenterMm;
    bool editPathPointsMode = false;
    bool segmentLinkMode = false;
    bool pointMergeMode = false;
    std::optional<int> draggedPointIndex;
    std::optional<int> selectedPointIndex;
    std::optional<int> hoverPointIndex;
    std::optional<int> hoverSegmentIndex;
    std::optional<int> segmentLinkFirstIndex;
    std::optional<int> pointMergeFirstIndex;
    std::optional<QPointF> pointSnapTargetMm;
    bool contourTabEditMode = false;
    std::optional<QPointF> hoverContourTabMm;
    std::optional<int> hoverContourTabIndex;
    std::set<int> activeTouchPointers;
    bool touchTransformActive = false;
    double pinchStartPpm = 1;
    QPointF pinchAnchorMm;
    QSizeF canvasSizePx;

    // The gestures during which the toolpath preview is hidden.
    bool isShapeGesture() const {
        return dragMode == DragMode::move || dragMode == DragMode::resize ||
               dragMode == DragMode::rotate || dragMode == DragMode::editPoint;
    }
};

}  // namespace quarv
