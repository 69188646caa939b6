#pragma once

#include <QSizeF>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "config/machine_profile.h"
#include "page/file_dialogs.h"
#include "page/flow_dialogs.h"
#include "page/page_context.h"

class QWidget;

namespace quarv {

class WatermarkItem;

// The interface's machine settings that a new project takes over.
struct MachineDefaults {
    MachineProfile profile = MachineProfile::custom;
    QSizeF workAreaMm{420, 650};
    double maxTravelSpeedMmMin = 4000;
};

// Moves whole projects between the editor and the file system: new, open and
// save, and the window close request. Owned by the editor page, which gives
// its context and the hooks for what is its own (transient state, settings).
// Messages of open and save are English in both languages; every failure
// leaves the project title and the undo history as they were.
class ProjectFileFlows {
  public:
    // Hooks of the page. Empty hooks (and an empty `tr`, `showSnack` or
    // `rebuild` of the context) do nothing; `tr` defaults to French and
    // `machineDefaults` to the built-in machine.
    struct Hooks {
        std::function<void()> resetTransientUiState;
        std::function<MachineDefaults()> machineDefaults;
        std::function<void(const std::shared_ptr<WatermarkItem>&)> decodeWatermarkImage;
        // The window an opening's progress shows over, and how long an
        // opening runs before it shows.
        QWidget* progressWindow = nullptr;
        std::chrono::milliseconds progressShowAfter{500};
    };

    ProjectFileFlows(const PageContext& context, Hooks hooks);
    ~ProjectFileFlows();
    ProjectFileFlows(const ProjectFileFlows&) = delete;
    ProjectFileFlows& operator=(const ProjectFileFlows&) = delete;

    // An empty project after confirmation when there is something to lose;
    // the tool library, settings and id counter stay.
    void newProject();
    // The file is read as it streams in: an opening that runs longer than
    // `Hooks::progressShowAfter` shows its progress, and Cancel or Escape
    // stop it, leaving the open document as it was.
    void openProjectFromFile();
    // Always asks for a location; true when the file was written.
    bool saveProjectToFile();
    // The save of a chosen location, as after the dialog: the project file
    // (with ".quarv" added when the name has no such extension), the saved
    // state of the history and the message; true when the file was written.
    bool saveProjectTo(const QString& chosen);
    // Registered with the window close guard: cancel, quit without saving or
    // save and quit. Requests while one is being handled are ignored.
    void handleAppWindowCloseRequest();

    // The base name of the file last opened or saved, else the unsaved text.
    QString projectTitle() const;
    const QString& projectBaseName() const { return projectBaseName_; }
    bool closeRequestInProgress() const { return closeRequestInProgress_; }
    // Counts the documents created or opened here; an undo or a redo keeps
    // the document.
    std::uint64_t documentSerial() const { return documentSerial_; }

  private:
    void show(const QString& text) const;
    QString translate(const QString& french, const QString& english) const;
    void rebuild() const;
    void resetDocument();

    PageContext context_;
    EditorController& controller_;
    UndoHistory& history_;
    ToolLibrary& tools_;
    FileDialogs& fileDialogs_;
    FlowDialogs& flowDialogs_;
    Hooks hooks_;
    QString projectBaseName_;
    bool closeRequestInProgress_ = false;
    std::uint64_t documentSerial_ = 0;
    // Cleared when the flows (with their page) go away while a dialog or the
    // window close runs, so that nothing touches them afterwards.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quarv
