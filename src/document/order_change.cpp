/*
 * Finds, applies and checks the one replaced range by which two execution orders differ. A change
 * is made by cutting off the ids both orders start and end with, so places before the range are
 * the same in both, and those after it shift by the difference in length. A change from elsewhere
 * can be trimmed to that form against the order it applies to.
 */
#include "document/order_change.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "utils/json_values.h"
#include "utils/list_follow.h"

namespace quarv {

bool OrderChange::applyTo(std::vector<QString>& order) const {
    if (from > to || to > order.size()) {
        return false;
    }
    if (changesNothing()) {
        return true;
    }
    // The ids between are replaced in place: the others are not copied.
    const auto first = order.begin() + static_cast<std::ptrdiff_t>(from);
    const auto kept = order.erase(first, order.begin() + static_cast<std::ptrdiff_t>(to));
    order.insert(kept, ids.begin(), ids.end());
    return true;
}

void OrderChange::narrowAgainst(const std::vector<QString>& order) {
    if (from > to || to > order.size()) {
        return;
    }
    std::size_t head = 0;
    // With order A B C D and a change from 0 to 3 giving A X C, the head stops at 1 and the tail
    // at 1, leaving from 1 to 2 with X.
    while (head < ids.size() && from + head < to && sameId(order[from + head], ids[head])) {
        ++head;
    }
    std::size_t tail = 0;
    // The tail stays clear of the ids the head took, so a repeated id is not matched twice: for A
    // A replaced by one A, the head takes it and the change becomes the removal of place 1.
    while (tail < ids.size() - head && to - tail > from + head &&
           sameId(order[to - 1 - tail], ids[ids.size() - 1 - tail])) {
        ++tail;
    }
    ids.erase(ids.end() - static_cast<std::ptrdiff_t>(tail), ids.end());
    ids.erase(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(head));
    from += head;
    to -= tail;
}

bool OrderChange::fitsBetween(const std::vector<QString>& order,
                              const std::vector<QString>& now) const {
    // The tests go in this order because the subtraction needs valid places, and the length test
    // keeps the comparison inside `now`. Ids outside the range are not compared.
    return from <= to && to <= order.size() &&
           now.size() == order.size() - (to - from) + ids.size() &&
           std::equal(ids.begin(), ids.end(), now.begin() + static_cast<std::ptrdiff_t>(from),
                      sameId);
}

std::vector<QString> readOrderIds(const Json& list) {
    std::vector<QString> ids;
    ids.reserve(list.size());
    for (const Json& element : list) {
        QString id = readTrimmedText(&element);
        if (!id.isEmpty()) {
            ids.push_back(std::move(id));
        }
    }
    return ids;
}

namespace {

// How `now` differs from `before`, ids compared by `same`.
template <class Same>
OrderChange changeBetween(const std::vector<QString>& before, const std::vector<QString>& now,
                          Same same) {
    const ListEnds ends = equalEnds(before.size(), now.size(), [&](std::size_t i, std::size_t j) {
        return same(before[i], j);
    });
    OrderChange change;
    change.from = ends.prefix;
    change.to = before.size() - ends.suffix;
    change.ids.assign(now.begin() + static_cast<std::ptrdiff_t>(ends.prefix),
                      now.end() - static_cast<std::ptrdiff_t>(ends.suffix));
    return change;
}

}  // namespace

OrderChange orderChange(const std::vector<QString>& before, const std::vector<QString>& now) {
    return changeBetween(before, now,
                         [&now](const QString& id, std::size_t at) { return sameId(id, now[at]); });
}

OrderChange orderChangeSharing(const std::vector<QString>& before, std::vector<QString>& now) {
    return changeBetween(before, now, [&now](const QString& id, std::size_t at) {
        QString& other = now[at];
        if (other.size() != id.size()) {
            return false;
        }
        if (other.constData() != id.constData()) {
            if (other != id) {
                return false;
            }
            // The assignment shares the text of the id before, so the two then have the same data
            // pointer.
            other = id;
        }
        return true;
    });
}

}  // namespace quarv
