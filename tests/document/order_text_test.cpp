#include "document/order_text.h"

#include <gtest/gtest.h>

#include <random>

#include "document/qt_print.h"
#include "utils/json_pieces.h"
#include "utils/json_text.h"
#include "utils/json_values.h"

namespace quarv {
namespace {

// Every id written anew, as a snapshot held the order before.
std::string wholeText(const std::vector<QString>& ids) {
    std::string text = "[";
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i > 0) {
            text += ',';
        }
        appendJsonString(ids[i].toStdString(), text);
    }
    return text + ']';
}

// The ids as the project reader reads an order.
std::vector<QString> readWhole(const std::string& text) {
    std::vector<QString> ids;
    for (const Json& element : parseJsonText(text)) {
        QString id = readTrimmedText(&element);
        if (!id.isEmpty()) {
            ids.push_back(std::move(id));
        }
    }
    return ids;
}

// The ids written with `difference` taken in.
std::vector<QString> applied(std::vector<QString> written, const OrderChange& difference) {
    EXPECT_TRUE(difference.applyTo(written));
    return written;
}

std::vector<QString> idsOf(std::initializer_list<const char*> texts) {
    std::vector<QString> ids;
    for (const char* text : texts) {
        ids.push_back(QString::fromUtf8(text));
    }
    return ids;
}

// Ids whose texts hold quotes, escapes, commas, brackets and characters
// beyond ASCII, so that the bytes two texts share end inside an id.
const std::vector<QString>& trickyIds() {
    static const std::vector<QString> ids =
        idsOf({"path_1", "path_10", "path_100", "a\"b", "a\\\"", "\\", "x,y", "[]", "]",
               "\xc3\xa9t\xc3\xa9", "tab\there", "line\nbreak", "\"", "path_1\"", "p", "pa", "path",
               "\xe2\x82\xac\"\\u0041"});
    return ids;
}

// An order written again after each of many random edits reads as every id
// written anew, and each text reads back from the one before by difference
// as the reader reads it whole.
TEST(OrderTextTest, WritesAndReadsByDifferenceAsWholeAfterRandomEdits) {
    std::mt19937 random(7);
    const std::vector<QString>& pool = trickyIds();
    const auto anyId = [&] { return pool[random() % pool.size()]; };
    std::vector<QString> ids;
    OrderText order;
    std::string before = *order.write(ids);
    int readByDifference = 0;
    for (int step = 0; step < 400; ++step) {
        // Each id is a new string, not a copy of the one before.
        const std::size_t at = ids.empty() ? 0 : random() % (ids.size() + 1);
        switch (random() % 6) {
            case 0:
            case 1:
                ids.insert(ids.begin() + static_cast<std::ptrdiff_t>(at),
                           QString::fromUtf8(anyId().toUtf8()));
                break;
            case 2:
                if (at < ids.size()) {
                    ids.erase(ids.begin() + static_cast<std::ptrdiff_t>(at));
                }
                break;
            case 3:
                if (at < ids.size()) {
                    ids[at] = QString::fromUtf8(anyId().toUtf8());
                }
                break;
            case 4:
                if (!ids.empty()) {
                    std::rotate(ids.begin() + static_cast<std::ptrdiff_t>(at % ids.size()),
                                ids.begin() + static_cast<std::ptrdiff_t>(at % ids.size()) + 1,
                                ids.end());
                }
                break;
            default:
                std::reverse(ids.begin() + static_cast<std::ptrdiff_t>(ids.size() / 2), ids.end());
                break;
        }
        const std::string text = wholeText(ids);
        // The order before reads this text by difference.
        const std::optional<OrderChange> read = order.readDifference(text);
        ASSERT_TRUE(read) << "step " << step << ": " << text;
        EXPECT_EQ(applied(order.ids(), *read), readWhole(text))
            << "step " << step << ": " << before << " -> " << text;
        readByDifference += 1;
        ASSERT_EQ(*order.write(ids), text) << "step " << step;
        // And the text before reads from this one.
        const std::optional<OrderChange> back = order.readDifference(before);
        ASSERT_TRUE(back) << "step " << step;
        EXPECT_EQ(applied(ids, *back), readWhole(before)) << "step " << step;
        before = text;
    }
    EXPECT_EQ(readByDifference, 400);
}

TEST(OrderTextTest, ReadsEdgeCasesByDifference) {
    struct Case {
        const char* name;
        std::vector<QString> written;
        std::string other;
    };
    const std::vector<Case> cases = {
        {"empty to empty", {}, "[]"},
        {"empty to one", {}, R"(["a"])"},
        {"one to empty", idsOf({"a"}), "[]"},
        {"the same text", idsOf({"a", "b", "c"}), R"(["a","b","c"])"},
        {"the last one gone", idsOf({"a", "b", "c"}), R"(["a","b"])"},
        {"the first one gone", idsOf({"a", "b", "c"}), R"(["b","c"])"},
        {"one longer by a letter", idsOf({"path_1", "path_2"}), R"(["path_10","path_2"])"},
        {"one shorter by a letter", idsOf({"path_10", "path_2"}), R"(["path_1","path_2"])"},
        {"an id read trimmed and an empty one left out", idsOf({"a", "b"}),
         R"(["a"," c ","","b"])"},
        {"an escape in the text read", idsOf({"a", "b"}), R"(["a","q\"\u00e9","b"])"},
        {"reordered", idsOf({"a", "b", "c", "d"}), R"(["d","c","b","a"])"},
    };
    for (const Case& c : cases) {
        OrderText order;
        order.write(c.written);
        const std::optional<OrderChange> read = order.readDifference(c.other);
        ASSERT_TRUE(read) << c.name;
        EXPECT_EQ(applied(c.written, *read), readWhole(c.other)) << c.name;
    }
}

// Where the difference cannot tell, the text is read whole.
TEST(OrderTextTest, LeavesToAWholeReadWhatItCannotTell) {
    struct Case {
        const char* name;
        std::vector<QString> written;
        std::string other;
    };
    const std::vector<Case> cases = {
        // The reader would read " a" as "a": the ids written are not those
        // read.
        {"an id written with blanks", idsOf({" a", "b"}), R"([" a","c"])"},
        {"an empty id written", idsOf({"", "b"}), R"(["","c"])"},
        {"not an array", idsOf({"a"}), R"({"a":1})"},
        {"a comma before the end", idsOf({"a", "b"}), R"(["a",])"},
        {"a text after the end", idsOf({"a"}), R"(["a"]])"},
        {"an unfinished id", idsOf({"a", "b"}), R"(["a","b])"},
        {"not a text", idsOf({"a", "b"}), R"(["a",1])"},
        {"a bad escape", idsOf({"a", "b"}), R"(["a","\q"])"},
    };
    for (const Case& c : cases) {
        OrderText order;
        order.write(c.written);
        EXPECT_FALSE(order.readDifference(c.other)) << c.name;
    }
}

// An unchanged order keeps its piece; the difference of an order that lost
// or gained an id names that id alone.
TEST(OrderTextTest, KeepsThePieceOfTheSameIdsAndReadsOnlyTheIdsThatDiffer) {
    OrderText order;
    const HistorySnapshot::Piece first = order.write(idsOf({"a", "b", "c"}));
    EXPECT_EQ(order.write(idsOf({"a", "b", "c"})), first);
    const HistorySnapshot::Piece second = order.write(idsOf({"a", "c"}));
    EXPECT_NE(second, first);
    EXPECT_EQ(*second, R"(["a","c"])");
    const std::optional<OrderChange> gained = order.readDifference(R"(["a","b","c"])");
    ASSERT_TRUE(gained);
    EXPECT_EQ(gained->from, 1u);
    EXPECT_EQ(gained->to, 1u);
    EXPECT_EQ(gained->ids, idsOf({"b"}));
    const std::optional<OrderChange> lost = order.readDifference(R"(["c"])");
    ASSERT_TRUE(lost);
    EXPECT_EQ(lost->from, 0u);
    EXPECT_EQ(lost->to, 1u);
    EXPECT_TRUE(lost->ids.empty());
}

}  // namespace
}  // namespace quarv
