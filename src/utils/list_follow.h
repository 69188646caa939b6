#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace quarv {

// The steps of following a list beside its last version, each written once
// here: the items both versions start and end with (equalEnds), the middle
// between walked item by item (ListFollow, which looks next to the last item
// found first: placeNearNext), then put back in place of the last middle
// (spliceMiddle), or the last middle turned where two runs of it swapped
// places (swapsRuns).

// How many items are looked for one by one (in turn, or next to the last
// one found) before a map or a set of them pays for itself.
inline constexpr std::size_t kFewInTurn = 8;

// How two versions of a list stand at their ends: their first `prefix`
// items are the same, and their last `suffix` items after those.
struct ListEnds {
    std::size_t prefix = 0;
    std::size_t suffix = 0;
};

// The ends of a last version of `before` items and a new one of `after`
// items, `same(i, j)` telling whether item `i` of the last is item `j` of
// the new. The middle between is the last version's places from `prefix`
// to `before - suffix`, the new one's to `after - suffix`.
template <class Same>
ListEnds equalEnds(std::size_t before, std::size_t after, Same&& same) {
    const std::size_t shorter = std::min(before, after);
    ListEnds ends;
    while (ends.prefix < shorter && same(ends.prefix, ends.prefix)) {
        ++ends.prefix;
    }
    while (ends.suffix < shorter - ends.prefix &&
           same(before - 1 - ends.suffix, after - 1 - ends.suffix)) {
        ++ends.suffix;
    }
    return ends;
}

// The first of `next` and `next + 1`, short of `end`, where `holds(place)`:
// where an item of a list followed beside its last version mostly stands
// (after the last one found, or one on when an item before it went).
template <class Holds>
std::optional<std::size_t> placeNearNext(std::size_t next, std::size_t end, Holds&& holds) {
    for (std::size_t place = next; place < end && place < next + 2; ++place) {
        if (holds(place)) {
            return place;
        }
    }
    return std::nullopt;
}

// Puts `middle` in the place of the items of `list` from `from` to `to`:
// moved over them where it is as long (nothing after them shifts), else in
// their place. `middle` is left with its items moved from.
template <class T>
void spliceMiddle(std::vector<T>& list, std::size_t from, std::size_t to, std::vector<T>& middle) {
    const auto at = [&list](std::size_t place) {
        return list.begin() + static_cast<std::ptrdiff_t>(place);
    };
    if (middle.size() == to - from) {
        std::move(middle.begin(), middle.end(), at(from));
        return;
    }
    const auto rest = list.erase(at(from), at(to));
    list.insert(rest, std::make_move_iterator(middle.begin()),
                std::make_move_iterator(middle.end()));
}

// A run of places of a list's last version: `count` of them from `place`.
struct PlaceRun {
    std::size_t place = 0;
    std::size_t count = 0;
};

// Whether a new middle made of the runs `front` then `back` is the last
// version's middle from `from` to `to` turned: `back` starts it and `front`
// ends it (a shape brought to the top, or taken back). The middle is then
// std::rotate's of the places from `from` to `to` about `front.place`.
constexpr bool swapsRuns(PlaceRun front, PlaceRun back, std::size_t from, std::size_t to) {
    return back.place == from && front.place == from + back.count &&
           front.place + front.count == to;
}

// Follows a list beside its last version, item by item, to tell where each
// item of the new list stood in the last one. An edit adds, removes or
// moves a few items, so most are found at the place after the last one
// found (`next`), or at the one after that (an item removed before it).
// Once a few were found at neither, the places of the last version are
// looked up in a map, made then, once: a list reordered at large costs one
// map, a list edited here and there none.
//
// Items are told apart by a key that an item has in both versions (its
// address, say). Each place is found at most once; an item the last version
// held twice is found by the map at its first place only. `KeyAt` gives the
// key of the item at a place of the last version.
template <class KeyAt>
class ListFollow {
  public:
    using Key = std::decay_t<std::invoke_result_t<KeyAt&, std::size_t>>;

    // How many items are looked for next to the last one found, and not
    // found there, before the map is made.
    static constexpr std::size_t kMissesBeforeAMap = kFewInTurn;

    // Follows the places from `begin` to `end` of the last version.
    ListFollow(KeyAt keyAt, std::size_t begin, std::size_t end)
        : keyAt_(std::move(keyAt)),
          begin_(begin),
          end_(end < begin ? begin : end),
          next_(begin_),
          taken_((end_ - begin_ + kBits - 1) / kBits, 0) {}

    // The place in the last version of the next item of the new list, of
    // key `key`; none for an item that stands at none of the places not yet
    // found.
    std::optional<std::size_t> find(const Key& key) {
        if (const std::optional<std::size_t> near =
                placeNearNext(next_, end_, [&](std::size_t place) { return holds(place, key); })) {
            return take(*near);
        }
        if (++misses_ <= kMissesBeforeAMap) {
            return std::nullopt;
        }
        if (!mapped_) {
            places_.reserve(end_ - begin_);
            for (std::size_t place = begin_; place < end_; ++place) {
                places_.emplace(keyAt_(place), place);
            }
            mapped_ = true;
        }
        const auto found = places_.find(key);
        if (found == places_.end() || taken(found->second)) {
            return std::nullopt;
        }
        return take(found->second);
    }

    // Takes `place` as found, as the caller knows it (the same place in a
    // list of the same length, say): the walk goes on after it. Returns it.
    std::size_t take(std::size_t place) {
        if (place >= begin_ && place < end_) {
            const std::size_t bit = place - begin_;
            taken_[bit / kBits] |= std::uint64_t{1} << (bit % kBits);
        }
        next_ = place + 1;
        return place;
    }

    // Takes the `count` places from `first` on as found, the run of them
    // the caller knows (a run both versions share, say), when none of them
    // was found yet: the walk goes on after the last. False, with nothing
    // taken, when one of them was found already or lies out of the range
    // followed. A run of none takes nothing.
    bool takeRun(std::size_t first, std::size_t count) {
        if (count == 0) {
            return true;
        }
        if (first < begin_ || first >= end_ || count > end_ - first) {
            return false;
        }
        const std::size_t from = first - begin_;
        const std::size_t to = from + count;
        bool free = true;
        forEachWord(from, to, [&](std::size_t word, std::uint64_t bits) {
            free = free && (taken_[word] & bits) == 0;
        });
        if (!free) {
            return false;
        }
        forEachWord(from, to, [&](std::size_t word, std::uint64_t bits) { taken_[word] |= bits; });
        next_ = first + count;
        return true;
    }

    // Whether `place` was found already; a place out of the range followed
    // counts as found.
    bool taken(std::size_t place) const {
        if (place < begin_ || place >= end_) {
            return true;
        }
        const std::size_t bit = place - begin_;
        return ((taken_[bit / kBits] >> (bit % kBits)) & 1) != 0;
    }

    // The place after the last one found, where the next item is looked
    // for first.
    std::size_t next() const { return next_; }

    // Calls `passedOver(place)` for each place of the range not found so
    // far, in order: the items the new list no longer holds, once it was
    // followed to its end.
    template <class PassedOver>
    void forEachPassedOver(PassedOver&& passedOver) const {
        forEachWord(0, end_ - begin_, [&](std::size_t word, std::uint64_t bits) {
            for (std::uint64_t left = bits & ~taken_[word]; left != 0; left &= left - 1) {
                passedOver(begin_ + word * kBits +
                           static_cast<std::size_t>(std::countr_zero(left)));
            }
        });
    }

  private:
    // The places found are bits, a word of them at a time.
    static constexpr std::size_t kBits = 64;

    // Calls `onWord(word, bits)` for each word that holds the bits `from`
    // to `to` (counted from `begin_`), in order, with those bits set.
    template <class OnWord>
    static void forEachWord(std::size_t from, std::size_t to, OnWord&& onWord) {
        constexpr std::uint64_t all = ~std::uint64_t{0};
        for (std::size_t word = from / kBits; word * kBits < to; ++word) {
            const std::size_t low = word * kBits < from ? from % kBits : 0;
            const std::size_t high = (word + 1) * kBits > to ? to % kBits : kBits;
            const std::uint64_t below = high == kBits ? all : (std::uint64_t{1} << high) - 1;
            onWord(word, below & (all << low));
        }
    }

    bool holds(std::size_t place, const Key& key) { return !taken(place) && keyAt_(place) == key; }

    KeyAt keyAt_;
    std::size_t begin_;
    std::size_t end_;
    std::size_t next_;
    std::vector<std::uint64_t> taken_;
    std::size_t misses_ = 0;
    bool mapped_ = false;
    std::unordered_map<Key, std::size_t> places_;
};

// The keys of a list's items, looked for in turn while they are a few, in a
// set made once beyond.
template <class Key>
class KeysFewInTurn {
  public:
    template <class Items, class KeyOf>
    KeysFewInTurn(const Items& items, KeyOf&& keyOf) {
        if (items.size() <= kFewInTurn) {
            for (const auto& item : items) {
                few_.push_back(keyOf(item));
            }
            return;
        }
        many_.reserve(items.size());
        for (const auto& item : items) {
            many_.insert(keyOf(item));
        }
    }

    bool contains(const Key& key) const {
        if (many_.empty()) {
            return std::find(few_.begin(), few_.end(), key) != few_.end();
        }
        return many_.contains(key);
    }

  private:
    std::vector<Key> few_;
    std::unordered_set<Key> many_;
};

// How a long list is cut into chunks that versions of it share: an edit
// writes again the chunks that hold what it changed, and the others stay.
// A chunk holds about kItems items: items written anew go in chunks of at
// most kMost, and a run of fewer than kFewest is too short to stand alone
// and takes a neighbour in.
struct ChunkPolicy {
    static constexpr std::size_t kItems = 64;
    static constexpr std::size_t kMost = 2 * kItems;
    static constexpr std::size_t kFewest = kItems / 4;

    // Whether a run of `count` items is too short to be a chunk of its own.
    static constexpr bool tooShort(std::size_t count) { return count < kFewest; }
    // How many chunks `count` items written anew fill: one while they fit
    // in kMost, else as many as chunks of about kItems take.
    static constexpr std::size_t chunksFor(std::size_t count) {
        return count <= kMost ? 1 : (count + kItems - 1) / kItems;
    }
    // Where the `chunk`th of `chunks` chunks of `count` items starts, the
    // first at 0: the items are shared out evenly.
    static constexpr std::size_t chunkStart(std::size_t count, std::size_t chunks,
                                            std::size_t chunk) {
        return count * chunk / chunks;
    }
    // Where it ends: where the next one starts.
    static constexpr std::size_t chunkEnd(std::size_t count, std::size_t chunks,
                                          std::size_t chunk) {
        return count * (chunk + 1) / chunks;
    }
};

// A follower of a list whose keys `keyAt` gives, over places `begin` to
// `end`.
template <class KeyAt>
ListFollow<KeyAt> followList(KeyAt keyAt, std::size_t begin, std::size_t end) {
    return ListFollow<KeyAt>(std::move(keyAt), begin, end);
}

}  // namespace quarv
