#include <gtest/gtest.h>

#include <string>

#include "contour_bank/contour_bank.h"
#include "document/qt_print.h"

namespace quarv {
namespace {

// Every date given, so that both readers see the same values.
constexpr char kDates[] =
    R"("createdAt": "2024-05-17T14:03:22.120", "updatedAt": "2024-05-18T09:00:00")";

std::string entry(const std::string& members) {
    return std::string(R"({"id": "e", )") + kDates + (members.empty() ? "" : ", ") + members + "}";
}

// A bank document with the entries given and any members after them.
std::string document(const std::string& entries, const std::string& after = "") {
    return std::string(R"({"format": "bqv", "version": 3, "updatedAt": "2024-05-19T10:00:00",)"
                       R"( "folders": [{"path": "a", )") +
           kDates + R"(}], "entries": [)" + entries + "]" + after + "}";
}

// The one-pass reader gives what the parsed document gives, shapes down to
// the kind of every number.
TEST(ContourBankTextReaderTest, ReadsWhatTheParsedDocumentGives) {
    const std::string cases[] = {
        document(
            entry(
                R"("name": "Gabarit \u00e9\ud83d\ude00 \"x\"\n", "folderPath": "a/b",)"
                R"( "customFields": [{"name": "N", "type": "number", "numberValue": "3,75"},)"
                R"( {"type": "checkbox", "boolValue": "Oui"}, 7],)"
                R"( "previewContours": [{"closed": 1, "points": [{"x": 1, "y": -2.5e-3},)"
                R"( {"x": "4,5"}, 3, {"y": null, "z": [1]}]}, {"points": [{"x": 1}]}, "no"],)"
                R"( "boundsMm": {"left": 1.5, "top": -2, "width": 10, "height": "4"},)"
                R"( "shapes": [{"type": "rect", "w": 10, "h": 10.0, "n": -3, "big": 18446744073709551615,)"
                R"( "sub": {"a": [true, false, null, {}, []]}, "w": 12}, 5, "x"])") +
            "," + entry(R"("name": "   ", "previewContours": {"a": 1}, "shapes": null)")),
        // A later member replaces the earlier one, lists included.
        document(entry(R"("name": "A", "name": "B", "shapes": [{"a": 1}], "shapes": [],)"
                       R"( "previewContours": [{"points": [{"x": 1, "y": 2}, {"x": 3, "y": 4}],)"
                       R"( "points": 5, "closed": true}])"),
                 R"(, "entries": [)" + entry(R"("name": "last")") + "]"),
        // Points in the saved form and out of it.
        document(
            entry(R"("previewContours": [{"points": [{"x": 1, "y": 2}, {"y": 2, "x": 1},)"
                  R"( {"x": 1, "y": 2, "x": 5}, {"x": 1, "y": "2,5"}, {"x": 1 , "y" : -0.5 },)"
                  R"( {"x": -0, "y": 1e2}, {"xx": 1, "y": 2}, {"x": true, "y": 2}, {"x": 1}]}])")),
        // Blanks of every kind, empty lists and objects, no format.
        " \t\r\n{ \"entries\" : [ " + entry("") + " , [ ] , 3 ] , \"folders\" : { } }\n ",
        R"({"entries": {}})",
    };
    for (const std::string& text : cases) {
        const std::optional<ContourBankFile> read = ContourBankFile::fromJsonText(text);
        ASSERT_TRUE(read.has_value()) << text;
        // Handed over a few bytes at a time, the text reads the same.
        for (const std::size_t pieceBytes : {1, 7}) {
            std::size_t at = 0;
            const std::optional<ContourBankFile> inPieces =
                ContourBankFile::fromJsonText([&](std::string& buffer) {
                    if (at >= text.size()) {
                        return false;
                    }
                    buffer.append(text, at, pieceBytes);
                    at += pieceBytes;
                    return true;
                });
            ASSERT_TRUE(inPieces.has_value()) << pieceBytes << " " << text;
            EXPECT_EQ(inPieces->entries.size(), read->entries.size());
            for (std::size_t i = 0; i < read->entries.size(); ++i) {
                EXPECT_EQ(encodeJson(Json(inPieces->entries[i].shapes), false),
                          encodeJson(Json(read->entries[i].shapes), false));
                if (!read->entries[i].id.startsWith("bank_")) {
                    EXPECT_EQ(inPieces->entries[i], read->entries[i]);
                }
            }
        }
        const ContourBankFile parsed = ContourBankFile::fromJson(parseJsonText(text));
        EXPECT_EQ(read->updatedAt, parsed.updatedAt) << text;
        ASSERT_EQ(read->entries.size(), parsed.entries.size()) << text;
        for (std::size_t i = 0; i < parsed.entries.size(); ++i) {
            ContourBankEntry a = read->entries[i];
            ContourBankEntry b = parsed.entries[i];
            EXPECT_EQ(encodeJson(Json(a.shapes), false), encodeJson(Json(b.shapes), false));
            // Entries without an id get a fresh one each read.
            if (b.id.startsWith("bank_")) {
                a.id = b.id;
            }
            EXPECT_EQ(a, b) << text;
        }
        ASSERT_EQ(read->folders.size(), parsed.folders.size()) << text;
        for (std::size_t i = 0; i < parsed.folders.size(); ++i) {
            EXPECT_EQ(read->folders[i].path, parsed.folders[i].path) << text;
        }
    }
}

// The elements of an entry's shape list that are no objects are left out
// and counted, by both readers, so that the page can say the entry lost them.
TEST(ContourBankTextReaderTest, CountsTheShapesItLeavesOut) {
    const struct {
        const char* shapes;
        std::size_t kept;
        std::size_t skipped;
    } cases[] = {
        {R"([[], [], {"a": 1}, 5, "x", null])", 1, 5},
        {R"([[[{"a": 1}]]])", 0, 1},
        {R"([{"a": 1}, {"b": 2}])", 2, 0},
        {"[]", 0, 0},
        {R"({"a": 1})", 0, 0},
        {"7", 0, 0},
    };
    for (const auto& c : cases) {
        const std::string text = document(entry(std::string(R"("shapes": )") + c.shapes));
        const std::optional<ContourBankFile> read = ContourBankFile::fromJsonText(text);
        ASSERT_TRUE(read.has_value()) << c.shapes;
        const ContourBankFile parsed = ContourBankFile::fromJson(parseJsonText(text));
        for (const ContourBankFile* bank : {&*read, &parsed}) {
            ASSERT_EQ(bank->entries.size(), 1u);
            EXPECT_EQ(bank->entries[0].shapes.size(), c.kept) << c.shapes;
            EXPECT_EQ(bank->entries[0].skippedShapes, c.skipped) << c.shapes;
        }
    }
}

TEST(ContourBankTextReaderTest, FormatErrorIsTheParsedDocumentsOne) {
    EXPECT_THROW(ContourBankFile::fromJsonText(R"({"entries": [], "format": "other"})"),
                 FormatError);
}

// Texts it does not take exactly are left to the general reader: what is no
// JSON, a root that is no object, numbers out of range, a byte order mark,
// nesting beyond the bound.
TEST(ContourBankTextReaderTest, LeavesOtherTextsToTheGeneralReader) {
    const std::string cases[] = {
        "",
        "[]",
        "{\"entries\": [1,]}",
        "{\"entries\": []",
        "{\"entries\": []} x",
        "{\"a\": 01}",
        "{\"a\": 1.}",
        "{\"a\": -}",
        "{\"a\": tru}",
        "{\"a\": \"\\ud800\"}",
        "{\"a\": \"\\udc00\"}",
        "{\"a\": \"\\x\"}",
        "{\"a\": \"tab\there\"}",
        "{\"a\": 18446744073709551616}",
        "{\"a\": -9223372036854775809}",
        "{\"a\": 1e999}",
        "\xEF\xBB\xBF{}",
        std::string(300, '[') + std::string(300, ']'),
        "{\"a\": " + std::string(256, '[') + std::string(256, ']') + "}",
    };
    for (const std::string& text : cases) {
        EXPECT_FALSE(ContourBankFile::fromJsonText(text).has_value()) << text;
    }
    // Nesting right up to the bound is read.
    EXPECT_TRUE(ContourBankFile::fromJsonText("{\"a\": " + std::string(255, '[') +
                                              std::string(255, ']') + "}")
                    .has_value());
}

// The whole text the bank is saved as, with a fixed update time.
std::string savedText(const ContourBankFile& bank) {
    std::string text;
    writeContourBankText(bank, MicroTime{}, [&text](const std::string& piece) { text += piece; });
    return text;
}

// Shapes are kept as the text they were read from; a bank read that way is
// saved byte for byte as the same bank with its shapes built, and the text
// is copied as it stands only when it is exactly the saved form.
TEST(ContourBankTextReaderTest, ShapesKeptAsTextSaveAsTheirValues) {
    const Json shapes = Json::parse(R"([
        {"type": "rect", "x": 1.5, "y": -2.0, "n": 3, "big": 18446744073709551615, "neg": -7,
         "s": "\u00e9 \"q\" \\ \n \u0001 \u001f / {[", "sub": {"a": [true, false, null, {}, []],
         "e": {}}, "list": [1, 2.5e-7, 1e+21, 0.1, -0.0]},
        {"type": "circle"}])");
    std::string saved;
    appendIndentedJson(shapes, 3, saved);
    const auto replaced = [&saved](const std::string& from, const std::string& to) {
        std::string text = saved;
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    };
    const struct {
        std::string shapes;
        bool asSaved;
    } cases[] = {
        {saved, true},
        {replaced("-2.0", "-2"), true},  // an integer, written as one
        {"[]", false},
        {replaced("1.5", "1.50"), false},
        {replaced("1e+21", "1E+21"), false},
        {replaced("-0.0", "-0"), false},
        {replaced(" / ", " \\/ "), false},
        {replaced("\u00e9", "\\u00e9"), false},
        {replaced("\\u001f", "\\u001F"), false},
        {replaced("\"type\": \"circle\"", "\"type\" : \"circle\""), false},
        {replaced("\"type\": \"circle\"", "\"type\":\"circle\""), false},
        {replaced("\"type\": \"circle\"", "\"type\": \"circle\", \"type\": \"arc\""), false},
        {replaced("\"n\": 3,", "\"n\": 3,\n            \"n\": 3,"), false},
        {replaced("\n        {", "\n        5,\n        {"), false},
        {replaced("\n      ]", "\n       ]"), false},
        {replaced("\n      ]", "\r\n      ]"), false},
        {replaced("\n          \"type\": \"rect\"", "\n\t  \"type\": \"rect\""), false},
        {replaced("\"e\": {}", "\"e\": { }"), false},
        {encodeJson(shapes, false), false},
    };
    for (const auto& [text, asSaved] : cases) {
        const std::string document =
            R"({"entries": [{"id": "e", )" + std::string(kDates) + R"(, "shapes": )" + text + "}]}";
        const std::optional<ContourBankFile> read = ContourBankFile::fromJsonText(document);
        ASSERT_TRUE(read.has_value()) << text;
        const ContourBankShapes& kept = read->entries[0].shapes;
        EXPECT_EQ(kept.indentedText(3) != nullptr, asSaved) << text;
        EXPECT_EQ(kept.indentedText(3) != nullptr && *kept.indentedText(3) == text, asSaved);
        const ContourBankFile parsed = ContourBankFile::fromJson(parseJsonText(document));
        EXPECT_EQ(kept.size(), parsed.entries[0].shapes.size()) << text;
        EXPECT_EQ(read->entries, parsed.entries) << text;
        EXPECT_EQ(savedText(*read), savedText(parsed)) << text;
        // Built, the shapes are those of the parsed document.
        EXPECT_EQ(kept.values(), parsed.entries[0].shapes.values()) << text;
        EXPECT_EQ(savedText(*read), savedText(parsed)) << text;
    }
}

// A shape of many members is built in time proportional to its size (200000
// keys took minutes, each key looked for among all the earlier ones); a
// later member with the key of an earlier one still takes its place.
TEST(ContourBankTextReaderTest, AShapeOfManyMembersIsBuiltAsTheParserBuildsIt) {
    std::string shape = R"({"id": "a")";
    for (int i = 0; i < 200'000; ++i) {
        shape += R"(, "k)" + std::to_string(i) + R"(": )" + std::to_string(i);
    }
    shape += R"(, "k7": "again", "id": "b"})";
    const std::optional<ContourBankFile> read =
        ContourBankFile::fromJsonText(R"({"entries": [{"shapes": [)" + shape + "]}]}");
    ASSERT_TRUE(read.has_value());
    const Json& built = read->entries[0].shapes[0];
    EXPECT_EQ(built, parseJsonText(shape));
    ASSERT_EQ(built.size(), 200'001u);
    EXPECT_EQ(built.begin().key(), "id");
    EXPECT_EQ(built["id"], "b");
    EXPECT_EQ(built["k7"], "again");
}

// A change to shapes kept as text builds them first; copies keep theirs.
TEST(ContourBankTextReaderTest, AddingToShapesKeptAsTextKeepsTheOthers) {
    const std::optional<ContourBankFile> read = ContourBankFile::fromJsonText(
        R"({"entries": [{"shapes": [{"id": "a"}, 5, {"id": "b"}]}]})");
    ASSERT_TRUE(read.has_value());
    const ContourBankShapes kept = read->entries[0].shapes;
    ContourBankShapes changed = kept;
    changed.push_back(Json{{"id", "c"}});
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[1]["id"], "b");
    ASSERT_EQ(changed.size(), 3u);
    EXPECT_EQ(changed[2]["id"], "c");
    EXPECT_FALSE(kept == changed);
    EXPECT_EQ(kept, (ContourBankShapes{Json{{"id", "a"}}, Json{{"id", "b"}}}));
}

// Entries of a large bank are read in batches on several threads, in order;
// one unreadable entry anywhere leaves the whole text to the general reader.
TEST(ContourBankTextReaderTest, LargeBanksReadInOrderAndFailAsAWhole) {
    std::string entries;
    const int count = 3000;
    for (int i = 0; i < count; ++i) {
        entries += (i > 0 ? ", " : "") +
                   entry(R"("name": "n)" + std::to_string(i) +
                         R"( }]\"{[", "previewContours": [{"points": [{"x": 1, "y": 2},)"
                         R"( {"x": 3, "y": 4}]}], "shapes": [{"pad": ")" +
                         std::string(400, 'p') + R"("}])");
    }
    const std::optional<ContourBankFile> read = ContourBankFile::fromJsonText(document(entries));
    ASSERT_TRUE(read.has_value());
    ASSERT_EQ(read->entries.size(), std::size_t(count));
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(read->entries[i].name, QString("n%1 }]\"{[").arg(i));
        ASSERT_EQ(read->entries[i].shapes.size(), 1u);
    }
    for (const std::string& bad : {std::string("1e999"), std::string("[1,]")}) {
        EXPECT_FALSE(
            ContourBankFile::fromJsonText(document(entries + ", " + entry(R"("name": )" + bad)))
                .has_value())
            << bad;
        EXPECT_FALSE(
            ContourBankFile::fromJsonText(document(entry(R"("name": )" + bad) + ", " + entries))
                .has_value())
            << bad;
    }
}

}  // namespace
}  // namespace quarv
