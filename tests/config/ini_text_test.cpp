#include "config/ini_text.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>

#include "document/qt_print.h"
#include "file_bytes.h"
#include "utils/format_error.h"

namespace quarv {
namespace {

using testing::readFileBytes;

// Values of every kind the program stores, and texts that test the escapes,
// quotes, lists and the "@" forms.
QSettings::SettingsMap storedValues() {
    return {
        {QStringLiteral("quarv_ui_language_v1"), QStringLiteral("fr")},
        {QStringLiteral("quarv_machine_width_mm_v1"), 420.5},
        {QStringLiteral("speed"), 0.1},
        {QStringLiteral("huge"), 1e300},
        {QStringLiteral("flag"), true},
        {QStringLiteral("colour"), qlonglong(0xFFE8D7BCLL)},
        {QStringLiteral("count"), 7},
        {QStringLiteral("json"), QStringLiteral("[{\"id\":\"a\",\"name\":\"Fraise 6, 2 dents\"}]")},
        {QStringLiteral("at"), QStringLiteral("@Variant(\\0\\0\\0\\x6)")},
        {QStringLiteral("at twice"), QStringLiteral("@@")},
        {QStringLiteral("bytes as text"), QStringLiteral("@ByteArray(abc)")},
        {QStringLiteral("blanks"), QStringLiteral(" lead and trail ")},
        {QStringLiteral("marks"), QStringLiteral("x=y;z")},
        {QStringLiteral("controls"), QStringLiteral("\t\n\r\a\b\f\v\x01"
                                                    "7\x1f"
                                                    "a")},
        {QStringLiteral("null"), QString(QChar(0)) + QStringLiteral("1a")},
        {QStringLiteral("quotes"), QStringLiteral("\"q\" \\ back")},
        {QStringLiteral("accent"), QStringLiteral("é@Variant(x) 経")},
        {QStringLiteral("list"),
         QStringList{QStringLiteral("a"), QStringLiteral("@b"), QStringLiteral(" c,d")}},
        {QStringLiteral("empty list"), QStringList()},
        {QStringLiteral("one item"), QStringList{QStringLiteral("x")}},
        {QStringLiteral("bytes"), QByteArray("ab\0c\xe9", 5)},
        {QStringLiteral("nothing"), QVariant()},
        {QStringLiteral("empty"), QString()},
        {QStringLiteral("Tools/width"), 6.0},
        {QStringLiteral("Tools/sub/key"), QStringLiteral("deep")},
        {QStringLiteral("general/x"), QStringLiteral("a section named general")},
        {QStringLiteral("wide key \u00e9\u4e2d%"), QStringLiteral("v")},
    };
}

// What the program writes is what QSettings' ini format wrote, byte for byte,
// and a file that format wrote reads back the same.
TEST(IniText, WritesAndReadsAsTheIniFormatOfQSettings) {
    QTemporaryDir dir;
    const QString theirs = dir.filePath(QStringLiteral("theirs.ini"));
    const QString ours = dir.filePath(QStringLiteral("ours.ini"));
    const QSettings::SettingsMap values = storedValues();
    {
        QSettings iniFormat(theirs, QSettings::IniFormat);
        QSettings textFormat(ours, iniTextFormat());
        for (auto it = values.begin(); it != values.end(); ++it) {
            iniFormat.setValue(it.key(), it.value());
            textFormat.setValue(it.key(), it.value());
        }
    }
    const QByteArray written = readFileBytes(theirs);
    ASSERT_FALSE(written.isEmpty());
    EXPECT_EQ(readFileBytes(ours), written);
    EXPECT_EQ(writeIniText(values), written);

    const QSettings iniFormat(theirs, QSettings::IniFormat);
    const QSettings textFormat(theirs, iniTextFormat());
    EXPECT_EQ(textFormat.allKeys(), iniFormat.allKeys());
    for (const QString& key : iniFormat.allKeys()) {
        EXPECT_EQ(textFormat.value(key), iniFormat.value(key)) << key.toStdString();
    }
}

// Hand-written files: blanks, comments, quotes, escapes, continued lines and
// sections read as QSettings reads them.
TEST(IniText, ReadsHandWrittenTextAsTheIniFormatOfQSettings) {
    const QByteArray text =
        "\xef\xbb\xbf; a comment\n"
        "  a = 1 \n"
        "b=\"quoted, with ; and =\" \n"
        "c=x, \"y\" ,z\n"
        "d=\\x41\\102\\q\\\n"
        "e\n"
        "f=1;comment after\n"
        "g=tail \\\n"
        "h=a\\x \t\n"
        "\n"
        "[Section%20One]\n"
        "k\\sub=2\n"
        "[GENERAL]\n"
        "root=3\n"
        "[%General]\n"
        "x=4\n"
        "[unclosed\n"
        "y=5\n";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("hand.ini"));
    ASSERT_TRUE(testing::writeFileBytes(path, text));
    const QSettings iniFormat(path, QSettings::IniFormat);
    const QSettings textFormat(path, iniTextFormat());
    ASSERT_EQ(textFormat.allKeys(), iniFormat.allKeys());
    for (const QString& key : iniFormat.allKeys()) {
        EXPECT_EQ(textFormat.value(key), iniFormat.value(key)) << key.toStdString();
    }
}

// A value in any binary spelling stays the text it is, where QSettings
// would decode it: with a byte-order mark before it, quoted, in a list, or
// spelled with escapes.
TEST(IniText, NoValueIsDecodedFromABinaryForm) {
    const QString polygon = QStringLiteral("@Variant(") + QChar(0) + QChar(0) + QChar(0) +
                            QChar(0xb7) + QStringLiteral(" ") + QChar(0) + QChar(0) + QChar(0) +
                            QStringLiteral(" )");
    struct Case {
        const char* name;
        QByteArray text;
        QVariant value;
    };
    const Case cases[] = {
        {"plain", "k=@Variant(\\0\\0\\0\\xb7\\x20\\0\\0\\0\\x20)\n", polygon},
        {"byte-order mark first", "k=\xef\xbb\xbf@Variant(\\0\\0\\0\\xb7\\x20\\0\\0\\0\\x20)\n",
         QChar(0xfeff) + polygon},
        {"quoted in a list", "k=\"\xef\xbb\xbf@Variant(\\0\\0\\0\\xb7\\x20\\0\\0\\0\\x20)\", 1\n",
         QStringList{QChar(0xfeff) + polygon, QStringLiteral("1")}},
        {"second item", "k=1, @Variant(\\0\\0\\0\\xb7\\x20\\0\\0\\0\\x20)\n",
         QStringList{QStringLiteral("1"), polygon}},
        {"escaped at sign", "k=\\x40Variant(\\0\\0\\0\\xb7\\x20\\0\\0\\0\\x20)\n", polygon},
        {"date and time", "k=@DateTime(\\0)\n", QStringLiteral("@DateTime(") + QChar(0) + u')'},
        {"rectangle", "k=@Rect(1 2 3 4)\n", QStringLiteral("@Rect(1 2 3 4)")},
    };
    for (const Case& c : cases) {
        QSettings::SettingsMap values;
        for (const IniEntry& entry : readIniEntries(c.text)) {
            values.insert(entry.key, iniEntryValue(entry));
        }
        EXPECT_EQ(values.value(QStringLiteral("k")), c.value) << c.name;
    }
}

// Keys and list items are counted as they are made: a text of short keys or
// of commas stops at the bound instead of making a string for each.
TEST(IniText, KeysAndListItemsAreBoundedByTheirCount) {
    const auto keys = [](qsizetype count) {
        QByteArray text;
        for (qsizetype i = 0; i < count; ++i) {
            text += "k" + QByteArray::number(i) + "=1\n";
        }
        return text;
    };
    // One key and its list of commas.
    const auto commas = [](qsizetype count) { return "k=" + QByteArray(count, ',') + "\n"; };
    EXPECT_EQ(readIniEntries(keys(kMaxIniValues)).size(), std::size_t(kMaxIniValues));
    // The key, and each item after the first.
    EXPECT_EQ(readIniEntries(commas(kMaxIniValues - 1)).front().items.size(), kMaxIniValues);
    for (const QByteArray& text :
         {keys(kMaxIniValues + 1), commas(kMaxIniValues), commas(60'000'000)}) {
        try {
            readIniEntries(text);
            ADD_FAILURE() << text.size();
        } catch (const FormatError& error) {
            EXPECT_EQ(error.message(),
                      QStringLiteral("Preferences holding more than 100000 values."));
        }
    }
}

}  // namespace
}  // namespace quarv
