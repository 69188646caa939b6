/*
 * Checks how a tool library travels between a document and its preferences, and how presets reach
 * the shapes linked to them. Start-up seeds the built-in presets into the document, then lets a
 * readable stored list replace them; an unreadable text leaves the built-ins in place and is
 * copied under a side key, unless its size forbids that. The fixture-based tests work on a ready
 * document and its settings, while the StoredToolLibraryTest cases write preference files byte by
 * byte into a temporary directory and look at the file again afterwards.
 */
#include "document/tool_library.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "config/user_preferences.h"
#include "document/editor_controller.h"
#include "document/project_fixture.h"
#include "document/qt_print.h"
#include "document/stored_tool_library.h"
#include "file_bytes.h"
#include "shapes/circle_item.h"
#include "shapes/line_item.h"
#include "shapes/rect_item.h"
#include "shapes/watermark_item.h"

namespace quarv {
namespace {

// Gives each test a fresh document, settings and store, plus a count of the controller's
// notifications. Nothing is seeded until a test calls startUp(), so a test can first put its own
// text into the settings.
class ToolLibraryTest : public ::testing::Test {
  protected:
    // The listener captures this, which works because the controller lives in a member of the same
    // object. The counter has its initial 0 by the time this body runs, as members are initialised
    // before it.
    ToolLibraryTest() {
        fixture.controller.addListener([this] { ++notifications; });
    }

    // The page's start-up: built-ins seeded, then the stored library loaded.
    void startUp() {
        // Seeding has to come first: when the stored text cannot be read, the load leaves the
        // document with what was seeded here.
        fixture.tools.ensureDefaultToolPresets();
        fixture.tools.initPersistentToolLibrary();
    }

    // A missing key gives an empty string, so tests that must tell "absent" from "empty" ask
    // settings.contains() instead.
    QString stored(const char* key) { return fixture.settings.value(key).toString(); }

    // Finds a preset by its name, because the ids are generated and differ from run to run. The
    // result refers into the document's library: tests that change the library afterwards take a
    // copy, as in "const ToolPreset mill = preset(...)", and the others read the id at once.
    const ToolPreset& preset(const char* name) {
        for (const ToolPreset& p : fixture.controller.document.toolLibrary) {
            if (p.name == QLatin1String(name)) {
                return p;
            }
        }
        // A misspelt name ends the test with an exception, as there is no preset to return a
        // reference to.
        throw std::runtime_error("no such preset");
    }

    testing::DocumentFixture fixture;
    int notifications = 0;
};

TEST_F(ToolLibraryTest, BuiltInPresetsInTableOrder) {
    const std::vector<ToolPreset> presets = buildDefaultToolPresets();
    ASSERT_EQ(presets.size(), 4u);
    // The id is "tool_", sixteen digits, an underscore and one to seven digits. The anchors at
    // both ends make the whole id count, not just a part of it.
    const QRegularExpression idForm(QStringLiteral("^tool_\\d{16}_\\d{1,7}$"));
    std::vector<QString> names;
    for (const ToolPreset& p : presets) {
        names.push_back(p.name);
        EXPECT_TRUE(idForm.match(p.id).hasMatch()) << p.id.toStdString();
        EXPECT_EQ(p.vBitAngleDeg, 90);
    }
    // The order matters as well as the names: the checks below pick presets by index, and the size
    // assertion above keeps index 3 in range.
    EXPECT_EQ(names,
              (std::vector<QString>{"Fraise 2 mm", "Fraise 3 mm", "Fraise 6 mm", "Laser diode"}));
    const ToolPreset& laser = presets[3];
    EXPECT_EQ(laser.kind, ToolType::laser);
    EXPECT_EQ(laser.diameterMm, 0.2);
    EXPECT_EQ(laser.laserPowerPercent, 50);
    EXPECT_EQ(laser.feedRateMmMin, 1800);
    EXPECT_EQ(laser.overlapPercent, 70);
    EXPECT_EQ(presets[0].passDepthMm, 0.6);
    EXPECT_EQ(presets[2].plungeRateMmMin, 350);
}

TEST_F(ToolLibraryTest, FirstRunWritesTheBuiltIns) {
    // A missing library and one of blanks alone both count as a first run: neither is an
    // unreadable text, so nothing may be kept beside.
    for (const bool blank : {false, true}) {
        testing::DocumentFixture local;
        if (blank) {
            local.settings.setValue(ToolLibraryStore::kLibraryKey, "   ");
        }
        local.tools.ensureDefaultToolPresets();
        // Copied by value before the load, so that the later comparisons show whether the load
        // changed the document, generated ids included.
        const std::vector<ToolPreset> seeded = local.controller.document.toolLibrary;
        // Asked before initPersistentToolLibrary(), while the settings still hold the blank or
        // missing text; afterwards they hold the built-ins and the answer would prove nothing.
        EXPECT_EQ(keepUnreadableToolLibrary(local.settings), std::nullopt);
        local.tools.initPersistentToolLibrary();
        EXPECT_EQ(local.controller.document.toolLibrary, seeded);
        EXPECT_EQ(local.store.loadToolLibraryFromPrefs(), seeded);
        EXPECT_FALSE(local.settings.contains(ToolLibraryStore::kDefaultPresetKey));
        EXPECT_FALSE(local.settings.contains(kUnreadableToolLibraryKey));
    }
}

// A stored library that does not read still holds the user's tools: the
// built-ins serve, and the text is copied beside before it is replaced.
TEST_F(ToolLibraryTest, DamagedStoreIsKeptBesideWhileTheBuiltInsServe) {
    // A 200 KB list nested 100000 deep used to end the program before its window showed.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // A good preset beside a value over the nesting bound: the whole text is refused.
    const std::string deepBesideAPreset =
        R"([{"name":"Mine"},)" + std::string(300, '[') + std::string(300, ']') + "]";
    // An empty reason means that the wording is not compared; the text must still be refused.
    struct Case {
        std::string text;
        QString reason;
    };
    // The column counts from 1: in the first text the closing brace of the tool is character 53,
    // the trailing comma 54 and the unexpected ']' 55. The third text is valid JSON, but a map
    // where a list is needed.
    const Case cases[] = {
        {R"([{"id":"mine","name":"Ma fraise 4 mm","diameterMm":4},])",
         "Invalid JSON: line 1, column 55: unexpected ']'; expected '[', '{', or a literal"},
        {"not json", ""},
        {R"({"id":"x"})", "Not a list of tools."},
        {deep, "Invalid JSON: nesting too deep."},
        {deepBesideAPreset, "Invalid JSON: nesting too deep."},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromStdString(c.text);
        // Cut to 40 characters because the deep text is 200000 characters long and would swamp a
        // failure message.
        const std::string label = c.text.substr(0, 40);
        testing::DocumentFixture local;
        local.settings.setValue(ToolLibraryStore::kLibraryKey, text);
        local.tools.ensureDefaultToolPresets();
        const std::vector<ToolPreset> seeded = local.controller.document.toolLibrary;
        // Reading reports the reason without changing the settings, so the original text is still
        // there for the load below to copy.
        const StoredToolLibrary stored = readStoredToolLibrary(local.settings);
        EXPECT_TRUE(stored.presets.empty()) << label;
        ASSERT_TRUE(stored.unreadable) << label;
        if (!c.reason.isEmpty()) {
            EXPECT_EQ(*stored.unreadable, c.reason) << label;
        }
        // Any write of the library first keeps the text it replaces.
        local.tools.initPersistentToolLibrary();
        EXPECT_EQ(local.controller.document.toolLibrary, seeded) << label;
        EXPECT_EQ(local.store.loadToolLibraryFromPrefs(), seeded) << label;
        // The copy must equal the whole text, while the library key already holds the built-ins,
        // as the check before this one shows.
        EXPECT_EQ(local.settings.value(kUnreadableToolLibraryKey).toString(), text) << label;
    }
}

// JSON written by hand into the preference file, without the ini quoting,
// reads as something else (quotes dropped, cut at its commas): the copy kept
// beside is the text of the file, byte for byte.
// An 8 MB preference file whose library held 2.8 million empty maps made a
// preset for each and ended the program before its window showed. The
// library is refused by the memory its values take, or by its count of
// presets, and kept beside as any unreadable text; a text longer than any
// library is refused by its length unparsed and not copied (the copy made
// every later start read it again without a word), the file left as it is.
TEST(StoredToolLibraryTest, ALibraryBeyondItsBoundsIsRefusedAndKept) {
    // Builds a list of empty maps without blanks. The text takes 3 * count + 1 bytes for a count
    // of one or more: two brackets, two bytes for the first map and three for each later one.
    const auto emptyMaps = [](std::size_t count) {
        QByteArray list = "[";
        for (std::size_t i = 0; i < count; ++i) {
            list += i == 0 ? "{}" : ",{}";
        }
        return list + "]";
    };
    struct Case {
        std::size_t maps;
        QString reason;  // none: the library reads
        // False where the text is too long to be copied under the side key, so that the file must
        // stay as it was.
        bool copied = true;
    };
    // Each count is meant to meet a different bound. 2,800,000 maps give 8,400,001 characters,
    // over the 4,194,304 allowed; 1,300,000 give 3,900,001, which pass the length check and fail
    // on memory. The last two counts sit on either side of the preset limit: one more than the
    // maximum is refused, the maximum itself reads.
    const Case cases[] = {
        {2'800'000, "Text longer than 4194304 characters.", false},
        {1'300'000, "JSON values taking more than 16 MiB of memory."},
        {kMaxStoredToolPresets + 1, "More than 10000 tools."},
        {kMaxStoredToolPresets, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maps);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Quarv.conf"));
        const QByteArray library = emptyMaps(c.maps);
        // The quotes keep QSettings from splitting the value at its commas, so the library arrives
        // as one text. The maps hold no quotes that would need escaping.
        const QByteArray file = "[General]\nquarv_tool_library_v1=\"" + library + "\"\n";
        ASSERT_TRUE(testing::writeFileBytes(path, file));
        UserPreferences preferences(path);
        // The file as a whole must be accepted here, or the refusals below would not be about the
        // library.
        ASSERT_EQ(preferences.refusal(), std::nullopt);
        const StoredToolLibrary stored = readStoredToolLibrary(preferences.settings());
        // Called after the read above, as it may add the side key to the same settings.
        const std::optional<UnreadableToolLibrary> kept =
            keepUnreadableToolLibrary(preferences.settings());
        if (c.reason.isEmpty()) {
            EXPECT_EQ(stored.unreadable, std::nullopt);
            EXPECT_EQ(stored.presets.size(), c.maps);
            EXPECT_EQ(kept, std::nullopt);
            continue;
        }
        EXPECT_TRUE(stored.presets.empty());
        EXPECT_EQ(stored.unreadable, c.reason);
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->reason, c.reason);
        if (c.copied) {
            EXPECT_EQ(preferences.settings().value(kUnreadableToolLibraryKey).toByteArray(),
                      library);
            continue;
        }
        // An empty keptUnder tells the caller that the text was refused but no copy was made.
        EXPECT_EQ(kept->keptUnder, QString());
        EXPECT_FALSE(preferences.settings().contains(kUnreadableToolLibraryKey));
        // Forces pending changes out to disk, so the byte comparison would catch any write that
        // was still waiting in memory.
        preferences.settings().sync();
        EXPECT_EQ(testing::readFileBytes(path), file);
    }
}

// An earlier version copied a library of megabytes beside itself, and every
// start then read it again without a word: such a copy leaves the
// preferences once, into a text file beside them, and a short one stays.
TEST(StoredToolLibraryTest, LongCopiesOfAnEarlierVersionAreMovedOutOnce) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Quarv.conf"));
    // One character over the bound, the shortest text that has to move out.
    const QByteArray longText(kMaxStoredToolTextLength + 1, 'x');
    // Three copies: the first and third are too long, the second is short and has to stay. The
    // language entry shows that unrelated preferences survive the rewrite.
    const QByteArray file = "[General]\nquarv_tool_library_v1_unreadable=\"" + longText +
                            "\"\nquarv_tool_library_v1_unreadable_2=\"[short\"\n"
                            "quarv_tool_library_v1_unreadable_3=\"" +
                            longText + "\"\nquarv_ui_language_v1=en\n";
    ASSERT_TRUE(testing::writeFileBytes(path, file));
    // A name taken by other text is left as it is.
    const QString taken = dir.filePath(QStringLiteral("quarv_tool_library_v1_unreadable.txt"));
    ASSERT_TRUE(testing::writeFileBytes(taken, "mine"));
    {
        // The inner block ends the life of the preferences, so their changes are in the file
        // before it is compared below.
        UserPreferences preferences(path);
        const std::vector<MovedToolLibraryCopy> moved =
            moveLongToolLibraryCopiesOut(preferences.settings());
        ASSERT_EQ(moved.size(), 2u);
        EXPECT_EQ(moved[0].key, QStringLiteral("quarv_tool_library_v1_unreadable"));
        // The plain name belongs to the file made above, so the first copy takes the next number.
        // The third copy's own name, ending in _3, is free and is used as it stands.
        EXPECT_EQ(moved[0].file, dir.filePath("quarv_tool_library_v1_unreadable_2.txt"));
        EXPECT_EQ(moved[1].key, QStringLiteral("quarv_tool_library_v1_unreadable_3"));
        EXPECT_EQ(moved[1].file, dir.filePath("quarv_tool_library_v1_unreadable_3.txt"));
        for (const MovedToolLibraryCopy& copy : moved) {
            EXPECT_EQ(copy.failure, std::nullopt);
            EXPECT_EQ(testing::readFileBytes(copy.file), longText);
        }
        EXPECT_EQ(testing::readFileBytes(taken), "mine");
    }
    // QSettings writes the file anew and quotes a value only where it needs to, so "[short" comes
    // back without the quotes it was given.
    EXPECT_EQ(testing::readFileBytes(path).toStdString(),
              "[General]\nquarv_tool_library_v1_unreadable_2=[short\n"
              "quarv_ui_language_v1=en\n");
    // A second run finds nothing to move: the long copies are gone and the short one is under the
    // bound.
    UserPreferences again(path);
    EXPECT_TRUE(moveLongToolLibraryCopiesOut(again.settings()).empty());
}

// A copy that cannot be written out stays in the preferences, and says why.
TEST(StoredToolLibraryTest, ACopyThatCannotBeMovedOutStays) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Quarv.conf"));
    const QByteArray file = "[General]\nquarv_tool_library_v1_unreadable=\"" +
                            QByteArray(kMaxStoredToolTextLength + 1, 'x') + "\"\n";
    ASSERT_TRUE(testing::writeFileBytes(path, file));
    // The target file name is taken by a link into a directory that does not exist, so writing
    // through it fails whatever the user's rights are.
    ASSERT_TRUE(QFile::link(dir.filePath("gone/x.txt"),
                            dir.filePath("quarv_tool_library_v1_unreadable.txt")));
    {
        UserPreferences preferences(path);
        const std::vector<MovedToolLibraryCopy> moved =
            moveLongToolLibraryCopiesOut(preferences.settings());
        ASSERT_EQ(moved.size(), 1u);
        // The copy is still listed in the result, with its failure set, so a caller can report it.
        EXPECT_TRUE(moved[0].failure.has_value());
        EXPECT_TRUE(preferences.settings().contains(kUnreadableToolLibraryKey));
    }
    // Equal bytes also show that the file was not rewritten, as a rewrite would have dropped the
    // quotes around a run of plain letters.
    EXPECT_EQ(testing::readFileBytes(path), file);
}

// For an unquoted value the text to keep has to come from the line in the file, since QSettings
// has already dropped the quotes and split at the commas. A quoted value is read intact and can be
// kept as read.
TEST(StoredToolLibraryTest, HandWrittenLibraryIsKeptAsItIsWritten) {
    struct Case {
        const char* name;
        QByteArray file;
        QString kept;
    };
    // In the second case the JSON itself is valid, yet it fails to read because the ini reader
    // drops its quotes. Its kept text loses the blanks before the bracket and the line ending, but
    // not the two blanks after it.
    const Case cases[] = {
        {"a list of two tools",
         "[General]\nquarv_tool_library_v1=[{\"id\":\"a\",\"name\":\"F\"}, {\"id\":\"b\"}]\n",
         R"([{"id":"a","name":"F"}, {"id":"b"}])"},
        {"one tool, no comma, blanks around, CRLF",
         "[General]\r\nquarv_tool_library_v1 =  [{\"id\":\"a\"}]  \r\n", R"([{"id":"a"}]  )"},
        {"a line of another group is not the library",
         "[General]\nquarv_tool_library_v1=[{\"id\":\"a\"},]\n[Other]\n"
         "quarv_tool_library_v1=[{\"id\":\"z\"}]\n",
         R"([{"id":"a"},])"},
        // Written quoted, the value read is the text: it is kept as read.
        {"a quoted text", "[General]\nquarv_tool_library_v1=\"[{\\\"id\\\":\\\"a\\\"},]\"\n",
         R"([{"id":"a"},])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("p.ini"));
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.file);
        }
        {
            // The settings go out of scope before the file is opened again, which writes the copy
            // out.
            QSettings settings(path, QSettings::IniFormat);
            ASSERT_TRUE(readStoredToolLibrary(settings).unreadable);
            const auto kept = keepUnreadableToolLibrary(settings);
            ASSERT_TRUE(kept);
            EXPECT_EQ(kept->keptUnder, QString::fromLatin1(kUnreadableToolLibraryKey));
        }
        const QSettings reopened(path, QSettings::IniFormat);
        // The copy is written with ini quoting, so this time it reads back as the exact text.
        EXPECT_EQ(reopened.value(kUnreadableToolLibraryKey).toString(), c.kept);
    }
}

// A library written by hand without the ini quoting is copied as the text
// the file holds, whose quotes the writer escapes: the copy of a 40 MB text of
// quotes took the file to 80 MB, which the next start refused whole. A copy
// that would take the file past its bound is not made: the start says so,
// the built-ins serve, and neither the library nor anything else is written.
TEST(StoredToolLibraryTest, ACopyBeyondTheFilesBoundIsNotMadeAndTheFileStays) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Quarv.conf"));
    // 40 << 20 is 41,943,040 quotes. Escaping puts a backslash before each, so the copy alone
    // would take 83,886,080 bytes.
    const QByteArray file = "[General]\nquarv_tool_library_v1=[" + QByteArray(40 << 20, '"') + "\n";
    ASSERT_TRUE(testing::writeFileBytes(path, file));
    {
        UserPreferences preferences(path);
        ASSERT_EQ(preferences.refusal(), std::nullopt);
        EditorController controller;
        // The store has to work on these preferences, so the controller, store and library are
        // built by hand instead of through the document fixture.
        ToolLibraryStore store(preferences.settings());
        ToolLibrary tools(controller, store);
        tools.ensureDefaultToolPresets();
        const std::optional<UnreadableToolLibrary> kept =
            keepUnreadableToolLibrary(preferences.settings());
        ASSERT_TRUE(kept);
        // The reason describes the value as QSettings reads it: with the bare quotes dropped a
        // lone '[' is left, and the input ends at column 2.
        EXPECT_EQ(kept->reason,
                  "Invalid JSON: line 1, column 2: unexpected end of input; expected '[', '{', or "
                  "a literal");
        EXPECT_EQ(kept->keptUnder, QString());
        tools.initPersistentToolLibrary();
        ASSERT_EQ(controller.document.toolLibrary.size(), 4u);
        EXPECT_EQ(controller.document.toolLibrary[0].name, QStringLiteral("Fraise 2 mm"));
        // An explicit save is held back as well: replacing a text that could not be copied would
        // lose it.
        tools.saveToolLibraryToPrefs();
        EXPECT_FALSE(preferences.settings().contains(kUnreadableToolLibraryKey));
    }
    EXPECT_EQ(testing::readFileBytes(path), file);
    // The next start would still accept the file, which a doubled library would have prevented.
    EXPECT_EQ(UserPreferences::refusalOf(path), std::nullopt);
}

// Follows two unreadable texts through repeated saves. Copies are told apart by their text: the
// first takes the plain key, the same text again adds nothing, and a different one takes the
// suffix _2.
TEST_F(ToolLibraryTest, EachUnreadableTextIsCopiedOnce) {
    const QString first = R"([{"name":"Mine"},])";
    const QString second = R"([{"name":"Other"}})";
    fixture.settings.setValue(ToolLibraryStore::kLibraryKey, first);
    const auto kept = keepUnreadableToolLibrary(fixture.settings);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->keptUnder, QString::fromLatin1(kUnreadableToolLibraryKey));
    EXPECT_EQ(stored(ToolLibraryStore::kLibraryKey), first);  // the text itself stays
    startUp();
    // Puts the replaced text back, as if the file had been restored, so that the save meets a text
    // it has already copied.
    fixture.settings.setValue(ToolLibraryStore::kLibraryKey, first);
    fixture.tools.saveToolLibraryToPrefs();  // the same text again: no second copy
    fixture.settings.setValue(ToolLibraryStore::kLibraryKey, second);
    EXPECT_EQ(keepUnreadableToolLibrary(fixture.settings)->keptUnder,
              QStringLiteral("quarv_tool_library_v1_unreadable_2"));
    // The second text was copied by the call above, so this save may replace it without adding a
    // key; the next save then finds the readable library it wrote.
    fixture.tools.saveToolLibraryToPrefs();
    fixture.tools.saveToolLibraryToPrefs();  // a readable text: nothing to keep
    EXPECT_EQ(keepUnreadableToolLibrary(fixture.settings), std::nullopt);
    EXPECT_EQ(stored(kUnreadableToolLibraryKey), first);
    EXPECT_EQ(stored("quarv_tool_library_v1_unreadable_2"), second);
    EXPECT_FALSE(fixture.settings.contains("quarv_tool_library_v1_unreadable_3"));
}

TEST_F(ToolLibraryTest, StoredListSkipsNonMapsAndIsNotWrittenBackAtStartUp) {
    // The number 5 is not a map and is skipped. "4,5" is a text with a decimal comma and reads as
    // 4.5, and the first map has no id, so one is generated; the second keeps its "k".
    const QString text = R"([5, {"name":"Mine","diameterMm":"4,5"}, {"id":"k","kind":"vBit"}])";
    fixture.settings.setValue(ToolLibraryStore::kLibraryKey, text);
    fixture.settings.setValue(ToolLibraryStore::kDefaultPresetKey, "absent");
    startUp();
    const auto& library = fixture.controller.document.toolLibrary;
    ASSERT_EQ(library.size(), 2u);
    EXPECT_EQ(library[0].name, QStringLiteral("Mine"));
    EXPECT_EQ(library[0].diameterMm, 4.5);
    EXPECT_TRUE(library[0].id.startsWith(QStringLiteral("tool_")));
    EXPECT_EQ(library[1].id, QStringLiteral("k"));
    // Loading must not tidy up the stored text, even though the list in the document now differs
    // from it.
    EXPECT_EQ(stored(ToolLibraryStore::kLibraryKey), text);
    // The stored default names no preset in the list, so it is dropped from the document and from
    // the settings.
    EXPECT_FALSE(fixture.controller.document.defaultToolPresetId.has_value());
    EXPECT_FALSE(fixture.settings.contains(ToolLibraryStore::kDefaultPresetKey));
    EXPECT_EQ(notifications, 1);
}

TEST_F(ToolLibraryTest, EditingAPresetReachesLinkedShapesOnEveryPlateau) {
    startUp();
    const ToolPreset mill = preset("Fraise 3 mm");
    auto linked = std::make_shared<RectItem>("rect_0001", QPointF(), 10, 10);
    fixture.tools.applyPresetToShape(*linked, mill.id);
    auto unlinked = std::make_shared<RectItem>("rect_0002", QPointF(), 10, 10);
    // Gives the second shape the same values but no link, so the link alone decides which shape
    // follows the edit.
    mill.applyTo(unlinked->machining);
    unlinked->machining.toolPresetId.reset();
    fixture.controller.document.foamPlateaus[0]->shapes = {unlinked};
    // The linked shape sits on a second plateau, which shows that the update does not stop at the
    // first one.
    fixture.controller.addPlateau(QSizeF(100, 100), std::nullopt, 5)->shapes = {linked};

    // copyWith() keeps the id, so the preset is replaced, not added. Changing the library does not
    // yet reach the shapes; the sync call after it does that.
    fixture.controller.upsertToolPreset(mill.copyWith({.feedRateMmMin = 2222}));
    fixture.tools.syncShapesLinkedToPreset(mill.id);
    EXPECT_EQ(linked->machining.feedRateMmMin, 2222);
    EXPECT_EQ(unlinked->machining.feedRateMmMin, 1100);
}

TEST_F(ToolLibraryTest, RemovingTheDefaultPresetUnlinksShapesAndClearsTheDefault) {
    startUp();
    const ToolPreset mill = preset("Fraise 6 mm");
    // The blanks in front of the id are trimmed before it is matched and stored, as the next check
    // shows.
    fixture.tools.setDefaultToolPresetId(QStringLiteral("  ") + mill.id);
    EXPECT_EQ(stored(ToolLibraryStore::kDefaultPresetKey), mill.id);
    auto shape = std::make_shared<CircleItem>("circle_0001", QPointF(), 5);
    fixture.tools.applyPresetToShape(*shape, mill.id);
    fixture.controller.document.foamPlateaus[0]->shapes = {shape};
    fixture.tools.removeToolPresetFromLibrary(mill.id);
    EXPECT_FALSE(shape->machining.toolPresetId.has_value());
    // Removal cuts the link but leaves the machining values, so the shape keeps its 6 mm tool.
    EXPECT_EQ(shape->machining.toolDiameterMm, 6);
    EXPECT_FALSE(fixture.controller.document.defaultToolPresetId.has_value());
    EXPECT_FALSE(fixture.settings.contains(ToolLibraryStore::kDefaultPresetKey));
    // The shorter list has been saved too: four built-ins less the removed one.
    EXPECT_EQ(fixture.store.loadToolLibraryFromPrefs().size(), 3u);
}

// A laser cannot keep the outside contour setting, so applying its preset changes the area along
// with the tool, and sets spindle speed and plunge rate to 0.
TEST_F(ToolLibraryTest, LaserPresetTurnsAnOutsideContourIntoAContour) {
    startUp();
    RectItem shape("rect_0001", QPointF(), 10, 10);
    shape.machining.area = CutArea::contourOutside;
    fixture.tools.applyPresetToShape(shape, preset("Laser diode").id);
    EXPECT_EQ(shape.machining.area, CutArea::contour);
    EXPECT_EQ(shape.machining.spindleRpm, 0);
    EXPECT_EQ(shape.machining.plungeRateMmMin, 0);
    // Applying no preset clears the link and nothing else: the tool type stays laser.
    fixture.tools.applyPresetToShape(shape, std::nullopt);
    EXPECT_FALSE(shape.machining.toolPresetId.has_value());
    EXPECT_EQ(shape.machining.toolType, ToolType::laser);
}

TEST_F(ToolLibraryTest, InspectorChoiceSkipsWatermarksAndNotifiesOnce) {
    startUp();
    auto rect = std::make_shared<RectItem>("r", QPointF(), 5, 5);
    auto watermark =
        std::make_shared<WatermarkItem>(QByteArray("x"), "w", QSizeF(1, 1), QPointF(), 5, 5, 0.5);
    // Start-up has already notified, so the count is compared with this value instead of 0.
    const int before = notifications;
    // Two shapes go in, yet one notification comes out, and the watermark in the list stays
    // without a link.
    fixture.tools.applyPresetToShapes({rect, watermark}, preset("Fraise 2 mm").id);
    EXPECT_EQ(notifications, before + 1);
    EXPECT_EQ(rect->machining.toolDiameterMm, 2);
    EXPECT_FALSE(watermark->machining.toolPresetId.has_value());
}

// The foam defaults override the default preset's tool type and area for a closed shape and drop
// its link, since the shape no longer matches that preset.
TEST_F(ToolLibraryTest, FoamDefaultsAfterALaserDefaultMakeAMillingPocket) {
    startUp();
    fixture.tools.setDefaultToolPresetId(preset("Laser diode").id);
    fixture.tools.useFoamMachiningDefaults = true;
    const ShapePtr rect =
        fixture.tools.withDefaultMachiningProfile(std::make_shared<RectItem>("r", QPointF(), 5, 5));
    const MachiningSettings& m = rect->machining;
    EXPECT_FALSE(m.toolPresetId.has_value());
    EXPECT_EQ(m.toolType, ToolType::milling);
    EXPECT_EQ(m.area, CutArea::pocket);
    EXPECT_EQ(m.direction, CutDirection::climb);
    EXPECT_TRUE(m.pocketFinishEnabled);
    EXPECT_EQ(m.pocketFinishDirection, CutDirection::conventional);
    EXPECT_EQ(m.spindleRpm, 0);
    // The feed rate is still the laser preset's 1800, so the foam defaults leave that number
    // alone.
    EXPECT_EQ(m.feedRateMmMin, 1800);

    // An open line gets no pocket: with the same flag and default it stays a laser contour.
    const ShapePtr line =
        fixture.tools.withDefaultMachiningProfile(std::make_shared<LineItem>("l", QPointF()));
    EXPECT_EQ(line->machining.toolType, ToolType::laser);
    EXPECT_EQ(line->machining.area, CutArea::contour);
}

TEST_F(ToolLibraryTest, DefaultToolSkipsLinkedShapesAndForgetsAMissingDefault) {
    startUp();
    const ToolPreset mill = preset("Fraise 2 mm");
    fixture.tools.setDefaultToolPresetId(mill.id);
    auto linked = std::make_shared<RectItem>("a", QPointF(), 5, 5);
    // This id is not in the library at all. Having a link is enough for the default to leave the
    // shape alone.
    linked->machining.toolPresetId = "bank_tool";
    fixture.tools.applyDefaultToolPreset(*linked);
    EXPECT_EQ(linked->machining.toolPresetId, QStringLiteral("bank_tool"));
    auto fresh = std::make_shared<RectItem>("b", QPointF(), 5, 5);
    fixture.tools.applyDefaultToolPreset(*fresh);
    EXPECT_EQ(fresh->machining.toolPresetId, mill.id);

    // Empties the library behind the default's back, so its id now points at nothing. The next use
    // of the default notices this, leaves the shape unlinked and clears the default in both the
    // document and the settings.
    fixture.controller.document.toolLibrary.clear();
    auto later = std::make_shared<RectItem>("c", QPointF(), 5, 5);
    fixture.tools.applyDefaultToolPreset(*later);
    EXPECT_FALSE(later->machining.toolPresetId.has_value());
    EXPECT_FALSE(fixture.controller.document.defaultToolPresetId.has_value());
    EXPECT_FALSE(fixture.settings.contains(ToolLibraryStore::kDefaultPresetKey));
}

}  // namespace
}  // namespace quarv
