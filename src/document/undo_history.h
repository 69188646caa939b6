#pragma once

#include <QString>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "document/history_snapshot.h"
#include "utils/json_text.h"

namespace quarv {

// What the undo history takes the document by, and gives it back by: its
// snapshots, and the document replaced by one of them. ControllerSnapshots
// is the one of an editor's document.
class HistorySnapshots {
  public:
    virtual ~HistorySnapshots() = default;

    // The snapshot of the document as it stands.
    virtual HistorySnapshot encode() = 0;
    // The snapshot a transaction ends on: the one the notifications during
    // the transaction made. An edit made in place inside a transaction is
    // followed by a notification, or by recordHistoryChangeIfNeeded, before
    // it ends.
    virtual HistorySnapshot encodeNotified() { return encode(); }
    // A notification the history takes no snapshot at (one inside a
    // transaction): the next snapshot encoded covers its changes too.
    virtual void passOver() {}
    // Replaces the document by `snapshot`, read back over the document
    // where that can be done, else from its whole text
    // (parseHistorySnapshot). Raises a FormatError (or a JsonTextError, for
    // a text the encoder did not write) with the document left as it was.
    virtual void load(const HistorySnapshot& snapshot) = 0;
};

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

    // The history of the document `snapshots` takes and loads.
    // `showMessage` receives "Undo failed: " and the error when a snapshot
    // cannot be loaded; without it the failure is not reported.
    explicit UndoHistory(HistorySnapshots& snapshots,
                         std::function<void(const QString&)> showMessage = {});
    // The same with snapshots made of functions: `encode` gives the current
    // snapshot; `load` replaces the document by a decoded snapshot (the
    // project reader) and may throw a FormatError.
    UndoHistory(std::function<HistorySnapshot()> encode, std::function<void(const Json&)> load,
                std::function<void(const QString&)> showMessage = {});
    ~UndoHistory();
    UndoHistory(const UndoHistory&) = delete;
    UndoHistory& operator=(const UndoHistory&) = delete;

    // Of a history made of functions: snapshots are then applied to the
    // document by `apply` (see ControllerSnapshots::apply), and parsed whole
    // for `load` only where it gives false, having changed nothing. It may
    // throw what `load` and parseJsonText throw.
    void setSnapshotApplier(std::function<bool(const HistorySnapshot&)> apply);
    // Of a history made of functions: a transaction then ends on the
    // snapshot `encodeAtEnd` gives instead of `encode` (see
    // HistorySnapshots::encodeNotified).
    void setTransactionEndEncoder(std::function<HistorySnapshot()> encodeAtEnd);
    // `dropped` is told when steps first go for `kMaxSnapshotBytes` since the
    // history was last reset, so that the user hears of it once.
    void setStepsDroppedNotice(std::function<void()> dropped) {
        stepsDropped_ = std::move(dropped);
    }

    // Called after every controller notification: pushes the previous state
    // when the document changed outside a transaction. Inside one, nothing
    // is encoded until it ends (a gesture's moves cost no snapshot each):
    // the document is then counted as changed at each notification.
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
    // The bytes of text each step holds, counted once (snapshotBytes).
    const std::deque<std::size_t>& undoStepBytes() const { return undoBytes_; }
    const std::deque<std::size_t>& redoStepBytes() const { return redoBytes_; }

  private:
    void setLastSnapshot(HistorySnapshot snapshot);
    // The document's snapshot: the one last recorded, outside a transaction
    // and a load, else encoded now.
    HistorySnapshot documentSnapshot() const;
    // A stack of steps, for each step but the newest the bytes of text it
    // holds beyond the step after it (counted when that step came), and the
    // bytes each step holds.
    struct Stack {
        std::deque<HistorySnapshot>& steps;
        std::deque<std::size_t>& beyondNext;
        std::deque<std::size_t>& bytes;
    };
    Stack undoStack() { return {undoSnapshots_, undoBeyondNext_, undoBytes_}; }
    Stack redoStack() { return {redoSnapshots_, redoBeyondNext_, redoBytes_}; }
    bool pushSnapshot(Stack stack, HistorySnapshot&& snapshot);
    void pushHistorySnapshot(Stack stack, const HistorySnapshot& snapshot);
    static void clearStack(Stack stack);
    static HistorySnapshot popStack(Stack stack);
    void applyHistorySnapshot(const HistorySnapshot& snapshot);
    // Tells of steps dropped for their memory, once.
    void noteDropped(bool dropped);

    // The snapshots made of functions, for a history made of them.
    class Functions;
    std::unique_ptr<Functions> functions_;
    HistorySnapshots& snapshots_;
    std::function<void(const QString&)> showMessage_;
    std::function<void()> stepsDropped_;
    bool stepsDroppedTold_ = false;
    std::deque<HistorySnapshot> undoSnapshots_;
    std::deque<HistorySnapshot> redoSnapshots_;
    std::deque<std::size_t> undoBeyondNext_;
    std::deque<std::size_t> redoBeyondNext_;
    std::deque<std::size_t> undoBytes_;
    std::deque<std::size_t> redoBytes_;
    // What the snapshot counted last holds: a step is counted by what
    // changed since.
    class PieceTally;
    std::unique_ptr<PieceTally> tally_;
    HistorySnapshot lastHistorySnapshot_;
    HistorySnapshot savedSnapshot_;
    bool transactionOpen_ = false;
    HistorySnapshot transactionStart_;
    bool applyingHistory_ = false;
    // Whether a snapshot was recorded since the last one began to be applied.
    bool recordedWhileApplying_ = false;
    std::uint64_t documentRevision_ = 0;
};

// The bytes of the texts of `snapshot`, each counted once (a shape stands
// in its plateau's list and in the top-level one): what the history counts
// a step's memory by.
std::size_t snapshotBytes(const HistorySnapshot& snapshot);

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
