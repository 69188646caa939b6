#pragma once

#include <QString>
#include <cstddef>
#include <vector>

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
    // Leaves out the ids the change gives again at its ends, those `order`,
    // the other order, holds at the same places (a change read by chunks
    // holds every id of its chunks), as orderChange would. Nothing changes
    // when the places are not in `order`.
    void narrowAgainst(const std::vector<QString>& order);
    // Whether `now` can be `order` with the change taken in, as far as the
    // places, the lengths and the ids the change gives tell.
    bool fitsBetween(const std::vector<QString>& order, const std::vector<QString>& now) const;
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
// The same, where an id `now` starts or ends with is the one of `before`
// by its text alone, it becomes a copy of that one: a reading makes its ids
// anew, and the comparisons after this one then look at no text.
OrderChange orderChangeSharing(const std::vector<QString>& before, std::vector<QString>& now);

}  // namespace quarv
