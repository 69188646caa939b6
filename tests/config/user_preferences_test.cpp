#include "config/user_preferences.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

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

const QString kKey = QStringLiteral("quarv_language");

// The binary value that QSettings decodes as a polygon of 0x20000000 points.
constexpr char kBinaryPolygon[] =
    "k=@Variant(\\0\\0\\0\\xb7\\x20\\0\\0\\0\\x20\\0\\0\\0\\x20\\0\\0\\0"
    "\\0\\0\\0\\0\\0\\0\\0\\0)\n";

// A pipe in place of the preferences would hold the start until someone
// writes into it; behind a link it is the same. The store starts empty, takes
// values for the run and leaves the pipe and the link as they were.
TEST(UserPreferences, APipeIsNeitherReadNorWrittenThrough) {
    QTemporaryDir dir;
    const QString pipe = dir.filePath(QStringLiteral("pipe.conf"));
    const FifoWatch watch(pipe);
    ASSERT_TRUE(watch.made());
    const QString link = dir.filePath(QStringLiteral("Quarv.conf"));
    ASSERT_TRUE(QFile::link(pipe, link));
    for (const QString& path : {pipe, link}) {
        {
            UserPreferences preferences(path);
            EXPECT_EQ(preferences.refusal(), QStringLiteral("Not a regular file"))
                << path.toStdString();
            EXPECT_TRUE(preferences.settings().allKeys().isEmpty()) << path.toStdString();
            preferences.settings().setValue(kKey, QStringLiteral("en"));
            preferences.settings().sync();
            EXPECT_EQ(preferences.settings().value(kKey), QStringLiteral("en"))
                << path.toStdString();
        }
        EXPECT_FALSE(watch.touched()) << path.toStdString();
    }
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(QFileInfo(pipe).size(), 0);
}

TEST(UserPreferences, AFileOverTheBoundIsNeitherReadNorWritten) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Quarv.conf"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Sparse: no bytes are written.
        ASSERT_TRUE(file.resize(UserPreferences::kMaxFileBytes + 1));
    }
    UserPreferences preferences(path);
    EXPECT_EQ(preferences.refusal(), QStringLiteral("File larger than 67108864 bytes."));
    EXPECT_TRUE(preferences.settings().allKeys().isEmpty());
    preferences.settings().setValue(kKey, QStringLiteral("en"));
    preferences.settings().sync();
    EXPECT_EQ(QFileInfo(path).size(), UserPreferences::kMaxFileBytes + 1);
}

// A regular file, directly or behind a link, serves as it always did.
TEST(UserPreferences, ARegularFileIsReadAndWritten) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Quarv.conf"));
    ASSERT_TRUE(writeFileBytes(path, "[General]\nquarv_language=en\n"));
    const QString link = dir.filePath(QStringLiteral("link.conf"));
    ASSERT_TRUE(QFile::link(path, link));
    for (const QString& served : {path, link}) {
        UserPreferences preferences(served);
        EXPECT_EQ(preferences.refusal(), std::nullopt) << served.toStdString();
        EXPECT_EQ(preferences.settings().value(kKey), QStringLiteral("en")) << served.toStdString();
    }
    {
        UserPreferences preferences(path);
        preferences.settings().setValue(QStringLiteral("quarv_profile"), QStringLiteral("k31"));
    }
    EXPECT_EQ(readFileBytes(path), "[General]\nquarv_language=en\nquarv_profile=k31\n");
}

// The binary value that QSettings decodes as a polygon of 0x20000000 points:
// reading it took gigabytes, or ended the program before its window showed.
// It is refused before QSettings sees it, and nothing is written through it.
// Writes `text` at `path`: the store refuses it for `reason`, starts empty,
// takes values for the run, and leaves the file as it was.
void expectRefusedAndLeftAsItIs(const QString& path, const QByteArray& text, const char* reason) {
    ASSERT_TRUE(writeFileBytes(path, text));
    {
        UserPreferences preferences(path);
        EXPECT_EQ(preferences.refusal(), QString::fromUtf8(reason));
        EXPECT_TRUE(preferences.settings().allKeys().isEmpty());
        preferences.settings().setValue(kKey, QStringLiteral("en"));
        preferences.settings().sync();
    }
    EXPECT_EQ(readFileBytes(path), text);
}

TEST(UserPreferences, AValueInBinaryFormIsRefusedBeforeItIsDecoded) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Quarv.conf"));
    const QByteArray text = QByteArray("[General]\n") + kBinaryPolygon;
    expectRefusedAndLeftAsItIs(path, text,
                               "Value in binary form, which the program never writes: k");
}

// Megabytes of short keys, or of commas in one value, made a string each
// and took gigabytes before the window showed: the file is refused by its
// count of values and left as it is.
TEST(UserPreferences, AFileOfMillionsOfValuesIsRefusedAndLeftAsItIs) {
    QByteArray keys = "[General]\n";
    for (int i = 0; i < 1'000'000; ++i) {
        keys += "k" + QByteArray::number(i) + "=\n";
    }
    const QByteArray commas = "[General]\nk=" + QByteArray(60'000'000, ',') + "\n";
    for (const QByteArray& text : {keys, commas}) {
        QTemporaryDir dir;
        expectRefusedAndLeftAsItIs(dir.filePath(QStringLiteral("Quarv.conf")), text,
                                   "Preferences holding more than 100000 values.");
    }
}

// A file refused for one binary value still gives the run every other
// value it holds: the language of an English user stays English. The file
// itself is left as it is.
TEST(UserPreferences, AFileRefusedForABinaryValueKeepsEveryValueThatReads) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Quarv.conf"));
    const QByteArray text = QByteArray("[General]\n") + kBinaryPolygon +
                            "quarv_language=en\n"
                            "quarv_list=a, b\n"
                            "when=@DateTime(\\0)\n"
                            "[Tools]\n"
                            "width=12\n";
    ASSERT_TRUE(writeFileBytes(path, text));
    {
        UserPreferences preferences(path);
        EXPECT_EQ(preferences.refusal(),
                  QStringLiteral("Value in binary form, which the program never writes: k"));
        QSettings& settings = preferences.settings();
        QStringList keys = settings.allKeys();
        keys.sort();
        EXPECT_EQ(keys,
                  QStringList({QStringLiteral("Tools/width"), QStringLiteral("quarv_language"),
                               QStringLiteral("quarv_list")}));
        EXPECT_EQ(settings.value(kKey), QStringLiteral("en"));
        EXPECT_EQ(settings.value(QStringLiteral("quarv_list")),
                  QStringList({QStringLiteral("a"), QStringLiteral("b")}));
        EXPECT_EQ(settings.value(QStringLiteral("Tools/width")), QStringLiteral("12"));
        settings.setValue(kKey, QStringLiteral("fr"));
        settings.sync();
    }
    EXPECT_EQ(readFileBytes(path), text);
}

// The same polygon with a byte-order mark before it (82 bytes), alone or as
// the quoted first item of a list: QSettings dropped the mark and decoded
// the polygon. The store reads it as the text it is, and the rest of the
// file serves.
TEST(UserPreferences, AValueAfterAByteOrderMarkStaysText) {
    const QByteArray polygon =
        "\xef\xbb\xbf@Variant(\\0\\0\\0\\xb7\\x20\\0\\0\\0\\x20\\0\\0\\0"
        "\\x20\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0)";
    const QByteArray plain = "[General]\nk=" + polygon + "\n";
    ASSERT_EQ(plain.size(), 82);
    const QByteArray list = "[General]\nk=\"" + polygon + "\", 1\nquarv_ui_language_v1=en\n";
    QTemporaryDir dir;
    for (const QByteArray& text : {plain, list}) {
        const QString path = dir.filePath(QStringLiteral("Quarv.conf"));
        ASSERT_TRUE(writeFileBytes(path, text));
        UserPreferences preferences(path);
        EXPECT_EQ(preferences.refusal(), std::nullopt);
        const QVariant value = preferences.settings().value(QStringLiteral("k"));
        const QString first = value.typeId() == QMetaType::QStringList
                                  ? value.toStringList().value(0)
                                  : value.toString();
        EXPECT_TRUE(value.typeId() == QMetaType::QString ||
                    value.typeId() == QMetaType::QStringList)
            << value.typeName();
        EXPECT_TRUE(first.startsWith(QChar(0xfeff) + QStringLiteral("@Variant(")))
            << first.toStdString();
        if (text == list) {
            EXPECT_EQ(preferences.settings().value(QStringLiteral("quarv_ui_language_v1")),
                      QStringLiteral("en"));
        }
    }
}

// A file saved as "Unicode" by an editor was read as garbage keys and
// written back so. It is refused by its encoding and left as it was; the run
// keeps what it holds (the language among it), for the session only.
TEST(UserPreferences, ASixteenBitFileIsNamedReadForTheRunAndLeftAsItIs) {
    const QString ini = QStringLiteral("[General]\nquarv_ui_language_v1=en\nwidth=\"12\"\n");
    const QByteArray little =
        "\xFF\xFE" + QByteArray(reinterpret_cast<const char*>(ini.utf16()), ini.size() * 2);
    QByteArray big = little;
    for (qsizetype i = 0; i + 1 < big.size(); i += 2) {
        std::swap(big[i], big[i + 1]);
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Quarv.conf"));
    for (const auto& [text, form] : {std::pair(little, "UTF-16LE"), std::pair(big, "UTF-16BE")}) {
        ASSERT_TRUE(writeFileBytes(path, text));
        {
            UserPreferences preferences(path);
            EXPECT_EQ(preferences.refusal(), QStringLiteral("Text in %1, which is not read: save "
                                                            "it as UTF-8.")
                                                 .arg(QLatin1String(form)));
            QSettings& settings = preferences.settings();
            QStringList keys = settings.allKeys();
            keys.sort();
            EXPECT_EQ(keys, QStringList(
                                {QStringLiteral("quarv_ui_language_v1"), QStringLiteral("width")}));
            EXPECT_EQ(settings.value(QStringLiteral("quarv_ui_language_v1")), QStringLiteral("en"));
            settings.setValue(kKey, QStringLiteral("fr"));
            settings.sync();
        }
        EXPECT_EQ(readFileBytes(path), text);
    }
}

// A path that leads to no regular file (a loop of links, a path through a
// file) is refused as a pipe is, and no file takes the link's place; a
// dangling link names no file yet and serves.
TEST(UserPreferences, APathThatLeadsToNoFileIsRefusedAndLeftAsItIs) {
    const UnresolvedPaths paths(QStringLiteral(".conf"));
    ASSERT_TRUE(paths.made());
    for (const auto& c : paths.cases()) {
        if (c.namesNothing) {
            const UserPreferences preferences(c.path);
            EXPECT_EQ(preferences.refusal(), std::nullopt) << c.name;
            continue;
        }
        {
            UserPreferences preferences(c.path);
            EXPECT_EQ(preferences.refusal(), QStringLiteral("Not a regular file")) << c.name;
            preferences.settings().setValue(kKey, QStringLiteral("en"));
            preferences.settings().sync();
        }
        EXPECT_EQ(paths.listing(), paths.listingBefore()) << c.name;
    }
}

// A link to a file in a folder that is not there: no file could be made, so
// nothing set during the run would be kept. It is refused, which the start
// reports, and the link stays as it was.
TEST(UserPreferences, ALinkIntoAMissingFolderIsRefused) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("gone/deeper"));
    const QString link = dir.filePath(QStringLiteral("Quarv.conf"));
    ASSERT_TRUE(QFile::link(folder + QStringLiteral("/Quarv.conf"), link));
    {
        UserPreferences preferences(link);
        EXPECT_EQ(preferences.refusal(), QStringLiteral("Link to a missing folder: ") + folder);
        preferences.settings().setValue(kKey, QStringLiteral("en"));
        preferences.settings().sync();
        EXPECT_EQ(preferences.settings().status(), QSettings::NoError);
    }
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("gone"))));
}

// A file the user may not read is refused in the system's words, not taken
// for an empty one whose defaults would then be written over it.
TEST(UserPreferences, AFileThatCannotBeReadIsRefused) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "permissions do not stop the superuser from reading";
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Quarv.conf"));
    ASSERT_TRUE(writeFileBytes(path, "[General]\nquarv_language=en\n"));
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::WriteOwner));
    {
        UserPreferences preferences(path);
        EXPECT_EQ(preferences.refusal(), QStringLiteral("Permission denied"));
        preferences.settings().setValue(kKey, QStringLiteral("fr"));
        preferences.settings().sync();
    }
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_EQ(readFileBytes(path), "[General]\nquarv_language=en\n");
}

// The file QSettings itself would use for this organisation and application.
TEST(UserPreferences, DefaultPathIsTheOneOfThePlatformStore) {
    EXPECT_EQ(UserPreferences::defaultPath(), QSettings().fileName());
}

}  // namespace
}  // namespace quarv
