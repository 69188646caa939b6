#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quarv {

// The text of one undo step, held as a list of shared pieces: a snapshot
// taken after an edit shares the pieces of every unchanged shape with the
// one before, and the lists of pieces go in blocks that are shared as well
// while none of their pieces changed. A block ends where its pieces say (a
// piece whose address falls so), not at a fixed count: a piece inserted or
// removed changes the blocks around it alone, and the blocks after it are
// shared again. So a step costs about the text of what changed, not a
// whole document.
class HistorySnapshot {
  public:
    using Piece = std::shared_ptr<const std::string>;

    HistorySnapshot() = default;
    // The whole text as one piece.
    HistorySnapshot(std::string text);  // NOLINT(google-explicit-constructor)
    // The text of `pieces` one after the other; blocks whose pieces are the
    // same objects as those of a block of `previous` are that block.
    HistorySnapshot(const std::vector<Piece>& pieces, const HistorySnapshot& previous);
    // The same over pieces held elsewhere: only the blocks made anew copy
    // theirs.
    HistorySnapshot(const std::vector<const Piece*>& pieces, const HistorySnapshot& previous);

    // This text with the piece at each given place (counted over all the
    // pieces) replaced; the blocks without a replaced piece are shared.
    // Places past the end are ignored.
    HistorySnapshot withPieces(std::vector<std::pair<std::size_t, Piece>> replaced) const;

    // Where the encoder put the lists of shapes and the execution order
    // among the pieces: the first text of each list (the others follow at
    // every second piece) and its number of shapes, in the order the lists
    // were written, and the order's first piece (its "[", each chunk of ids
    // after a comma but the first, then its "]") with how many ids each
    // chunk holds.
    struct Layout {
        struct List {
            std::size_t first = 0;
            std::size_t count = 0;
            bool operator==(const List&) const = default;
        };
        struct Order {
            std::size_t first = 0;
            std::vector<std::size_t> counts;
            std::size_t pieceCount() const { return counts.empty() ? 2 : 2 * counts.size() + 1; }
            bool operator==(const Order&) const = default;
        };
        std::vector<List> lists;
        Order order;
        bool operator==(const Layout&) const = default;
    };
    // None for a snapshot the encoder did not make; kept by withPieces.
    const Layout* layout() const { return layout_.get(); }
    void setLayout(std::shared_ptr<const Layout> layout) { layout_ = std::move(layout); }

    bool empty() const { return length_ == 0; }
    std::size_t length() const { return length_; }
    std::string text() const;
    // Every piece in order.
    std::vector<Piece> pieces() const;
    std::size_t pieceCount() const { return pieceCount_; }
    // The piece at `index`, counted over all the pieces (fewer than
    // pieceCount).
    const Piece& piece(std::size_t index) const;

    // Reads pieces by place, quickest when the places asked for go forward
    // a little at a time, as when walking a list.
    class Reader {
      public:
        explicit Reader(const HistorySnapshot& snapshot) : snapshot_(snapshot) {}
        // The piece at `index` (fewer than pieceCount).
        const Piece& at(std::size_t index);
        // The block holding the piece at `index` (fewer than pieceCount):
        // the block itself, shared by the snapshots that share it, the
        // place of its first piece and its number of pieces.
        struct Span {
            const void* block = nullptr;
            std::size_t first = 0;
            std::size_t count = 0;
        };
        Span spanOf(std::size_t index);

      private:
        const HistorySnapshot& snapshot_;
        std::size_t block_ = 0;
    };

    // Equal texts, however they are cut into pieces.
    friend bool operator==(const HistorySnapshot& a, const HistorySnapshot& b);

  private:
    struct Block {
        std::vector<Piece> pieces;
        std::size_t length = 0;
    };
    using BlockPtr = std::shared_ptr<const Block>;

    // The block that holds the piece at `index`.
    std::size_t blockOf(std::size_t index) const;
    // The pieces from the `piece`th of the `block`th block on.
    std::vector<Piece> piecesFrom(std::size_t block, std::size_t piece) const;

    std::vector<BlockPtr> blocks_;
    // The place of each block's first piece.
    std::vector<std::size_t> starts_;
    std::size_t pieceCount_ = 0;
    std::size_t length_ = 0;
    std::shared_ptr<const Layout> layout_;
};

}  // namespace quarv
