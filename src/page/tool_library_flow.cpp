#include "page/tool_library_flow.h"

#include "document/editor_controller.h"
#include "document/tool_library.h"

namespace quarv {

ToolLibraryDialogHooks ToolLibraryFlow::hooks() {
    ToolLibraryDialogHooks hooks;
    hooks.library = [this] { return controller_.document.toolLibrary; };
    hooks.defaultPresetId = [this] { return controller_.document.defaultToolPresetId; };
    hooks.savePreset = [this](const ToolPreset& preset) { savePreset(preset); };
    hooks.removePreset = [this](const QString& id) { removePreset(id); };
    hooks.setDefaultPresetId = [this](const std::optional<QString>& id) { setDefaultPresetId(id); };
    hooks.newPresetId = [] { return newToolPresetId(); };
    return hooks;
}

void ToolLibraryFlow::openToolLibraryDialog(QWidget* parent) {
    ToolLibraryDialog dialog(hooks(), parent);
    dialog.exec();
    controller_.notifyListeners();
}

void ToolLibraryFlow::savePreset(const ToolPreset& preset) {
    controller_.upsertToolPreset(preset);
    toolLibrary_.syncShapesLinkedToPreset(preset.id);
    toolLibrary_.saveToolLibraryToPrefs();
    rebuild_();
}

void ToolLibraryFlow::removePreset(const QString& id) {
    toolLibrary_.removeToolPresetFromLibrary(id);
    rebuild_();
}

void ToolLibraryFlow::setDefaultPresetId(const std::optional<QString>& id) {
    toolLibrary_.setDefaultToolPresetId(id);
    rebuild_();
}

}  // namespace quarv
