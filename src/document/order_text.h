#pragma once

#include <QString>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "document/history_snapshot.h"
#include "document/order_change.h"
#include "utils/json_text.h"

namespace quarv {

// The text of an execution order as a snapshot holds it (a JSON array of
// the ids), in pieces: "[", the ids in chunks of a few dozen between
// commas, "]". It is kept with the ids it was written from. An order that
// lost or gained a few ids is written again in the chunks that held them
// alone, and the order of another snapshot is read by the chunks it does
// not share with this one: at tens of thousands of ids, writing or reading
// every one costs more than the rest of an edit.
class OrderText {
  public:
    using Piece = HistorySnapshot::Piece;

    // Writes the text of `ids`: the chunks of the ids that stand between
    // those the order starts and ends with are written anew, the others
    // stay. The pieces put together are the text of every id written,
    // byte for byte. With `known`, `ids` are the ids written here with
    // that change taken in (a read-back applied it to the document's
    // order): only the ids it gives are looked at.
    void write(const std::vector<QString>& ids, const OrderChange* known = nullptr);
    // The pieces of the text written, to be put one after the other.
    const std::vector<Piece>& pieces() const { return pieces_; }
    // The text of each chunk, in order.
    std::vector<Piece> chunks() const;
    // How many ids each chunk holds, in order.
    std::vector<std::size_t> counts() const;

    // How an order this writer wrote, of which `chunks` are the chunks
    // (its pieces but the brackets and commas), differs as the project
    // reader reads it (each id trimmed, an empty one left out) from the ids
    // written here: the chunks both share are not read. None when that
    // cannot be told (an id written here would not read back as it is) or
    // the chunks do not read as ids: read it whole.
    std::optional<OrderChange> readDifference(const std::vector<Piece>& chunks) const;
    // The ids written.
    const std::vector<QString>& ids() const { return ids_; }

    void clear();

  private:
    struct Chunk {
        Piece text;
        std::size_t count = 0;
    };
    std::vector<QString> ids_;
    std::vector<Chunk> chunks_;
    std::vector<Piece> pieces_;
    // How many of the ids would not read back as they are.
    std::size_t notAsTheyAre_ = 0;
    const Piece open_ = std::make_shared<const std::string>("[");
    const Piece comma_ = std::make_shared<const std::string>(",");
    const Piece close_ = std::make_shared<const std::string>("]");
};

}  // namespace quarv
