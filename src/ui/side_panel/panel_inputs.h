#pragma once

#include <QSizeF>
#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "cam/tool_preset.h"
#include "shapes/shape_item.h"
#include "tutorials/guided_tutorial_target.h"
#include "ui/guided_keys.h"
#include "ui/side_panel/panel_commands.h"

namespace quarv {

// One tile of the sequence tab: a shape that takes part in the execution
// order, as the page computes it on every build.
struct ExecutionTrajectoryTileData {
    QString shapeId;
    QString title;
    QString typeLabel;
    bool machiningEnabled = true;
    double toolDiameterMm = 0;
    double depthMm = 0;
};
// The tiles of an execution order, shared between the inputs of passes.
using ExecutionTileList = std::shared_ptr<const std::vector<ExecutionTrajectoryTileData>>;

// The guided-tutorial target a control stands for, if any; the control
// carries the target's key from the page's map so that the guided overlay
// can find it.
using GuidedTarget = std::optional<GuidedTutorialTarget>;

// Everything the inspector shows, and the commands it reports changes to.
// The page fills one of these after every document change and hands it to
// `InspectorPanel::setInputs`.
struct InspectorInputs {
    // Not owned; it outlives the panel. Without it every control that would
    // report a change is disabled.
    InspectorCommands* commands = nullptr;

    bool offers(InspectorCommand command) const {
        return commands != nullptr && commands->offers(command);
    }
    // The handler of `command` (see `commandHandler`).
    template <typename... Args>
    std::function<void(Args...)> handler(InspectorCommand command,
                                         void (InspectorCommands::*operation)(Args...)) const {
        return commandHandler(commands, command, operation);
    }

    bool isEnglish = false;
    ShapePtr selectedShape;
    ShapeList selectedShapes;
    int selectionCount = 0;
    std::optional<QString> activePlateauName;
    std::optional<QString> activePlateauId;
    // Counts the documents opened or created in the page: a field's
    // unsubmitted text belongs to one document.
    std::uint64_t documentSerial = 0;

    QSizeF workAreaMm{420, 650};
    double plateThicknessMm = 18;
    double gridStepMm = 10;
    bool showGrid = true;
    bool snapToGrid = false;
    bool showShapeNames = false;
    bool showShapeDepths = false;
    std::uint32_t contourFillColor = 0;
    bool choosingGcodeOrigin = false;
    std::vector<ToolPreset> toolLibrary;

    std::optional<QString> toolpathPreviewError;
    bool showAllToolpaths = false;

    bool editPathPointsMode = false;
    bool contourTabEditMode = false;
    std::optional<int> selectedPointIndex;
    bool segmentLinkMode = false;
    std::optional<int> segmentLinkFirstIndex;
    bool pointMergeMode = false;
    std::optional<int> pointMergeFirstIndex;

    // Shared: a list handed on again as it was tells that no tile changed.
    ExecutionTileList executionTiles;
    const std::vector<ExecutionTrajectoryTileData>& tiles() const;

    std::optional<QString> selectedContourGroupId;
    int selectedContourGroupMemberCount = 0;
    int selectedPathCount = 0;
    int joinableEntityCount = 0;
    double contourJoinToleranceMm = 0.1;
    bool canTrimAtIntersections = false;
    double contourOffsetDistanceMm = 2;
    double autoMergeDistanceMm = 1;

    QString canvasTabKey;
    QString editTabKey;
    QString machiningTabKey;
    QString sequenceTabKey;
    // The page's map of guided-tutorial keys; not owned, it outlives the
    // panel. Without it no control carries a key.
    const GuidedTutorialKeys* guidedKeys = nullptr;
    // The tab a running guided tutorial wants open.
    std::optional<int> inspectorTabIndex;
};

class EditorController;

// The tiles of the sequence tab for shapes already in execution order.
ExecutionTrajectoryTileData executionTile(const ShapeItem& shape);
// What the tile of a shape is made of: the tiles of equal sources read the
// same, so a kept tile stands while its source does.
struct ExecutionTileSource {
    const ShapeItem* shape = nullptr;
    ShapeType type = ShapeType::rect;
    QString id;
    QString name;
    bool machiningEnabled = true;
    double toolDiameterMm = 0;
    double depthMm = 0;

    static ExecutionTileSource of(const ShapeItem& shape);
    // Whether `shape` is the shape of this source and holds its values.
    bool holds(const ShapeItem& shape) const;
    // Whether `shape` holds the values of this source, whichever shape it is.
    bool holdsValuesOf(const ShapeItem& shape) const;
};
std::vector<ExecutionTrajectoryTileData> executionTiles(const ShapeList& orderedShapes);

// What the inspector shows of the document itself: the selection, the active
// plateau, the work area and canvas settings, the tool library and the
// sequence tiles of `orderedShapes`. The page adds its modes, commands and
// messages on top.
InspectorInputs documentInspectorInputs(const EditorController& controller,
                                        const ShapeList& orderedShapes);
// The same with the tiles of the shapes in execution order made already.
InspectorInputs documentInspectorInputs(const EditorController& controller,
                                        ExecutionTileList tiles);

}  // namespace quarv
