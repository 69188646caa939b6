/*
 * Holds the active contour bank as an immutable shared snapshot and carries out the panel's
 * commands on it. A command settles the start-up load, asks the user if needed, builds a changed
 * copy, swaps it in with setBank, rebuilds the page and passes the new snapshot to the background
 * writer through writeAfterChange. path_ names the active file, while blockedPath_ marks one whose
 * start-up read failed and refuses writes to it until a bank is loaded. Code that waits for a
 * dialog or a write keeps its own copy of alive_ and stops if the flow is gone.
 */
#include "page/contour_bank_flow.h"

#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <utility>

#include "document/editor_controller.h"
#include "document/shape_json.h"
#include "page/canvas_selection.h"
#include "page/contour_bank_drop_target.h"
#include "page/file_dialogs.h"
#include "shapes/watermark_item.h"
#include "ui/contour_bank_panel.h"
#include "utils/bounded_read.h"
#include "utils/format_error.h"
#include "vision/child_process.h"

namespace quarv {
namespace {

const std::vector<FileTypeGroup> kBankTypes{
    FileTypeGroup{QStringLiteral("QUARV Contour Bank"), {QStringLiteral("bqv")}}};
const QString kSuggestedName = QStringLiteral("banque_contours.bqv");

// The test ignores case, so "parts.BQV" stays as it is. Another ending is kept and extended:
// "parts.json" becomes "parts.json.bqv".
QString withBankExtension(const QString& path) {
    return path.endsWith(QLatin1String(".bqv"), Qt::CaseInsensitive)
               ? path
               : path + QStringLiteral(".bqv");
}

// The reason of a bank error as the user reads it, in both languages. The
// file's scrambling is no encryption and the window never calls it one: the
// reader's payload error is shown without that word.
ReasonTexts bankErrorTexts(const std::exception& error) {
    static const QString kEncrypted = QStringLiteral("Invalid encrypted contour bank payload: ");
    QString text = errorMessage(error);
    if (text.startsWith(kEncrypted)) {
        text = QStringLiteral("Invalid contour bank payload: ") + text.mid(kEncrypted.size());
    }
    return reasonTexts(text);
}

// The reason in the bank's messages, which speak French only.
QString bankErrorText(const std::exception& error) {
    return bankErrorTexts(error).french;
}

// The reason as a sentence of its own: a platform text ("Not a regular
// file") has no full stop.
QString asSentence(QString reason) {
    // Trimming comes first, so that trailing white space does not hide a full stop already there.
    // An empty reason stays empty and gets no lone stop.
    reason = reason.trimmed();
    if (!reason.isEmpty() && !reason.endsWith(QLatin1Char('.')) &&
        !reason.endsWith(QLatin1Char('!')) && !reason.endsWith(QLatin1Char('?'))) {
        reason += QLatin1Char('.');
    }
    return reason;
}

}  // namespace

// Without a translator the French text is returned.
QString blockedBankMessage(
    const ReasonTexts& reason,
    const std::function<QString(const QString& french, const QString& english)>& tr) {
    const QString french = QStringLiteral("Ouverture de banque impossible: ") +
                           asSentence(reason.french) +
                           QStringLiteral(
                               " Le fichier ne sera pas modifie avant d'avoir ete "
                               "recharge.");
    const QString english = QStringLiteral("The contour bank could not be opened: ") +
                            asSentence(reason.english) +
                            QStringLiteral(
                                " Its file will not be changed until it is loaded "
                                "again.");
    return tr ? tr(french, english) : french;
}

// Adds up the shapes the reader left out of each entry: entries with 2, 0 and 1 skipped shapes
// report 3. An empty result means nothing was lost, and the callers test for it to decide whether
// to say anything.
QString skippedShapesNotice(
    const ContourBankFile& bank,
    const std::function<QString(const QString& french, const QString& english)>& tr) {
    std::size_t skipped = 0;
    for (const ContourBankEntry& entry : bank.entries) {
        skipped += entry.skippedShapes;
    }
    if (skipped == 0) {
        return {};
    }
    const QString count = QString::number(skipped);
    const QString french =
        QStringLiteral("Banque de traces: %1 formes illisibles laissees de cote.").arg(count);
    const QString english =
        QStringLiteral("Contour bank: %1 unreadable shapes left out.").arg(count);
    return tr ? tr(french, english) : french;
}

namespace {

// Watermarks are kept out of the bank, from both the saved shapes and the previews.
bool isWatermark(const ShapePtr& shape) {
    return shape->type() == ShapeType::watermark;
}

}  // namespace

// Starts with an empty bank instead of a null pointer, so the rest of the class can dereference
// bank_ without a test.
ContourBankFlow::ContourBankFlow(const PageContext& context, Hooks hooks)
    : context_(context),
      hooks_(std::move(hooks)),
      settings_(context.settings),
      tools_(context.toolLibrary),
      bank_(std::make_shared<const ContourBankFile>(ContourBankFile::empty())) {}

ContourBankFlow::~ContourBankFlow() {
    *alive_ = false;
    // The start-up load still reading is waited for: it uses nothing of
    // this flow, but its thread must not outlive the program's data.
    loadContext_.reset();
    // Waiting on a failed future raises the load's exception, and one that left the destructor
    // would end the program.
    try {
        startupLoad_.waitForFinished();
    } catch (...) {
        // Its error concerns a bank no longer shown.
    }
}

void ContourBankFlow::show(const QString& text) const {
    if (context_.showSnack) {
        context_.showSnack(text);
    }
}

// Replaces the pointer and leaves the former bank unchanged, so whoever still holds the old
// snapshot keeps reading consistent data. Changes to the bank must go through here with a new
// copy; the pointee is const.
void ContourBankFlow::setBank(ContourBankFile bank) {
    bank_ = std::make_shared<const ContourBankFile>(std::move(bank));
}

// Makes a bank that was read successfully the active one and lifts any block on writing. The
// folder is checked after setBank because it must exist in the new bank; otherwise the root opens.
// The notice of lost shapes is returned, not shown, so that the caller can join it to its own
// message.
QString ContourBankFlow::applyLoaded(const QString& path, ContourBankFile bank) {
    path_ = path;
    blockedPath_.reset();
    setBank(std::move(bank));
    folder_ = validContourBankFolderPath(folder_, *bank_);
    context_.rebuild();
    return skippedShapesNotice(*bank_, context_.tr);
}

void ContourBankFlow::showWithNotice(const QString& text, const QString& notice) const {
    show(notice.isEmpty() ? text : text + QLatin1Char(' ') + notice);
}

void ContourBankFlow::initContourBank() {
    const QString path = settings_.value(kPathPreference).toString().trimmed();
    if (path.isEmpty()) {
        return;
    }
    // Read on a thread of the pool, so that the window shows at once
    // whatever the file holds; the bank is applied once read, or as soon as
    // an operation of the bank needs it.
    startupPath_ = path;
    // The task works on its own copies of the store and the path and does not reach into this
    // object from the pool thread.
    startupLoad_ =
        runInBackground<ContourBankFile>([store = store_, path] { return store.load(path); });
    // The continuation takes the future and not its result, so it also runs when the load failed
    // and the error can be reported. With loadContext_ as context it runs in that object's thread.
    // If an operation has settled the load before, this call finds startupPath_ empty and does
    // nothing.
    startupLoad_.then(loadContext_.get(),
                      [this](const QFuture<ContourBankFile>&) { settleStartupLoad(); });
}

// Finishes the start-up load exactly once, whoever comes first: its continuation or an operation
// that needs the bank. In the second case the caller blocks until the file is read. Without this
// step, a late result could replace a bank the user has already changed.
void ContourBankFlow::settleStartupLoad() {
    if (!startupPath_) {
        return;
    }
    // The path doubles as the mark of a pending load. It is cleared before anything else, so that
    // a nested call, for example from the rebuild below, returns at once.
    const QString path = *std::exchange(startupPath_, std::nullopt);
    try {
        // Both raise the load's error.
        startupLoad_.waitForFinished();
        // Silent unless the bank lost shapes on reading.
        const QString notice = applyLoaded(path, startupLoad_.result());
        if (!notice.isEmpty()) {
            show(notice);
        }
    } catch (const std::exception& error) {
        // The path stays active so that the user sees which bank it is, but
        // its file is kept: an empty bank must not replace it.
        path_ = path;
        // writablePath throws for this path as long as the mark stands; applyLoaded removes it
        // after a successful read.
        blockedPath_ = path;
        setBank(ContourBankFile::empty());
        folder_.clear();
        context_.rebuild();
        show(blockedBankMessage(bankErrorTexts(error), context_.tr));
    }
}

// Reads a bank and makes it active. The file is read before anything is changed, so a failed load
// leaves the current bank, path, folder and stored preference as they were and just shows the
// reason.
void ContourBankFlow::loadContourBankFromPath(const QString& path) {
    settleStartupLoad();
    const QString file = withBankExtension(path);
    // A copy of the shared pointer, so that the flag can still be read if this object is destroyed
    // before the check below.
    const std::shared_ptr<bool> alive = alive_;
    // A change still being written must reach the file before it is read.
    waitForWrites();
    QString notice;
    try {
        ContourBankFile loaded = store_.load(file);
        saveContourBankPathToPrefs(file);
        if (!*alive) {
            return;
        }
        notice = applyLoaded(file, std::move(loaded));
    } catch (const std::exception& error) {
        show(QStringLiteral("Ouverture de banque impossible: ") + bankErrorText(error));
        return;
    }
    showWithNotice(QStringLiteral("Banque de traces chargee: ") + file, notice);
}

// Returns the active path, or asks for one if there is none yet. The chosen path is stored in the
// settings and becomes active at once, so later calls do not ask again. The result is empty when
// the user cancels or the flow was destroyed during the dialog.
std::optional<QString> ContourBankFlow::ensureContourBankPath() {
    settleStartupLoad();
    if (path_ && !path_->trimmed().isEmpty()) {
        return path_->trimmed();
    }
    const std::shared_ptr<bool> alive = alive_;
    const std::optional<QString> chosen =
        context_.fileDialogs.chooseSaveLocation(kBankTypes, kSuggestedName);
    if (!chosen || !*alive) {
        return std::nullopt;
    }
    const QString path = withBankExtension(*chosen);
    saveContourBankPathToPrefs(path);
    path_ = path;
    context_.rebuild();
    return path;
}

// An empty path removes the key, and initContourBank then loads nothing at the next start. The
// explicit sync writes the setting out now instead of at some later moment.
void ContourBankFlow::saveContourBankPathToPrefs(const QString& path) {
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty()) {
        settings_.remove(kPathPreference);
    } else {
        settings_.setValue(kPathPreference, trimmed);
    }
    settings_.sync();
}

// Tells two refusals apart: an empty result means that no file was chosen and needs no message,
// while the exception carries a reason for the user.
std::optional<QString> ContourBankFlow::writablePath() {
    const std::optional<QString> path = ensureContourBankPath();
    if (!path || path->isEmpty()) {
        return std::nullopt;
    }
    // The block holds for this one file, so choosing another path allows writing again.
    if (blockedPath_ && *blockedPath_ == *path) {
        throw FormatError(
            QStringLiteral("la banque %1 n'a pas pu etre lue; le fichier est conserve tel quel. "
                           "Rechargez-la ou choisissez un autre fichier.")
                .arg(*path));
    }
    return path;
}

// Saves in the calling thread, unlike writeAfterChange. It returns false when no file was chosen;
// a blocked path or a failed save reaches the caller as an exception.
bool ContourBankFlow::saveContourBank() {
    const std::optional<QString> path = writablePath();
    if (!path) {
        return false;
    }
    // An older snapshot still being written could otherwise land after this save and replace it.
    waitForWrites();
    store_.save(*path, *bank_);
    return true;
}

void ContourBankFlow::waitForWrites() {
    settleStartupLoad();
    writer_.wait();
}

void ContourBankFlow::openContourBankFile() {
    const std::shared_ptr<bool> alive = alive_;
    const std::optional<QString> chosen = context_.fileDialogs.openFile(kBankTypes);
    if (!chosen || !*alive) {
        return;
    }
    // A name made of spaces alone is refused here; withBankExtension would turn it into a file
    // name ending in .bqv.
    const QString path = chosen->trimmed();
    if (path.isEmpty()) {
        show(QStringLiteral("Impossible de memoriser ce fichier .bqv."));
        return;
    }
    loadContourBankFromPath(path);
}

void ContourBankFlow::createContourBankFile() {
    settleStartupLoad();
    const std::shared_ptr<bool> alive = alive_;
    const std::optional<QString> chosen =
        context_.fileDialogs.chooseSaveLocation(kBankTypes, kSuggestedName);
    if (!chosen || !*alive) {
        return;
    }
    const QString path = withBankExtension(*chosen);
    // If the chosen file is the active one, a change still being written must be in it before it
    // is read below.
    waitForWrites();
    QString notice;
    try {
        // An existing bank is read first and written back in the current
        // form; a file that cannot be read stops here, untouched.
        ContourBankFile bank =
            pathNamesNothing(path) ? ContourBankFile::empty() : store_.load(path);
        // Saved before it becomes active: if the save fails, the former bank, path and folder are
        // still in place when the message shows.
        store_.save(path, bank);
        saveContourBankPathToPrefs(path);
        if (!*alive) {
            return;
        }
        notice = applyLoaded(path, std::move(bank));
    } catch (const std::exception& error) {
        show(QStringLiteral("Creation de banque impossible: ") + bankErrorText(error));
        return;
    }
    showWithNotice(QStringLiteral("Banque de traces active: ") + path, notice);
}

// Also the way out of a blocked bank: once the file can be read again, the load clears the block.
// Without an active path it becomes an ordinary opening with the file dialog.
void ContourBankFlow::reloadContourBank() {
    settleStartupLoad();
    const QString path = path_.value_or(QString()).trimmed();
    if (path.isEmpty()) {
        openContourBankFile();
    } else {
        loadContourBankFromPath(path);
    }
}

// Writes the bank after the caller has already swapped it in and rebuilt the page, so the user
// does not wait for the disk. A refused path and a failed write are reported alike, with the undo
// run first. Where no undo is given, the change stays in memory, and the next write that succeeds
// carries it, since the whole bank is written each time.
void ContourBankFlow::writeAfterChange(const QString& done, const QString& failure,
                                       std::function<void()> undoOnFailure) {
    std::optional<QString> path;
    try {
        path = writablePath();
    } catch (const std::exception& error) {
        if (undoOnFailure) {
            undoOnFailure();
        }
        show(failure + bankErrorText(error));
        return;
    }
    if (!path) {
        return;
    }
    // Captured by value in the callback, because the write may end after the flow is gone. The
    // flag must be read there before any member is used.
    const std::shared_ptr<bool> alive = alive_;
    writer_.write(*path, bank_,
                  [this, alive, done, failure, undoOnFailure](std::exception_ptr error) {
                      if (!*alive) {
                          return;
                      }
                      if (!error) {
                          if (!done.isEmpty()) {
                              show(done);
                          }
                          return;
                      }
                      if (undoOnFailure) {
                          undoOnFailure();
                      }
                      try {
                          // An exception_ptr gives no access to its message, so the error is
                          // thrown again to be caught by type. Anything not derived from
                          // std::exception shows the failure text without a reason.
                          std::rethrow_exception(error);
                      } catch (const std::exception& caught) {
                          show(failure + bankErrorText(caught));
                      } catch (...) {
                          show(failure);
                      }
                  });
}

// Returns the normalized path if the bank lists exactly that folder, case included, and the empty
// path of the root otherwise. A folder "Tools" that was open when another bank was loaded
// therefore falls back to the root unless that bank has it too.
QString ContourBankFlow::validContourBankFolderPath(const QString& path,
                                                    const ContourBankFile& bank) {
    const QString normalized = normalizeContourBankFolderPath(path);
    if (normalized.isEmpty()) {
        return normalized;
    }
    const bool known =
        std::any_of(bank.folders.begin(), bank.folders.end(),
                    [&](const ContourBankFolder& f) { return f.path == normalized; });
    return known ? normalized : QString();
}

// Builds the folder list with the given path and its missing parents added. Adding "A/X" to a list
// that holds just "B" gives "A", "A/X", "B". An empty path adds nothing, but the list is still
// sorted and freed of duplicates.
std::vector<ContourBankFolder> ContourBankFlow::foldersWithPath(
    const std::vector<ContourBankFolder>& folders, const QString& path, MicroTime time) {
    std::vector<ContourBankFolder> ordered;
    std::map<QString, std::size_t> indexOf;
    for (const ContourBankFolder& folder : folders) {
        // The map gives each path its position in the ordered list. Of two folders with the same
        // path the later one wins, in the place of the first.
        const auto [it, inserted] = indexOf.emplace(folder.path, ordered.size());
        if (inserted) {
            ordered.push_back(folder);
        } else {
            ordered[it->second] = folder;
        }
    }
    // Climbs from the new folder to the root. A folder already listed is not inserted again and so
    // keeps its own times.
    for (QString current = normalizeContourBankFolderPath(path); !current.isEmpty();
         current = contourBankParentPath(current)) {
        if (indexOf.emplace(current, ordered.size()).second) {
            ordered.push_back(ContourBankFolder{current, time, time});
        }
    }
    // Sorting ignores case; paths that differ in case alone count as equal and keep their order,
    // which is why the sort must be stable.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const ContourBankFolder& a, const ContourBankFolder& b) {
                         return a.path.toLower() < b.path.toLower();
                     });
    return ordered;
}

void ContourBankFlow::setContourBankFolder(const QString& path) {
    settleStartupLoad();
    folder_ = validContourBankFolderPath(path, *bank_);
    context_.rebuild();
}

void ContourBankFlow::createContourBankFolder(const QString& name) {
    settleStartupLoad();
    // The name is taken relative to the open folder: "B" typed while "A" is open gives "A/B".
    const QString path = normalizeContourBankFolderPath(
        folder_.isEmpty() ? name : folder_ + QLatin1Char('/') + name);
    if (path.isEmpty()) {
        show(QStringLiteral("Nom de dossier invalide."));
        return;
    }
    const std::vector<ContourBankFolder>& folders = bank_->folders;
    if (std::any_of(folders.begin(), folders.end(),
                    [&](const ContourBankFolder& f) { return f.path == path; })) {
        show(QStringLiteral("Ce dossier existe deja."));
        return;
    }
    const MicroTime now = currentMicroTime();
    setBank(bank_->copyWith(now, {.folders = foldersWithPath(folders, path, now)}));
    folder_ = path;
    context_.rebuild();
    writeAfterChange(QStringLiteral("Dossier cree: ") + path,
                     QStringLiteral("Creation du dossier impossible: "));
}

// Deletes empty folders only; entries or subfolders at any depth below the path stop it before the
// question is asked.
void ContourBankFlow::deleteContourBankFolder(const QString& folderPath) {
    settleStartupLoad();
    const QString path = normalizeContourBankFolderPath(folderPath);
    if (path.isEmpty()) {
        return;
    }
    // The slash keeps neighbours apart: with "A/" as prefix, "A/X" counts as inside "A" but "AB"
    // does not.
    const QString prefix = path + QLatin1Char('/');
    const ContourBankFile& bank = *bank_;
    const bool holdsEntries =
        std::any_of(bank.entries.begin(), bank.entries.end(), [&](const ContourBankEntry& e) {
            return e.folderPath == path || e.folderPath.startsWith(prefix);
        });
    const bool holdsFolders =
        std::any_of(bank.folders.begin(), bank.folders.end(),
                    [&](const ContourBankFolder& f) { return f.path.startsWith(prefix); });
    if (holdsEntries || holdsFolders) {
        show(QStringLiteral("Le dossier doit etre vide pour etre supprime."));
        return;
    }
    const std::shared_ptr<bool> alive = alive_;
    // Without a confirm hook the answer counts as no.
    const bool yes = hooks_.confirm && hooks_.confirm(QStringLiteral("Supprimer le dossier"),
                                                      QStringLiteral("Supprimer le dossier \"") +
                                                          path + QStringLiteral("\" ?"));
    if (!yes || !*alive) {
        return;
    }
    std::vector<ContourBankFolder> kept;
    // Read from bank_ again and not through the reference taken above: the bank may have been
    // replaced while the question was open, and the reference would then point to a freed one.
    for (const ContourBankFolder& folder : bank_->folders) {
        if (folder.path != path) {
            kept.push_back(folder);
        }
    }
    setBank(bank_->copyWith(currentMicroTime(), {.folders = std::move(kept)}));
    // The deleted folder may be the open one, so its parent is shown instead.
    folder_ = contourBankParentPath(path);
    context_.rebuild();
    writeAfterChange(QStringLiteral("Dossier supprime."),
                     QStringLiteral("Suppression du dossier impossible: "));
}

void ContourBankFlow::editContourBankEntry(const ContourBankEntry& entry) {
    settleStartupLoad();
    const std::shared_ptr<bool> alive = alive_;
    const std::optional<ContourBankEntryMetadata> edited =
        hooks_.askEntry ? hooks_.askEntry(static_cast<int>(entry.shapes.size()), &entry, QString())
                        : std::nullopt;
    if (!edited || !*alive) {
        return;
    }
    const MicroTime now = currentMicroTime();
    // Copied after the dialog has closed, so that changes made to the bank meanwhile are kept. The
    // entry is then found by its id, as its position may have changed.
    std::vector<ContourBankEntry> entries = bank_->entries;
    for (ContourBankEntry& e : entries) {
        if (e.id == entry.id) {
            e = e.copyWith(now, {.name = edited->name,
                                 .reference = edited->reference,
                                 .description = edited->description,
                                 .customFields = edited->customFields});
        }
    }
    setBank(bank_->copyWith(now, {.entries = std::move(entries)}));
    context_.rebuild();
    writeAfterChange(QStringLiteral("Trace mis a jour: ") + edited->name,
                     QStringLiteral("Modification impossible: "));
}

// The entry is filtered out by id from the bank as it stands after the question, not from an
// earlier copy.
void ContourBankFlow::deleteContourBankEntry(const ContourBankEntry& entry) {
    settleStartupLoad();
    const std::shared_ptr<bool> alive = alive_;
    const bool yes = hooks_.confirm && hooks_.confirm(QStringLiteral("Supprimer le trace"),
                                                      QStringLiteral("Supprimer \"") + entry.name +
                                                          QStringLiteral("\" de la banque ?"));
    if (!yes || !*alive) {
        return;
    }
    std::vector<ContourBankEntry> entries;
    for (const ContourBankEntry& e : bank_->entries) {
        if (e.id != entry.id) {
            entries.push_back(e);
        }
    }
    setBank(bank_->copyWith(currentMicroTime(), {.entries = std::move(entries)}));
    context_.rebuild();
    writeAfterChange(QStringLiteral("Trace supprime de la banque."),
                     QStringLiteral("Suppression impossible: "));
}

// An empty target is the root. The entry's new folder and the folder list change in one copy of
// the bank, so an entry does not point to a folder the list lacks.
void ContourBankFlow::moveContourBankEntry(const ContourBankEntry& entry,
                                           const QString& folderPath) {
    settleStartupLoad();
    const QString target = normalizeContourBankFolderPath(folderPath);
    const MicroTime now = currentMicroTime();
    std::vector<ContourBankEntry> entries = bank_->entries;
    for (ContourBankEntry& e : entries) {
        if (e.id == entry.id) {
            e = e.copyWith(now, {.folderPath = target});
        }
    }
    setBank(bank_->copyWith(now, {.entries = std::move(entries),
                                  .folders = foldersWithPath(bank_->folders, target, now)}));
    context_.rebuild();
    writeAfterChange(target.isEmpty()
                         ? QStringLiteral("Trace deplace vers Racine.")
                         : QStringLiteral("Trace deplace vers ") + target + QLatin1Char('.'),
                     QStringLiteral("Deplacement impossible: "));
}

void ContourBankFlow::saveSelectedContoursToContourBank(const QString& folderPath) {
    const EditorController& c = context_.controller;
    ShapeList shapes;
    // Going through the controller's shapes stores the selection in their order there. If nothing
    // but watermarks is selected, the list stays empty and the message given below is shown.
    for (const ShapePtr& shape : c.shapes()) {
        if (c.isSelected(shape) && !isWatermark(shape)) {
            shapes.push_back(shape);
        }
    }
    saveShapesToContourBank(
        shapes, folderPath,
        QStringLiteral("Aucun contour selectionne a enregistrer dans la banque."));
}

void ContourBankFlow::saveCurrentWorkspaceToContourBank(const QString& folderPath) {
    ShapeList shapes;
    for (const ShapePtr& shape : context_.controller.shapes()) {
        if (!isWatermark(shape)) {
            shapes.push_back(shape);
        }
    }
    saveShapesToContourBank(shapes, folderPath,
                            QStringLiteral("Aucun contour a enregistrer dans la banque."));
}

// Common end of both save commands. It asks for the entry's details, then for a file if none is
// active, and only then builds the entry, so cancelling either dialog leaves the list of entries
// as it was.
void ContourBankFlow::saveShapesToContourBank(const ShapeList& shapes, const QString& folderPath,
                                              const QString& emptyMessage) {
    settleStartupLoad();
    if (shapes.empty()) {
        show(emptyMessage);
        return;
    }
    const std::shared_ptr<bool> alive = alive_;
    const std::optional<ContourBankEntryMetadata> metadata =
        hooks_.askEntry
            ? hooks_.askEntry(static_cast<int>(shapes.size()), nullptr,
                              hooks_.projectBaseName ? hooks_.projectBaseName() : QString())
            : std::nullopt;
    if (!metadata || !*alive) {
        return;
    }
    const std::optional<QString> path = ensureContourBankPath();
    if (!path || path->isEmpty() || !*alive) {
        return;
    }
    // One time serves the entry's creation, its update and the bank, so the three agree.
    const MicroTime now = currentMicroTime();
    ContourBankEntry entry;
    entry.id = newContourBankEntryId();
    entry.name = metadata->name;
    entry.reference = metadata->reference;
    entry.description = metadata->description;
    entry.customFields = metadata->customFields;
    entry.createdAt = now;
    entry.updatedAt = now;
    for (const ShapePtr& shape : shapes) {
        // The entry stores serialized shapes rather than the shape pointers, so later edits on the
        // canvas do not change it.
        entry.shapes.push_back(cloneJsonMap(serializeShape(*shape)));
    }
    entry.boundsMm = CanvasSelection::boundsForShapes(shapes);
    entry.folderPath = normalizeContourBankFolderPath(folderPath);
    entry.previewContours = buildContourBankPreviewContours(shapes);

    // The new entry goes to the front of the list, ahead of the older ones.
    std::vector<ContourBankEntry> entries{entry};
    entries.insert(entries.end(), bank_->entries.begin(), bank_->entries.end());
    setBank(bank_->copyWith(now, {.entries = std::move(entries)}));
    context_.rebuild();
    // An entry whose save failed is taken back out: listed, it would pass
    // for saved. Its shapes are still on the canvas.
    writeAfterChange(QStringLiteral("Trace ajoute a la banque: ") + entry.name,
                     QStringLiteral("Enregistrement dans la banque impossible: "),
                     [this, id = entry.id] { dropEntry(id); });
}

// Takes back a single entry instead of restoring the former bank, since other changes may have
// been made while the write ran. If the entry is already gone, for example because another bank
// was loaded, nothing happens. The bank keeps its update time.
void ContourBankFlow::dropEntry(const QString& id) {
    std::vector<ContourBankEntry> entries = bank_->entries;
    const auto removed =
        std::erase_if(entries, [&](const ContourBankEntry& e) { return e.id == id; });
    if (removed == 0) {
        return;
    }
    setBank(bank_->copyWith(bank_->updatedAt, {.entries = std::move(entries)}));
    context_.rebuild();
}

// Builds the simplified outlines kept with an entry. The limit on contours counts over all the
// shapes together, so the shapes after the point where it is reached have no part in the preview.
// Contours with fewer than two points draw no line and do not count.
std::vector<ContourBankPreviewContour> ContourBankFlow::buildContourBankPreviewContours(
    const ShapeList& shapes) {
    std::vector<ContourBankPreviewContour> contours;
    for (const ShapePtr& shape : shapes) {
        if (isWatermark(shape)) {
            continue;
        }
        for (const PolylineContour& polyline : shape->outlinePolylines(kPreviewStepMm)) {
            std::vector<QPointF> points = sampleContourPreviewPoints(polyline.points);
            if (points.size() < 2) {
                continue;
            }
            contours.push_back(ContourBankPreviewContour{std::move(points), polyline.closed});
            if (static_cast<int>(contours.size()) >= kMaxPreviewContours) {
                return contours;
            }
        }
    }
    return contours;
}

// Thins a long contour to the limit by taking points at even steps; shorter ones are returned
// whole. With 10 points and a limit of 4, the step is 2.5 and the indexes are 0, 2, 5 and 7. The
// last point is therefore not necessarily kept.
std::vector<QPointF> ContourBankFlow::sampleContourPreviewPoints(
    const std::vector<QPointF>& points) {
    const std::size_t n = points.size();
    if (n <= static_cast<std::size_t>(kMaxPreviewPoints)) {
        return points;
    }
    std::vector<QPointF> sampled;
    sampled.reserve(kMaxPreviewPoints);
    for (int i = 0; i < kMaxPreviewPoints; ++i) {
        // The division is done in floating point, as a whole-number step of 2 in that example
        // would stop at index 6 and leave more of the end out. The clamp keeps the index within
        // the list whatever the rounding.
        const double at = std::floor(static_cast<double>(n) / kMaxPreviewPoints * i);
        const auto index =
            static_cast<std::size_t>(std::clamp(at, 0.0, static_cast<double>(n - 1)));
        sampled.push_back(points[index]);
    }
    return sampled;
}

// The returned function keeps the bare parent pointer, so the parent must still exist whenever it
// is called.
ContourBankFlow::AskEntry ContourBankFlow::windowAskEntry(QWidget* parent) {
    return [parent](int shapeCount, const ContourBankEntry* initial, const QString& name) {
        return ContourBankEntryDialog::ask(shapeCount, initial, name, parent);
    };
}

ContourBankFlow::Confirm ContourBankFlow::windowConfirm(QWidget* parent) {
    return [parent](const QString& title, const QString& text) {
        QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
        box.addButton(QStringLiteral("Annuler"), QMessageBox::RejectRole);
        QPushButton* yes = box.addButton(QStringLiteral("Supprimer"), QMessageBox::AcceptRole);
        box.exec();
        // Comparing with the one accepting button makes every other way of closing the box, Escape
        // included, count as no.
        return box.clickedButton() == yes;
    };
}

void ContourBankFlow::togglePanel() {
    panelVisible_ = !panelVisible_;
    context_.rebuild();
}

// Drag moves call this repeatedly with the same value; the test limits the rebuild to real
// changes.
void ContourBankFlow::setDropHover(bool on) {
    if (dropHover_ != on) {
        dropHover_ = on;
        context_.rebuild();
    }
}

// Connects the flow to its widgets. The callbacks capture this object, so the panel must not call
// them after the flow is gone. The panel and the canvas must not be null, whereas the rail button
// may be.
void ContourBankFlow::attachWidgets(ContourBankPanel* panel, QToolButton* railButton,
                                    BoardCanvas* canvas) {
    panel_ = panel;
    railButton_ = railButton;
    if (railButton_) {
        // A button that is not checkable ignores setChecked, which syncWidgets uses to show
        // whether the panel is open.
        railButton_->setCheckable(true);
    }
    dropTarget_ = std::make_unique<ContourBankDropTarget>(*this, canvas);
    ContourBankPanelCallbacks callbacks;
    callbacks.onHide = [this] { togglePanel(); };
    callbacks.onOpenBank = [this] { openContourBankFile(); };
    callbacks.onCreateBank = [this] { createContourBankFile(); };
    callbacks.onReloadBank = [this] { reloadContourBank(); };
    callbacks.onSavePlate = [this](const QString& f) { saveCurrentWorkspaceToContourBank(f); };
    callbacks.onSaveSelection = [this](const QString& f) { saveSelectedContoursToContourBank(f); };
    callbacks.onInsertAtCenter = [this](const ContourBankEntry& e) {
        insertContourBankEntryAtCenter(e);
    };
    callbacks.onModifyEntry = [this](const ContourBankEntry& e) { editContourBankEntry(e); };
    callbacks.onDeleteEntry = [this](const ContourBankEntry& e) { deleteContourBankEntry(e); };
    callbacks.onSelectFolder = [this](const QString& f) { setContourBankFolder(f); };
    callbacks.onCreateFolder = [this](const QString& name) { createContourBankFolder(name); };
    callbacks.onDeleteFolder = [this](const QString& f) { deleteContourBankFolder(f); };
    callbacks.onMoveEntry = [this](const ContourBankEntry& e, const QString& f) {
        moveContourBankEntry(e, f);
    };
    panel_->setCallbacks(std::move(callbacks));
}

// Brings the widgets in line with the flow's state; it changes none of that state itself. Parts
// not attached are skipped, so it may run before attachWidgets. The panel is also told whether the
// bank can be written.
void ContourBankFlow::syncWidgets() {
    if (panel_) {
        panel_->setState(panelVisible_, bank_, folder_, path_, !writesBlocked());
    }
    if (railButton_) {
        railButton_->setChecked(panelVisible_);
        railButton_->setToolTip(panelVisible_
                                    ? context_.tr(QStringLiteral("Replier la banque de contours"),
                                                  QStringLiteral("Collapse contour bank"))
                                    : context_.tr(QStringLiteral("Ouvrir la banque de contours"),
                                                  QStringLiteral("Open contour bank")));
    }
    if (dropTarget_) {
        dropTarget_->sync(dropHover_);
    }
}

}  // namespace quarv
