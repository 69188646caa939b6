#pragma once

#include <QString>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "document/history_snapshot.h"
#include "utils/json_text.h"

namespace quarv {

// How an execution order differs from another: its ids are those of the
// other before `from`, then `ids`, then those of the other from `to`. With
// none changed, it is the other as it is.
struct OrderChange {
    std::size_t from = 0;
    std::size_t to = 0;
    std::vector<QString> ids;

    bool changesNothing() const { return from == to && ids.empty(); }
    // Takes the change into `order`, the other order; false, with `order`
    // left as it is, when the places are not in it.
    bool applyTo(std::vector<QString>& order) const;
};

// The ids of an execution order's JSON array as the project reader reads
// them: each trimmed, an empty one (or a value that is no text) left out.
std::vector<QString> readOrderIds(const Json& list);

// Equal ids; copies of one id compare without a look at their text.
inline bool sameId(const QString& a, const QString& b) {
    return a.size() == b.size() && (a.constData() == b.constData() || a == b);
}
// How `now` differs from `before`: the ids between those both start and
// end with.
OrderChange orderChange(const std::vector<QString>& before, const std::vector<QString>& now);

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
    // byte for byte.
    void write(const std::vector<QString>& ids);
    // The pieces of the text written, to be put one after the other.
    const std::vector<Piece>& pieces() const { return pieces_; }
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
