/*
 * Pins down how contour bank data is read, normalised, copied and written. Most tests feed
 * hand-written JSON to the fromJson readers and compare the resulting fields, because reading is
 * lenient: a malformed piece falls back to a default or is dropped while the rest survives.
 * Writing is strict by contrast, and is compared as whole strings, so key order and number format
 * count as part of the format. The tests share no state beyond the small helpers at the top and
 * can run in any order.
 */
#include "contour_bank/contour_bank.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <set>

#include "document/qt_print.h"
#include "utils/format_error.h"

namespace quarv {
namespace {

MicroTime at(const char* text) {
    return parseIsoDateTime(QString::fromLatin1(text)).value();
}

ContourBankFile readBank(const char* json) {
    return ContourBankFile::fromJson(Json::parse(json));
}

// Keeps the order of bank.folders, so comparing the result with a list checks the sorting as well
// as the content.
std::vector<QString> folderPaths(const ContourBankFile& bank) {
    std::vector<QString> paths;
    for (const ContourBankFolder& folder : bank.folders) {
        paths.push_back(folder.path);
    }
    return paths;
}

TEST(ContourBankFolderPathTest, NormalisesToNamedSegments) {
    // Both slash kinds separate segments, each segment is trimmed, and empty, "." and ".."
    // segments are dropped. ".." is not resolved: the first case splits into "Moules", " Gabarits
    // ", ".", "..", "Bas" and "", and "Gabarits" stays although ".." follows it. The root comes
    // out as the empty string, however it was spelled.
    const std::pair<const char*, const char*> cases[] = {
        {"Moules\\ Gabarits /./../Bas/", "Moules/Gabarits/Bas"},
        {"\\", ""},
        {"/", ""},
        {"   ", ""},
        {"../a", "a"},
        {"a//b", "a/b"},
        {" A/b ", "A/b"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(normalizeContourBankFolderPath(QString::fromUtf8(input)),
                  QString::fromUtf8(expected))
            << input;
    }
}

TEST(ContourBankFolderPathTest, NameAndParent) {
    // The root has no segment of its own to show, so it gets a fixed label.
    EXPECT_EQ(contourBankFolderName(""), "Racine");
    EXPECT_EQ(contourBankFolderName("/"), "Racine");
    EXPECT_EQ(contourBankFolderName("a/b/c"), "c");
    EXPECT_EQ(contourBankFolderName("top"), "top");
    EXPECT_EQ(contourBankParentPath("a/b/c"), "a/b");
    EXPECT_EQ(contourBankParentPath("a\\b"), "a");
    // A top-level folder and the root both have "" as parent, so code climbing the tree has to
    // stop at "" or it would loop there.
    EXPECT_EQ(contourBankParentPath("top"), "");
    EXPECT_EQ(contourBankParentPath(""), "");
}

TEST(ContourBankCustomFieldTest, DisplayValueByType) {
    const auto number = [](double value) {
        return ContourBankCustomField{.type = ContourBankFieldType::number, .numberValue = value}
            .displayValue();
    };
    // Whole numbers show no decimals; others are rounded to exactly two, so 2.5 is padded to
    // "2.50" and 3.456 becomes "3.46".
    EXPECT_EQ(number(12), "12");
    EXPECT_EQ(number(2.5), "2.50");
    EXPECT_EQ(number(3.456), "3.46");
    EXPECT_EQ(number(-2), "-2");
    ContourBankCustomField box{.type = ContourBankFieldType::checkbox, .boolValue = true};
    EXPECT_EQ(box.displayValue(), "Oui");
    box.boolValue = false;
    EXPECT_EQ(box.displayValue(), "Non");
    const ContourBankCustomField text{.textValue = "  bleu "};
    // Text is shown as stored, with its surrounding spaces.
    EXPECT_EQ(text.displayValue(), "  bleu ");
}

TEST(ContourBankCustomFieldTest, TolerantReading) {
    struct Case {
        const char* json;
        ContourBankCustomField expected;
    };
    // Type names match case-sensitively, so "Number" gives the default type, whereas boolean words
    // are trimmed and compared without case: "Oui" and " TRUE " are true, "yes" is not. A nonzero
    // number also counts as true. Numbers may be strings with a decimal comma ("3,75" is 3.75),
    // but "douze" and a JSON true leave numberValue at its default. A missing or blank name
    // becomes "Champ".
    const Case cases[] = {
        {R"({})", {.name = "Champ"}},
        {R"({"name": "Epaisseur", "type": "number", "numberValue": "3,75"})",
         {.name = "Epaisseur", .type = ContourBankFieldType::number, .numberValue = 3.75}},
        {R"({"name": "n", "type": "Number", "numberValue": "douze"})", {.name = "n"}},
        {R"({"name": "b", "type": "checkbox", "boolValue": "Oui"})",
         {.name = "b", .type = ContourBankFieldType::checkbox, .boolValue = true}},
        {R"({"name": "b", "boolValue": "yes"})", {.name = "b"}},
        {R"({"name": "b", "boolValue": " TRUE "})", {.name = "b", .boolValue = true}},
        {R"({"name": "b", "boolValue": 2})", {.name = "b", .boolValue = true}},
        {R"({"name": "b", "boolValue": "non"})", {.name = "b"}},
        {R"({"name": 7, "textValue": 2.5})", {.name = "7", .textValue = "2.5"}},
        {R"({"name": "  ", "numberValue": true})", {.name = "Champ"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ContourBankCustomField::fromJson(Json::parse(c.json)), c.expected) << c.json;
    }
}

TEST(ContourBankFileTest, CompletesAndSortsTheFolderTree) {
    // Missing ancestors are added on reading, both for listed folders and for folders that only an
    // entry mentions, so each folder's parent is in the list too.
    EXPECT_EQ(folderPaths(readBank(R"({"folders": [{"path": "a/b/c"}]})")),
              (std::vector<QString>{"a", "a/b", "a/b/c"}));
    EXPECT_EQ(folderPaths(readBank(R"({"entries": [{"folderPath": "x/y"}]})")),
              (std::vector<QString>{"x", "x/y"}));
    // The root is never stored as a folder: paths that normalise to "", records without a path and
    // non-objects add nothing.
    EXPECT_EQ(folderPaths(readBank(R"({"folders": [{"path": "/"}, {"path": ".."}, 3, {}]})")),
              std::vector<QString>{});
    // Sorted by lower-cased path. Paths compare with their case, so a/c
    // still gets its own parent "a" beside "A" (the two in either order).
    const std::vector<QString> sorted =
        folderPaths(readBank(R"({"folders": [{"path": "b"}, {"path": "A"}, {"path": "a/c"}]})"));
    // Stops the test here on a wrong size, since the checks below index into the list.
    ASSERT_EQ(sorted.size(), 4u);
    EXPECT_EQ((std::set<QString>{sorted[0], sorted[1]}), (std::set<QString>{"A", "a"}));
    EXPECT_EQ(sorted[2], "a/c");
    EXPECT_EQ(sorted[3], "b");
}

TEST(ContourBankFileTest, LaterFolderRecordReplacesEarlierOne) {
    // "a/" normalises to "a", so both records describe one folder and the last one supplies its
    // dates.
    const ContourBankFile bank = readBank(R"({"folders": [
        {"path": "a", "createdAt": "2024-01-01T00:00:00.000"},
        {"path": "a/", "createdAt": "2024-02-02T00:00:00.000"}]})");
    ASSERT_EQ(bank.folders.size(), 1u);
    EXPECT_EQ(bank.folders[0].createdAt, at("2024-02-02T00:00:00"));
}

TEST(ContourBankFileTest, EntryDefaultsAndSkippedParts) {
    // The one-point contour is dropped. The second keeps two points: the bare 5 is skipped, "1,5"
    // reads as 1.5 and the unreadable "?" as 0. Bounds accept the string "20", but an array in
    // place of an object gives an empty rectangle.
    const ContourBankFile bank = readBank(R"({"entries": [
        {"name": "   ", "previewContours": [{"points": [{"x": 1, "y": 2}]},
                                           {"closed": "oui", "points": [{"x": 0, "y": 0}, 5, {"x": "1,5", "y": "?"}]}],
         "boundsMm": {"left": 10, "top": "20", "width": 30, "height": 40},
         "shapeCount": 99},
        {"name": " Gabarit ", "shapes": [{"type": "rect", "id": "s1"}, 4], "boundsMm": [1, 2]},
        "not an entry"]})");
    ASSERT_EQ(bank.entries.size(), 2u);
    const ContourBankEntry& first = bank.entries[0];
    EXPECT_EQ(first.name, "Trace");
    EXPECT_TRUE(first.id.startsWith("bank_"));
    EXPECT_TRUE(first.shapes.empty());
    ASSERT_EQ(first.previewContours.size(), 1u);
    EXPECT_TRUE(first.previewContours[0].closed);
    EXPECT_EQ(first.previewContours[0].points, (std::vector<QPointF>{{0, 0}, {1.5, 0}}));
    EXPECT_EQ(first.boundsMm, QRectF(10, 20, 30, 40));
    const ContourBankEntry& second = bank.entries[1];
    // Only a blank name is replaced by the default; any other keeps its spaces.
    EXPECT_EQ(second.name, " Gabarit ");
    ASSERT_EQ(second.shapes.size(), 1u);
    // Shapes stay as raw JSON objects; the stray 4 beside this one is dropped.
    EXPECT_EQ(second.shapes[0], Json::parse(R"({"type": "rect", "id": "s1"})"));
    EXPECT_EQ(second.boundsMm, QRectF());
    // Recomputed on writing, never read.
    EXPECT_EQ(first.toJson()["shapeCount"], 0);
}

TEST(ContourBankFileTest, DefaultIdsAreUniqueWithinOneRead) {
    Json root = {{"entries", Json::array()}};
    // None of these entries has an id, so each must be given a generated one. The set below merges
    // duplicates, and a single collision would bring its size under 2000.
    for (int i = 0; i < 2000; ++i) {
        root["entries"].push_back(Json::object());
    }
    const ContourBankFile bank = ContourBankFile::fromJson(root);
    std::set<QString> ids;
    for (const ContourBankEntry& entry : bank.entries) {
        ids.insert(entry.id);
    }
    EXPECT_EQ(ids.size(), 2000u);
}

TEST(ContourBankFileTest, NewEntryIdsAreUniqueAndWellFormed) {
    std::set<QString> ids;
    for (int i = 0; i < 2000; ++i) {
        const QString id = newContourBankEntryId();
        // The prefix is followed by exactly sixteen digits, then a suffix of one to seven digits.
        EXPECT_TRUE(QRegularExpression("^bank_\\d{16}_\\d{1,7}$").match(id).hasMatch())
            << id.toStdString();
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 2000u);
}

TEST(ContourBankFileTest, DatesKeepMillisecondsAndMicroseconds) {
    const ContourBankFolder folder{"a", at("2024-05-17T14:03:22.120"),
                                   at("2024-05-17T14:03:22.123456")};
    const Json json = folder.toJson();
    // Three fraction digits are written when the microseconds end in 000, six otherwise, so
    // .123456 loses nothing. The name and parentPath keys are derived from the path.
    EXPECT_EQ(json.dump(),
              R"({"path":"a","name":"a","parentPath":"","createdAt":"2024-05-17T14:03:22.120",)"
              R"("updatedAt":"2024-05-17T14:03:22.123456"})");
    // The fallback time passed here differs from both dates, so equality shows that they were
    // really read back.
    EXPECT_EQ(ContourBankFolder::fromJson(json, MicroTime()), folder);
    // Other precisions and zone designators are read; nonsense takes the reading time.
    const MicroTime now = at("2030-01-01T00:00:00");
    const ContourBankFolder read = ContourBankFolder::fromJson(
        Json::parse(R"({"path": "a", "createdAt": "2024-05-17T12:03:22Z", "updatedAt": "hier"})"),
        now);
    // Times compare as instants: 12:03:22 UTC is 14:03:22 at +02:00.
    EXPECT_EQ(read.createdAt, at("2024-05-17T14:03:22+02:00"));
    EXPECT_EQ(read.updatedAt, now);
}

TEST(ContourBankFileTest, WritesKeysInDocumentOrder) {
    // The bounds are built from two corners, (1, 2) and (11, 7), but written as left, top, width
    // 10 and height 5.
    ContourBankEntry entry{
        .id = "bank_1",
        .name = "Gabarit",
        .createdAt = at("2024-05-17T14:03:22.000"),
        .updatedAt = at("2024-05-17T14:03:22.000"),
        .shapes = {Json::parse(R"({"id": "s"})")},
        .boundsMm = QRectF(QPointF(1, 2), QPointF(11, 7)),
        .folderPath = "a/b",
        .customFields = {{.name = "n", .type = ContourBankFieldType::number, .numberValue = 2}},
        .previewContours = {{.points = {{0, 0}, {1, 0}}, .closed = true}}};
    // Only "a" is listed although the entry sits in "a/b". Writing emits the folders as they
    // stand; the tree is completed on reading.
    const ContourBankFile bank{
        .entries = {entry},
        .folders = {{"a", at("2024-05-17T14:03:22.000"), at("2024-05-17T14:03:22.000")}},
        .updatedAt = at("2024-05-17T14:03:22.000")};
    EXPECT_EQ(
        encodeJson(bank.toJson(), false),
        R"({"format":"bqv","version":3,"updatedAt":"2024-05-17T14:03:22.000",)"
        R"("folders":[{"path":"a","name":"a","parentPath":"",)"
        R"("createdAt":"2024-05-17T14:03:22.000","updatedAt":"2024-05-17T14:03:22.000"}],)"
        R"("entries":[{"id":"bank_1","name":"Gabarit","reference":"","description":"",)"
        R"("createdAt":"2024-05-17T14:03:22.000","updatedAt":"2024-05-17T14:03:22.000",)"
        R"("folderPath":"a/b","customFields":[{"name":"n","type":"number","textValue":"",)"
        R"("boolValue":false,"numberValue":2.0}],)"
        R"("previewContours":[{"closed":true,"points":[{"x":0.0,"y":0.0},{"x":1.0,"y":0.0}]}],)"
        R"("shapeCount":1,"boundsMm":{"left":1.0,"top":2.0,"width":10.0,"height":5.0},)"
        R"("shapes":[{"id":"s"}]}]})");
}

TEST(ContourBankFileTest, CopyWithKeepsWhatIsNotChanged) {
    const ContourBankEntry entry{.id = "bank_1",
                                 .name = "a",
                                 .reference = "R",
                                 .createdAt = at("2024-01-01T00:00:00"),
                                 .shapes = {Json::object()},
                                 .folderPath = "x"};
    const MicroTime later = at("2024-06-01T00:00:00");
    // The first argument becomes updatedAt, and fields left unset in the second keep their values.
    // The new folder path is normalised on the way in.
    const ContourBankEntry moved = entry.copyWith(later, {.folderPath = " y\\z/ "});
    EXPECT_EQ(moved.folderPath, "y/z");
    EXPECT_EQ(moved.updatedAt, later);
    EXPECT_EQ(moved.name, "a");
    EXPECT_EQ(moved.reference, "R");
    EXPECT_EQ(moved.createdAt, entry.createdAt);
    EXPECT_EQ(moved.shapes, entry.shapes);

    const ContourBankFile bank{.entries = {entry}, .updatedAt = later};
    // For the bank, nullopt clears the date instead of meaning "unchanged".
    const ContourBankFile cleared = bank.copyWith(std::nullopt);
    EXPECT_EQ(cleared.entries, bank.entries);
    EXPECT_FALSE(cleared.updatedAt.has_value());
    EXPECT_TRUE(ContourBankFile::empty().entries.empty());
    EXPECT_FALSE(ContourBankFile::empty().updatedAt.has_value());
}

}  // namespace
}  // namespace quarv
