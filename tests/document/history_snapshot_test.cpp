/*
 * Checks that a snapshot behaves as the text it spells, whatever pieces, chunks or lists hold it,
 * and that edits reuse the storage they leave alone. The first tests build snapshots by hand in
 * chosen cuts and run tables of pairs through one shared comparison. The later ones go through
 * listOf and withShapes: they compare the text with a plain join of the shapes, then compare
 * pieces and chunks by pointer, since equal text alone would not show that anything was shared.
 */
#include "document/history_snapshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "utils/list_follow.h"

namespace quarv {
namespace {

HistorySnapshot cut(const std::vector<std::string>& texts) {
    std::vector<HistorySnapshot::Piece> pieces;
    for (const std::string& text : texts) {
        // A new string is allocated even for a repeated text, so no two pieces made here share an
        // address and equality has to come from the characters.
        pieces.push_back(std::make_shared<const std::string>(text));
    }
    return HistorySnapshot(pieces);
}

// Two snapshots, and whether their texts are equal.
struct EqualityCase {
    const char* name;
    HistorySnapshot a;
    HistorySnapshot b;
    bool equal;
};

// Each pair compares as its texts do, both ways round.
void expectEqualExactlyWhenTheTextsAre(const std::vector<EqualityCase>& cases) {
    for (const EqualityCase& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.name;
        EXPECT_EQ(c.b == c.a, c.equal) << c.name;
        // Holds the table itself to account: an entry whose flag disagrees with its two texts
        // fails here, whatever operator== returns.
        EXPECT_EQ(c.a.text() == c.b.text(), c.equal) << c.name;
    }
}

// Snapshots are equal exactly when their texts are, however the texts are
// cut into pieces and blocks.
TEST(HistorySnapshotTest, EqualExactlyWhenTheTextsAreEqual) {
    std::vector<std::string> many(150, "ab");
    std::vector<std::string> manyOtherwise = {"a"};
    // "a", then 149 times "ba", then "b" spells the same 300 characters as 150 times "ab", but
    // each inner cut falls at an odd offset instead of an even one, so no inner piece boundaries
    // line up.
    manyOtherwise.insert(manyOtherwise.end(), 149, "ba");
    manyOtherwise.push_back("b");
    std::vector<std::string> manyChangedLast = many;
    // Keeps the length at 300 and changes just the final character, so neither a length check nor
    // the earlier text can settle the comparison.
    manyChangedLast.back() = "ac";
    const std::vector<EqualityCase> cases = {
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
    expectEqualExactlyWhenTheTextsAre(cases);
}

HistorySnapshot::Piece piece(const std::string& text) {
    return std::make_shared<const std::string>(text);
}

std::vector<HistorySnapshot::Shape> shapesOf(const std::vector<std::string>& texts) {
    std::vector<HistorySnapshot::Shape> shapes;
    for (const std::string& text : texts) {
        shapes.push_back({piece(text), {}});
    }
    return shapes;
}

// The pointers lead into the vector passed in, so it must outlive them and must not grow or shrink
// while they are in use.
std::vector<const HistorySnapshot::Shape*> pointersTo(
    const std::vector<HistorySnapshot::Shape>& shapes) {
    std::vector<const HistorySnapshot::Shape*> pointers;
    for (const HistorySnapshot::Shape& shape : shapes) {
        pointers.push_back(&shape);
    }
    return pointers;
}

// Lists of the same shapes cut into other chunks, or with a shape's text in
// another piece, compare by their texts too.
TEST(HistorySnapshotTest, ListsCutOtherwiseAreEqualExactlyWhenTheirTextsAre) {
    using Part = HistorySnapshot::Part;
    std::vector<HistorySnapshot::Shape> shapes = shapesOf({"a", "bb", "c", "dd", "e", "f"});
    // Builds a list by hand with exactly the given chunk sizes, which must not add up to more than
    // the shapes in `from`. Sizes {4, 2} over a, bb, c, dd, e, f give starts 0 and 4, lengths 6
    // and 2, count 6, and a total length of 8 plus 5 commas, 13.
    const auto chunked = [&](const std::vector<std::size_t>& sizes,
                             const std::vector<HistorySnapshot::Shape>& from) {
        HistorySnapshot::List list;
        std::size_t at = 0;
        for (const std::size_t size : sizes) {
            // Copies the shapes into a new chunk on each call, so two lists cut alike still have
            // different chunk addresses while their shapes point to the same texts.
            list.chunks.push_back(std::make_shared<const std::vector<HistorySnapshot::Shape>>(
                from.begin() + static_cast<std::ptrdiff_t>(at),
                from.begin() + static_cast<std::ptrdiff_t>(at + size)));
            list.starts.push_back(at);
            std::size_t length = 0;
            for (std::size_t i = at; i < at + size; ++i) {
                length += from[i].text->size();
            }
            list.lengths.push_back(length);
            list.length += length;
            at += size;
        }
        list.count = at;
        // Commas are counted once for the whole list, not in the chunk lengths. The test for zero
        // keeps the unsigned subtraction from wrapping on an empty list.
        list.length += at > 0 ? at - 1 : 0;
        return list;
    };
    // The list of the first shapes, and the text after it.
    const auto snapshot = [](const HistorySnapshot::List& list, const std::string& after) {
        return HistorySnapshot({{Part::Kind::text, piece("[")},
                                {Part::Kind::list, nullptr, 0},
                                {Part::Kind::text, piece(after)}},
                               {list}, {});
    };
    std::vector<HistorySnapshot::Shape> copied = shapes;
    // Same characters at another address: shapes that differ by pointer must still compare equal.
    copied[3].text = piece("dd");
    std::vector<HistorySnapshot::Shape> changed = shapes;
    // As long as "dd", so all the lengths agree and just the characters can tell the lists apart.
    changed[3].text = piece("dx");
    // The same chunks, the last one changed.
    const HistorySnapshot::List shared = chunked({2, 2, 2}, shapes);
    // The copy points to the same first two chunks. Its starts and lengths stay right after the
    // swap below because "e", "g" measure the same as "e", "f".
    HistorySnapshot::List sharedButLast = shared;
    sharedButLast.chunks.back() =
        std::make_shared<const std::vector<HistorySnapshot::Shape>>(shapesOf({"e", "g"}));
    // Cut as {1, 2}, the first chunk holds a single empty text and has length 0, yet the comma
    // after it still counts: 0 + 3 characters + 2 commas make the 5 of ",a,bb".
    const std::vector<HistorySnapshot::Shape> firstEmpty = shapesOf({"", "a", "bb"});
    const std::vector<EqualityCase> cases = {
        {"cut otherwise", snapshot(chunked({4, 2}, shapes), "]"),
         snapshot(chunked({1, 3, 2}, shapes), "]"), true},
        {"a text in another piece", snapshot(chunked({4, 2}, shapes), "]"),
         snapshot(chunked({2, 4}, copied), "]"), true},
        {"a text changed", snapshot(chunked({4, 2}, shapes), "]"),
         snapshot(chunked({2, 4}, changed), "]"), false},
        {"the last shape written after the list", snapshot(chunked({3, 3}, shapes), "]"),
         snapshot(chunked({3, 2}, shapes), ",f]"), true},
        {"the same chunks", snapshot(shared, "]"), snapshot(shared, "]"), true},
        {"the same chunks but the last", snapshot(shared, "]"), snapshot(sharedButLast, "]"),
         false},
        {"a chunk whose first text is empty", snapshot(chunked({1, 2}, firstEmpty), "]"),
         std::string("[,a,bb]"), true},
    };
    expectEqualExactlyWhenTheTextsAre(cases);
}

// A snapshot of one list between brackets.
HistorySnapshot listed(const HistorySnapshot::List& list) {
    using Part = HistorySnapshot::Part;
    return HistorySnapshot({{Part::Kind::text, piece("[")},
                            {Part::Kind::list, nullptr, 0},
                            {Part::Kind::text, piece("]")}},
                           {list}, {});
}

// The expected text, built without chunks or stored lengths so that it can check both. No shapes
// give "[]".
std::string joined(const std::vector<HistorySnapshot::Shape>& shapes) {
    std::string text = "[";
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        text += (i > 0 ? "," : "") + *shapes[i].text;
    }
    return text + "]";
}

// Shapes replaced by place give the text with those shapes replaced, and
// keep sharing the chunks without one.
TEST(HistorySnapshotTest, ShapesReplacedByPlaceShareTheOtherChunks) {
    std::vector<std::string> texts(200, "ab");
    const std::vector<HistorySnapshot::Shape> shapes = shapesOf(texts);
    const HistorySnapshot before = listed(HistorySnapshot::listOf(pointersTo(shapes), nullptr));
    const auto shape = [](const char* text) { return HistorySnapshot::Shape{piece(text), {}}; };
    // The replacements come out of order, include two neighbours and an empty text, and name place
    // 900 in a list of 200, which must change nothing.
    const HistorySnapshot after = before.withShapes(
        {{0, 150, shape("xyz")}, {0, 3, shape("")}, {0, 4, shape("c")}, {0, 900, shape("q")}});
    texts[150] = "xyz";
    texts[3] = "";
    texts[4] = "c";
    EXPECT_EQ(after.text(), joined(shapesOf(texts)));
    // The stored length must follow the edits: 200 texts of 2, 199 commas and 2 brackets make 601,
    // then +1 for "xyz", -2 for the empty text and -1 for "c" leave 599.
    EXPECT_EQ(after.length(), after.text().size());
    EXPECT_EQ(after, HistorySnapshot(joined(shapesOf(texts))));
    const std::vector<HistorySnapshot::Piece> a = before.pieces();
    const std::vector<HistorySnapshot::Piece> b = after.pieces();
    // The loop below indexes both vectors together, so differing sizes must stop the test here. An
    // emptied shape still has to keep its piece.
    ASSERT_EQ(a.size(), b.size());
    std::size_t shared = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        shared += a[i] == b[i] ? 1 : 0;
    }
    // Pieces compare by address, so exactly the three replaced texts may be new; brackets, commas
    // and the other texts must be the very same objects.
    EXPECT_EQ(shared, a.size() - 3);
    const std::vector<HistorySnapshot::Chunk>& beforeChunks = before.lists()[0].chunks;
    const std::vector<HistorySnapshot::Chunk>& afterChunks = after.lists()[0].chunks;
    ASSERT_EQ(beforeChunks.size(), afterChunks.size());
    for (std::size_t c = 0; c < beforeChunks.size(); ++c) {
        const std::size_t start = before.lists()[0].starts[c];
        const std::size_t end = start + beforeChunks[c]->size();
        // A chunk covers the places from start up to but not including end. The first test finds a
        // chunk holding place 3, 4 or both, so it holds even if a cut falls between them: a chunk
        // ending at 4 and one starting at 4 both count as edited.
        const bool edited = (start <= 4 && 3 < end) || (start <= 150 && 150 < end);
        EXPECT_EQ(beforeChunks[c] == afterChunks[c], !edited) << c;
    }
    EXPECT_EQ(before.withShapes({}).pieces(), a);
}

// A list made again after an edit holds the text of its shapes, keeps every
// chunk of the list before that the edit left alone, and cuts what it makes
// anew in chunks of the policy's sizes.
TEST(HistorySnapshotTest, ListsMadeAgainKeepTheChunksAnEditLeftAlone) {
    // Each shape a text of its own, told apart by address.
    std::vector<HistorySnapshot::Shape> first;
    for (std::size_t i = 0; i < 1000; ++i) {
        first.push_back({piece(std::to_string(i)), {}});
    }
    const HistorySnapshot::List previous = HistorySnapshot::listOf(pointersTo(first), nullptr);
    struct Case {
        const char* name;
        std::function<void(std::vector<HistorySnapshot::Shape>&)> edit;
        // How many chunks before the edit may touch at most: its own and
        // the neighbour a short run takes in.
        std::size_t touched;
    };
    const Case cases[] = {
        {"nothing", [](auto&) {}, 0},
        {"one replaced", [](auto& s) { s[500].text = piece("x"); }, 2},
        {"one inserted",
         [](auto& s) {
             s.insert(s.begin() + 100, {piece("y"), {}});
         },
         2},
        {"one removed", [](auto& s) { s.erase(s.begin() + 800); }, 2},
        {"flags changed", [](auto& s) { s[10].flags.linked = true; }, 2},
        {"many added at the end",
         [](auto& s) {
             for (int i = 0; i < 300; ++i) {
                 s.push_back({piece("z"), {}});
             }
         },
         1},
        {"all but a few removed", [](auto& s) { s.erase(s.begin() + 5, s.end()); },
         previous.chunks.size()},
    };
    for (const Case& c : cases) {
        // Copied shapes keep the addresses of their texts, which is what lets an unedited run be
        // recognised in the previous list.
        std::vector<HistorySnapshot::Shape> now = first;
        c.edit(now);
        const HistorySnapshot::List list = HistorySnapshot::listOf(pointersTo(now), &previous);
        EXPECT_EQ(listed(list).text(), joined(now)) << c.name;
        EXPECT_EQ(list.count, now.size()) << c.name;
        EXPECT_EQ(listed(list).length(), joined(now).size()) << c.name;
        std::size_t place = 0;
        for (std::size_t k = 0; k < list.chunks.size(); ++k) {
            const std::vector<HistorySnapshot::Shape>& chunk = *list.chunks[k];
            // Each start must equal the number of shapes in the chunks before it, since places are
            // looked up through it.
            EXPECT_EQ(list.starts[k], place) << c.name;
            // Looks for the same chunk object, not for equal contents, so a chunk rebuilt with
            // identical shapes counts as new.
            const bool kept = std::find(previous.chunks.begin(), previous.chunks.end(),
                                        list.chunks[k]) != previous.chunks.end();
            if (!kept) {
                EXPECT_LE(chunk.size(), ChunkPolicy::kMost) << c.name;
                // A list with one chunk has no neighbour to join, so a short one is allowed, as
                // when just five shapes are left.
                EXPECT_TRUE(!ChunkPolicy::tooShort(chunk.size()) || list.chunks.size() == 1)
                    << c.name;
            }
            place += chunk.size();
        }
        EXPECT_EQ(place, now.size()) << c.name;
        // Every chunk before that holds none of the shapes edited stays.
        std::size_t keptCount = 0;
        for (const HistorySnapshot::Chunk& chunk : previous.chunks) {
            keptCount += std::count(list.chunks.begin(), list.chunks.end(), chunk);
        }
        // The subtraction is unsigned, so `touched` must not exceed the number of previous chunks.
        // The case that removes nearly everything uses that full number, which lowers the bound to
        // zero.
        EXPECT_GE(keptCount, previous.chunks.size() - c.touched) << c.name;
    }
}

}  // namespace
}  // namespace quarv
