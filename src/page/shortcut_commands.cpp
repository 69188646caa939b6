/*
 * Turns a key press into a command and carries that command out. The mapping step only decides: it
 * returns an undo, redo, copy or paste command, a configured one, or nothing, and changes no state
 * itself. Running a command then dispatches on the kind held, to the undo history or to the hooks.
 * The delete key bypasses this mapping and chooses between one point of the edited path and the
 * whole selection.
 */
#include "page/shortcut_commands.h"

#include <algorithm>

#include "document/editor_controller.h"
#include "document/undo_history.h"
#include "page/contour_commands.h"
#include "page/gestures/point_edit_gesture.h"
#include "shapes/path_item.h"

namespace quarv {
namespace {

struct EditKey {
    int qtKey;
    EditKeyCommand command;
    EditKeyCommand withShift;
};

// Shift matters for Z alone; the other rows repeat their command, so Ctrl+Shift+C still copies.
constexpr EditKey kEditKeys[] = {
    {Qt::Key_Z, EditKeyCommand::undo, EditKeyCommand::redo},
    {Qt::Key_Y, EditKeyCommand::redo, EditKeyCommand::redo},
    {Qt::Key_C, EditKeyCommand::copy, EditKeyCommand::copy},
    {Qt::Key_V, EditKeyCommand::paste, EditKeyCommand::paste},
};

}  // namespace

// The fixed table is tried first, so a configured shortcut cannot take over Ctrl+Z, Y, C or V.
// Other keys pressed with Ctrl or Meta still fall through to the configured lookup, which receives
// the modifiers.
std::optional<KeyCommand> keyCommandForKeyPress(const KeyboardShortcutConfig& config, int qtKey,
                                                const QString& typedText,
                                                Qt::KeyboardModifiers modifiers) {
    const bool primary =
        modifiers.testFlag(Qt::ControlModifier) || modifiers.testFlag(Qt::MetaModifier);
    if (primary) {
        for (const EditKey& key : kEditKeys) {
            if (key.qtKey == qtKey) {
                return modifiers.testFlag(Qt::ShiftModifier) ? key.withShift : key.command;
            }
        }
    }
    // Only letter and digit keys reach the configured commands, so the fixed
    // editing keys (Delete, arrows, Enter, Escape) never run one.
    if (const auto command = shortcutCommandForKeyPress(config, qtKey, typedText, modifiers)) {
        return *command;
    }
    return std::nullopt;
}

void ShortcutCommands::run(KeyCommand command) {
    if (const auto* configurable = std::get_if<AppShortcutCommand>(&command)) {
        run(*configurable);
        return;
    }
    switch (std::get<EditKeyCommand>(command)) {
        case EditKeyCommand::undo:
            context_.history.undo();
            return;
        case EditKeyCommand::redo:
            context_.history.redo();
            return;
        case EditKeyCommand::copy:
            hooks_.copySelectedShapes();
            return;
        case EditKeyCommand::paste:
            hooks_.pasteCopiedShapes();
            return;
    }
}

// Trim, join and point editing test their condition here, so a shortcut pressed at the wrong
// moment does nothing. Joining needs at least two entities: a count of 1 is ignored.
void ShortcutCommands::run(AppShortcutCommand command) {
    ContourCommands& contours = hooks_.contours;
    switch (command) {
        case AppShortcutCommand::trim:
            if (contours.canTrimActiveSelectionAtIntersections()) {
                contours.trimActiveSelectionAtIntersections();
            }
            return;
        case AppShortcutCommand::joinEntities:
            if (contours.selectedContourJoinableEntityCount() > 1) {
                contours.joinSelectedEntitiesIntoContour();
            }
            return;
        case AppShortcutCommand::editPoints:
            if (hooks_.pointEditing.canEditSelectedPoints()) {
                hooks_.pointEditing.setEditPathPointsMode(
                    !hooks_.pointEditing.state().editPathPointsMode);
            }
            return;
        case AppShortcutCommand::includeInGcode:
            hooks_.toggleSelectedShapesGcodeInclusion();
            return;
    }
}

void ShortcutCommands::deleteKey() {
    EditorController& controller = context_.controller;
    PointEditingState& points = hooks_.pointEditing.state();
    const ShapeList& selection = controller.view.selection;
    // Stays null unless the selection is exactly one shape and that shape is a path; a null path
    // sends the key to the deletion of the selection.
    const auto path =
        selection.size() == 1 ? std::dynamic_pointer_cast<PathItem>(selection.front()) : nullptr;
    if (!points.editPathPointsMode || !path || !points.selectedPointIndex) {
        controller.deleteSelected();
        return;
    }
    // A path keeps at least two points (three when closed): the refusal
    // still consumes the key, so the shape itself is never deleted here.
    if (!path->removePointAt(*points.selectedPointIndex)) {
        return;
    }
    const int last = path->pointCount() - 1;
    if (last < 0) {
        points.selectedPointIndex.reset();
    } else {
        // The selection keeps its index, clamped to the new end: when five points become four,
        // index 4 moves to 3, while index 1 stays and now names the point that followed.
        points.selectedPointIndex = std::min(*points.selectedPointIndex, last);
    }
    // An index taken before the removal could now name another point, or none.
    points.draggedPointIndex.reset();
    points.clearHover();
    context_.rebuild();
    controller.notifyListeners();
}

}  // namespace quarv
