#include "document/undo_history.h"

#include <bit>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "utils/format_error.h"
#include "utils/json_text.h"

namespace quarv {

class UndoHistory::Functions final : public HistorySnapshots {
  public:
    Functions(std::function<HistorySnapshot()> encode, std::function<void(const Json&)> load)
        : encode_(std::move(encode)), load_(std::move(load)) {}

    HistorySnapshot encode() override {
        passedOver_ = false;
        return encode_();
    }
    // A notification passed over made no snapshot for `encodeAtEnd_` to
    // give.
    HistorySnapshot encodeNotified() override {
        return encodeAtEnd_ && !passedOver_ ? encodeAtEnd_() : encode();
    }
    void passOver() override { passedOver_ = true; }
    void load(const HistorySnapshot& snapshot) override {
        if (!apply_ || !apply_(snapshot)) {
            load_(parseHistorySnapshot(snapshot));
        }
    }

    std::function<HistorySnapshot()> encode_;
    std::function<HistorySnapshot()> encodeAtEnd_;
    std::function<void(const Json&)> load_;
    std::function<bool(const HistorySnapshot&)> apply_;
    bool passedOver_ = false;
};

UndoHistory::UndoHistory(HistorySnapshots& snapshots,
                         std::function<void(const QString&)> showMessage)
    : snapshots_(snapshots),
      showMessage_(std::move(showMessage)),
      tally_(std::make_unique<PieceTally>()) {}

UndoHistory::UndoHistory(std::function<HistorySnapshot()> encode,
                         std::function<void(const Json&)> load,
                         std::function<void(const QString&)> showMessage)
    : functions_(std::make_unique<Functions>(std::move(encode), std::move(load))),
      snapshots_(*functions_),
      showMessage_(std::move(showMessage)),
      tally_(std::make_unique<PieceTally>()) {}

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

// A set of addresses in one table: the texts of a snapshot of tens of
// thousands of shapes are counted without a node each.
class AddressSet {
  public:
    // Whether `address` was not in the set; the null address never is.
    bool insert(const void* address) {
        if (address == nullptr) {
            return false;
        }
        if (2 * (size_ + 1) > slots_.size()) {
            grow();
        }
        std::size_t i = slotOf(address);
        while (slots_[i] != nullptr) {
            if (slots_[i] == address) {
                return false;
            }
            i = (i + 1) & (slots_.size() - 1);
        }
        slots_[i] = address;
        ++size_;
        return true;
    }

  private:
    std::size_t slotOf(const void* address) const {
        auto v = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(address));
        v ^= v >> 31;
        v *= 0x9E3779B97F4A7C15ULL;
        return static_cast<std::size_t>(v >> 17) & (slots_.size() - 1);
    }
    void grow() {
        std::vector<const void*> old = std::move(slots_);
        slots_.assign(std::max<std::size_t>(1024, old.size() * 2), nullptr);
        size_ = 0;
        for (const void* address : old) {
            if (address != nullptr) {
                insert(address);
            }
        }
    }

    std::vector<const void*> slots_;
    std::size_t size_ = 0;
};

// The chunks of shapes of a snapshot, each once.
std::unordered_set<const void*> chunksOf(const HistorySnapshot& snapshot) {
    std::unordered_set<const void*> chunks;
    for (const HistorySnapshot::List& list : snapshot.lists()) {
        for (const HistorySnapshot::Chunk& chunk : list.chunks) {
            chunks.insert(chunk.get());
        }
    }
    return chunks;
}

// The bytes of the texts of `snapshot` that `other` does not hold too, each
// text counted once (a shape stands in its plateau's list and in the
// top-level one): all of them when there is no `other`. Two snapshots next
// to each other share the chunks of shapes, texts and pieces of the order
// that the edit between them left alone, so only the chunks one of them
// has alone are looked into.
std::size_t bytesBeyond(const HistorySnapshot& snapshot, const HistorySnapshot* other) {
    AddressSet held;
    std::unordered_set<const void*> otherChunks;
    if (other != nullptr) {
        for (const HistorySnapshot::Part& part : other->parts()) {
            held.insert(part.text.get());
        }
        for (const HistorySnapshot::Piece& piece : other->order()) {
            held.insert(piece.get());
        }
        otherChunks = chunksOf(*other);
        const std::unordered_set<const void*> ownChunks = chunksOf(snapshot);
        for (const HistorySnapshot::List& list : other->lists()) {
            for (const HistorySnapshot::Chunk& chunk : list.chunks) {
                if (!ownChunks.contains(chunk.get())) {
                    for (const HistorySnapshot::Shape& shape : *chunk) {
                        held.insert(shape.text.get());
                    }
                }
            }
        }
    }
    std::size_t bytes = 0;
    const auto count = [&](const HistorySnapshot::Piece& piece) {
        if (held.insert(piece.get())) {
            bytes += piece->size();
        }
    };
    for (const HistorySnapshot::Part& part : snapshot.parts()) {
        count(part.text);
    }
    for (const HistorySnapshot::List& list : snapshot.lists()) {
        for (const HistorySnapshot::Chunk& chunk : list.chunks) {
            if (!otherChunks.contains(chunk.get())) {
                for (const HistorySnapshot::Shape& shape : *chunk) {
                    count(shape.text);
                }
            }
        }
    }
    for (const HistorySnapshot::Piece& piece : snapshot.order()) {
        count(piece);
    }
    return bytes;
}

}  // namespace

std::size_t snapshotBytes(const HistorySnapshot& snapshot) {
    return bytesBeyond(snapshot, nullptr);
}

// The pieces of the snapshot counted last, each with the number of places it
// stands at, and the bytes of those pieces counted once. The snapshot is
// held, so that no piece of it goes and leaves its address to another.
class UndoHistory::PieceTally {
  public:
    std::size_t count(const HistorySnapshot& snapshot) {
        if (counted_.empty()) {
            forEachPiece(snapshot, +1);
            forEachChunk(snapshot, [&](const HistorySnapshot::Chunk& chunk) { add(*chunk, +1); });
        } else {
            follow(snapshot);
        }
        counted_ = snapshot;
        return bytes_;
    }
    void clear() {
        counted_ = {};
        places_.clear();
        bytes_ = 0;
    }

  private:
    using Shapes = std::vector<HistorySnapshot::Shape>;

    // From the snapshot counted to `snapshot`: the chunks one of them holds
    // more often than the other are looked into, and the texts and the
    // order's pieces, which are few. The pieces of `snapshot` come first,
    // so that a piece both hold never goes from the table.
    void follow(const HistorySnapshot& snapshot) {
        std::unordered_map<const Shapes*, int> chunks;
        forEachChunk(snapshot, [&](const HistorySnapshot::Chunk& chunk) { ++chunks[chunk.get()]; });
        forEachChunk(counted_, [&](const HistorySnapshot::Chunk& chunk) { --chunks[chunk.get()]; });
        forEachPiece(snapshot, +1);
        for (const auto& [chunk, more] : chunks) {
            if (more > 0) {
                add(*chunk, more);
            }
        }
        forEachPiece(counted_, -1);
        for (const auto& [chunk, more] : chunks) {
            if (more < 0) {
                add(*chunk, more);
            }
        }
    }
    template <class OnChunk>
    static void forEachChunk(const HistorySnapshot& snapshot, OnChunk&& onChunk) {
        for (const HistorySnapshot::List& list : snapshot.lists()) {
            for (const HistorySnapshot::Chunk& chunk : list.chunks) {
                onChunk(chunk);
            }
        }
    }
    void forEachPiece(const HistorySnapshot& snapshot, int more) {
        for (const HistorySnapshot::Part& part : snapshot.parts()) {
            add(part.text, more);
        }
        for (const HistorySnapshot::Piece& piece : snapshot.order()) {
            add(piece, more);
        }
    }
    void add(const Shapes& chunk, int more) {
        for (const HistorySnapshot::Shape& shape : chunk) {
            add(shape.text, more);
        }
    }
    void add(const HistorySnapshot::Piece& piece, int more) {
        if (piece == nullptr) {
            return;
        }
        const auto [at, first] = places_.try_emplace(piece.get(), 0);
        if (first) {
            bytes_ += piece->size();
        }
        at->second += more;
        if (at->second == 0) {
            bytes_ -= piece->size();
            places_.erase(at);
        }
    }

    HistorySnapshot counted_;
    std::unordered_map<const void*, std::ptrdiff_t> places_;
    std::size_t bytes_ = 0;
};

// Snapshots are moved onto a stack, not copied, where the caller has no
// further use for them. The oldest go past `kMaxSnapshots`, and past
// `kMaxSnapshotBytes` of text held: true when some went for the memory.
bool UndoHistory::pushSnapshot(Stack stack, HistorySnapshot&& text) {
    std::deque<HistorySnapshot>& steps = stack.steps;
    std::deque<std::size_t>& beyondNext = stack.beyondNext;
    std::deque<std::size_t>& bytes = stack.bytes;
    if (text.empty() || (!steps.empty() && steps.back() == text)) {
        return false;
    }
    steps.push_back(std::move(text));
    // Steps are never changed: what a step holds beyond the one after it
    // is counted once, when that one comes. What a step holds is counted
    // from the snapshot counted before, mostly one edit away.
    beyondNext.resize(steps.size());
    if (steps.size() > 1) {
        beyondNext[steps.size() - 2] = bytesBeyond(steps[steps.size() - 2], &steps.back());
    }
    bytes.push_back(tally_->count(steps.back()));
    if (steps.size() > kMaxSnapshots) {
        steps.pop_front();
        beyondNext.pop_front();
        bytes.pop_front();
    }
    // From the newest step back: the steps from `i` on hold all of the
    // newest and what each older one holds that the one after it does not.
    // The newest stays whatever it holds.
    std::size_t held = bytes.back();
    for (std::size_t i = steps.size() - 1; i > 0; --i) {
        held += beyondNext[i - 1];
        if (held > kMaxSnapshotBytes) {
            const auto gone = static_cast<std::ptrdiff_t>(i);
            steps.erase(steps.begin(), steps.begin() + gone);
            beyondNext.erase(beyondNext.begin(), beyondNext.begin() + gone);
            bytes.erase(bytes.begin(), bytes.begin() + gone);
            return true;
        }
    }
    return false;
}

void UndoHistory::pushHistorySnapshot(Stack stack, const HistorySnapshot& text) {
    noteDropped(pushSnapshot(stack, HistorySnapshot(text)));
}

void UndoHistory::clearStack(Stack stack) {
    stack.steps.clear();
    stack.beyondNext.clear();
    stack.bytes.clear();
}

HistorySnapshot UndoHistory::popStack(Stack stack) {
    HistorySnapshot last = std::move(stack.steps.back());
    stack.steps.pop_back();
    stack.beyondNext.resize(stack.steps.size());
    stack.bytes.pop_back();
    return last;
}

void UndoHistory::noteDropped(bool dropped) {
    if (dropped && !stepsDroppedTold_) {
        stepsDroppedTold_ = true;
        if (stepsDropped_) {
            stepsDropped_();
        }
    }
}

void UndoHistory::setLastSnapshot(HistorySnapshot text) {
    if (text != lastHistorySnapshot_) {
        ++documentRevision_;
    }
    lastHistorySnapshot_ = std::move(text);
}

void UndoHistory::recordHistoryChangeIfNeeded() {
    if (transactionOpen_ && !applyingHistory_ && !lastHistorySnapshot_.empty()) {
        // The end of the transaction takes the one snapshot it needs, of
        // everything changed since its start; until then the views take
        // every notification for a change.
        snapshots_.passOver();
        ++documentRevision_;
        return;
    }
    HistorySnapshot now = snapshots_.encode();
    if (!applyingHistory_ && !lastHistorySnapshot_.empty()) {
        if (now == lastHistorySnapshot_) {
            return;
        }
        if (!transactionOpen_) {
            // The previous state goes onto the undo stack as it is.
            HistorySnapshot previous = std::exchange(lastHistorySnapshot_, std::move(now));
            ++documentRevision_;
            noteDropped(pushSnapshot(undoStack(), std::move(previous)));
            clearStack(redoStack());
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
        pushHistorySnapshot(undoStack(), start);
        clearStack(redoStack());
    }
}

void UndoHistory::resetHistory() {
    clearStack(undoStack());
    clearStack(redoStack());
    transactionOpen_ = false;
    transactionStart_ = {};
    applyingHistory_ = false;
    stepsDroppedTold_ = false;
    tally_->clear();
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
    const HistorySnapshot target = popStack(undoStack());
    pushHistorySnapshot(redoStack(), now);
    applyHistorySnapshot(target);
}

void UndoHistory::redo() {
    endHistoryTransaction();
    if (redoSnapshots_.empty()) {
        return;
    }
    const HistorySnapshot now = documentSnapshot();
    const HistorySnapshot target = popStack(redoStack());
    pushHistorySnapshot(undoStack(), now);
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
