#pragma once

#include <QString>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "document/history_snapshot.h"
#include "utils/json_text.h"

namespace quarv {

// Undo and redo over whole-document snapshots. A snapshot is the compact JSON
// text of the document without save time and view state (held in pieces that
// snapshots share); two states are the same for the history exactly when
// their texts are equal. Changes between a
// begin and an end of a transaction become one step.
class UndoHistory {
  public:
    static constexpr std::size_t kMaxSnapshots = 100;
    // The most memory the texts of the steps of one stack may hold, counted
    // once for what steps share: the oldest steps go beyond it, the newest
    // always stays. A document of large paths takes tens of megabytes a step.
    static constexpr std::size_t kMaxSnapshotBytes = std::size_t(256) << 20;

    // `encode` gives the current snapshot; `load` replaces the document by a
    // decoded snapshot (the project reader) and may throw a FormatError.
    // `showMessage` receives "Undo failed: " and the error when a snapshot
    // cannot be loaded; without it the failure is not reported.
    UndoHistory(std::function<HistorySnapshot()> encode, std::function<void(const Json&)> load,
                std::function<void(const QString&)> showMessage = {})
        : encode_(std::move(encode)),
          load_(std::move(load)),
          showMessage_(std::move(showMessage)) {}

    // Snapshots are then applied to the document by `apply` (see
    // ControllerSnapshots::apply), and parsed whole for `load` only where it
    // gives false, having changed nothing. It may throw what `load` and
    // parseJsonText throw.
    void setSnapshotApplier(std::function<bool(const HistorySnapshot&)> apply) {
        apply_ = std::move(apply);
    }
    // A transaction then ends on the snapshot `encodeAtEnd` gives instead
    // of `encode`: the one the notifications during the transaction made.
    // An edit made in place inside a transaction is then followed by a
    // notification, or by recordHistoryChangeIfNeeded, before it ends.
    void setTransactionEndEncoder(std::function<HistorySnapshot()> encodeAtEnd) {
        encodeAtEnd_ = std::move(encodeAtEnd);
    }
    // `dropped` is told when steps first go for `kMaxSnapshotBytes` since the
    // history was last reset, so that the user hears of it once.
    void setStepsDroppedNotice(std::function<void()> dropped) {
        stepsDropped_ = std::move(dropped);
    }

    // Called after every controller notification: pushes the previous state
    // when the document changed outside a transaction.
    void recordHistoryChangeIfNeeded();
    // Transactions do not nest: the outermost wins. A begin while one is open
    // is ignored; an end closes the open transaction (HistoryTransaction only
    // ends the one it opened).
    void beginHistoryTransaction();
    void endHistoryTransaction();
    // Both stacks emptied, saved and last-seen states set to the current one.
    void resetHistory();
    void undo();
    void redo();
    bool hasUnsavedProjectChanges() const;
    // The save flow: the current document is the saved one. Outside a
    // transaction it is the one of the last recorded snapshot.
    void markSaved();

    // Counts the changes of the document seen so far (view state apart), so
    // that views of it can tell whether what they drew is still current.
    // markDocumentChanged counts a change the snapshots cannot see (text
    // outlines once the fonts are in).
    std::uint64_t documentRevision() const { return documentRevision_; }
    void markDocumentChanged() { ++documentRevision_; }

    // The snapshot of the document as the history last saw it.
    const HistorySnapshot& currentSnapshot() const { return lastHistorySnapshot_; }
    bool canUndo() const { return !undoSnapshots_.empty(); }
    bool canRedo() const { return !redoSnapshots_.empty(); }
    bool transactionOpen() const { return transactionOpen_; }
    const std::deque<HistorySnapshot>& undoSnapshots() const { return undoSnapshots_; }
    const std::deque<HistorySnapshot>& redoSnapshots() const { return redoSnapshots_; }

  private:
    void setLastSnapshot(HistorySnapshot snapshot);
    // The document's snapshot: the one last recorded, outside a transaction
    // and a load, else encoded now.
    HistorySnapshot documentSnapshot() const;
    void pushHistorySnapshot(std::deque<HistorySnapshot>& stack, const HistorySnapshot& snapshot);
    void applyHistorySnapshot(const HistorySnapshot& snapshot);
    // Tells of steps dropped for their memory, once.
    void noteDropped(bool dropped);

    std::function<HistorySnapshot()> encode_;
    std::function<HistorySnapshot()> encodeAtEnd_;
    std::function<void(const Json&)> load_;
    std::function<bool(const HistorySnapshot&)> apply_;
    std::function<void(const QString&)> showMessage_;
    std::function<void()> stepsDropped_;
    bool stepsDroppedTold_ = false;
    std::deque<HistorySnapshot> undoSnapshots_;
    std::deque<HistorySnapshot> redoSnapshots_;
    HistorySnapshot lastHistorySnapshot_;
    HistorySnapshot savedSnapshot_;
    bool transactionOpen_ = false;
    HistorySnapshot transactionStart_;
    bool applyingHistory_ = false;
    // Whether a snapshot was recorded since the last one began to be applied.
    bool recordedWhileApplying_ = false;
    std::uint64_t documentRevision_ = 0;
};

// What an undo says of a snapshot that cannot be read: "Invalid history
// snapshot.".
QString invalidHistorySnapshotReason();

// Opens a history transaction for its lifetime, so that no early return or
// exception leaves one open.
class HistoryTransaction {
  public:
    // A guard made while a transaction is already open leaves it alone, so
    // the outermost transaction wins and its edits stay one step.
    explicit HistoryTransaction(UndoHistory& history)
        : history_(history), owner_(!history.transactionOpen()) {
        if (owner_) {
            history_.beginHistoryTransaction();
        }
    }
    ~HistoryTransaction() {
        if (owner_) {
            history_.endHistoryTransaction();
        }
    }
    HistoryTransaction(const HistoryTransaction&) = delete;
    HistoryTransaction& operator=(const HistoryTransaction&) = delete;

  private:
    UndoHistory& history_;
    bool owner_;
};

}  // namespace quarv
