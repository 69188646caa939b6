#include "document/history_snapshot.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace quarv {

namespace {

// Walks the text of a snapshot piece by piece.
class TextCursor {
  public:
    explicit TextCursor(std::vector<HistorySnapshot::Piece> pieces) : pieces_(std::move(pieces)) {}

    // The text left in the current piece, empty at the end.
    std::string_view rest() {
        while (index_ < pieces_.size() && offset_ == pieces_[index_]->size()) {
            ++index_;
            offset_ = 0;
        }
        return index_ < pieces_.size() ? std::string_view(*pieces_[index_]).substr(offset_)
                                       : std::string_view();
    }
    void advance(std::size_t count) { offset_ += count; }

  private:
    std::vector<HistorySnapshot::Piece> pieces_;
    std::size_t index_ = 0;
    std::size_t offset_ = 0;
};

}  // namespace

namespace {

// A block holds at least kMinBlockPieces pieces and at most kMaxBlockPieces;
// in between, it ends after a piece whose address hashes to a multiple of
// kBlockSpread. Where blocks end thus depends on the pieces alone, not on
// how many come before them.
constexpr std::size_t kMinBlockPieces = 16;
constexpr std::size_t kMaxBlockPieces = 256;
constexpr std::uint64_t kBlockSpread = 32;

bool endsBlock(const std::string* piece, const std::string* twoBefore) {
    // A piece that comes again every second place (the comma between
    // shapes) ends none: blocks would end at fixed counts again.
    if (piece == twoBefore) {
        return false;
    }
    std::uint64_t hash = reinterpret_cast<std::uintptr_t>(piece);
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdULL;
    hash ^= hash >> 33;
    return hash % kBlockSpread == 0;
}

}  // namespace

HistorySnapshot::HistorySnapshot(std::string text) {
    if (text.empty()) {
        return;
    }
    length_ = text.size();
    auto block = std::make_shared<Block>();
    block->length = length_;
    block->pieces.push_back(std::make_shared<const std::string>(std::move(text)));
    blocks_.push_back(std::move(block));
    starts_.push_back(0);
    pieceCount_ = 1;
}

HistorySnapshot::HistorySnapshot(const std::vector<Piece>& pieces,
                                 const HistorySnapshot& previous) {
    std::vector<const Piece*> held;
    held.reserve(pieces.size());
    for (const Piece& piece : pieces) {
        held.push_back(&piece);
    }
    *this = HistorySnapshot(held, previous);
}

HistorySnapshot::HistorySnapshot(const std::vector<const Piece*>& pieces,
                                 const HistorySnapshot& previous) {
    const std::vector<BlockPtr>& before = previous.blocks_;
    // About as many blocks as before, or as many as the pieces make.
    const std::size_t blocks =
        before.empty() ? pieces.size() / kMinBlockPieces + 1 : before.size() + 8;
    blocks_.reserve(blocks);
    starts_.reserve(blocks);
    // The block of `previous` looked at first is the one after the block
    // last shared; where pieces came or went, the next block is looked for
    // among the next few by its last piece, which mostly ended it (a first
    // piece is mostly the comma after a shape). The blocks are put in a map
    // by their last piece only when a few in a row were not found so.
    constexpr std::size_t kLookedAtNext = 2;
    constexpr std::size_t kMissesBeforeAMap = 4;
    std::size_t expected = 0;
    std::size_t misses = 0;
    std::unordered_map<const std::string*, std::size_t> byLastPiece;
    const auto sameAs = [&pieces](const Block& block, std::size_t start, std::size_t end) {
        return block.pieces.size() == end - start &&
               std::equal(block.pieces.begin(), block.pieces.end(), pieces.begin() + start,
                          [](const Piece& a, const Piece* b) { return a == *b; });
    };
    // The block before whose pieces are those from `start` to `end`.
    const auto findShared = [&](std::size_t start, std::size_t end) -> std::optional<std::size_t> {
        const std::string* last = pieces[end - 1]->get();
        for (std::size_t b = expected; b < before.size() && b < expected + kLookedAtNext; ++b) {
            if (before[b]->pieces.back().get() == last) {
                if (sameAs(*before[b], start, end)) {
                    return b;
                }
                // Made anew, this block takes that one's place.
                expected = b + 1;
                return std::nullopt;
            }
        }
        if (++misses <= kMissesBeforeAMap || before.empty()) {
            return std::nullopt;
        }
        if (byLastPiece.empty()) {
            for (std::size_t b = before.size(); b-- > 0;) {
                byLastPiece[before[b]->pieces.back().get()] = b;
            }
        }
        const auto found = byLastPiece.find(last);
        if (found != byLastPiece.end() && sameAs(*before[found->second], start, end)) {
            return found->second;
        }
        return std::nullopt;
    };
    const auto share = [&](std::size_t start, std::size_t block) {
        starts_.push_back(start);
        blocks_.push_back(before[block]);
        length_ += before[block]->length;
        expected = block + 1;
        misses = 0;
    };
    std::size_t start = 0;
    while (start < pieces.size()) {
        // The block expected, when its pieces come next, is the block the
        // rule below would cut here: its end was cut by the rule from its
        // own first piece, unless it ended its text. Taken so, the pieces
        // are compared without a look at where each would end a block.
        if (expected < before.size()) {
            const std::size_t end = start + before[expected]->pieces.size();
            const bool endedItsText = expected + 1 == before.size();
            if (end <= pieces.size() && (!endedItsText || end == pieces.size()) &&
                sameAs(*before[expected], start, end)) {
                share(start, expected);
                start = end;
                continue;
            }
        }
        std::size_t end = start + 1;
        while (end < pieces.size() && end - start < kMaxBlockPieces &&
               (end - start < kMinBlockPieces ||
                !endsBlock(pieces[end - 1]->get(), end >= 3 ? pieces[end - 3]->get() : nullptr))) {
            ++end;
        }
        if (const std::optional<std::size_t> shared = findShared(start, end)) {
            share(start, *shared);
        } else {
            starts_.push_back(start);
            auto block = std::make_shared<Block>();
            block->pieces.reserve(end - start);
            for (std::size_t i = start; i < end; ++i) {
                block->pieces.push_back(*pieces[i]);
                block->length += pieces[i]->get()->size();
            }
            length_ += block->length;
            blocks_.push_back(std::move(block));
        }
        start = end;
    }
    pieceCount_ = pieces.size();
}

HistorySnapshot HistorySnapshot::withPieces(
    std::vector<std::pair<std::size_t, Piece>> replaced) const {
    std::sort(replaced.begin(), replaced.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    HistorySnapshot result = *this;
    auto next = replaced.begin();
    while (next != replaced.end() && next->first < pieceCount_) {
        const std::size_t index = blockOf(next->first);
        const std::size_t start = starts_[index];
        const std::size_t count = blocks_[index]->pieces.size();
        auto block = std::make_shared<Block>(*blocks_[index]);
        for (; next != replaced.end() && next->first < start + count; ++next) {
            Piece& piece = block->pieces[next->first - start];
            block->length = block->length - piece->size() + next->second->size();
            result.length_ = result.length_ - piece->size() + next->second->size();
            piece = next->second;
        }
        result.blocks_[index] = std::move(block);
    }
    return result;
}

std::size_t HistorySnapshot::blockOf(std::size_t index) const {
    const auto after = std::upper_bound(starts_.begin(), starts_.end(), index);
    return static_cast<std::size_t>(after - starts_.begin()) - 1;
}

const HistorySnapshot::Piece& HistorySnapshot::piece(std::size_t index) const {
    const std::size_t block = blockOf(index);
    return blocks_[block]->pieces[index - starts_[block]];
}

const HistorySnapshot::Piece& HistorySnapshot::Reader::at(std::size_t index) {
    const HistorySnapshot& s = snapshot_;
    // The block of the last piece read, or one of the next few.
    for (int step = 0; step < 4 && block_ < s.blocks_.size(); ++step, ++block_) {
        const std::size_t start = s.starts_[block_];
        if (index < start) {
            break;
        }
        if (index < start + s.blocks_[block_]->pieces.size()) {
            return s.blocks_[block_]->pieces[index - start];
        }
    }
    block_ = s.blockOf(index);
    return s.blocks_[block_]->pieces[index - s.starts_[block_]];
}

HistorySnapshot::Reader::Span HistorySnapshot::Reader::spanOf(std::size_t index) {
    at(index);
    const BlockPtr& block = snapshot_.blocks_[block_];
    return {block.get(), snapshot_.starts_[block_], block->pieces.size()};
}

std::string HistorySnapshot::text() const {
    std::string text;
    text.reserve(length_);
    for (const BlockPtr& block : blocks_) {
        for (const Piece& piece : block->pieces) {
            text += *piece;
        }
    }
    return text;
}

std::vector<HistorySnapshot::Piece> HistorySnapshot::pieces() const {
    return piecesFrom(0, 0);
}

std::vector<HistorySnapshot::Piece> HistorySnapshot::piecesFrom(std::size_t block,
                                                                std::size_t piece) const {
    std::vector<Piece> all;
    for (; block < blocks_.size(); ++block, piece = 0) {
        const std::vector<Piece>& own = blocks_[block]->pieces;
        all.insert(all.end(),
                   own.begin() + static_cast<std::ptrdiff_t>(std::min(piece, own.size())),
                   own.end());
    }
    return all;
}

bool operator==(const HistorySnapshot& a, const HistorySnapshot& b) {
    if (a.length_ != b.length_) {
        return false;
    }
    // Snapshots of one encoder cut equal texts alike. While the pieces of
    // both have had the same lengths, the next ones start at the same place
    // in both texts, so a pair of pieces of one length tells by itself. Laid
    // out alike, both hold each list, shape, chunk of the order (of as many
    // ids) and text between at the same piece, so a pair of pieces of
    // unequal lengths tells as well. Blocks
    // that start together and are the same block are passed over whole.
    const bool laidOutAlike =
        a.layout_ && b.layout_ && (a.layout_ == b.layout_ || *a.layout_ == *b.layout_);
    std::size_t ab = 0;
    std::size_t ai = 0;
    std::size_t bb = 0;
    std::size_t bi = 0;
    bool cutAlike = true;
    while (ab < a.blocks_.size() && bb < b.blocks_.size()) {
        if (ai == 0 && bi == 0 && a.blocks_[ab] == b.blocks_[bb]) {
            ++ab;
            ++bb;
            continue;
        }
        const HistorySnapshot::Piece& x = a.blocks_[ab]->pieces[ai];
        const HistorySnapshot::Piece& y = b.blocks_[bb]->pieces[bi];
        if (x != y) {
            if (x->size() != y->size()) {
                if (laidOutAlike) {
                    return false;
                }
                cutAlike = false;
                break;
            }
            if (*x != *y) {
                return false;
            }
        }
        if (++ai == a.blocks_[ab]->pieces.size()) {
            ++ab;
            ai = 0;
        }
        if (++bi == b.blocks_[bb]->pieces.size()) {
            ++bb;
            bi = 0;
        }
    }
    if (cutAlike && ab == a.blocks_.size() && bb == b.blocks_.size()) {
        return true;
    }
    // Cut otherwise from there on: the rest of the texts, compared as they
    // come.
    TextCursor x(a.piecesFrom(ab, ai));
    TextCursor y(b.piecesFrom(bb, bi));
    for (;;) {
        const std::string_view p = x.rest();
        const std::string_view q = y.rest();
        if (p.empty() || q.empty()) {
            return p.empty() && q.empty();
        }
        const std::size_t count = std::min(p.size(), q.size());
        if (p.substr(0, count) != q.substr(0, count)) {
            return false;
        }
        x.advance(count);
        y.advance(count);
    }
}

}  // namespace quarv
