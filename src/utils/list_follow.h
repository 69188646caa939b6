#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quarv {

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
    static constexpr std::size_t kMissesBeforeAMap = 8;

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
        if (holds(next_, key)) {
            return take(next_);
        }
        if (holds(next_ + 1, key)) {
            return take(next_ + 1);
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
