#pragma once

#include <QString>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "document/history_snapshot.h"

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

// Equal ids; copies of one id compare without a look at their text.
inline bool sameId(const QString& a, const QString& b) {
    return a.size() == b.size() && (a.constData() == b.constData() || a == b);
}
// How `now` differs from `before`: the ids between those both start and
// end with.
OrderChange orderChange(const std::vector<QString>& before, const std::vector<QString>& now);

// The text of an execution order as a snapshot holds it (a JSON array of
// the ids), kept with the ids it was written from and where each id's text
// starts. An order that lost or gained a few ids is written again from the
// text before, and an order text that differs from this one by a few ids is
// read by its difference: at tens of thousands of ids, writing or reading
// every one costs more than the rest of an edit.
class OrderText {
  public:
    // The text of `ids`: the piece before while they are the same ids,
    // else the text before with the ids between those that stand at its
    // start and its end written anew. The text is the same, byte for byte,
    // as writing every id.
    const HistorySnapshot::Piece& write(const std::vector<QString>& ids);
    const HistorySnapshot::Piece& text() const { return text_; }

    // How the ids `other` lists, as the project reader reads them (each
    // trimmed, an empty one left out), differ from the ids written here,
    // where `other` is an order text as `write` writes it: the ids where
    // both texts are the same are not read. None when that cannot be told
    // from the difference (an id written here would not read back as it
    // is, or `other` is not such a text): read it whole.
    std::optional<OrderChange> readDifference(const std::string& other) const;
    // The ids written.
    const std::vector<QString>& ids() const { return ids_; }

    void clear();

  private:
    std::vector<QString> ids_;
    // Where the text of each id starts (its opening quote).
    std::vector<std::size_t> starts_;
    HistorySnapshot::Piece text_;
    // How many of the ids would not read back as they are.
    std::size_t notAsTheyAre_ = 0;
};

}  // namespace quarv
