#include "document/history_snapshot.h"

#include <gtest/gtest.h>

namespace quarv {
namespace {

HistorySnapshot cut(const std::vector<std::string>& texts) {
    std::vector<HistorySnapshot::Piece> pieces;
    for (const std::string& text : texts) {
        pieces.push_back(std::make_shared<const std::string>(text));
    }
    return HistorySnapshot(pieces, {});
}

// Snapshots are equal exactly when their texts are, however the texts are
// cut into pieces and blocks.
TEST(HistorySnapshotTest, EqualExactlyWhenTheTextsAreEqual) {
    std::vector<std::string> many(150, "ab");
    std::vector<std::string> manyOtherwise = {"a"};
    manyOtherwise.insert(manyOtherwise.end(), 149, "ba");
    manyOtherwise.push_back("b");
    std::vector<std::string> manyChangedLast = many;
    manyChangedLast.back() = "ac";
    struct Case {
        const char* name;
        HistorySnapshot a;
        HistorySnapshot b;
        bool equal;
    };
    const Case cases[] = {
        {"both empty", HistorySnapshot(), cut({}), true},
        {"one piece and three", std::string("{\"a\":1}"), cut({"{\"a\"", ":", "1}"}), true},
        {"same cut, one piece differs", cut({"{", "12", "}"}), cut({"{", "13", "}"}), false},
        {"other cut, same length", cut({"{1", "2}"}), cut({"{", "13}"}), false},
        {"prefix", std::string("abc"), std::string("ab"), false},
        {"blocks cut otherwise", cut(many), cut(manyOtherwise), true},
        {"last block differs", cut(many), cut(manyChangedLast), false},
        {"whole text against blocks", std::string(300, 'x'),
         cut(std::vector<std::string>(100, "xxx")), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.name;
        EXPECT_EQ(c.b == c.a, c.equal) << c.name;
        EXPECT_EQ(c.a.text() == c.b.text(), c.equal) << c.name;
    }
}

// Pieces replaced by place give the text with those pieces replaced, and
// keep sharing the blocks without one.
TEST(HistorySnapshotTest, PiecesReplacedByPlaceShareTheOtherBlocks) {
    std::vector<std::string> texts(200, "ab");
    const HistorySnapshot before = cut(texts);
    const auto piece = [](const char* text) { return std::make_shared<const std::string>(text); };
    const HistorySnapshot after = before.withPieces(
        {{150, piece("xyz")}, {3, piece("")}, {4, piece("c")}, {900, piece("q")}});
    texts[150] = "xyz";
    texts[3] = "";
    texts[4] = "c";
    EXPECT_EQ(after.text(), cut(texts).text());
    EXPECT_EQ(after.length(), after.text().size());
    EXPECT_EQ(after, cut(texts));
    const std::vector<HistorySnapshot::Piece> a = before.pieces();
    const std::vector<HistorySnapshot::Piece> b = after.pieces();
    std::size_t shared = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        shared += a[i] == b[i] ? 1 : 0;
    }
    EXPECT_EQ(shared, 197u);
    EXPECT_EQ(before.withPieces({}).pieces(), a);
}

}  // namespace
}  // namespace quarv
