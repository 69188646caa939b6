#include "document/order_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "document/qt_print.h"
#include "utils/json_pieces.h"
#include "utils/json_text.h"
#include "utils/json_values.h"
#include "utils/list_follow.h"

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
// beyond ASCII.
const std::vector<QString>& trickyIds() {
    static const std::vector<QString> ids =
        idsOf({"path_1", "path_10", "path_100", "a\"b", "a\\\"", "\\", "x,y", "[]", "]",
               "\xc3\xa9t\xc3\xa9", "tab\there", "line\nbreak", "\"", "path_1\"", "p", "pa", "path",
               "\xe2\x82\xac\"\\u0041"});
    return ids;
}

std::string textOf(const OrderText& order) {
    std::string text;
    for (const HistorySnapshot::Piece& piece : order.pieces()) {
        text += *piece;
    }
    return text;
}

// The chunks of the order written: its pieces but the brackets and commas.
std::vector<HistorySnapshot::Piece> chunksOf(const OrderText& order) {
    std::vector<HistorySnapshot::Piece> chunks;
    const std::vector<HistorySnapshot::Piece>& pieces = order.pieces();
    for (std::size_t i = 1; i + 1 < pieces.size(); i += 2) {
        chunks.push_back(pieces[i]);
    }
    return chunks;
}

std::vector<HistorySnapshot::Piece> chunks(std::initializer_list<const char*> texts) {
    std::vector<HistorySnapshot::Piece> pieces;
    for (const char* text : texts) {
        pieces.push_back(std::make_shared<const std::string>(text));
    }
    return pieces;
}

// An order written again after each of many random edits, a few ids or
// hundreds at a time, reads as every id written anew, and the order of each
// of the last few steps reads back from it by difference as the reader
// reads it whole.
TEST(OrderTextTest, WritesAndReadsByDifferenceAsWholeAfterRandomEdits) {
    std::mt19937 random(7);
    const std::vector<QString>& pool = trickyIds();
    // Each id is a new string, not a copy of one written.
    const auto anyId = [&]() -> QString {
        if (random() % 2 == 0) {
            return QString::fromUtf8(pool[random() % pool.size()].toUtf8());
        }
        return QStringLiteral("path_%1").arg(random() % 100000);
    };
    std::vector<QString> ids;
    OrderText order;
    order.write(ids);
    struct Step {
        std::vector<HistorySnapshot::Piece> chunks;
        std::string text;
    };
    std::vector<Step> steps{{chunksOf(order), textOf(order)}};
    for (int step = 0; step < 400; ++step) {
        const std::size_t at = ids.empty() ? 0 : random() % (ids.size() + 1);
        const auto place = [&ids](std::size_t i) {
            return ids.begin() + static_cast<std::ptrdiff_t>(std::min(i, ids.size()));
        };
        switch (random() % 8) {
            case 0:
            case 1:
                ids.insert(place(at), anyId());
                break;
            case 2: {
                std::vector<QString> run(random() % 300);
                std::generate(run.begin(), run.end(), anyId);
                ids.insert(place(at), run.begin(), run.end());
                break;
            }
            case 3:
                if (at < ids.size()) {
                    ids.erase(place(at));
                }
                break;
            case 4:
                ids.erase(place(at), place(at + random() % 150));
                break;
            case 5:
                if (at < ids.size()) {
                    ids[at] = anyId();
                }
                break;
            case 6:
                if (!ids.empty()) {
                    std::rotate(place(at % ids.size()), place(at % ids.size() + 1), ids.end());
                }
                break;
            default:
                std::reverse(place(ids.size() / 2), ids.end());
                break;
        }
        order.write(ids);
        ASSERT_EQ(textOf(order), wholeText(ids)) << "step " << step;
        EXPECT_EQ(order.ids(), ids) << "step " << step;
        steps.push_back({chunksOf(order), textOf(order)});
        // The order of one of the last steps, as an undo reads it.
        const std::size_t back = std::min<std::size_t>(random() % 6, steps.size() - 1);
        const Step& before = steps[steps.size() - 1 - back];
        const std::optional<OrderChange> read = order.readDifference(before.chunks);
        ASSERT_TRUE(read) << "step " << step;
        EXPECT_EQ(applied(ids, *read), readWhole(before.text))
            << "step " << step << ", " << back << " back";
        if (back == 0) {
            EXPECT_TRUE(read->changesNothing()) << "step " << step;
        }
    }
}

// An unchanged order keeps its pieces; in a long order, an id gone leaves
// every chunk but its own, and the difference back reads that chunk alone.
TEST(OrderTextTest, KeepsThePiecesOfTheSameIdsAndReadsOnlyTheChunksThatDiffer) {
    std::vector<QString> ids;
    for (int i = 0; i < 2000; ++i) {
        ids.push_back(QStringLiteral("path_%1").arg(i));
    }
    OrderText order;
    order.write(ids);
    const std::vector<HistorySnapshot::Piece> first = order.pieces();
    EXPECT_GE(first.size(), ids.size() / ChunkPolicy::kItems);
    order.write(std::vector<QString>(ids));
    EXPECT_EQ(order.pieces(), first);
    const std::vector<HistorySnapshot::Piece> written = chunksOf(order);
    std::vector<QString> fewer = ids;
    fewer.erase(fewer.begin() + 1000);
    order.write(fewer);
    const std::vector<HistorySnapshot::Piece> now = chunksOf(order);
    ASSERT_EQ(now.size(), written.size());
    std::size_t differ = 0;
    for (std::size_t i = 0; i < now.size(); ++i) {
        differ += now[i] == written[i] ? 0 : 1;
    }
    EXPECT_EQ(differ, 1u);
    const std::optional<OrderChange> back = order.readDifference(written);
    ASSERT_TRUE(back);
    EXPECT_LE(back->from, 1000u);
    EXPECT_GE(back->to, 1000u);
    EXPECT_LE(back->ids.size(), ChunkPolicy::kMost);
    EXPECT_EQ(applied(fewer, *back), ids);
}

// The ids written, and the chunks of another order read by difference.
struct ReadCase {
    const char* name;
    std::vector<QString> written;
    std::vector<HistorySnapshot::Piece> other;
};

TEST(OrderTextTest, ReadsEdgeCasesByDifference) {
    const std::vector<ReadCase> cases = {
        {"empty to empty", {}, {}},
        {"empty to one", {}, chunks({R"("a")"})},
        {"one to empty", idsOf({"a"}), {}},
        {"the same text", idsOf({"a", "b", "c"}), chunks({R"("a","b","c")"})},
        {"an id read trimmed and an empty one left out", idsOf({"a", "b"}),
         chunks({R"("a"," c ","","b")"})},
        {"an escape in the text read", idsOf({"a", "b"}), chunks({R"("a","q\"\u00e9","b")"})},
        {"a value that is no text left out", idsOf({"a"}), chunks({R"("a",1,{"b":2})"})},
        {"chunks cut otherwise", idsOf({"a", "b", "c"}), chunks({R"("c")", R"("b","a")"})},
    };
    for (const ReadCase& c : cases) {
        OrderText order;
        order.write(c.written);
        std::string text = "[";
        for (std::size_t i = 0; i < c.other.size(); ++i) {
            text += (i > 0 ? "," : "") + *c.other[i];
        }
        text += ']';
        const std::optional<OrderChange> read = order.readDifference(c.other);
        ASSERT_TRUE(read) << c.name;
        EXPECT_EQ(applied(c.written, *read), readWhole(text)) << c.name;
    }
}

// Where the difference cannot tell, the text is read whole.
TEST(OrderTextTest, LeavesToAWholeReadWhatItCannotTell) {
    const std::vector<ReadCase> cases = {
        // The reader would read " a" as "a": the ids written are not those
        // read.
        {"an id written with blanks", idsOf({" a", "b"}), chunks({R"(" a","c")"})},
        {"an empty id written", idsOf({"", "b"}), chunks({R"("","c")"})},
        {"a chunk that ends the array", idsOf({"a", "b"}), chunks({R"("a"])"})},
        {"an unfinished id", idsOf({"a", "b"}), chunks({R"("a","b)"})},
        {"a bad escape", idsOf({"a", "b"}), chunks({R"("a","\q")"})},
        {"an empty chunk", idsOf({"a", "b"}), chunks({R"("a")", ""})},
    };
    for (const ReadCase& c : cases) {
        OrderText order;
        order.write(c.written);
        EXPECT_FALSE(order.readDifference(c.other)) << c.name;
    }
}

}  // namespace
}  // namespace quarv
