#include "document/undo_history.h"

#include <utility>

#include "utils/format_error.h"
#include "utils/json_text.h"

namespace quarv {

namespace {

// Snapshots are moved onto a stack, not copied, where the caller has no
// further use for them.
void pushSnapshot(std::deque<HistorySnapshot>& stack, HistorySnapshot&& text) {
    if (text.empty() || (!stack.empty() && stack.back() == text)) {
        return;
    }
    stack.push_back(std::move(text));
    if (stack.size() > UndoHistory::kMaxSnapshots) {
        stack.pop_front();
    }
}

}  // namespace

void UndoHistory::pushHistorySnapshot(std::deque<HistorySnapshot>& stack,
                                      const HistorySnapshot& text) {
    pushSnapshot(stack, HistorySnapshot(text));
}

void UndoHistory::setLastSnapshot(HistorySnapshot text) {
    if (text != lastHistorySnapshot_) {
        ++documentRevision_;
    }
    lastHistorySnapshot_ = std::move(text);
}

void UndoHistory::recordHistoryChangeIfNeeded() {
    HistorySnapshot now = encode_();
    if (!applyingHistory_ && !lastHistorySnapshot_.empty()) {
        if (now == lastHistorySnapshot_) {
            return;
        }
        if (!transactionOpen_) {
            // The previous state goes onto the undo stack as it is.
            HistorySnapshot previous = std::exchange(lastHistorySnapshot_, std::move(now));
            ++documentRevision_;
            pushSnapshot(undoSnapshots_, std::move(previous));
            redoSnapshots_.clear();
            return;
        }
    }
    recordedWhileApplying_ = applyingHistory_;
    setLastSnapshot(std::move(now));
}

void UndoHistory::beginHistoryTransaction() {
    if (applyingHistory_ || transactionOpen_) {
        return;
    }
    if (lastHistorySnapshot_.empty()) {
        setLastSnapshot(encode_());
    }
    transactionStart_ = lastHistorySnapshot_;
    transactionOpen_ = true;
}

void UndoHistory::endHistoryTransaction() {
    if (!transactionOpen_) {
        return;
    }
    transactionOpen_ = false;
    const HistorySnapshot start = std::move(transactionStart_);
    transactionStart_ = {};
    setLastSnapshot(encodeAtEnd_ ? encodeAtEnd_() : encode_());
    if (!start.empty() && start != lastHistorySnapshot_) {
        pushHistorySnapshot(undoSnapshots_, start);
        redoSnapshots_.clear();
    }
}

void UndoHistory::resetHistory() {
    undoSnapshots_.clear();
    redoSnapshots_.clear();
    transactionOpen_ = false;
    transactionStart_ = {};
    applyingHistory_ = false;
    setLastSnapshot(encode_());
    savedSnapshot_ = lastHistorySnapshot_;
}

HistorySnapshot UndoHistory::documentSnapshot() const {
    // Outside a transaction every change of the document is followed by a
    // notification, which records it.
    return transactionOpen_ || applyingHistory_ || lastHistorySnapshot_.empty()
               ? encode_()
               : lastHistorySnapshot_;
}

void UndoHistory::undo() {
    endHistoryTransaction();
    if (undoSnapshots_.empty()) {
        return;
    }
    const HistorySnapshot now = documentSnapshot();
    const HistorySnapshot target = std::move(undoSnapshots_.back());
    undoSnapshots_.pop_back();
    pushHistorySnapshot(redoSnapshots_, now);
    applyHistorySnapshot(target);
}

void UndoHistory::redo() {
    endHistoryTransaction();
    if (redoSnapshots_.empty()) {
        return;
    }
    const HistorySnapshot now = documentSnapshot();
    const HistorySnapshot target = std::move(redoSnapshots_.back());
    redoSnapshots_.pop_back();
    pushHistorySnapshot(undoSnapshots_, now);
    applyHistorySnapshot(target);
}

void UndoHistory::applyHistorySnapshot(const HistorySnapshot& snapshot) {
    applyingHistory_ = true;
    recordedWhileApplying_ = false;
    try {
        try {
            if (!apply_ || !apply_(snapshot)) {
                load_(parseHistorySnapshot(snapshot));
            }
        } catch (const JsonTextError&) {
            // A text of the snapshot that is no JSON: it was not written
            // by the encoder.
            throw FormatError(invalidHistorySnapshotReason());
        }
    } catch (const FormatError& error) {
        if (showMessage_) {
            showMessage_(QStringLiteral("Undo failed: ") + error.message());
        }
    } catch (const std::exception& error) {
        if (showMessage_) {
            showMessage_(QStringLiteral("Undo failed: ") + QString::fromUtf8(error.what()));
        }
    }
    applyingHistory_ = false;
    // The notification of a load records the document it made; a load that
    // failed made none.
    if (!recordedWhileApplying_) {
        setLastSnapshot(encode_());
    }
}

bool UndoHistory::hasUnsavedProjectChanges() const {
    return encode_() != savedSnapshot_;
}

void UndoHistory::markSaved() {
    // A save encodes nothing again.
    savedSnapshot_ = documentSnapshot();
}

}  // namespace quarv
