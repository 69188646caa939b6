/*
 * Keeps the interface and machine settings in one struct and moves them between the settings
 * store, the settings page and the open document. Start-up reads the values, puts the language in
 * force, then writes the machine part into the controller. The settings page runs the other way:
 * its result is compared with the stored defaults and with the document before anything is stored,
 * applied and saved. The two can differ, because a work area typed in the inspector changes the
 * document alone.
 */
#include "page/interface_settings_flow.h"

#include "document/editor_controller.h"
#include "document/tool_library.h"
#include "document/undo_history.h"
#include "utils/format_error.h"
#include "utils/math.h"
#include "utils/number_format.h"
#include "utils/reason_text.h"

namespace quarv {

InterfaceSettingsFlow::InterfaceSettingsFlow(const PageContext& context, Hooks hooks)
    : context_(context), hooks_(std::move(hooks)) {}

// Replaces the values in force and carries the foam flag and the language to where they are used.
// It neither rebuilds nor saves; both callers do the rebuild right after it.
void InterfaceSettingsFlow::store(const InterfaceSettings& values) {
    values_ = values;
    context_.toolLibrary.useFoamMachiningDefaults = values.useFoamMachiningDefaults;
    hooks_.setLanguage(values.language);
}

void InterfaceSettingsFlow::loadUiSettings(const std::function<void()>& firstNotice) {
    const KeyboardShortcutStore shortcutStore(hooks_.shortcutFile);
    InterfaceSettings loaded = readInterfaceSettings(context_.settings, values_);
    QString unreadable;
    // The shortcuts come from their own file and replace whatever the settings read gave. A
    // failure is only noted here and reported at the end, when the language is known.
    loaded.shortcuts = shortcutStore.load(&unreadable);
    keyboardShortcutsPath_ = shortcutStore.storageLabel();
    // Must come before the rebuild, the first notice and the tr() call below, which all depend on
    // the language just read.
    store(loaded);
    context_.rebuild();
    applyMachineDefaultsToController();
    context_.controller.notifyListeners();
    // Comes after the machine defaults are written, so that undo cannot step back to the document
    // as it was before them.
    context_.history.resetHistory();
    if (firstNotice) {
        firstNotice();
    }
    if (!unreadable.isEmpty()) {
        // Said once, in the language just loaded.
        const QString& path = keyboardShortcutsPath_;
        const ReasonTexts why = reasonTexts(unreadable);
        context_.showSnack(context_.tr(
            QStringLiteral("Raccourcis clavier ignores: ") + path + QStringLiteral(" (") +
                why.french + QStringLiteral("). Les touches par defaut sont utilisees."),
            QStringLiteral("Keyboard shortcuts ignored: ") + path + QStringLiteral(" (") +
                why.english + QStringLiteral("). The default keys are used.")));
    }
}

void InterfaceSettingsFlow::applyMachineDefaultsToController() {
    EditorController& c = context_.controller;
    c.document.machineProfile = values_.machineProfile;
    c.document.maxTravelSpeedMmMin = values_.maxTravelSpeedMmMin;
    c.assignWorkAreaMm(values_.workAreaMm);
    // The area is read back from the controller after the assignment, so the origin is limited to
    // the new area. With 420 x 650 mm an origin at (500, 100) moves to (420, 100).
    const QSizeF area = c.workAreaMm();
    const QPointF origin = c.gcodeOriginMm();
    c.assignGcodeOriginMm(QPointF(clampDouble(origin.x(), 0, area.width()),
                                  clampDouble(origin.y(), 0, area.height())));
}

// Saves the stored defaults, not the document's machine values, which may differ from them.
void InterfaceSettingsFlow::saveUiSettings() {
    writeInterfaceSettings(context_.settings, values_);
}

void InterfaceSettingsFlow::saveKeyboardShortcuts() {
    const KeyboardShortcutStore shortcutStore(hooks_.shortcutFile);
    try {
        shortcutStore.save(values_.shortcuts);
    } catch (const FormatError& error) {
        // The edited keys stay in force for this run; the file keeps the old.
        const ReasonTexts why = reasonTexts(error.message());
        context_.showSnack(
            context_.tr(QStringLiteral("Raccourcis clavier non enregistres: ") + why.french,
                        QStringLiteral("Keyboard shortcuts not saved: ") + why.english));
        return;
    }
    // Reached only after a successful write, so after a failed one neither the remembered path nor
    // the widgets are touched.
    keyboardShortcutsPath_ = shortcutStore.storageLabel();
    context_.rebuild();
}

namespace {

// Whether the page's machine values are those it was opened with, as its
// fields show them (whole numbers): the user left the Machine tab as it was.
bool sameMachineAsShown(const InterfaceSettings& result, const InterfaceSettings& shown) {
    // Comparing the formatted text makes an edit too small to show count as none: 420.2 and 420
    // both read 420.
    const auto asShown = [](double value) { return formatFixed(value, 0); };
    return result.machineProfile == shown.machineProfile &&
           asShown(result.workAreaMm.width()) == asShown(shown.workAreaMm.width()) &&
           asShown(result.workAreaMm.height()) == asShown(shown.workAreaMm.height()) &&
           asShown(result.maxTravelSpeedMmMin) == asShown(shown.maxTravelSpeedMmMin);
}

}  // namespace

void InterfaceSettingsFlow::openGeneralSettingsPage() {
    // The remembered path is empty until a load, a save or an applied page has set it; the store
    // then supplies the label.
    const QString path = keyboardShortcutsPath_.isEmpty()
                             ? KeyboardShortcutStore(hooks_.shortcutFile).storageLabel()
                             : keyboardShortcutsPath_;
    EditorController& c = context_.controller;
    // Starts from the stored values, but the machine fields are taken from the document, since the
    // inspector may have moved it away from the defaults.
    InterfaceSettings current = values_;
    current.machineProfile = c.document.machineProfile;
    current.workAreaMm = c.workAreaMm();
    current.maxTravelSpeedMmMin = c.document.maxTravelSpeedMmMin;
    const std::optional<InterfaceSettings> result = hooks_.openSettingsPage(current, path);
    if (!result) {
        return;
    }
    // The Machine tab shows the active plateau's size when a plateau is
    // active. Left as shown, it changes neither the document nor the machine
    // defaults: applying the language or a key must not stretch the plateau
    // to the machine's work area, nor make the plateau's size the machine's.
    InterfaceSettings applied = *result;
    const bool machineKept = sameMachineAsShown(*result, current);
    // Puts the stored defaults back so that store() below leaves them as they were. With an active
    // plateau of 300 x 200 and defaults of 420 x 650, changing only the language keeps both sizes.
    if (machineKept) {
        applied.machineProfile = values_.machineProfile;
        applied.workAreaMm = values_.workAreaMm;
        applied.maxTravelSpeedMmMin = values_.maxTravelSpeedMmMin;
    }
    // An edited machine must match the defaults and the document to count as the same. If the
    // document is 300 x 200 and the user types the default 420 x 650, nothing differs from the
    // defaults, yet the document still has to be resized.
    const bool sameMachine =
        machineKept || (applied.machineProfile == values_.machineProfile &&
                        applied.machineProfile == c.document.machineProfile &&
                        applied.workAreaMm.width() == values_.workAreaMm.width() &&
                        applied.workAreaMm.height() == values_.workAreaMm.height() &&
                        applied.workAreaMm.width() == c.workAreaMm().width() &&
                        applied.workAreaMm.height() == c.workAreaMm().height() &&
                        applied.maxTravelSpeedMmMin == values_.maxTravelSpeedMmMin &&
                        applied.maxTravelSpeedMmMin == c.document.maxTravelSpeedMmMin);
    const bool unchanged = applied.language == values_.language && sameMachine &&
                           applied.showPocketDepthFill == values_.showPocketDepthFill &&
                           applied.pocketDepthFillColor == values_.pocketDepthFillColor &&
                           applied.useFoamMachiningDefaults == values_.useFoamMachiningDefaults &&
                           sameKeyboardShortcuts(applied.shortcuts, values_.shortcuts);
    if (unchanged) {
        return;
    }
    // Overwrites values_, so every comparison with the old values has to be finished by now.
    store(applied);
    keyboardShortcutsPath_ = path;
    context_.rebuild();
    // With the machine left alone, listeners only need to hear of the change; applying the
    // result's machine values would resize the document.
    if (machineKept) {
        c.notifyListeners();
    } else {
        c.applyMachineConfig(result->machineProfile, result->workAreaMm,
                             result->maxTravelSpeedMmMin);
    }
    saveUiSettings();
    saveKeyboardShortcuts();
}

// Only the document changes here, which is how it comes to differ from values_. The profile is set
// first, from the new size and the document's present travel speed, so that anything setWorkArea
// triggers already sees it.
void InterfaceSettingsFlow::updateWorkAreaFromInspector(QSizeF workAreaMm) {
    EditorController& c = context_.controller;
    c.document.machineProfile = detectMachineProfile(workAreaMm, c.document.maxTravelSpeedMmMin);
    c.setWorkArea(workAreaMm);
}

}  // namespace quarv
