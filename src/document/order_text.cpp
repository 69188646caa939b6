#include "document/order_text.h"

#include <algorithm>
#include <iterator>
#include <memory>

#include "utils/json_pieces.h"
#include "utils/json_text.h"
#include "utils/json_values.h"
#include "utils/utf8_text.h"

namespace quarv {

namespace {

// Whether the reader reads `id` back as it is from its text.
bool readsBackAsItIs(const QString& id) {
    return !id.isEmpty() && id.isValidUtf16() && id.trimmed().size() == id.size();
}

}  // namespace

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

OrderChange orderChange(const std::vector<QString>& before, const std::vector<QString>& now) {
    std::size_t prefix = 0;
    while (prefix < before.size() && prefix < now.size() && sameId(before[prefix], now[prefix])) {
        ++prefix;
    }
    std::size_t suffix = 0;
    while (suffix < before.size() - prefix && suffix < now.size() - prefix &&
           sameId(before[before.size() - 1 - suffix], now[now.size() - 1 - suffix])) {
        ++suffix;
    }
    OrderChange change;
    change.from = prefix;
    change.to = before.size() - suffix;
    change.ids.assign(now.begin() + static_cast<std::ptrdiff_t>(prefix),
                      now.end() - static_cast<std::ptrdiff_t>(suffix));
    return change;
}

const HistorySnapshot::Piece& OrderText::write(const std::vector<QString>& ids) {
    // The ids written are none while there is no text.
    OrderChange change = orderChange(ids_, ids);
    if (text_ && change.changesNothing()) {
        return text_;
    }
    const std::size_t held = ids_.size();
    const std::size_t prefix = change.from;
    const std::size_t suffix = held - change.to;
    const std::string empty = "[]";
    const std::string& before = text_ ? *text_ : empty;
    // Where the text of id `i` before ends (its closing quote and one).
    const auto endBefore = [&](std::size_t i) {
        return i + 1 < held ? starts_[i + 1] - 1 : before.size() - 1;
    };
    const std::size_t middleEnd = ids.size() - suffix;
    std::string text;
    std::vector<std::size_t> starts;
    starts.reserve(ids.size());
    text.reserve(before.size() + 16 * (middleEnd - prefix));
    text += '[';
    if (prefix > 0) {
        text.append(before, 1, endBefore(prefix - 1) - 1);
        starts.insert(starts.end(), starts_.begin(),
                      starts_.begin() + static_cast<std::ptrdiff_t>(prefix));
    }
    std::size_t notAsTheyAre = notAsTheyAre_;
    for (std::size_t i = prefix; i < held - suffix; ++i) {
        notAsTheyAre -= readsBackAsItIs(ids_[i]) ? 0 : 1;
    }
    for (std::size_t i = prefix; i < middleEnd; ++i) {
        if (i > 0) {
            text += ',';
        }
        starts.push_back(text.size());
        appendJsonString(ids[i].toStdString(), text);
        notAsTheyAre += readsBackAsItIs(ids[i]) ? 0 : 1;
    }
    if (suffix > 0) {
        if (middleEnd > 0) {
            text += ',';
        }
        const std::size_t from = starts_[held - suffix];
        const std::size_t shift = text.size();
        text.append(before, from, before.size() - 1 - from);
        for (std::size_t i = held - suffix; i < held; ++i) {
            starts.push_back(starts_[i] - from + shift);
        }
    }
    text += ']';
    change.applyTo(ids_);
    starts_ = std::move(starts);
    notAsTheyAre_ = notAsTheyAre;
    text_ = std::make_shared<const std::string>(std::move(text));
    return text_;
}

std::optional<OrderChange> OrderText::readDifference(const std::string& other) const {
    if (!text_ || notAsTheyAre_ != 0) {
        return std::nullopt;
    }
    const std::string& text = *text_;
    const std::size_t held = ids_.size();
    if (other.size() < 2 || other.front() != '[' || other.back() != ']') {
        return std::nullopt;
    }
    // The bytes both texts start with, and those both end with (the two
    // overlap where a text repeats itself).
    const std::size_t shorter = std::min(text.size(), other.size());
    const std::size_t same = static_cast<std::size_t>(
        std::mismatch(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(shorter),
                      other.begin())
            .first -
        text.begin());
    std::size_t sameEnd = 0;
    while (sameEnd < shorter &&
           text[text.size() - 1 - sameEnd] == other[other.size() - 1 - sameEnd]) {
        ++sameEnd;
    }
    // An id whose text and the comma after it lie in the bytes both start
    // with reads the same in both.
    std::size_t prefix = 0;
    if (held > 0) {
        prefix = static_cast<std::size_t>(
            std::upper_bound(starts_.begin() + 1, starts_.end(), same) - (starts_.begin() + 1));
    }
    OrderChange difference;
    difference.from = prefix;
    difference.to = held;
    // The ids of `other` from there are read one by one, until one starts
    // where an id of this text starts, in the bytes both end with: from
    // there on both list the same ids.
    std::size_t at = prefix == 0 ? 1 : starts_[prefix];
    const std::ptrdiff_t shift =
        static_cast<std::ptrdiff_t>(other.size()) - static_cast<std::ptrdiff_t>(text.size());
    const std::size_t sameFrom = other.size() - sameEnd;
    if (prefix == 0 && other[at] == ']') {
        return other.size() == 2 ? std::optional(std::move(difference)) : std::nullopt;
    }
    while (true) {
        if (at >= sameFrom) {
            const std::ptrdiff_t here = static_cast<std::ptrdiff_t>(at) - shift;
            const auto found = std::lower_bound(
                starts_.begin() + static_cast<std::ptrdiff_t>(prefix), starts_.end(),
                static_cast<std::size_t>(std::max<std::ptrdiff_t>(here, 0)));
            if (here >= 0 && found != starts_.end() && *found == static_cast<std::size_t>(here)) {
                difference.to = static_cast<std::size_t>(found - starts_.begin());
                return difference;
            }
        }
        if (other[at] != '"') {
            return std::nullopt;
        }
        std::size_t end = at + 1;
        bool plain = true;
        while (end < other.size() && other[end] != '"') {
            const char c = other[end];
            plain = plain && c != '\\' && static_cast<unsigned char>(c) >= 0x20;
            end += c == '\\' ? 2 : 1;
        }
        if (end + 1 >= other.size()) {
            return std::nullopt;
        }
        const std::string_view token(other.data() + at, end + 1 - at);
        QString id;
        // A text with escapes, control characters or bytes that are not
        // UTF-8 is read as the reader reads it.
        if (!plain || !isValidUtf8(token)) {
            try {
                const Json value = parseJsonText(token);
                id = readTrimmedText(&value);
            } catch (const JsonTextError&) {
                return std::nullopt;
            }
        } else {
            id = QString::fromUtf8(token.data() + 1, static_cast<qsizetype>(token.size() - 2))
                     .trimmed();
        }
        if (!id.isEmpty()) {
            difference.ids.push_back(std::move(id));
        }
        const char after = other[end + 1];
        if (after == ']') {
            if (end + 2 != other.size()) {
                return std::nullopt;
            }
            return difference;
        }
        if (after != ',') {
            return std::nullopt;
        }
        at = end + 2;
    }
}

void OrderText::clear() {
    ids_.clear();
    starts_.clear();
    text_.reset();
    notAsTheyAre_ = 0;
}

}  // namespace quarv
