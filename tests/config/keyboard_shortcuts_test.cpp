/*
 * Checks single-key shortcuts from their text form to the file that keeps them. The first tests
 * work in memory: a key is normalised, read from JSON or bound, then looked up by command or by
 * key press. The store tests put a file, a folder, a pipe or a link at a path, load it, and check
 * both the shortcuts returned and what is left on disk. What cannot be used falls back to the
 * defaults, for one command or for the whole file. A missing file is written, while one that
 * cannot be used is left alone.
 */
#include "config/keyboard_shortcuts.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

#include "document/qt_print.h"
#include "file_bytes.h"
#include "support/fifo_watch.h"
#include "support/unresolved_paths.h"

namespace quarv {
namespace {

using testing::FifoWatch;
using testing::readFileBytes;
using testing::UnresolvedPaths;
using testing::writeFileBytes;

using C = AppShortcutCommand;

// Asks keyFor for each command, so a command with no usable key shows its default. The expected
// lists in the tests depend on the order of kAppShortcutCommands.
std::vector<QString> keysOf(const KeyboardShortcutConfig& config) {
    std::vector<QString> keys;
    for (C command : kAppShortcutCommands) {
        keys.push_back(config.keyFor(command));
    }
    return keys;
}

TEST(KeyboardShortcutConfigTest, NormalizeKey) {
    // The first character left after trimming decides: "Ab" gives "a" and " 7 " gives "7". "é" is
    // a letter too, but outside a to z, so it gives no key.
    const std::pair<const char*, const char*> cases[] = {
        {"Ab", "a"}, {" 7 ", "7"}, {"#", ""}, {"", ""}, {"  ", ""}, {"Z", "z"}, {"é", ""},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(KeyboardShortcutConfig::normalizeKey(QString::fromUtf8(input)),
                  QString::fromUtf8(expected))
            << input;
    }
}

TEST(KeyboardShortcutConfigTest, ReadsTheShortcutsObject) {
    struct Case {
        const char* json;
        // Expected effective keys, in this order:
        std::vector<QString> keys;  // trim, joinEntities, editPoints, includeInGcode
    };
    // A bad value costs only its own command: with "#" for trim, trim goes back to "a". Numbers
    // are taken by their text, so 7 gives "7" and 2.5 gives "2", but true does not give "t" and a
    // list does not give its first item. The last case shows that a foreign format name or version
    // does not stop the reading.
    const Case cases[] = {
        {R"({"shortcuts": {"trim": "Q", "editPoints": 7}})", {"q", "r", "7", "g"}},
        {R"({"shortcuts": {"trim": "#", "joinEntities": " ", "editPoints": null}})",
         {"a", "r", "e", "g"}},
        {R"({"shortcuts": {"trim": true, "joinEntities": ["x"], "editPoints": 2.5}})",
         {"a", "r", "2", "g"}},
        {R"({"shortcuts": ["q"]})", {"a", "r", "e", "g"}},
        {R"({"format": "other", "version": 9, "shortcuts": {"includeInGcode": "Xyz"}})",
         {"a", "r", "e", "x"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(keysOf(KeyboardShortcutConfig::fromJson(Json::parse(c.json))), c.keys) << c.json;
    }
}

TEST(KeyboardShortcutConfigTest, DuplicateKeyRunsTheFirstCommand) {
    // "g" is already the default of includeInGcode, so binding trim to it makes two commands share
    // one key.
    const auto config =
        KeyboardShortcutConfig::fromJson(Json::parse(R"({"shortcuts": {"trim": "g"}})"));
    EXPECT_EQ(config.keyFor(C::trim), "g");
    EXPECT_EQ(config.keyFor(C::includeInGcode), "g");
    // The looked-up key is normalised as well, so "G" finds the binding "g". Both commands keep
    // the key, and the earlier one in command order answers.
    EXPECT_EQ(config.commandForKey("G"), C::trim);
    EXPECT_EQ(config.commandForKey("#"), std::nullopt);
    // Unlike "#", "z" is a valid key; it finds nothing because no command holds it.
    EXPECT_EQ(config.commandForKey("z"), std::nullopt);
}

TEST(KeyboardShortcutConfigTest, SameShortcutsFillInDefaults) {
    KeyboardShortcutConfig partial;
    // A configuration with nothing bound equals the defaults, because the comparison sees the keys
    // in effect and not which of them were set.
    EXPECT_TRUE(sameKeyboardShortcuts(partial, KeyboardShortcutConfig::defaults()));
    partial.bind(C::joinEntities, "J");
    EXPECT_EQ(partial.keyFor(C::joinEntities), "j");
    EXPECT_FALSE(sameKeyboardShortcuts(partial, KeyboardShortcutConfig::defaults()));
    // "?" normalises to no key, which undoes the binding to "j" and brings the default "r" back.
    partial.bind(C::joinEntities, "?");
    EXPECT_TRUE(sameKeyboardShortcuts(partial, KeyboardShortcutConfig::defaults()));
}

TEST(KeyboardShortcutConfigTest, OnlyLetterAndDigitKeysRunCommands) {
    // Every letter bound, so a key reduced to a word's first letter would hit.
    KeyboardShortcutConfig config;
    // With these bindings the first letter of Delete or Down would run joinEntities, that of
    // Escape or Enter editPoints, and that of F1 includeInGcode.
    config.bind(C::trim, "a");
    config.bind(C::joinEntities, "d");
    config.bind(C::editPoints, "e");
    config.bind(C::includeInGcode, "f");
    struct Case {
        int key;
        const char* text;
        Qt::KeyboardModifiers modifiers;
        std::optional<C> expected;
    };
    // Shift leaves a letter usable, while Alt, Control and Meta each rule it out. The Meta case
    // still carries the text "e", so the modifier itself has to be checked, not just the text.
    const Case cases[] = {
        {Qt::Key_A, "a", Qt::NoModifier, C::trim},
        {Qt::Key_A, "A", Qt::ShiftModifier, C::trim},
        {Qt::Key_A, "", Qt::AltModifier, std::nullopt},
        {Qt::Key_A, "\x01", Qt::ControlModifier, std::nullopt},
        {Qt::Key_E, "e", Qt::MetaModifier, std::nullopt},
        {Qt::Key_Left, "", Qt::NoModifier, std::nullopt},
        {Qt::Key_Down, "", Qt::KeypadModifier, std::nullopt},
        {Qt::Key_Escape, "\x1b", Qt::NoModifier, std::nullopt},
        {Qt::Key_Return, "\r", Qt::NoModifier, std::nullopt},
        {Qt::Key_Enter, "\r", Qt::KeypadModifier, std::nullopt},
        {Qt::Key_Delete, "\x7f", Qt::NoModifier, std::nullopt},
        {Qt::Key_F1, "", Qt::NoModifier, std::nullopt},
        {Qt::Key_Space, " ", Qt::NoModifier, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            shortcutCommandForKeyPress(config, c.key, QString::fromLatin1(c.text), c.modifiers),
            c.expected)
            << "key " << std::hex << c.key;
    }
    config.bind(C::trim, "7");
    // Digits of the keypad arrive with KeypadModifier, so that modifier alone must not block a
    // shortcut; Enter and Down above are refused with it because of their keys.
    EXPECT_EQ(shortcutCommandForKeyPress(config, Qt::Key_7, "7", Qt::KeypadModifier), C::trim);
    // A key with no letter code that types a digit (a shifted top-row key).
    EXPECT_EQ(shortcutKeyToken(Qt::Key_Ampersand, "7"), "7");
    // The same key code with other text gives no key, so here the typed text decides.
    EXPECT_EQ(shortcutKeyToken(Qt::Key_Ampersand, "&"), "");
}

// GoogleTest builds a new fixture for each test, so each one has its own temporary folder, removed
// with the fixture.
class KeyboardShortcutStoreTest : public ::testing::Test {
  protected:
    // The folder "Quarv" does not exist at first. A test that places something at this path has to
    // make the folder before it does so.
    QString path() const { return dir.filePath("Quarv/keyboard_shortcuts.json"); }
    QTemporaryDir dir;
};

TEST_F(KeyboardShortcutStoreTest, MissingFileIsWrittenWithTheDefaults) {
    const KeyboardShortcutStore store(path());
    // The load has to come before the bytes are read: it is what creates the folder and the file.
    EXPECT_TRUE(sameKeyboardShortcuts(store.load(), KeyboardShortcutConfig::defaults()));
    // Compared byte for byte, which fixes the order of the members, the indent of two spaces and
    // the absence of a final line break.
    EXPECT_EQ(readFileBytes(path()),
              "{\n"
              "  \"format\": \"quarv-keyboard-shortcuts\",\n"
              "  \"version\": 1,\n"
              "  \"shortcuts\": {\n"
              "    \"trim\": \"a\",\n"
              "    \"joinEntities\": \"r\",\n"
              "    \"editPoints\": \"e\",\n"
              "    \"includeInGcode\": \"g\"\n"
              "  }\n"
              "}");
}

TEST_F(KeyboardShortcutStoreTest, SavedConfigurationLoadsBack) {
    const KeyboardShortcutStore store(path());
    KeyboardShortcutConfig config = KeyboardShortcutConfig::defaults();
    config.bind(C::editPoints, "9");
    // Nothing has made the folder yet, so the save must do it; otherwise the load would give "e"
    // for editPoints instead of "9".
    store.save(config);
    EXPECT_EQ(keysOf(store.load()), (std::vector<QString>{"a", "r", "9", "g"}));
}

TEST_F(KeyboardShortcutStoreTest, MalformedFilesGiveDefaultsAndStayUntouched) {
    const KeyboardShortcutStore store(path());
    ASSERT_TRUE(QDir().mkpath(dir.filePath("Quarv")));
    // The contents are a root that is no object, a text cut short, bytes that are not UTF-8, an
    // empty file, and nesting that is deep with and without its closing brackets. The last one
    // hides 300 levels inside the value of trim.
    for (const QByteArray& content :
         {QByteArray("[\"a\", \"b\"]"), QByteArray("{\"shortcuts\": "), QByteArray("\xff\xfe"),
          QByteArray(), QByteArray(5000, '['), QByteArray(100000, '[') + QByteArray(100000, ']'),
          "{\"shortcuts\": {\"trim\": " + QByteArray(300, '[') + QByteArray(300, ']') + "}}"}) {
        ASSERT_TRUE(writeFileBytes(path(), content));
        EXPECT_TRUE(sameKeyboardShortcuts(store.load(), KeyboardShortcutConfig::defaults()));
        // Checked in each round, since the next one overwrites the file. An empty file stays
        // empty: only a missing one is filled with the defaults.
        EXPECT_EQ(readFileBytes(path()), content);
    }
}

// Every file that cannot serve gives the defaults and says why, so the page
// can tell the user; a file that serves, or none at all, says nothing.
TEST_F(KeyboardShortcutStoreTest, AFileThatCannotServeSaysWhy) {
    ASSERT_TRUE(QDir().mkpath(dir.filePath("Quarv")));
    // One thing to find at the path. `make` puts it there and returns false if it could not;
    // `reason` is the start of the expected message, and an empty one means that no message may
    // come.
    struct Case {
        const char* name;
        std::function<bool(const QString& path)> make;
        QString reason;
    };
    const auto bytes = [](QByteArray content) {
        // The content is captured by value because the function runs later, when the parameter of
        // `bytes` is gone.
        return [content](const QString& path) { return writeFileBytes(path, content); };
    };
    const QString notRegular = QStringLiteral("Not a regular file");
    const Case cases[] = {
        {"folder", [](const QString& path) { return QDir().mkdir(path); }, notRegular},
        {"pipe", [](const QString& path) { return ::mkfifo(QFile::encodeName(path), 0600) == 0; },
         notRegular},
        {"loop of links", [](const QString& path) { return QFile::link(path, path); }, notRegular},
        {"8 GB",
         [](const QString& path) {
             // The cast comes before the shift because 8 << 30 is 8589934592, too large for a
             // 32-bit int. Resizing sets the length without writing data, so a file system with
             // sparse files spends almost no space on it.
             QFile file(path);
             return file.open(QIODevice::WriteOnly) && file.resize(qint64(8) << 30);
         },
         QStringLiteral("File larger than 1048576 bytes.")},
        {"empty", bytes(QByteArray()), QStringLiteral("Invalid JSON: ")},
        {"list", bytes("[\"a\"]"), QStringLiteral("Not a JSON object.")},
        {"readable", bytes("{\"shortcuts\": {\"trim\": \"t\"}}"), QString()},
        {"missing", [](const QString&) { return true; }, QString()},
    };
    for (const Case& c : cases) {
        // Two steps clear what the previous case left: the first removes a file, a pipe or a link,
        // the second the folder, which QFile::remove does not take away.
        QFile::remove(path());
        QDir(path()).removeRecursively();
        ASSERT_TRUE(c.make(path())) << c.name;
        QString why;
        const KeyboardShortcutConfig config = KeyboardShortcutStore(path()).load(&why);
        // Any text starts with an empty reason, so the second half is what demands silence from
        // the cases that serve.
        EXPECT_TRUE(why.startsWith(c.reason) && (why.isEmpty() == c.reason.isEmpty()))
            << c.name << ": " << why.toStdString();
        // The "readable" case binds trim to "t", so it must differ from the defaults and is left
        // out here.
        if (!c.reason.isEmpty()) {
            EXPECT_TRUE(sameKeyboardShortcuts(config, KeyboardShortcutConfig::defaults()))
                << c.name;
        }
    }
}

// A file the user may not read gives the defaults in the system's words.
TEST_F(KeyboardShortcutStoreTest, AFileThatMayNotBeReadSaysWhy) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "permissions do not stop the superuser from reading";
    }
    ASSERT_TRUE(QDir().mkpath(dir.filePath("Quarv")));
    // "{}" would load without a message, so the reason can only come from the refused read.
    ASSERT_TRUE(writeFileBytes(path(), "{}"));
    ASSERT_TRUE(QFile::setPermissions(path(), QFileDevice::WriteOwner));
    QString why;
    KeyboardShortcutStore(path()).load(&why);
    EXPECT_EQ(why, QStringLiteral("Permission denied"));
}

// A pipe in place of the file would hold the start until someone writes into
// it: the defaults serve, and the pipe is neither read nor written over.
TEST_F(KeyboardShortcutStoreTest, PipeGivesDefaultsWithoutBeingOpened) {
    ASSERT_TRUE(QDir().mkpath(dir.filePath("Quarv")));
    const FifoWatch watch(path());
    ASSERT_TRUE(watch.made());
    EXPECT_TRUE(sameKeyboardShortcuts(KeyboardShortcutStore(path()).load(),
                                      KeyboardShortcutConfig::defaults()));
    EXPECT_FALSE(watch.touched());
}

// A path that leads to no regular file (a loop of links, a path through a
// file) is no missing file: the defaults serve and nothing is written. A
// dangling link is one, and the defaults are written where it points.
TEST(KeyboardShortcutStore, APathThatLeadsToNoFileGivesDefaultsAndIsNotWritten) {
    const UnresolvedPaths paths(QStringLiteral(".json"));
    ASSERT_TRUE(paths.made());
    for (const auto& c : paths.cases()) {
        if (!c.namesNothing) {
            EXPECT_TRUE(sameKeyboardShortcuts(KeyboardShortcutStore(c.path).load(),
                                              KeyboardShortcutConfig::defaults()))
                << c.name;
        }
    }
    // Compared before the dangling link is loaded, because that load creates a file and would
    // change the listing.
    EXPECT_EQ(paths.listing(), paths.listingBefore());
    // Relies on the dangling link being the last of the cases.
    const QString dangling = paths.cases().back().path;
    EXPECT_TRUE(sameKeyboardShortcuts(KeyboardShortcutStore(dangling).load(),
                                      KeyboardShortcutConfig::defaults()));
    // The file must be written through the link; replacing the path itself would leave a regular
    // file here.
    EXPECT_TRUE(QFileInfo(dangling).isSymLink());
    EXPECT_TRUE(readFileBytes(paths.danglingTarget()).contains("quarv-keyboard-shortcuts"));
}

TEST_F(KeyboardShortcutStoreTest, DefaultFileLivesInTheUserConfigurationFolder) {
    // GenericConfigLocation carries no organisation or application name, so the "Quarv" folder is
    // part of the expected path.
    const QString expected =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
        "/Quarv/keyboard_shortcuts.json";
    EXPECT_EQ(KeyboardShortcutStore::defaultFile(), expected);
    // Only the label shown to the user takes the separators of the platform; the path itself keeps
    // forward slashes.
    EXPECT_EQ(KeyboardShortcutStore().storageLabel(), QDir::toNativeSeparators(expected));
    EXPECT_FALSE(KeyboardShortcutStore::defaultFile().contains('\\'));
}

}  // namespace
}  // namespace quarv
