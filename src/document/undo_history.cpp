#include "document/undo_history.h"

#include <utility>

#include "utils/format_error.h"
#include "utils/json_text.h"

namespace quarv {

class UndoHistory::Functions final : public HistorySnapshots {
  public:
    Functions(std::function<HistorySnapshot()> encode, std::function<void(const Json&)> load)
        : encode_(std::move(encode)), load_(std::move(load)) {}

    HistorySnapshot encode() override { return encode_(); }
    HistorySnapshot encodeNotified() override { return encodeAtEnd_ ? encodeAtEnd_() : encode_(); }
    void load(const HistorySnapshot& snapshot) override {
        if (!apply_ || !apply_(snapshot)) {
            load_(parseHistorySnapshot(snapshot));
        }
    }

    std::function<HistorySnapshot()> encode_;
    std::function<HistorySnapshot()> encodeAtEnd_;
    std::function<void(const Json&)> load_;
    std::function<bool(const HistorySnapshot&)> apply_;
};

UndoHistory::UndoHistory(HistorySnapshots& snapshots,
                         std::function<void(const QString&)> showMessage)
    : snapshots_(snapshots), showMessage_(std::move(showMessage)) {}

UndoHistory::UndoHistory(std::function<HistorySnapshot()> encode,
                         std::function<void(const Json&)> load,
                         std::function<void(const QString&)> showMessage)
    : functions_(std::make_unique<Functions>(std::move(encode), std::move(load))),
      snapshots_(*functions_),
      showMessage_(std::move(showMessage)) {}

UndoHistory::~UndoHistory() = default;

void UndoHistory::setSnapshotApplier(std::function<bool(const HistorySnapshot&)> apply) {
    if (functions_) {
        functions_->apply_ = std::move(apply);
    }
}

void UndoHistory::setTransactionEndEncoder(std::function<HistorySnapshot()> encodeAtEnd) {
    if (functions_) {
        functions_->encodeAtEnd_ = std::move(encodeAtEnd);
    }
}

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
    HistorySnapshot now = snapshots_.encode();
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
        setLastSnapshot(snapshots_.encode());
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
    setLastSnapshot(snapshots_.encodeNotified());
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
    setLastSnapshot(snapshots_.encode());
    savedSnapshot_ = lastHistorySnapshot_;
}

HistorySnapshot UndoHistory::documentSnapshot() const {
    // Outside a transaction every change of the document is followed by a
    // notification, which records it.
    return transactionOpen_ || applyingHistory_ || lastHistorySnapshot_.empty()
               ? snapshots_.encode()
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
            snapshots_.load(snapshot);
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
        setLastSnapshot(snapshots_.encode());
    }
}

bool UndoHistory::hasUnsavedProjectChanges() const {
    return snapshots_.encode() != savedSnapshot_;
}

void UndoHistory::markSaved() {
    // A save encodes nothing again.
    savedSnapshot_ = documentSnapshot();
}

}  // namespace quarv
