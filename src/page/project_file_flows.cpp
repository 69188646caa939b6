/*
 * Starts, opens and saves projects, and answers a request to close the window. Opening works in
 * two phases: the file is first decoded into separate data, which can still be cancelled, and only
 * then applied to the document. Saving checks the limits, writes the file atomically and marks the
 * history as saved only after the write has succeeded. The close request reuses the save and quits
 * only if it succeeded. Dialogs and progress can outlast the page, so the methods hold a shared
 * flag that the destructor sets to false.
 */
#include "page/project_file_flows.h"

#include <algorithm>
#include <exception>

#include "cam/planning_progress.h"
#include "document/document_limits.h"
#include "document/editor_controller.h"
#include "document/project_reader.h"
#include "document/project_stream.h"
#include "document/project_writer.h"
#include "document/tool_library.h"
#include "document/undo_history.h"
#include "ui/app_window_close_guard.h"
#include "ui/dialogs/long_work_progress.h"
#include "utils/atomic_file.h"
#include "utils/format_error.h"
#include "utils/path_names.h"
#include "utils/reason_text.h"

namespace quarv {
namespace {

const FileTypeGroup kSaveProjectTypes{QStringLiteral("QUARV Project"), {QStringLiteral("quarv")}};
// Opening accepts both extensions, while the save dialog offers only the first.
const FileTypeGroup kOpenProjectTypes{QStringLiteral("QUARV Project"),
                                      {QStringLiteral("quarv"), QStringLiteral("qrv")}};

QString fileNameOf(const QString& path) {
    // Without a separator lastIndexOf gives -1, so the text is taken from 0 and the whole path is
    // the name. With "/" as separator, "work/plan.quarv" is cut from index 5 and gives
    // "plan.quarv".
    return path.mid(path.lastIndexOf(pathSeparator(path)) + 1);
}

}  // namespace

ProjectFileFlows::ProjectFileFlows(const PageContext& context, Hooks hooks)
    : context_(context),
      controller_(context.controller),
      history_(context.history),
      tools_(context.toolLibrary),
      fileDialogs_(context.fileDialogs),
      flowDialogs_(context.flowDialogs),
      hooks_(std::move(hooks)) {}

ProjectFileFlows::~ProjectFileFlows() {
    *alive_ = false;
}

void ProjectFileFlows::show(const QString& text) const {
    if (context_.showSnack) {
        context_.showSnack(text);
    }
}

QString ProjectFileFlows::translate(const QString& french, const QString& english) const {
    // Without a translator the French text is used.
    return context_.tr ? context_.tr(french, english) : french;
}

void ProjectFileFlows::rebuild() const {
    if (context_.rebuild) {
        context_.rebuild();
    }
}

QString ProjectFileFlows::projectTitle() const {
    // Trimmed for the test only: a name of blanks counts as none, but a real name is returned as
    // it is.
    if (!projectBaseName_.trimmed().isEmpty()) {
        return projectBaseName_;
    }
    return translate(QStringLiteral("Projet non enregistre"), QStringLiteral("Unsaved project"));
}

void ProjectFileFlows::newProject() {
    // A copy of the shared pointer keeps the flag itself in existence after the object is gone, so
    // it can be read when the dialog returns.
    const std::shared_ptr<bool> alive = alive_;
    // Shapes alone are enough to ask, even when the document has been saved.
    if (history_.hasUnsavedProjectChanges() || !controller_.allShapes().empty()) {
        if (!flowDialogs_.confirmNewProject() || !*alive) {
            return;
        }
    }
    if (hooks_.resetTransientUiState) {
        hooks_.resetTransientUiState();
    }
    ++documentSerial_;
    resetDocument();
    controller_.document.executionOrderShapeIds.clear();
    projectBaseName_.clear();
    rebuild();
    controller_.notifyListeners();
    // Comes last, so the history starts over from the finished new document and none of the steps
    // above can be undone.
    history_.resetHistory();
}

void ProjectFileFlows::resetDocument() {
    // Without the hook, default-constructed machine values are used.
    const MachineDefaults defaults =
        hooks_.machineDefaults ? hooks_.machineDefaults() : MachineDefaults{};
    EditorController& c = controller_;
    // The plateaus and the active id go first: the sizes assigned below would otherwise be written
    // to a plateau of the old document.
    c.document.foamPlateaus.clear();
    c.view.activePlateauId.reset();
    c.view.selection.clear();
    c.view.ppm = 2;
    c.view.pan = QPointF(0, 0);
    c.document.machineProfile = defaults.profile;
    c.assignWorkAreaMm(defaults.workAreaMm);
    c.document.maxTravelSpeedMmMin = defaults.maxTravelSpeedMmMin;
    c.assignPlateThicknessMm(18);
    c.view.gridStepMm = 10;
    c.view.selectionTolerancePx = 12;
    c.view.showSelectionZone = false;
    c.view.showGrid = true;
    c.view.snapToGrid = false;
    c.view.showShapeNames = false;
    c.view.showShapeDepths = false;
    c.document.contourFillColor = 0;
    // Read after the work area has been assigned, because the origin depends on its height: an
    // area of 600 by 400 puts it at (0, 400).
    c.assignGcodeOriginMm(QPointF(0, c.workAreaMm().height()));
    c.view.settingGcodeOrigin = false;
    c.view.cameraInitialized = false;
    c.addFirstPlateau();
}

void ProjectFileFlows::openProjectFromFile() {
    const std::shared_ptr<bool> alive = alive_;
    // Opening resets the undo history, so unsaved work could not be undone.
    if (history_.hasUnsavedProjectChanges()) {
        if (!flowDialogs_.confirmOpenProject() || !*alive) {
            return;
        }
    }
    const std::optional<QString> path = fileDialogs_.openFile({kOpenProjectTypes});
    if (!path || !*alive) {
        return;
    }
    // Declared outside the try block because the final message needs it after the data read has
    // gone.
    std::vector<ClampedShapeValues> clamped;
    try {
        ProjectReader reader(controller_, tools_);
        reader.resetTransientUiState = hooks_.resetTransientUiState;
        reader.decodeWatermarkImage = hooks_.decodeWatermarkImage;
        std::optional<ProjectData> data;
        // Open until the history holds the document read: putting it in
        // place takes about a third of a large opening.
        std::optional<LongWorkProgress> progress;
        try {
            progress.emplace(hooks_.progressWindow, context_.tr, hooks_.progressShowAfter);
            // The callback reports whole kilobytes: 5,242,880 bytes become 5120. A file under 1024
            // bytes would give a total of 0, so the total is raised to at least 1.
            StreamedProject project =
                readProjectStream(*path, [](std::int64_t read, std::int64_t total) {
                    // In kilobytes: the share fits whatever the size.
                    PlanningProgress::share(
                        PlanningProgress::Stage::reading, static_cast<std::size_t>(read >> 10),
                        static_cast<std::size_t>(std::max<std::int64_t>(1, total >> 10)));
                });
            // Freed without taking more memory, whatever the reading ends in.
            const JsonTreeRelease release(project.root);
            data = reader.decodeStreamed(project);
        } catch (const PlanningCancelled&) {
            // The progress window is closed before the message is shown.
            progress.reset();
            // Nothing of the document was touched.
            if (*alive) {
                show(translate(QString::fromUtf8("Ouverture annulée : le projet ouvert n'a pas "
                                                 "changé."),
                               QStringLiteral("Opening cancelled: the open project is "
                                              "unchanged.")));
            }
            return;
        }
        if (!*alive) {
            return;
        }
        // Copied before the data is moved into the document below.
        clamped = data->clampedValues;
        // From here the document changes: the opening goes to its end.
        progress->finishing(QStringLiteral("Ouverture du projet : mise en place du document"),
                            QStringLiteral("Opening the project: setting the document up"));
        if (!*alive) {
            return;
        }
        reader.apply(std::move(*data));
        // Counted up only once the document read is in place, so a cancelled or unreadable file
        // leaves the serial as it was.
        ++documentSerial_;
        // The document just read becomes the starting point, and undo cannot lead back to the
        // previous one.
        history_.resetHistory();
    } catch (const std::exception& error) {
        if (*alive) {
            show(QStringLiteral("Project open failed: ") + errorMessage(error));
        }
        return;
    }
    projectBaseName_ = baseNameWithoutAnyExtension(fileNameOf(*path));
    rebuild();
    // One message: the values brought to their bounds follow the name.
    QString loaded = QStringLiteral("Project loaded: ") + fileNameOf(*path);
    if (!clamped.empty()) {
        loaded += QStringLiteral(". ") +
                  clampedValuesNotice(clamped, [this](const QString& fr, const QString& en) {
                      return translate(fr, en);
                  });
    }
    show(loaded);
}

bool ProjectFileFlows::saveProjectToFile() {
    const std::shared_ptr<bool> alive = alive_;
    const std::optional<QString> chosen =
        fileDialogs_.chooseSaveLocation({kSaveProjectTypes}, QStringLiteral("project.quarv"));
    if (!chosen || !*alive) {
        return false;
    }
    // The result tells the close request whether the window may go; a cancelled dialog gives
    // false, just like a failed save.
    return saveProjectTo(*chosen);
}

bool ProjectFileFlows::saveProjectTo(const QString& chosen) {
    // What the opening would refuse is not written: every road that adds
    // shapes keeps the document within the bounds, this is the last guard.
    if (const std::optional<QString> reason =
            documentLimitsReason(sizeOfDocument(controller_.document), context_.tr)) {
        show(translate(QStringLiteral("Projet non enregistre : "),
                       QStringLiteral("Project not saved: ")) +
             *reason);
        return false;
    }
    QString path;
    try {
        // Inside the try block, so an exception from the name check is also shown as a failed
        // save.
        path = ensureProjectFileExtension(chosen);
        // Each part of the text goes to the file as it is made, up to what
        // the opening takes.
        if (const std::optional<QString> error =
                writeFileAtomically(path, [this](const FileWriter& write) {
                    writeProjectFile(controller_.document, controller_.view,
                                     boundedProjectWriter(write));
                })) {
            throw FormatError(*error);
        }
    } catch (const ProjectTooLargeError&) {
        // This handler stands before the general one, since handlers are tried in order and this
        // failure has its own message.
        show(translate(QStringLiteral("Projet non enregistre : plus de %1 octets, il ne pourrait "
                                      "pas etre rouvert. Aucun fichier n'a ete modifie.")
                           .arg(kMaxProjectFileBytes),
                       QStringLiteral("Project not saved: over %1 bytes, it could not be opened "
                                      "again. No file was changed.")
                           .arg(kMaxProjectFileBytes)));
        return false;
    } catch (const std::exception& error) {
        show(QStringLiteral("Save failed: ") + errorMessage(error));
        return false;
    }
    // Reached only after a complete write: marking earlier would make a failed save look like
    // saved work.
    history_.markSaved();
    projectBaseName_ = baseNameWithoutAnyExtension(path);
    rebuild();
    show(QStringLiteral("Project saved: ") + path);
    return true;
}

void ProjectFileFlows::handleAppWindowCloseRequest() {
    // The question runs its own event loop, so a second close request can arrive while the first
    // is still open; it is ignored.
    if (closeRequestInProgress_) {
        return;
    }
    const std::shared_ptr<bool> alive = alive_;
    closeRequestInProgress_ = true;
    try {
        const std::optional<ProjectCloseAction> action =
            flowDialogs_.askProjectClose(history_.hasUnsavedProjectChanges());
        if (!*alive) {
            return;
        }
        // A cancelled question gives no action, which equals neither choice, so the window stays.
        // With save, a cancelled file dialog or a failed write also keeps it open.
        const bool quit = action == ProjectCloseAction::discard ||
                          (action == ProjectCloseAction::save && saveProjectToFile());
        // Tested again because the save may have opened a dialog of its own.
        if (quit && *alive) {
            if (const std::optional<QString> error = closeAppWindow()) {
                throw FormatError(*error);
            }
        }
    } catch (const std::exception& error) {
        if (*alive) {
            // The reason is split into its French and English texts, so that each version of the
            // message is in one language throughout.
            const ReasonTexts why = reasonTexts(errorMessage(error));
            show(translate(QStringLiteral("Impossible de fermer Quarv : ") + why.french,
                           QStringLiteral("Could not close Quarv: ") + why.english));
        }
    }
    // Also reached after an error or a cancelled question, so the next close request is heard
    // again. If the page has gone, the member must not be written.
    if (*alive) {
        closeRequestInProgress_ = false;
    }
}

}  // namespace quarv
