/*
 * Checks that firstBinaryIniValue finds values in ini text that QSettings would decode into binary
 * objects, and returns the key of the first one. The first test feeds it a table of hand-written
 * spellings. The second takes the opposite side: QSettings writes ordinary values to a temporary
 * file, and the scan of its bytes must find nothing. Both rest on the ini rule that a leading at
 * sign is doubled when it belongs to plain text.
 */
#include "config/ini_binary_value.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>

#include "document/qt_print.h"
#include "file_bytes.h"

namespace quarv {
namespace {

using testing::readFileBytes;

// Every spelling under which QSettings decodes a binary value is found, with
// the key it is stored under; text that only looks like one is not.
TEST(IniBinaryValue, FindsEverySpellingQSettingsDecodes) {
    struct Case {
        const char* name;
        QByteArray text;
        // The key as written on its line, without its section: b under [Tools] gives "b", not
        // "Tools/b". It is nullopt when nothing may be found.
        std::optional<QString> key;
    };
    // A doubled backslash puts one backslash in the ini text, so the escape is left for the
    // scanner to decode. A match has to start a value or a list item after decoding: an unquoted
    // comma starts a new item, a quoted one does not. The long hex escape counts as an at sign
    // because only its low 16 bits are kept: 0x10040 becomes 0x0040.
    const Case cases[] = {
        {"plain", "[General]\nk=@Variant(\\0\\0\\0\\x6)\n", "k"},
        {"date and time", "a=1\nwhen=@DateTime(\\0)\n", "when"},
        {"blanks around", "  speed \t=  \t@Variant(\\0)  \n", "speed"},
        {"quoted", "k=\"@Variant(\\0)\"\n", "k"},
        {"second item of a list", "k=1, 2,@Variant(\\0\\0\\0\\t)\n", "k"},
        {"quoted item after a list", "k=a, \"@Variant(\\0)\"\n", "k"},
        {"at sign as a hex escape", "k=\\x40Variant(\\0)\n", "k"},
        {"at sign as a long hex escape", "k=\\x10040Variant(\\0)\n", "k"},
        {"at sign as an octal escape", "k=\\100Variant(\\0)\n", "k"},
        {"escape that gives nothing first", "k=\\q@Variant(\\0)\n", "k"},
        {"split by escaped line breaks", "k=@Vari\\\nant(\\0)\n", "k"},
        {"after a continued line", "k=a,\\\n@Variant(\\0)\n", "k"},
        {"quote opened and closed before", "k=\"\"@Variant(\\0)\n", "k"},
        // The unfinished UTF-8 byte gives its replacement only with the next
        // plain byte, which never comes before the closing parenthesis.
        {"byte beyond ASCII before escapes",
         "k=\xc3\\x40\\x56\\x61\\x72\\x69\\x61\\x6e\\x74\\x28\\0\\x29\n", "k"},
        {"continuation byte before escapes",
         "k=\xe2\\x40\x82\\x56\\x61\\x72\\x69\\x61\\x6e\\x74\\x28\\0\\x29\n", "k"},
        {"in a later section", "[General]\na=1\n[Tools]\nb=@Variant(\\0)\n", "b"},
        {"no line break at the end", "k=@Variant(\\0)", "k"},
        {"text of the program's own writing", "k=@@Variant(\\0)\n", std::nullopt},
        {"at sign escaped twice", "k=\\x40@Variant(\\0)\n", std::nullopt},
        {"inside a text", "k=a@Variant(\\0)\n", std::nullopt},
        {"after a letter beyond ASCII", "k=\xc3\xa9@Variant(\\0)\n", std::nullopt},
        {"after a comma inside quotes", "k=\"a,@Variant(\\0)\"\n", std::nullopt},
        {"in a comment line", "; k=@Variant(\\0)\nk=1\n", std::nullopt},
        {"after a comment mark", "k=1;j=@Variant(\\0)\n", std::nullopt},
        {"in a section header", "[S=@Variant(\\0)]\n", std::nullopt},
        {"in a key", "@Variant(\\0)=1\n", std::nullopt},
        {"line without a key", "@Variant(\\0)\n", std::nullopt},
        {"byte array", "k=@ByteArray(abc)\n", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(firstBinaryIniValue(c.text), c.key) << c.name;
    }
}

// What the program stores (texts, numbers, truth values, lists of texts)
// is never taken for a binary value, even a text that reads like one.
TEST(IniBinaryValue, NothingTheProgramWritesIsFound) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("prefs.ini"));
    {
        // The inner scope matters: the destructor of QSettings writes pending changes, so the file
        // is complete before its bytes are read.
        QSettings settings(path, QSettings::IniFormat);
        settings.setValue(QStringLiteral("text"), QStringLiteral("@Variant(\\0\\0\\0\\x6)"));
        settings.setValue(QStringLiteral("date"), QStringLiteral("@DateTime(x)"));
        settings.setValue(QStringLiteral("quoted"), QStringLiteral(" \"@Variant(, a=b; c"));
        settings.setValue(QStringLiteral("control"), QStringLiteral("\t@Variant(\n"));
        settings.setValue(QStringLiteral("accent"), QStringLiteral("é@Variant(x)"));
        // Each item is escaped by itself, so the at sign must be doubled in the second item as
        // well as at the start of the value.
        settings.setValue(QStringLiteral("list"),
                          QStringList{QStringLiteral("@Variant(a)"), QStringLiteral("@DateTime(")});
        settings.setValue(QStringLiteral("number"), 420.5);
        settings.setValue(QStringLiteral("flag"), true);
        settings.setValue(QStringLiteral("colour"), qlonglong(0xFF112233LL));
        settings.setValue(QStringLiteral("Tools/library"), QStringLiteral("[{\"id\":\"a\"}]"));
    }
    const QByteArray text = readFileBytes(path);
    // Without this check an empty or missing file would also give nullopt below, and the test
    // would pass without proving anything.
    ASSERT_TRUE(text.contains("@@Variant(")) << text.toStdString();
    EXPECT_EQ(firstBinaryIniValue(text), std::nullopt) << text.toStdString();
    const QSettings settings(path, QSettings::IniFormat);
    EXPECT_EQ(settings.value(QStringLiteral("text")), QStringLiteral("@Variant(\\0\\0\\0\\x6)"));
}

}  // namespace
}  // namespace quarv
