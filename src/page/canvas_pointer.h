#pragma once

#include <QPointF>
#include <optional>

namespace quarv {

// The gesture in progress on the canvas (the mode of the running gesture
// unit; none between gestures).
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

// The pointer as every gesture sees it. Never saved and never part of an
// undo step.
struct CanvasPointer {
    QPointF lastPx;
    QPointF lastMm;
    // Where the button went down; empty between gestures.
    std::optional<QPointF> downPx;
    // The pointer left the dead zone around the press.
    bool moved = false;
};

}  // namespace quarv
