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

}  // namespace
}  // namespace quarv
