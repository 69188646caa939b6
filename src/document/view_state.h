#pragma once

#include <QPointF>
#include <QString>
#include <optional>

#include "shapes/shape_item.h"

namespace quarv {

// How the document is looked at: the plateau shown, the selection, the
// camera and the display flags. Changed through the EditorController, like
// the document. The project file keeps the plateau shown and the camera as
// its view state, which the undo history leaves out; it keeps the display
// flags among the canvas values, so undo and redo restore those.
struct ViewState {
    std::optional<QString> activePlateauId;
    ShapeList selection;
    // The canvas shows the active plateau's local frame:
    // screen = pan + local * ppm.
    double ppm = 2;
    QPointF pan{0, 0};
    double gridStepMm = 10;
    double selectionTolerancePx = 12;
    bool showSelectionZone = false;
    bool showGrid = true;
    bool snapToGrid = false;
    bool showShapeNames = false;
    bool showShapeDepths = false;
    // A press on the canvas places the G-code origin.
    bool settingGcodeOrigin = false;
    // The camera was fitted to the plateaus (or read from a file).
    bool cameraInitialized = false;
};

}  // namespace quarv
