#pragma once

#include <QFuture>
#include <QObject>
#include <QPointF>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "contour_bank/contour_bank.h"
#include "contour_bank/contour_bank_writer.h"
#include "foam/foam_plateau.h"
#include "page/page_context.h"
#include "shapes/shape_item.h"
#include "ui/dialogs/contour_bank_entry_dialog.h"
#include "utils/reason_text.h"

class QSettings;
class QToolButton;
class QWidget;

namespace quarv {

class BoardCanvas;
class ContourBankDropTarget;
class ContourBankPanel;
class ToolLibrary;

// The page's contour bank: the current bank and its file, the current
// folder, the panel's visibility, and every operation on them (files,
// folders, entries, saving canvas shapes as entries, inserting entries onto
// the canvas). Every change replaces the bank value and rebuilds the page;
// nearly every change then writes the whole bank to its file, in the
// background: the message of a write shows once it is done. Messages are
// French only and go to the page's message bar.
//
// A bank whose file could not be read at start-up is kept as the active
// path with an empty bank, but its file is never written over: the user is
// told, the panel shows the bank as not open, and each later write reports
// that the file is kept until it has been loaded again (reload, open or
// create).
// What the start-up says of a remembered bank whose file could not be read
// (`reason` in both languages, made a sentence of its own), in the
// interface language of `tr` (French without it): the one message of the
// bank given in English too, since it is no message of the bank's own
// operations.
QString blockedBankMessage(
    const ReasonTexts& reason,
    const std::function<QString(const QString& french, const QString& english)>& tr);

// What reading `bank` left out of its entries' shapes (elements that were no
// objects), said in one sentence; empty when nothing was.
QString skippedShapesNotice(
    const ContourBankFile& bank,
    const std::function<QString(const QString& french, const QString& english)>& tr);

class ContourBankFlow {
  public:
    static constexpr const char* kPathPreference = "quarv_contour_bank_path_v1";
    // Most preview polylines per entry, and most points per polyline.
    static constexpr int kMaxPreviewContours = 80;
    static constexpr int kMaxPreviewPoints = 80;
    // The outline step of the previews, in millimetres.
    static constexpr double kPreviewStepMm = 2.0;

    using AskEntry = std::function<std::optional<ContourBankEntryMetadata>(
        int shapeCount, const ContourBankEntry* initialEntry, const QString& suggestedName)>;
    using Confirm = std::function<bool(const QString& title, const QString& text)>;

    // Hooks of the page; without dialogs every question is cancelled.
    struct Hooks {
        AskEntry askEntry;
        Confirm confirm;
        std::function<QString()> projectBaseName;
        std::function<QPointF()> viewportCenterWorld;
        std::function<void(const PlateauPtr&)> activatePlateau;
        std::function<QPointF(QPointF)> snapWorldToGrid;
        std::function<QString()> newContourGroupId;
        std::function<void(const ShapePtr&)> decodeWatermarkImage;
    };

    ContourBankFlow(const PageContext& context, Hooks hooks);
    ~ContourBankFlow();
    ContourBankFlow(const ContourBankFlow&) = delete;
    ContourBankFlow& operator=(const ContourBankFlow&) = delete;

    // State.
    const ContourBankFile& bank() const { return *bank_; }
    const std::optional<QString>& bankPath() const { return path_; }
    const QString& currentFolder() const { return folder_; }
    bool panelVisible() const { return panelVisible_; }
    bool dropHover() const { return dropHover_; }
    // The active file failed to load and is not written over.
    bool writesBlocked() const { return blockedPath_.has_value(); }

    // Bank files. The start-up load reads the remembered bank in the
    // background and applies it once read; every operation of the bank
    // first waits for it.
    void initContourBank();
    // The remembered bank is still being read.
    bool startupLoadPending() const { return startupPath_.has_value(); }
    void loadContourBankFromPath(const QString& path);
    void openContourBankFile();
    void createContourBankFile();
    void reloadContourBank();
    // The active path, asking for one when there is none; nothing when the
    // user cancels.
    std::optional<QString> ensureContourBankPath();
    void saveContourBankPathToPrefs(const QString& path);
    // Writes the bank now, after any write still under way. False when no
    // path was obtained; throws the write's error.
    bool saveContourBank();
    // Waits for the start-up load and the background writes, and shows
    // their messages.
    void waitForWrites();

    // Folders.
    void setContourBankFolder(const QString& path);
    void createContourBankFolder(const QString& name);
    void deleteContourBankFolder(const QString& path);
    // The normalised path when it is the root or a folder of the bank, else
    // the root.
    static QString validContourBankFolderPath(const QString& path, const ContourBankFile& bank);
    // The folders with `path` and its missing ancestors added (dated `time`),
    // sorted by lower-case path.
    static std::vector<ContourBankFolder> foldersWithPath(
        const std::vector<ContourBankFolder>& folders, const QString& path, MicroTime time);

    // Entries.
    void editContourBankEntry(const ContourBankEntry& entry);
    void deleteContourBankEntry(const ContourBankEntry& entry);
    void moveContourBankEntry(const ContourBankEntry& entry, const QString& folderPath);

    // Saving canvas shapes as a new entry.
    void saveSelectedContoursToContourBank(const QString& folderPath);
    void saveCurrentWorkspaceToContourBank(const QString& folderPath);
    void saveShapesToContourBank(const ShapeList& shapes, const QString& folderPath,
                                 const QString& emptyMessage);
    static std::vector<ContourBankPreviewContour> buildContourBankPreviewContours(
        const ShapeList& shapes);
    static std::vector<QPointF> sampleContourPreviewPoints(const std::vector<QPointF>& points);

    // Insertion onto the canvas (one undo step each).
    void insertContourBankEntryAtCenter(const ContourBankEntry& entry);
    // `canvasPx` is the drop point in the canvas's own pixels.
    void insertContourBankEntryFromDrop(const ContourBankEntry& entry, QPointF canvasPx);
    void insertContourBankEntry(const ContourBankEntry& entry, QPointF target);
    // The entry's shapes read back with fresh ids and fresh contour group
    // ids; unreadable ones are skipped.
    ShapeList deserializeContourBankEntry(const ContourBankEntry& entry) const;

    // The panel and the rail button.
    void togglePanel();
    void setDropHover(bool on);
    // Wires the panel's callbacks, the rail button and the canvas as the
    // drop target; `syncWidgets` brings them up to date (every rebuild).
    void attachWidgets(ContourBankPanel* panel, QToolButton* railButton, BoardCanvas* canvas);
    void syncWidgets();
    ContourBankPanel* panel() const { return panel_; }
    ContourBankDropTarget* dropTarget() const { return dropTarget_.get(); }
    // The entry dialog and the confirmation as modal windows over `parent`.
    static AskEntry windowAskEntry(QWidget* parent);
    static Confirm windowConfirm(QWidget* parent);

  private:
    void setBank(ContourBankFile bank);
    // Applies the start-up load, waiting for it when still under way.
    void settleStartupLoad();
    // Makes `bank`, read from `path`, the active bank; gives what its reading
    // left out, worded for the user, or an empty text.
    QString applyLoaded(const QString& path, ContourBankFile bank);
    // `text`, followed by `notice` when there is one.
    void showWithNotice(const QString& text, const QString& notice) const;
    // Writes the bank in the background after an in-memory change; `done`
    // is shown after the write, `failure` + the error when it failed, after
    // `undoOnFailure` has run.
    void writeAfterChange(const QString& done, const QString& failure,
                          std::function<void()> undoOnFailure = {});
    // Takes the entries with `id` out of the bank in memory.
    void dropEntry(const QString& id);
    // The file to write the bank to, asking for one when there is none;
    // nothing when the user cancels. Throws when that file is blocked.
    std::optional<QString> writablePath();
    void show(const QString& text) const;

    PageContext context_;
    Hooks hooks_;
    QSettings& settings_;
    ToolLibrary& tools_;
    ContourBankStore store_;
    ContourBankWriter writer_;
    std::shared_ptr<const ContourBankFile> bank_;
    std::optional<QString> path_;
    QString folder_;
    bool panelVisible_ = false;
    bool dropHover_ = false;
    std::optional<QString> blockedPath_;
    ContourBankPanel* panel_ = nullptr;
    QToolButton* railButton_ = nullptr;
    std::unique_ptr<ContourBankDropTarget> dropTarget_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // The start-up load's path while it is not applied, and its result.
    std::optional<QString> startupPath_;
    QFuture<ContourBankFile> startupLoad_;
    // Its continuation runs while this exists.
    std::unique_ptr<QObject> loadContext_ = std::make_unique<QObject>();
};

}  // namespace quarv
