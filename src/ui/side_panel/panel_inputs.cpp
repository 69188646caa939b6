#include "ui/side_panel/panel_inputs.h"

#include "document/editor_controller.h"

namespace quarv {

std::vector<ExecutionTrajectoryTileData> executionTiles(const ShapeList& orderedShapes) {
    std::vector<ExecutionTrajectoryTileData> tiles;
    tiles.reserve(orderedShapes.size());
    for (const ShapePtr& shape : orderedShapes) {
        ExecutionTrajectoryTileData tile;
        tile.shapeId = shape->id();
        tile.title = shape->name.trimmed().isEmpty() ? shape->id() : shape->name;
        tile.typeLabel = toString(shape->type()).toUpper();
        tile.machiningEnabled = shape->isMachiningEnabled;
        tile.toolDiameterMm = shape->machining.toolDiameterMm;
        tile.depthMm = shape->machining.depthMm;
        tiles.push_back(tile);
    }
    return tiles;
}

InspectorInputs documentInspectorInputs(const EditorController& c, const ShapeList& orderedShapes) {
    InspectorInputs in;
    in.selectedShape = c.selected();
    in.selectedShapes = c.selection;
    in.selectionCount = static_cast<int>(c.selection.size());
    if (const PlateauPtr plateau = c.activePlateau()) {
        in.activePlateauName = plateau->name;
    }
    in.workAreaMm = c.workAreaMm();
    in.plateThicknessMm = c.plateThicknessMm();
    in.gridStepMm = c.gridStepMm;
    in.showGrid = c.showGrid;
    in.snapToGrid = c.snapToGrid;
    in.showShapeNames = c.showShapeNames;
    in.showShapeDepths = c.showShapeDepths;
    in.contourFillColor = c.contourFillColor;
    in.choosingGcodeOrigin = c.settingGcodeOrigin;
    in.toolLibrary = c.toolLibrary;
    in.executionTiles = executionTiles(orderedShapes);
    return in;
}

}  // namespace quarv
