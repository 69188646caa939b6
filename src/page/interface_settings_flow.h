#pragma once

#include <QSettings>
#include <QSizeF>
#include <functional>
#include <optional>

#include "config/interface_settings.h"
#include "page/page_context.h"

namespace quarv {

// The page's settings that outlive a project: loaded at start-up, applied to
// the document as its machine defaults, changed by the settings page and
// written back at once. A shortcut file that cannot be read, and one that
// cannot be saved, is reported in the snack bar with its reason.
class InterfaceSettingsFlow {
  public:
    // What the settings flow works with besides the page's context.
    struct Hooks {
        // The shortcut file.
        QString shortcutFile;
        // Switches the interface language of the page.
        std::function<void(AppLanguage)> setLanguage;
        // Shows the settings page with the values in force and the shortcut
        // file's path; none when the user leaves it without applying.
        std::function<std::optional<InterfaceSettings>(const InterfaceSettings& current,
                                                       const QString& shortcutFileLabel)>
            openSettingsPage;
    };

    InterfaceSettingsFlow(const PageContext& context, Hooks hooks);

    // The values in force: at construction French, custom, 420 x 650 mm,
    // 4000 mm/min, fill on in beige, foam defaults off, the default keys.
    const InterfaceSettings& values() const { return values_; }
    const KeyboardShortcutConfig& keyboardShortcuts() const { return values_.shortcuts; }
    // The shortcut file's path as last read or written; empty before that.
    const QString& keyboardShortcutsPath() const { return keyboardShortcutsPath_; }

    // Start-up: the stored values (the shortcut file is written with the
    // defaults on a first run), applied to the document without an undo
    // step or an unsaved change. `firstNotice` runs once the language read
    // is in force, before the loads say anything: what must be said first,
    // in that language.
    void loadUiSettings(const std::function<void()>& firstNotice = {});
    // Writes the machine defaults into the controller; does not notify.
    void applyMachineDefaultsToController();
    void saveUiSettings();
    void saveKeyboardShortcuts();
    // The settings page; a changed result is stored, applied and saved.
    void openGeneralSettingsPage();
    // The work area typed in the inspector: the document's machine model is
    // detected again; the machine defaults stay.
    void updateWorkAreaFromInspector(QSizeF workAreaMm);

  private:
    void store(const InterfaceSettings& values);

    PageContext context_;
    Hooks hooks_;
    InterfaceSettings values_;
    QString keyboardShortcutsPath_;
};

}  // namespace quarv
