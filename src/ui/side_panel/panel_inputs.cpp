#include "ui/side_panel/panel_inputs.h"

#include "document/editor_controller.h"

namespace quarv {

ExecutionTrajectoryTileData executionTile(const ShapeItem& shape) {
    ExecutionTrajectoryTileData tile;
    tile.shapeId = shape.id();
    tile.title = shape.name.trimmed().isEmpty() ? shape.id() : shape.name;
    tile.typeLabel = toString(shape.type()).toUpper();
    tile.machiningEnabled = shape.isMachiningEnabled;
    tile.toolDiameterMm = shape.machining.toolDiameterMm;
    tile.depthMm = shape.machining.depthMm;
    return tile;
}

ExecutionTileSource ExecutionTileSource::of(const ShapeItem& shape) {
    return {&shape,
            shape.type(),
            shape.id(),
            shape.name,
            shape.isMachiningEnabled,
            shape.machining.toolDiameterMm,
            shape.machining.depthMm};
}

bool ExecutionTileSource::holds(const ShapeItem& other) const {
    return shape == &other && holdsValuesOf(other);
}

bool ExecutionTileSource::holdsValuesOf(const ShapeItem& other) const {
    return type == other.type() && machiningEnabled == other.isMachiningEnabled &&
           toolDiameterMm == other.machining.toolDiameterMm && depthMm == other.machining.depthMm &&
           id == other.id() && name == other.name;
}

std::vector<ExecutionTrajectoryTileData> executionTiles(const ShapeList& orderedShapes) {
    std::vector<ExecutionTrajectoryTileData> tiles;
    tiles.reserve(orderedShapes.size());
    for (const ShapePtr& shape : orderedShapes) {
        tiles.push_back(executionTile(*shape));
    }
    return tiles;
}

InspectorInputs documentInspectorInputs(const EditorController& c, const ShapeList& orderedShapes) {
    return documentInspectorInputs(c,
                                   std::make_shared<const std::vector<ExecutionTrajectoryTileData>>(
                                       executionTiles(orderedShapes)));
}

const std::vector<ExecutionTrajectoryTileData>& InspectorInputs::tiles() const {
    static const std::vector<ExecutionTrajectoryTileData> none;
    return executionTiles ? *executionTiles : none;
}

InspectorInputs documentInspectorInputs(const EditorController& c, ExecutionTileList tiles) {
    InspectorInputs in;
    in.selectedShape = c.selected();
    in.selectedShapes = c.view.selection;
    in.selectionCount = static_cast<int>(c.view.selection.size());
    if (const PlateauPtr plateau = c.activePlateau()) {
        in.activePlateauName = plateau->name;
        in.activePlateauId = plateau->id;
    }
    in.workAreaMm = c.workAreaMm();
    in.plateThicknessMm = c.plateThicknessMm();
    in.gridStepMm = c.view.gridStepMm;
    in.showGrid = c.view.showGrid;
    in.snapToGrid = c.view.snapToGrid;
    in.showShapeNames = c.view.showShapeNames;
    in.showShapeDepths = c.view.showShapeDepths;
    in.contourFillColor = c.document.contourFillColor;
    in.choosingGcodeOrigin = c.view.settingGcodeOrigin;
    in.toolLibrary = c.document.toolLibrary;
    in.executionTiles = std::move(tiles);
    return in;
}

}  // namespace quarv
