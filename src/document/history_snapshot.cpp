#include "document/history_snapshot.h"

#include <algorithm>
#include <string_view>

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

HistorySnapshot::HistorySnapshot(std::string text) {
    if (text.empty()) {
        return;
    }
    length_ = text.size();
    auto block = std::make_shared<Block>();
    block->length = length_;
    block->pieces.push_back(std::make_shared<const std::string>(std::move(text)));
    blocks_.push_back(std::move(block));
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
    blocks_.reserve((pieces.size() + kBlockPieces - 1) / kBlockPieces);
    for (std::size_t start = 0; start < pieces.size(); start += kBlockPieces) {
        const std::size_t end = std::min(pieces.size(), start + kBlockPieces);
        const std::size_t index = blocks_.size();
        if (index < previous.blocks_.size()) {
            const BlockPtr& old = previous.blocks_[index];
            if (std::equal(old->pieces.begin(), old->pieces.end(), pieces.begin() + start,
                           pieces.begin() + end,
                           [](const Piece& a, const Piece* b) { return a == *b; })) {
                blocks_.push_back(old);
                length_ += old->length;
                continue;
            }
        }
        auto block = std::make_shared<Block>();
        block->pieces.reserve(end - start);
        for (std::size_t i = start; i < end; ++i) {
            block->pieces.push_back(*pieces[i]);
            block->length += pieces[i]->get()->size();
        }
        length_ += block->length;
        blocks_.push_back(std::move(block));
    }
}

HistorySnapshot HistorySnapshot::withPieces(
    std::vector<std::pair<std::size_t, Piece>> replaced) const {
    std::sort(replaced.begin(), replaced.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    HistorySnapshot result = *this;
    auto next = replaced.begin();
    std::size_t start = 0;  // the place of the block's first piece
    for (std::size_t index = 0; index < blocks_.size() && next != replaced.end(); ++index) {
        const std::size_t count = blocks_[index]->pieces.size();
        if (next->first >= start + count) {
            start += count;
            continue;
        }
        auto block = std::make_shared<Block>(*blocks_[index]);
        for (; next != replaced.end() && next->first < start + count; ++next) {
            Piece& piece = block->pieces[next->first - start];
            block->length = block->length - piece->size() + next->second->size();
            result.length_ = result.length_ - piece->size() + next->second->size();
            piece = next->second;
        }
        result.blocks_[index] = std::move(block);
        start += count;
    }
    return result;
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

std::size_t HistorySnapshot::pieceCount() const {
    return blocks_.empty() ? 0
                           : (blocks_.size() - 1) * kBlockPieces + blocks_.back()->pieces.size();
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
    // out alike, both hold each list, shape and text between at the same
    // piece, so a pair of pieces of unequal lengths tells as well.
    const bool laidOutAlike =
        a.layout_ && b.layout_ && (a.layout_ == b.layout_ || *a.layout_ == *b.layout_);
    std::size_t block = 0;
    std::size_t piece = 0;
    for (; block < a.blocks_.size() && block < b.blocks_.size(); ++block, piece = 0) {
        if (a.blocks_[block] == b.blocks_[block]) {
            continue;
        }
        const std::vector<HistorySnapshot::Piece>& x = a.blocks_[block]->pieces;
        const std::vector<HistorySnapshot::Piece>& y = b.blocks_[block]->pieces;
        for (; piece < x.size() && piece < y.size(); ++piece) {
            if (x[piece] == y[piece]) {
                continue;
            }
            if (x[piece]->size() != y[piece]->size()) {
                if (laidOutAlike) {
                    return false;
                }
                break;
            }
            if (*x[piece] != *y[piece]) {
                return false;
            }
        }
        if (piece != x.size() || piece != y.size()) {
            break;
        }
    }
    if (block == a.blocks_.size() && block == b.blocks_.size()) {
        return true;
    }
    // Cut otherwise from there on: the rest of the texts, compared as they
    // come.
    TextCursor x(a.piecesFrom(block, piece));
    TextCursor y(b.piecesFrom(block, piece));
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
