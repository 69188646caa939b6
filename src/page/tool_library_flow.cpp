/*
 * Connects the tool library dialog to the document through callbacks. Reads go straight to the
 * document on each call, while edits go through the editor controller or the page's tool library
 * and end in a page rebuild. The callbacks capture this object, so it must outlive the hooks.
 */
#include "page/tool_library_flow.h"

#include "document/editor_controller.h"
#include "document/tool_library.h"

namespace quarv {

ToolLibraryDialogHooks ToolLibraryFlow::hooks() {
    ToolLibraryDialogHooks hooks;
    hooks.library = [this] { return context_.controller.document.toolLibrary; };
    hooks.defaultPresetId = [this] { return context_.controller.document.defaultToolPresetId; };
    hooks.savePreset = [this](const ToolPreset& preset) { savePreset(preset); };
    hooks.removePreset = [this](const QString& id) { removePreset(id); };
    hooks.setDefaultPresetId = [this](const std::optional<QString>& id) { setDefaultPresetId(id); };
    hooks.newPresetId = [] { return newToolPresetId(); };
    return hooks;
}

void ToolLibraryFlow::openToolLibraryDialog(QWidget* parent) {
    ToolLibraryDialog dialog(hooks(), parent);
    dialog.exec();
    context_.controller.notifyListeners();
}

// The preset is stored first because the sync receives only its id. Preferences are saved after
// that, and the rebuild comes last so that it works from the synced shapes.
void ToolLibraryFlow::savePreset(const ToolPreset& preset) {
    context_.controller.upsertToolPreset(preset);
    context_.toolLibrary.syncShapesLinkedToPreset(preset.id);
    context_.toolLibrary.saveToolLibraryToPrefs();
    context_.rebuild();
}

void ToolLibraryFlow::removePreset(const QString& id) {
    context_.toolLibrary.removeToolPresetFromLibrary(id);
    context_.rebuild();
}

void ToolLibraryFlow::setDefaultPresetId(const std::optional<QString>& id) {
    context_.toolLibrary.setDefaultToolPresetId(id);
    context_.rebuild();
}

}  // namespace quarv
