/*
 * Builds the input structs that the inspector and the board are drawn from, out of the
 * controller's document and view plus a struct of page state. Document values go in first and the
 * page's values are laid over them, so later steps win. A null collaborator pointer in the
 * inspector's state skips its fields. The board's state is taken by value so that its lists can be
 * moved into the result instead of copied.
 */
#include "page/page_inputs.h"

#include "document/editor_controller.h"
#include "page/contour_commands.h"
#include "page/gestures/editing_states.h"
#include "page/tutorial_flows.h"

namespace quarv {

InspectorInputs makeInspectorInputs(const EditorController& controller,
                                    const ShapeList& orderedShapes,
                                    const InspectorPageState& page) {
    return makeInspectorInputs(controller, executionTiles(orderedShapes), page);
}

InspectorInputs makeInspectorInputs(const EditorController& controller, ExecutionTileList tiles,
                                    const InspectorPageState& page) {
    // Has to be the first step: it creates the whole struct, and the page's fields below overwrite
    // their counterparts in it.
    InspectorInputs in = documentInspectorInputs(controller, std::move(tiles));
    in.commands = page.commands;
    in.isEnglish = page.isEnglish;
    in.documentSerial = page.documentSerial;
    if (const PointEditingState* points = page.points) {
        in.editPathPointsMode = points->editPathPointsMode;
        in.selectedPointIndex = points->selectedPointIndex;
        in.segmentLinkMode = points->segmentLinkMode;
        in.segmentLinkFirstIndex = points->segmentLinkFirstIndex;
        in.pointMergeMode = points->pointMergeMode;
        in.pointMergeFirstIndex = points->pointMergeFirstIndex;
    }
    if (page.tabs) {
        in.contourTabEditMode = page.tabs->contourTabEditMode;
    }
    in.toolpathPreviewError = page.toolpathPreviewError;
    in.showAllToolpaths = page.showAllToolpaths;
    in.selectedContourGroupId = page.selectedContourGroupId;
    in.selectedContourGroupMemberCount = page.selectedContourGroupMemberCount;
    // The counts and the trim flag are asked for now and kept as plain values, so the inputs must
    // be built again when the selection changes.
    if (const ContourCommands* contours = page.contours) {
        in.selectedPathCount = contours->selectedPathShapeCount();
        in.joinableEntityCount = contours->selectedContourJoinableEntityCount();
        in.contourJoinToleranceMm = contours->contourJoinToleranceMm();
        in.canTrimAtIntersections = contours->canTrimActiveSelectionAtIntersections();
        in.contourOffsetDistanceMm = contours->contourOffsetDistanceMm();
        in.autoMergeDistanceMm = contours->autoMergeDistanceMm();
    }
    // Runs last with the struct open for writing, so a tutorial can override what was set above.
    if (page.tutorials) {
        page.tutorials->fillInspectorInputs(in);
    }
    return in;
}

BoardPaintInput makeBoardPaintInput(const EditorController& controller, BoardPageState page) {
    BoardPaintInput in;
    if (page.shapes) {
        in.shapes = std::move(*page.shapes);
    } else {
        // Copies the list from the controller, whose own list must stay intact; only a list handed
        // in by the page may be moved from.
        in.shapes = controller.shapes();
    }
    in.selection = controller.view.selection;
    in.foamStock = controller.foamStock();
    in.foamPlateaus = controller.document.foamPlateaus;
    in.activePlateauId = controller.view.activePlateauId;
    in.activeOffset = controller.activeOffset();
    in.ppm = controller.view.ppm;
    in.pan = controller.view.pan;
    in.workAreaMm = controller.workAreaMm();
    // fromRgba keeps the alpha of the stored colour; the QColor constructor that takes a QRgb
    // would ignore it.
    in.contourFillColor = QColor::fromRgba(controller.document.contourFillColor);
    in.showPocketDepthFill = page.showPocketDepthFill;
    in.pocketDepthFillColor = QColor::fromRgba(page.pocketDepthFillColor);
    in.gridStepMm = controller.view.gridStepMm;
    in.showGrid = controller.view.showGrid;
    in.selectionTolerancePx = controller.view.selectionTolerancePx;
    in.showSelectionZone = controller.view.showSelectionZone;
    in.showShapeNames = controller.view.showShapeNames;
    in.showShapeDepths = controller.view.showShapeDepths;
    in.gcodeOriginMm = controller.gcodeOriginMm();
    in.settingGcodeOrigin = controller.view.settingGcodeOrigin;
    in.overlay = std::move(page.overlay);
    in.documentRevision = page.documentRevision;
    in.toolpaths = std::move(page.toolpaths);
    // Tests the moved-to list, since page.toolpaths no longer holds the paths after the move
    // above.
    in.showToolpaths = !in.toolpaths.empty();
    if (!page.shapeGesture) {
        in.zLiftMarkers = std::move(page.zLiftMarkers);
    }
    // Must stay after the normal filling, because it undoes parts of it. The capture's toolpaths
    // replace the page's even when they are empty, so the show flag is worked out again, and
    // markers moved in above are cleared.
    if (page.capture) {
        in.foamPlateaus.reset();
        in.showShapeNames = page.capture->showShapeNames;
        in.showShapeDepths = page.capture->showShapeDepths;
        in.toolpaths = std::move(page.capture->toolpaths);
        in.showToolpaths = !in.toolpaths.empty();
        in.zLiftMarkers.clear();
    }
    return in;
}

}  // namespace quarv
