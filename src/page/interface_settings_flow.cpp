#include "page/interface_settings_flow.h"

#include "document/editor_controller.h"
#include "document/tool_library.h"
#include "document/undo_history.h"
#include "utils/format_error.h"
#include "utils/math.h"

namespace quarv {

InterfaceSettingsFlow::InterfaceSettingsFlow(const PageContext& context, Hooks hooks)
    : context_(context), hooks_(std::move(hooks)) {}

void InterfaceSettingsFlow::store(const InterfaceSettings& values) {
    values_ = values;
    context_.toolLibrary.useFoamMachiningDefaults = values.useFoamMachiningDefaults;
    hooks_.setLanguage(values.language);
}

void InterfaceSettingsFlow::loadUiSettings() {
    const KeyboardShortcutStore shortcutStore(hooks_.shortcutFile);
    InterfaceSettings loaded = readInterfaceSettings(context_.settings, values_);
    loaded.shortcuts = shortcutStore.load();
    keyboardShortcutsPath_ = shortcutStore.storageLabel();
    store(loaded);
    context_.rebuild();
    applyMachineDefaultsToController();
    context_.controller.notifyListeners();
    context_.history.resetHistory();
}

void InterfaceSettingsFlow::applyMachineDefaultsToController() {
    EditorController& c = context_.controller;
    c.document.machineProfile = values_.machineProfile;
    c.document.maxTravelSpeedMmMin = values_.maxTravelSpeedMmMin;
    c.assignWorkAreaMm(values_.workAreaMm);
    const QSizeF area = c.workAreaMm();
    const QPointF origin = c.gcodeOriginMm();
    c.assignGcodeOriginMm(QPointF(clampDouble(origin.x(), 0, area.width()),
                                  clampDouble(origin.y(), 0, area.height())));
}

void InterfaceSettingsFlow::saveUiSettings() {
    writeInterfaceSettings(context_.settings, values_);
}

void InterfaceSettingsFlow::saveKeyboardShortcuts() {
    const KeyboardShortcutStore shortcutStore(hooks_.shortcutFile);
    try {
        shortcutStore.save(values_.shortcuts);
    } catch (const FormatError&) {
        // The edited keys stay in force for this run.
        return;
    }
    keyboardShortcutsPath_ = shortcutStore.storageLabel();
    context_.rebuild();
}

void InterfaceSettingsFlow::openGeneralSettingsPage() {
    const QString path = keyboardShortcutsPath_.isEmpty()
                             ? KeyboardShortcutStore(hooks_.shortcutFile).storageLabel()
                             : keyboardShortcutsPath_;
    EditorController& c = context_.controller;
    InterfaceSettings current = values_;
    current.machineProfile = c.document.machineProfile;
    current.workAreaMm = c.workAreaMm();
    current.maxTravelSpeedMmMin = c.document.maxTravelSpeedMmMin;
    const std::optional<InterfaceSettings> result = hooks_.openSettingsPage(current, path);
    if (!result) {
        return;
    }
    const bool unchanged = result->language == values_.language &&
                           result->machineProfile == values_.machineProfile &&
                           result->machineProfile == c.document.machineProfile &&
                           result->workAreaMm.width() == values_.workAreaMm.width() &&
                           result->workAreaMm.height() == values_.workAreaMm.height() &&
                           result->workAreaMm.width() == c.workAreaMm().width() &&
                           result->workAreaMm.height() == c.workAreaMm().height() &&
                           result->maxTravelSpeedMmMin == values_.maxTravelSpeedMmMin &&
                           result->maxTravelSpeedMmMin == c.document.maxTravelSpeedMmMin &&
                           result->showPocketDepthFill == values_.showPocketDepthFill &&
                           result->pocketDepthFillColor == values_.pocketDepthFillColor &&
                           result->useFoamMachiningDefaults == values_.useFoamMachiningDefaults &&
                           sameKeyboardShortcuts(result->shortcuts, values_.shortcuts);
    if (unchanged) {
        return;
    }
    store(*result);
    keyboardShortcutsPath_ = path;
    context_.rebuild();
    c.applyMachineConfig(result->machineProfile, result->workAreaMm, result->maxTravelSpeedMmMin);
    saveUiSettings();
    saveKeyboardShortcuts();
}

void InterfaceSettingsFlow::updateWorkAreaFromInspector(QSizeF workAreaMm) {
    EditorController& c = context_.controller;
    c.document.machineProfile = detectMachineProfile(workAreaMm, c.document.maxTravelSpeedMmMin);
    c.setWorkArea(workAreaMm);
}

}  // namespace quarv
