#include "utils/list_follow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

namespace quarv {
namespace {

constexpr int kNone = -1;

// Where each item of `now` was found in `before` (kNone for none), and the
// places of `before` passed over, items being told apart by their letter.
struct Followed {
    std::vector<int> found;
    std::vector<std::size_t> passedOver;
};

Followed follow(const std::string& before, const std::string& now) {
    auto walk =
        followList([&before](std::size_t place) { return before[place]; }, 0, before.size());
    Followed result;
    for (const char item : now) {
        const std::optional<std::size_t> place = walk.find(item);
        result.found.push_back(place ? static_cast<int>(*place) : kNone);
    }
    walk.forEachPassedOver([&result](std::size_t place) { result.passedOver.push_back(place); });
    return result;
}

TEST(ListFollowTest, FindsEachItemNextToTheLastFoundOrByAMapAfterAFewMisses) {
    struct Case {
        const char* name;
        std::string before;
        std::string now;
        std::vector<int> found;
        std::vector<std::size_t> passedOver;
    };
    const std::vector<Case> cases = {
        {"unchanged", "abcde", "abcde", {0, 1, 2, 3, 4}, {}},
        {"one removed", "abcde", "abde", {0, 1, 3, 4}, {2}},
        {"one added", "abcde", "abXcde", {0, 1, kNone, 2, 3, 4}, {}},
        {"last removed", "abcde", "abcd", {0, 1, 2, 3}, {4}},
        {"all removed", "abc", "", {}, {0, 1, 2}},
        {"all new", "", "abc", {kNone, kNone, kNone}, {}},
        // The item moved back is not looked for once the walk passed it:
        // it is passed over, and the caller makes it anew.
        {"neighbours swapped", "abcd", "acbd", {0, 2, kNone, 3}, {1}},
        // Two removed in a row: the items after them are missed until the
        // map is made, at the ninth miss.
        {"two removed in a row",
         "abcdefghijklmn",
         "adefghijklmn",
         {0, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, 11, 12, 13},
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        // Reversed: eight misses, then the map finds the rest.
        {"reversed",
         "abcdefghijklmnopqrst",
         "tsrqponmlkjihgfedcba",
         {kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, 11, 10,
          9,     8,     7,     6,     5,     4,     3,     2,     1,  0},
         {12, 13, 14, 15, 16, 17, 18, 19}},
        // A place is found once: the second "a" is not the first one's.
        {"listed twice now", "ab", "aab", {0, kNone, 1}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Followed result = follow(c.before, c.now);
        EXPECT_EQ(result.found, c.found);
        EXPECT_EQ(result.passedOver, c.passedOver);
    }
}

TEST(ListFollowTest, FollowsOnlyItsRangeAndGoesOnAfterAPlaceTheCallerTook) {
    const std::string before = "abcdef";
    auto walk =
        followList([&before](std::size_t place) { return before[place]; }, 1, before.size() - 1);
    EXPECT_EQ(walk.find('a'), std::nullopt);  // before the range
    EXPECT_EQ(walk.take(3), 3u);
    EXPECT_TRUE(walk.taken(3));
    EXPECT_EQ(walk.next(), 4u);
    EXPECT_EQ(walk.find('e'), 4u);
    EXPECT_EQ(walk.find('f'), std::nullopt);  // after the range
    std::vector<std::size_t> passedOver;
    walk.forEachPassedOver([&passedOver](std::size_t place) { passedOver.push_back(place); });
    EXPECT_EQ(passedOver, (std::vector<std::size_t>{1, 2}));
}

// Over random edits of a list of distinct items: every place found holds
// the item looked for, no place is found twice, the places passed over are
// those not found, and an item that stayed in place among items added and
// removed one at a time is found.
TEST(ListFollowTest, RandomEditsFindOnlyTheItemsTheLastVersionHeld) {
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        std::vector<int> before(std::uniform_int_distribution<int>(0, 60)(random));
        for (std::size_t i = 0; i < before.size(); ++i) {
            before[i] = static_cast<int>(i);
        }
        std::vector<int> now;
        int fresh = 1000;
        bool removedLast = false;
        for (const int item : before) {
            const int pick = std::uniform_int_distribution<int>(0, 9)(random);
            if (pick == 0 && !removedLast) {
                removedLast = true;
                continue;
            }
            removedLast = false;
            if (pick == 1) {
                now.push_back(fresh++);
            }
            now.push_back(item);
        }
        auto walk =
            followList([&before](std::size_t place) { return before[place]; }, 0, before.size());
        std::vector<bool> found(before.size(), false);
        for (const int item : now) {
            const std::optional<std::size_t> place = walk.find(item);
            if (item < 1000) {
                ASSERT_TRUE(place) << "round " << round << " item " << item;
            }
            if (place) {
                ASSERT_EQ(before[*place], item);
                ASSERT_FALSE(found[*place]);
                found[*place] = true;
            }
        }
        walk.forEachPassedOver([&found](std::size_t place) {
            ASSERT_FALSE(found[place]);
            found[place] = true;
        });
        EXPECT_EQ(std::count(found.begin(), found.end(), false), 0);
    }
}

TEST(ListFollowTest, TakesARunWholeOnlyWhenNoneOfItsPlacesWasFound) {
    // The range followed is 2 to 140: runs cross the words the places found
    // are kept in.
    const std::string before(150, 'x');
    auto walk = followList([&before](std::size_t place) { return before[place]; }, 2, 140);
    EXPECT_TRUE(walk.takeRun(60, 70));
    EXPECT_EQ(walk.next(), 130u);
    EXPECT_TRUE(walk.takeRun(10, 0));  // a run of none
    EXPECT_EQ(walk.next(), 130u);
    EXPECT_EQ(walk.take(5), 5u);
    struct Refused {
        const char* name;
        std::size_t first;
        std::size_t count;
    };
    const std::vector<Refused> refused = {
        {"its last place found", 3, 3},  {"its first place found", 129, 4},
        {"a found run within", 20, 120}, {"before the range", 1, 2},
        {"past the range", 135, 6},      {"after the range", 140, 1},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.name);
        EXPECT_FALSE(walk.takeRun(r.first, r.count));
        EXPECT_EQ(walk.next(), 6u);
    }
    std::vector<std::size_t> passedOver;
    walk.forEachPassedOver([&passedOver](std::size_t place) { passedOver.push_back(place); });
    std::vector<std::size_t> expected = {2, 3, 4};
    for (std::size_t place = 6; place < 140; ++place) {
        if (place < 60 || place >= 130) {
            expected.push_back(place);
        }
    }
    EXPECT_EQ(passedOver, expected);
}

// Places taken one at a time and in runs, at random over a range longer
// than a word of places: each place reads as taken just when it was, and
// the places passed over are the others, in order.
TEST(ListFollowTest, RandomTakesReadBackAsTheirPlaces) {
    std::mt19937 random(11);
    for (int round = 0; round < 100; ++round) {
        const std::size_t begin = std::uniform_int_distribution<std::size_t>(0, 70)(random);
        const std::size_t end = begin + std::uniform_int_distribution<std::size_t>(0, 300)(random);
        auto walk = followList([](std::size_t place) { return place; }, begin, end);
        std::vector<bool> taken(end + 2, false);
        for (int step = 0; step < 20; ++step) {
            const std::size_t first =
                std::uniform_int_distribution<std::size_t>(0, end + 1)(random);
            const std::size_t count = std::uniform_int_distribution<std::size_t>(0, 80)(random);
            bool free = true;
            for (std::size_t place = first; place < first + count; ++place) {
                free = free && place >= begin && place < end && !taken[place];
            }
            ASSERT_EQ(walk.takeRun(first, count), free) << "round " << round;
            for (std::size_t place = first; free && place < first + count; ++place) {
                taken[place] = true;
            }
            if (step % 4 == 0 && first < end) {
                walk.take(first);
                taken[first] = first >= begin;
            }
        }
        std::vector<std::size_t> passedOver;
        std::vector<std::size_t> expected;
        for (std::size_t place = 0; place < end + 2; ++place) {
            ASSERT_EQ(walk.taken(place), place < begin || place >= end || taken[place]);
            if (place >= begin && place < end && !taken[place]) {
                expected.push_back(place);
            }
        }
        walk.forEachPassedOver([&passedOver](std::size_t place) { passedOver.push_back(place); });
        EXPECT_EQ(passedOver, expected) << "round " << round;
    }
}

TEST(ListFollowTest, ChunksOfItemsWrittenAnewHoldBetweenTheFewestAndTheMost) {
    EXPECT_EQ(ChunkPolicy::chunksFor(1), 1u);
    EXPECT_EQ(ChunkPolicy::chunksFor(ChunkPolicy::kMost), 1u);
    EXPECT_EQ(ChunkPolicy::chunksFor(ChunkPolicy::kMost + 1), 3u);
    EXPECT_TRUE(ChunkPolicy::tooShort(ChunkPolicy::kFewest - 1));
    EXPECT_FALSE(ChunkPolicy::tooShort(ChunkPolicy::kFewest));
    for (std::size_t count = ChunkPolicy::kFewest; count < 5000; ++count) {
        const std::size_t chunks = ChunkPolicy::chunksFor(count);
        std::size_t start = 0;
        for (std::size_t chunk = 0; chunk < chunks; ++chunk) {
            ASSERT_EQ(ChunkPolicy::chunkStart(count, chunks, chunk), start);
            const std::size_t end = ChunkPolicy::chunkEnd(count, chunks, chunk);
            ASSERT_FALSE(ChunkPolicy::tooShort(end - start)) << count;
            ASSERT_LE(end - start, ChunkPolicy::kMost) << count;
            start = end;
        }
        ASSERT_EQ(start, count);
    }
}

}  // namespace
}  // namespace quarv
