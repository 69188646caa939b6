/*
 * Turns the editor's state into the values the inspector shows, with the execution order as a list
 * of tiles. Shapes become tiles one by one in a single constant run, and the inputs take the
 * finished list by shared pointer. A list may also be put together from several runs; a table of
 * start positions, built once with the list, then maps a tile's position to its run.
 */
#include "ui/side_panel/panel_inputs.h"

#include <algorithm>
#include <map>

#include "document/editor_controller.h"

namespace quarv {
namespace {

// The type's name in capitals, made once per type: the tiles of thousands
// of shapes share it.
const QString& typeLabel(ShapeType type) {
    static std::map<ShapeType, QString> labels;
    // Map nodes stay put when other types are added, so references returned earlier remain valid.
    auto [at, added] = labels.try_emplace(type);
    if (added) {
        at->second = toString(type).toUpper();
    }
    return at->second;
}

}  // namespace

ExecutionTrajectoryTileData executionTile(const ShapeItem& shape) {
    ExecutionTrajectoryTileData tile;
    tile.shapeId = shape.id();
    // Trimming only decides whether the name is blank; a name that is shown keeps its outer
    // spaces.
    tile.title = shape.name.trimmed().isEmpty() ? shape.id() : shape.name;
    tile.typeLabel = typeLabel(shape.type());
    tile.machiningEnabled = shape.isMachiningEnabled;
    tile.toolDiameterMm = shape.machining.toolDiameterMm;
    tile.depthMm = shape.machining.depthMm;
    return tile;
}

ExecutionTiles::ExecutionTiles(Run tiles)
    : ExecutionTiles(std::vector<RunPtr>{std::make_shared<const Run>(std::move(tiles))}) {}

ExecutionTiles::ExecutionTiles(std::vector<RunPtr> runs) {
    // The iterator reads the first tile of a run without a check, so no null or empty run may
    // stay.
    std::erase_if(runs, [](const RunPtr& run) { return !run || run->empty(); });
    runs_ = std::move(runs);
    starts_.reserve(runs_.size() + 1);
    std::size_t start = 0;
    for (const RunPtr& run : runs_) {
        starts_.push_back(start);
        start += run->size();
    }
    // Runs of 3 and 2 tiles give starts 0, 3, 5.
    starts_.push_back(start);
}

std::size_t ExecutionTiles::runOf(std::size_t i) const {
    // With starts 0, 3, 5, tile 3 finds the 5 at position 2, hence run 1.
    return static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), i) -
                                    starts_.begin()) -
           1;
}

const ExecutionTrajectoryTileData& ExecutionTiles::operator[](std::size_t i) const {
    const std::size_t run = runOf(i);
    return (*runs_[run])[i - starts_[run]];
}

ExecutionTiles::const_iterator& ExecutionTiles::const_iterator::operator++() {
    // Stepping past the last tile gives the run count and 0, which equals `end()`.
    if (++at_ == (*runs_)[run_]->size()) {
        ++run_;
        at_ = 0;
    }
    return *this;
}

ExecutionTileList executionTiles(const ShapeList& orderedShapes) {
    ExecutionTiles::Run tiles;
    tiles.reserve(orderedShapes.size());
    for (const ShapePtr& shape : orderedShapes) {
        tiles.push_back(executionTile(*shape));
    }
    return std::make_shared<const ExecutionTiles>(std::move(tiles));
}

// Makes a new list on each call, so a comparison of list pointers reports a change even if the
// tiles are equal.
InspectorInputs documentInspectorInputs(const EditorController& c, const ShapeList& orderedShapes) {
    return documentInspectorInputs(c, executionTiles(orderedShapes));
}

const ExecutionTiles& InspectorInputs::tiles() const {
    static const ExecutionTiles none;
    return executionTiles ? *executionTiles : none;
}

InspectorInputs documentInspectorInputs(const EditorController& c, ExecutionTileList tiles) {
    // Fields not set below keep their defaults; `commands` stays null until the caller sets it.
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
