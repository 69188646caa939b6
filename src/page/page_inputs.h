#pragma once

#include <QColor>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "ui/board_painter.h"
#include "ui/side_panel/panel_inputs.h"

namespace quarv {

class ContourCommands;
class EditorController;
class TutorialFlows;
struct PointEditingState;
struct TabEditingState;

// What the editor page adds to the document for the inspector: its commands,
// its language, the canvas modes, the toolpath preview and the contour
// commands' values. What is not given keeps the inputs' defaults.
struct InspectorPageState {
    InspectorCommands* commands = nullptr;
    bool isEnglish = false;
    const PointEditingState* points = nullptr;
    const TabEditingState* tabs = nullptr;
    std::optional<QString> toolpathPreviewError;
    bool showAllToolpaths = false;
    std::optional<QString> selectedContourGroupId;
    int selectedContourGroupMemberCount = 0;
    const ContourCommands* contours = nullptr;
    // The keys and the forced tab of a guided tutorial.
    const TutorialFlows* tutorials = nullptr;
    // Counts the documents opened or created in the page.
    std::uint64_t documentSerial = 0;
};

// Everything the inspector shows: the document (the selection, the active
// plateau, the settings, the tool library and the tiles of `orderedShapes`,
// the active plateau's shapes in execution order) and the page's state.
InspectorInputs makeInspectorInputs(const EditorController& controller,
                                    const ShapeList& orderedShapes, const InspectorPageState& page);
// The same with the tiles of the shapes in execution order made already.
InspectorInputs makeInspectorInputs(const EditorController& controller, ExecutionTileList tiles,
                                    const InspectorPageState& page);

// What the page adds to the document for one frame of the board.
struct BoardPageState {
    bool showPocketDepthFill = true;
    std::uint32_t pocketDepthFillColor = 0xFFE8D7BC;
    // What the canvas tools draw over the board.
    CanvasOverlay overlay;
    std::uint64_t documentRevision = 0;
    PreviewContourList toolpaths;
    std::vector<ToolpathZLiftMarker> zLiftMarkers;
    // A gesture that changes shapes runs: the Z-lift markers hide.
    bool shapeGesture = false;
    // The PDF capture: the active plateau alone, labels and toolpaths as
    // the export asks, no Z-lift markers.
    struct Capture {
        bool showShapeNames = false;
        bool showShapeDepths = false;
        PreviewContourList toolpaths;
    };
    std::optional<Capture> capture;
    // The active plateau's shapes when the page has them already (the list
    // of the frame before, brought up to date); else they are copied.
    std::optional<ShapeList> shapes;
};

// One frame of the board: the active plateau's shapes and the selection,
// the plateaus, the view and the document's canvas settings, with the
// page's state on top.
BoardPaintInput makeBoardPaintInput(const EditorController& controller, BoardPageState page);

}  // namespace quarv
