/*
 * Checks how the change between two id orders is found: the ids they share at the start and at the
 * end are set aside, and the middle becomes a replacement. Each case computes it three ways,
 * plainly, with sharing, and by narrowing a full replacement, and expects the same result. It then
 * checks by address that the sharing form made the common ids copies of the earlier ones.
 */
#include "document/order_change.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/qt_print.h"

namespace quarv {
namespace {

// Each id a copy of its own, as a reading makes them.
std::vector<QString> readAnew(const std::vector<const char*>& texts) {
    std::vector<QString> ids;
    for (const char* text : texts) {
        ids.push_back(QString::fromUtf8(text));
    }
    return ids;
}

// `ids` replaces the places from `from` up to but not including `to` in `before`. For a b c d e
// becoming a b d e, two ids match at each end, so from is 2, to is 5 - 2 = 3 and ids is empty.
struct ChangeCase {
    std::string name;
    std::vector<const char*> before;
    std::vector<const char*> now;
    std::size_t from = 0;
    std::size_t to = 0;
    std::vector<const char*> ids;
};

TEST(OrderChange, TheIdsBothOrdersStartAndEndWithBecomeCopiesOfThoseBefore) {
    const std::vector<ChangeCase> cases{
        {"the same order", {"a", "b", "c"}, {"a", "b", "c"}, 3, 3, {}},
        {"one removed", {"a", "b", "c", "d", "e"}, {"a", "b", "d", "e"}, 2, 3, {}},
        {"one added", {"a", "b", "d"}, {"a", "b", "c", "d"}, 2, 2, {"c"}},
        {"one replaced", {"a", "b", "c"}, {"a", "x", "c"}, 1, 2, {"x"}},
        {"a longer id", {"a", "b", "c"}, {"a", "bb", "c"}, 1, 2, {"bb"}},
        {"one id listed thrice, then twice", {"a", "a", "a"}, {"a", "a"}, 2, 3, {}},
        {"all removed", {"a", "b"}, {}, 0, 2, {}},
        {"all added", {}, {"a", "b"}, 0, 0, {"a", "b"}},
    };
    for (const ChangeCase& c : cases) {
        const std::vector<QString> before = readAnew(c.before);
        std::vector<QString> now = readAnew(c.now);
        const OrderChange plain = orderChange(before, now);
        const OrderChange change = orderChangeSharing(before, now);
        EXPECT_EQ(change.from, c.from) << c.name;
        EXPECT_EQ(change.to, c.to) << c.name;
        EXPECT_EQ(change.ids, readAnew(c.ids)) << c.name;
        EXPECT_EQ(plain.from, change.from) << c.name;
        EXPECT_EQ(plain.to, change.to) << c.name;
        EXPECT_EQ(plain.ids, change.ids) << c.name;
        // A change that replaces every id, narrowed, is the same change.
        OrderChange whole{0, before.size(), readAnew(c.now)};
        whole.narrowAgainst(before);
        EXPECT_EQ(whole.from, change.from) << c.name;
        EXPECT_EQ(whole.to, change.to) << c.name;
        EXPECT_EQ(whole.ids, change.ids) << c.name;
        // The texts stay; only which copies hold them changes.
        EXPECT_EQ(now, readAnew(c.now)) << c.name;
        for (std::size_t i = 0; i < change.from; ++i) {
            // Equal addresses mean one shared buffer. constData is needed because data() on a
            // non-const QString would detach it.
            EXPECT_EQ(now[i].constData(), before[i].constData()) << c.name << ", id " << i;
        }
        // Counted from the end, as places shift when the orders differ in length.
        for (std::size_t k = 0; k < before.size() - change.to; ++k) {
            EXPECT_EQ(now[now.size() - 1 - k].constData(),
                      before[before.size() - 1 - k].constData())
                << c.name << ", id " << k << " from the end";
        }
    }
}

}  // namespace
}  // namespace quarv
