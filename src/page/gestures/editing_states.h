#pragma once

#include <QPointF>
#include <optional>

#include "ui/board_painter.h"

namespace quarv {

// The state of the canvas modes that outlive a gesture or that other units
// consult: point editing, tab editing and the label drag. Each gesture unit
// owns its struct (PointEditGesture, TabEditGesture, LabelDragGesture); the
// others reach the first two through the gesture host, and each draws itself
// into the overlay.

// Point editing of the one selected path or line.
struct PointEditingState {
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

    // Point editing switched off with both point tools, as after a command
    // that replaced the edited shapes.
    void leave() {
        editPathPointsMode = false;
        segmentLinkMode = false;
        pointMergeMode = false;
        segmentLinkFirstIndex.reset();
        pointMergeFirstIndex.reset();
        selectedPointIndex.reset();
        clearHover();
    }
    // What a drag leaves behind when it ends.
    void endDrag() {
        draggedPointIndex.reset();
        pointSnapTargetMm.reset();
    }
    bool holdsDrag() const { return draggedPointIndex.has_value(); }
    // Whether the pointer hovers a point or a segment.
    bool hovers() const { return hoverPointIndex || hoverSegmentIndex; }
    void clearHover() {
        hoverPointIndex.reset();
        hoverSegmentIndex.reset();
    }
    void paint(CanvasOverlay& o) const {
        o.editPathPointsMode = editPathPointsMode;
        o.hoverPointIndex = hoverPointIndex;
        o.hoverSegmentIndex = hoverSegmentIndex;
        o.selectedPointIndex = selectedPointIndex;
        o.segmentLinkMode = segmentLinkMode;
        o.segmentLinkFirstIndex = segmentLinkFirstIndex;
        o.pointMergeMode = pointMergeMode;
        o.pointMergeFirstIndex = pointMergeFirstIndex;
        o.pointSnapTargetMm = pointSnapTargetMm;
    }
};

// Placing and removing the contour tabs of the one selected shape.
struct TabEditingState {
    bool contourTabEditMode = false;
    std::optional<QPointF> hoverContourTabMm;
    std::optional<int> hoverContourTabIndex;

    bool hovers() const { return hoverContourTabMm || hoverContourTabIndex; }
    void clearHover() {
        hoverContourTabMm.reset();
        hoverContourTabIndex.reset();
    }
    void paint(CanvasOverlay& o) const {
        o.contourTabEditMode = contourTabEditMode;
        o.hoverContourTabMm = hoverContourTabMm;
    }
};

// Dragging a shape's name or depth label, with a link drawn to the shape.
struct LabelDragState {
    std::optional<QPointF> annotationShapeCenterMm;
    std::optional<QPointF> annotationLabelCenterMm;

    void reset() {
        annotationShapeCenterMm.reset();
        annotationLabelCenterMm.reset();
    }
    bool holdsDrag() const { return annotationShapeCenterMm.has_value(); }
    void paint(CanvasOverlay& o) const {
        o.annotationShapeCenterMm = annotationShapeCenterMm;
        o.annotationLabelCenterMm = annotationLabelCenterMm;
    }
};

}  // namespace quarv
