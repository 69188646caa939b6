/*
 * Takes the inspector's commands and passes them to the controller, the tool library, a canvas
 * gesture, a page collaborator or a callback of the page. offers() tells whether a command is
 * available at the moment, and the command methods do not repeat that check. The contour distances
 * live in the contour commands rather than in the document, so their setters here also ask for a
 * rebuild.
 */
#include "page/page_panel_commands.h"

#include "document/editor_controller.h"
#include "document/tool_library.h"
#include "page/canvas_tools.h"
#include "page/contour_commands.h"
#include "page/dxf_export_flow.h"
#include "page/gestures/origin_pick_gesture.h"
#include "page/gestures/point_edit_gesture.h"
#include "page/gestures/tab_edit_gesture.h"
#include "page/interface_settings_flow.h"
#include "page/plateau_controls.h"

namespace quarv {

// Some commands are on offer at any time, others depend on the drawing state or the selection.
// Those answers are worked out afresh with each call, so a caller should not keep one across a
// change of selection.
bool PageInspectorCommands::offers(InspectorCommand command) const {
    switch (command) {
        case InspectorCommand::foamSetup:
        case InspectorCommand::foamOutline:
            return page_.controller.canDraw();
        case InspectorCommand::setWorkArea:
        case InspectorCommand::setPlateThickness:
        case InspectorCommand::setGridStep:
        case InspectorCommand::setShowGrid:
        case InspectorCommand::setSnapToGrid:
        case InspectorCommand::setShowShapeNames:
        case InspectorCommand::setShowShapeDepths:
        case InspectorCommand::setContourFillColor:
        case InspectorCommand::setChoosingGcodeOrigin:
        case InspectorCommand::shapesEdited:
        case InspectorCommand::deleteSelected:
        case InspectorCommand::toggleToolpaths:
        case InspectorCommand::applyToolPreset:
        case InspectorCommand::reorderExecution:
        case InspectorCommand::focusExecutionShape:
        case InspectorCommand::exportSelected:
        case InspectorCommand::setContourTabEditMode:
        case InspectorCommand::setSegmentLinkMode:
        case InspectorCommand::clearSegmentLinkPick:
        case InspectorCommand::setPointMergeMode:
        case InspectorCommand::clearPointMergePick:
            return true;
        case InspectorCommand::setPathPointEditing:
            // The command's on or off value is not known here, so the answer covers both
            // directions.
            return hooks_.tools.gesture<PointEditGesture>().canEditSelectedPoints();
        case InspectorCommand::createContourGroup:
            return hooks_.canCreateContourGroup();
        case InspectorCommand::ungroupContourGroup:
            return hooks_.canUngroupContourGroup();
        case InspectorCommand::setContourJoinTolerance:
        case InspectorCommand::setContourOffsetDistance:
        case InspectorCommand::setAutoMergeDistance:
            // The distances can be set without a suitable selection, ready for the join, offset or
            // merge that uses them later.
            return true;
        case InspectorCommand::joinEntities:
            return contours().selectedContourJoinableEntityCount() >= 2;
        case InspectorCommand::trimAtIntersections:
            return contours().canTrimActiveSelectionAtIntersections();
        case InspectorCommand::offsetOutward:
        case InspectorCommand::offsetInward:
            return contours().canOffsetActiveSelection();
        case InspectorCommand::autoMergePoints:
            // Matches autoMergeSelectedPathPoints, which turns back with a message below two
            // selected paths.
            return contours().selectedPathShapeCount() >= 2;
        default:
            // A command added to the enum without a case here counts as not offered, and because
            // of this default the compiler's switch check will not point it out.
            return false;
    }
}

void PageInspectorCommands::foamSetup() {
    hooks_.plateau.editFoam();
}

void PageInspectorCommands::foamOutline() {
    hooks_.plateau.editFoamOutline();
}

// Goes through the settings flow, not straight to the controller, so that the document's machine
// profile is detected again for the new size.
void PageInspectorCommands::setWorkArea(QSizeF size) {
    hooks_.settings.updateWorkAreaFromInspector(size);
}

void PageInspectorCommands::setPlateThickness(double mm) {
    page_.controller.setPlateThicknessMm(mm);
}

void PageInspectorCommands::setGridStep(double mm) {
    page_.controller.setGridStepMm(mm);
}

void PageInspectorCommands::setShowGrid(bool on) {
    page_.controller.setShowGrid(on);
}

void PageInspectorCommands::setSnapToGrid(bool on) {
    page_.controller.setSnapToGrid(on);
}

void PageInspectorCommands::setShowShapeNames(bool on) {
    page_.controller.setShowShapeNames(on);
}

void PageInspectorCommands::setShowShapeDepths(bool on) {
    page_.controller.setShowShapeDepths(on);
}

void PageInspectorCommands::setContourFillColor(std::uint32_t color) {
    page_.controller.setContourFillColor(color);
}

void PageInspectorCommands::setChoosingGcodeOrigin(bool on) {
    hooks_.tools.gesture<OriginPickGesture>().setChoosingGcodeOrigin(on);
}

void PageInspectorCommands::setPathPointEditing(bool on) {
    points().setEditPathPointsMode(on);
}

void PageInspectorCommands::setContourTabEditMode(bool on) {
    hooks_.tools.gesture<TabEditGesture>().setContourTabEditMode(on);
}

void PageInspectorCommands::setSegmentLinkMode(bool on) {
    points().setSegmentLinkMode(on);
}

void PageInspectorCommands::clearSegmentLinkPick() {
    points().clearSegmentLinkPick();
}

void PageInspectorCommands::setPointMergeMode(bool on) {
    points().setPointMergeMode(on);
}

void PageInspectorCommands::clearPointMergePick() {
    points().clearPointMergePick();
}

// Looks the gesture up with each call, so no reference to it is kept here. A const method can
// return it for writing because const does not reach through the reference held in the hooks.
PointEditGesture& PageInspectorCommands::points() const {
    return hooks_.tools.gesture<PointEditGesture>();
}

void PageInspectorCommands::shapesEdited(const ShapeList& edited) {
    page_.controller.refreshShapes(edited);
}

void PageInspectorCommands::deleteSelected() {
    page_.controller.deleteSelected();
}

void PageInspectorCommands::toggleToolpaths() {
    hooks_.toggleAllToolpaths();
}

// An absent presetId is passed on as it is; the tool library decides what it means for the shapes.
void PageInspectorCommands::applyToolPreset(const ShapeList& shapes,
                                            const std::optional<QString>& presetId) {
    page_.toolLibrary.applyPresetToShapes(shapes, presetId);
}

// Neither index is checked or adjusted here, so the page's callback must read both in the
// inspector's own numbering.
void PageInspectorCommands::reorderExecution(int oldIndex, int newIndex) {
    hooks_.reorderExecution(oldIndex, newIndex);
}

void PageInspectorCommands::focusExecutionShape(const QString& id) {
    hooks_.focusExecutionShape(id);
}

void PageInspectorCommands::exportSelected() {
    // Typed text still waiting in the inspector must reach the shapes first, or the export would
    // write their old values. This is the one callback that may be left empty; the others are
    // called untested, and an empty std::function throws.
    if (hooks_.applyTypedText) {
        hooks_.applyTypedText();
    }
    hooks_.dxfExport.exportSelected();
}

void PageInspectorCommands::createContourGroup() {
    hooks_.createContourGroup();
}

void PageInspectorCommands::ungroupContourGroup() {
    hooks_.ungroupContourGroup();
}

void PageInspectorCommands::setContourJoinTolerance(double mm) {
    contours().setContourJoinToleranceMm(mm);
    // The inspector gets the tolerance through its inputs, so they have to be built again to show
    // the new value.
    page_.rebuild();
}

void PageInspectorCommands::joinEntities() {
    contours().joinSelectedEntitiesIntoContour();
}

void PageInspectorCommands::trimAtIntersections() {
    contours().trimActiveSelectionAtIntersections();
}

void PageInspectorCommands::setContourOffsetDistance(double mm) {
    contours().setContourOffsetDistanceMm(mm);
    page_.rebuild();
}

void PageInspectorCommands::offsetOutward() {
    // The sign picks the side: with a distance of 2 mm this passes 2 and offsetInward passes -2.
    // Both read the distance at the time of the call, so the value set last counts.
    contours().createContourOffset(contours().contourOffsetDistanceMm());
}

void PageInspectorCommands::offsetInward() {
    contours().createContourOffset(-contours().contourOffsetDistanceMm());
}

void PageInspectorCommands::setAutoMergeDistance(double mm) {
    contours().setAutoMergeDistanceMm(mm);
    page_.rebuild();
}

// No distance is passed: the merge uses the one last given to setAutoMergeDistance, limited to its
// own range.
void PageInspectorCommands::autoMergePoints() {
    contours().autoMergeSelectedPathPoints();
}

ContourCommands& PageInspectorCommands::contours() const {
    return hooks_.contours;
}

}  // namespace quarv
