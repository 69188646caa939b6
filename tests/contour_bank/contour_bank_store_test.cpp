#include <gtest/gtest.h>

#include <limits>

#include <QFileInfo>
#include <QTemporaryDir>

#include "contour_bank/contour_bank.h"
#include "document/qt_print.h"
#include "file_bytes.h"
#include "support/unresolved_paths.h"
#include "utils/format_error.h"
#include "utils/gzip.h"

namespace quarv {
namespace {

using testing::readFileBytes;
using testing::UnresolvedPaths;
using testing::writeFileBytes;

// The message of the FormatError that `action` raises, or "" when none.
template <typename Action>
QString errorOf(Action action) {
    try {
        action();
    } catch (const FormatError& error) {
        return error.message();
    }
    return QString();
}

// A bank of `count` entries in nested folders, with every kind of value.
ContourBankFile sampleBank(int count) {
    const MicroTime created = parseIsoDateTime("2024-05-17T14:03:22.123456").value();
    ContourBankFile bank;
    for (int i = 0; i < count; ++i) {
        const QString folder = QStringLiteral("Atelier %1/Serie %2").arg(i % 7).arg(i % 3);
        ContourBankEntry entry{
            .id = newContourBankEntryId(),
            .name = QStringLiteral("Gabarit é %1").arg(i),
            .reference = QStringLiteral("REF-%1").arg(i, 4, 10, QLatin1Char('0')),
            .description = i % 2 ? QStringLiteral("Moule \"bas\"\nligne 2") : QString(),
            .createdAt = created,
            .updatedAt = created + std::chrono::microseconds(i),
            .shapes = {Json{{"type", "rect"},
                            {"id", "shape_" + std::to_string(i)},
                            {"w", 12.5 + i},
                            {"contourGroupId", nullptr}}},
            .boundsMm = QRectF(i * 0.25, -3, 40.5, 17),
            .folderPath = i % 5 == 0 ? QString() : folder,
            .customFields = {{.name = "Epaisseur",
                              .type = ContourBankFieldType::number,
                              .numberValue = i / 8.0},
                             {.name = "Valide",
                              .type = ContourBankFieldType::checkbox,
                              .boolValue = i % 3 == 0},
                             {.name = "Matiere", .textValue = "EPS"}},
            .previewContours = {
                {.points = {{0, 0}, {40.5, 0}, {40.5, 17}, {0.1 * i, 17}}, .closed = true}}};
        bank.entries.push_back(std::move(entry));
    }
    // Folders as the reader completes and sorts them.
    const Json root = bank.toJson();
    bank.folders = ContourBankFile::fromJson(root).folders;
    return bank;
}

class ContourBankStoreTest : public ::testing::Test {
  protected:
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    QTemporaryDir dir;
    ContourBankStore store;
};

TEST_F(ContourBankStoreTest, MissingAndBlankFilesGiveTheEmptyBank) {
    EXPECT_EQ(store.load(path("none.bqv")), ContourBankFile::empty());
    ASSERT_TRUE(writeFileBytes(path("blank.bqv"), " \n\t \r\n"));
    EXPECT_EQ(store.load(path("blank.bqv")), ContourBankFile::empty());
    EXPECT_EQ(store.decode(""), ContourBankFile::empty());
}

TEST_F(ContourBankStoreTest, TwoHundredEntriesRoundTrip) {
    const ContourBankFile bank = sampleBank(200);
    const QString file = path("sub/dir/atelier.bqv");
    store.save(file, bank);
    const ContourBankFile loaded = store.load(file);
    EXPECT_EQ(loaded.entries, bank.entries);
    EXPECT_EQ(loaded.folders, bank.folders);
    ASSERT_TRUE(loaded.updatedAt.has_value());
    // The bank passed in keeps its own update time.
    EXPECT_FALSE(bank.updatedAt.has_value());
}

TEST_F(ContourBankStoreTest, StoredFormIsOneAsciiLineOfScrambledGzip) {
    const QString file = path("b.bqv");
    store.save(file, sampleBank(3));
    const QByteArray bytes = readFileBytes(file);
    ASSERT_TRUE(bytes.startsWith("BQV1:"));
    ASSERT_TRUE(bytes.endsWith('\n'));
    EXPECT_EQ(bytes.count('\n'), 1);
    for (const char c : bytes) {
        EXPECT_LT(static_cast<unsigned char>(c), 128);
    }
    const QByteArray scrambled = QByteArray::fromBase64(bytes.mid(5).trimmed());
    EXPECT_FALSE(scrambled.startsWith("\x1f\x8b"));
    // The payload is the indented JSON, readable through the store.
    const QByteArray json = store.decodeStoragePayload(QString::fromLatin1(bytes));
    EXPECT_TRUE(json.startsWith("{\n  \"format\": \"bqv\",\n  \"version\": 3,\n  \"updatedAt\": "))
        << json.left(80).toStdString();
    // Same input, same output: the scrambler has no random part.
    EXPECT_EQ(store.encodeStoragePayload(json), store.encodeStoragePayload(json));
}

TEST_F(ContourBankStoreTest, SavedTextIsTheIndentedJsonOfTheBank) {
    // Large enough to be written in several pieces, and the empty bank.
    for (const int count : {2500, 0}) {
        const ContourBankFile bank = sampleBank(count);
        const QString file = path("whole.bqv");
        store.save(file, bank);
        const ContourBankFile loaded = store.load(file);
        ASSERT_TRUE(loaded.updatedAt.has_value());
        const QByteArray json =
            store.decodeStoragePayload(QString::fromLatin1(readFileBytes(file)));
        ASSERT_GT(json.size(), count == 0 ? 0 : 2 << 20);
        EXPECT_EQ(json.toStdString(), encodeJson(bank.copyWith(loaded.updatedAt).toJson(), true))
            << count;
        EXPECT_EQ(loaded.entries, bank.entries);
    }
}

TEST_F(ContourBankStoreTest, PlainJsonIsAccepted) {
    const ContourBankFile bank = store.decode(R"({"entries": [{"name": "A", "folderPath": "x"}]})");
    ASSERT_EQ(bank.entries.size(), 1u);
    EXPECT_EQ(bank.entries[0].name, "A");
    EXPECT_EQ(store.decode(R"( {"format": "bqv"} )").entries.size(), 0u);
    EXPECT_EQ(store.decode(R"({"format": null})"), ContourBankFile::empty());
}

TEST_F(ContourBankStoreTest, WhiteSpaceAroundAndAfterThePrefixIsAccepted) {
    const QByteArray stored = store.encodeStoragePayload(R"({"entries": [{"name": "A"}]})");
    const QString spaced = QStringLiteral("\n  BQV1: \t") + QString::fromLatin1(stored.mid(5)) +
                           QStringLiteral("  \n");
    EXPECT_EQ(store.decode(spaced).entries.size(), 1u);
}

TEST_F(ContourBankStoreTest, FormatErrors) {
    struct Case {
        QString text;
        QString message;  // exact, or the prefix when it ends with ": "
    };
    const QByteArray otherConstants =
        "BQV1:" + xorScrambleBytes(gzipCompress("{}"), 12345u, QByteArray(43, 'k')).toBase64();
    const Case cases[] = {
        {"[]", "Invalid contour bank root."},
        {"42", "Invalid contour bank root."},
        {R"({"format": "zip"})", "Unsupported contour bank format: zip"},
        {R"({"format": 2})", "Unsupported contour bank format: 2"},
        {"BQV1:!!!not base64", "Invalid encrypted contour bank payload: "},
        {"BQV1:", "Invalid encrypted contour bank payload: "},
        {QString::fromLatin1(otherConstants), "Invalid encrypted contour bank payload: "},
    };
    for (const Case& c : cases) {
        const QString message = errorOf([&] { store.decode(c.text); });
        if (c.message.endsWith(QLatin1String(": "))) {
            EXPECT_TRUE(message.startsWith(c.message) && message.size() > c.message.size())
                << c.text.toStdString() << " -> " << message.toStdString();
        } else {
            EXPECT_EQ(message, c.message) << c.text.toStdString();
        }
    }
    // A syntax error in plain JSON is the parser's own error, not a payload error.
    const QString syntax = errorOf([&] { store.decode(R"({"entries": [)"); });
    EXPECT_FALSE(syntax.isEmpty());
    EXPECT_FALSE(syntax.startsWith("Invalid encrypted"));
}

TEST_F(ContourBankStoreTest, FileCutInHalfIsRefusedAndLeftAsItWas) {
    const QString file = path("cut.bqv");
    store.save(file, sampleBank(20));
    const QByteArray whole = readFileBytes(file);
    const QByteArray half = whole.left(whole.size() / 2);
    ASSERT_TRUE(writeFileBytes(file, half));
    const QString message = errorOf([&] { store.load(file); });
    EXPECT_TRUE(message.startsWith("Invalid encrypted contour bank payload: "))
        << message.toStdString();
    EXPECT_EQ(readFileBytes(file), half);
}

TEST_F(ContourBankStoreTest, InflatedSizeIsCapped) {
    const QString file = path("big.bqv");
    store.save(file, sampleBank(50));
    const qint64 inflated =
        store.decodeStoragePayload(QString::fromLatin1(readFileBytes(file))).size();
    const ContourBankStore small(inflated - 1);
    // The file itself is small enough; its content is not.
    ASSERT_LT(readFileBytes(file).size(), inflated - 1);
    const QString message = errorOf([&] { small.load(file); });
    EXPECT_TRUE(message.startsWith("Invalid encrypted contour bank payload: "))
        << message.toStdString();
    EXPECT_TRUE(message.contains(QString::number(inflated - 1))) << message.toStdString();
    EXPECT_EQ(ContourBankStore(inflated).load(file).entries.size(), 50u);
}

// The bound is a limit, not a buffer: a small file is read into a buffer of
// its own size (a read sized by the bound reserved 256 MB per load).
TEST_F(ContourBankStoreTest, SmallFileLoadsUnderAnyBound) {
    ASSERT_TRUE(writeFileBytes(path("small.bqv"), R"({"entries": [{"name": "A"}]})"));
    const ContourBankStore unbounded(std::numeric_limits<qint64>::max() - 1);
    const ContourBankFile bank = unbounded.load(path("small.bqv"));
    ASSERT_EQ(bank.entries.size(), 1u);
    EXPECT_EQ(bank.entries[0].name, "A");
}

TEST_F(ContourBankStoreTest, OversizedAndMalformedFilesAreRefused) {
    ASSERT_TRUE(writeFileBytes(path("plain.bqv"), QByteArray(2000, ' ') + "{}"));
    EXPECT_FALSE(errorOf([&] { ContourBankStore(1000).load(path("plain.bqv")); }).isEmpty());
    ASSERT_TRUE(writeFileBytes(path("latin1.bqv"), "{\"entries\": [{\"name\": \"\xe9\"}]}"));
    EXPECT_FALSE(errorOf([&] { store.load(path("latin1.bqv")); }).isEmpty());
    const QByteArray deep = QByteArray(100000, '[') + QByteArray(100000, ']');
    EXPECT_EQ(errorOf([&] { store.decode(QString::fromLatin1(deep)); }),
              "Invalid JSON: nesting too deep.");
}

// A list of `count` values `element` between commas.
QByteArray listOf(std::size_t count, const QByteArray& element) {
    QByteArray list = "[";
    list.reserve(qsizetype(count * std::size_t(element.size() + 1) + 2));
    for (std::size_t i = 0; i < count; ++i) {
        list += i == 0 ? "" : ",";
        list += element;
    }
    return list + "]";
}

// A few hundred kilobytes whose folder list inflated to a hundred million
// zeros were built into a tree of gigabytes before the zeros were skipped.
// Every list is bounded in its elements, read or skipped, and a member read
// whole in its values: a bank beyond them is refused, before the rest of
// its text is read.
TEST_F(ContourBankStoreTest, BanksBeyondTheReadersBoundsAreRefused) {
    namespace limits = contour_bank_limits;
    const auto entryWith = [](const QByteArray& members) {
        return R"({"format": "bqv", "entries": [{"name": "A", )" + members + "}]}";
    };
    struct Case {
        QByteArray json;
        QString message;  // empty: the bank reads
    };
    const QString prefix = QStringLiteral("Contour bank too large to read: more than ");
    const Case cases[] = {
        {R"({"format": "bqv", "folders": )" + listOf(limits::kMaxFolders + 1, "0") +
             R"(, "entries": []})",
         prefix + "100000 folders."},
        {R"({"folders": )" + listOf(limits::kMaxFolders, "0") + "}", {}},
        {R"({"entries": )" + listOf(limits::kMaxEntries + 1, "0") + "}",
         prefix + "1000000 entries."},
        {entryWith(R"("customFields": )" + listOf(limits::kMaxCustomFields + 1, "{}")),
         prefix + "1000 custom fields in an entry."},
        {entryWith(R"("customFields": )" + listOf(limits::kMaxCustomFields, "{}")), {}},
        {entryWith(R"("previewContours": )" + listOf(limits::kMaxPreviewContours + 1, "0")),
         prefix + "1000 previews in an entry."},
        {entryWith(R"("previewContours": [{"points": )" +
                   listOf(limits::kMaxPreviewPoints + 1, R"({"x": 1, "y": 2})") + "}]"),
         prefix + "100000 points in a preview."},
        {entryWith(R"("description": )" + listOf(limits::kMaxMemberValues, "0")),
         prefix + "4096 values in one member."},
        {entryWith(R"("description": )" + listOf(limits::kMaxMemberValues - 1, "0")), {}},
        // Members the format does not read are stepped over, whatever they hold.
        {entryWith(R"("shapeCount": )" + listOf(limits::kMaxMemberValues * 4, "[0]")), {}},
        // A name of hundreds of megabytes opened at about 1 GB.
        {entryWith(R"("description": ")" + QByteArray(limits::kMaxMemberTextBytes + 1, 'd') + '"'),
         prefix + "16777216 bytes of text in one member."},
        {entryWith(R"("description": ")" + QByteArray(limits::kMaxMemberTextBytes, 'd') + '"'), {}},
        // Shapes are built when first used: a few megabytes of empty lists
        // in one shape made gigabytes of values then, and opened as one entry.
        {entryWith(R"("shapes": [{"points": )" + listOf(9'000'000, "[]") + "}]"),
         prefix + "512 MiB in memory."},
        {entryWith(R"("shapes": [{"points": )" + listOf(1'000'000, "[]") + "}]"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json.left(60).toStdString());
        ASSERT_TRUE(writeFileBytes(path("stored.bqv"), store.encodeStoragePayload(c.json)));
        ASSERT_TRUE(writeFileBytes(path("plain.bqv"), c.json));
        for (const char* name : {"stored.bqv", "plain.bqv"}) {
            EXPECT_EQ(errorOf([&] { store.load(path(name)); }), c.message) << name;
        }
    }
}

// A text the one-pass reader leaves to the general one (here for an
// integer beyond 64 bits, which the general reader takes as a real) is built
// as a tree only within half the bank's memory, refused while it is read;
// the bank read from the tree has the other half. A folder list of short
// values makes a tree of many times its text (a list of zeros within the old
// bound on values took 1.3 GB).
TEST_F(ContourBankStoreTest, ATreeIsBuiltOnlyWithinItsBound) {
    const QByteArray head = R"({"version": 18446744073709551616, )";
    const QString refused =
        QStringLiteral("Contour bank too large to read: more than 512 MiB in memory.");
    // About 320 MiB of tree.
    EXPECT_EQ(errorOf([&] {
                  store.decode(QString::fromLatin1(head + R"("folders": )" +
                                                   listOf(std::size_t(6) << 20, "{}") + "}"));
              }),
              refused);
    EXPECT_EQ(
        store.decode(QString::fromLatin1(head + R"("entries": [{"name": "A"}]})")).entries.size(),
        1u);

    // Within a bound of 2 MiB: 3000 entries read from the tree take more
    // than the 1 MiB left to them; the same tree holds 1000.
    const ContourBankStore small(ContourBankStore::kMaxDocumentBytes, std::int64_t(2) << 20);
    const auto entries = [&](std::size_t count) {
        return QString::fromLatin1(head + R"("entries": )" + listOf(count, "{}") + "}");
    };
    EXPECT_EQ(errorOf([&] { small.decode(entries(3000)); }),
              QStringLiteral("Contour bank too large to read: more than 2 MiB in memory."));
    EXPECT_EQ(small.decode(entries(1000)).entries.size(), 1000u);
}

// The general reader bounds the texts of the tree it builds as the one-pass
// reader bounds a member read whole: a name of hundreds of megabytes in a
// text left to it was built and kept.
TEST_F(ContourBankStoreTest, ATreeHoldsNoTextBeyondTheMembersBound) {
    const std::size_t bound = contour_bank_limits::kMaxMemberTextBytes;
    const auto named = [](std::size_t bytes) {
        return R"({"version": 18446744073709551616, "entries": [{"name": ")" +
               QByteArray(qsizetype(bytes), 'n') + R"("}]})";
    };
    ASSERT_TRUE(writeFileBytes(path("plain.bqv"), named(bound + 1)));
    EXPECT_EQ(errorOf([&] { store.load(path("plain.bqv")); }),
              "Contour bank too large to read: more than 16777216 bytes of text in one member.");
    ASSERT_TRUE(writeFileBytes(path("plain.bqv"), named(bound)));
    const ContourBankFile bank = store.load(path("plain.bqv"));
    ASSERT_EQ(bank.entries.size(), 1u);
    EXPECT_EQ(bank.entries[0].name.size(), qsizetype(bound));
}

// A plain file is read where it stands, its entries in runs of the text as
// they are, between values that are no entries and around blanks and a byte
// order mark: it reads as its stored form does, entry for entry, in order.
TEST_F(ContourBankStoreTest, PlainFilesReadAsTheirStoredForm) {
    QByteArray json = "\xEF\xBB\xBF \n{\"format\": \"bqv\", \"entries\": [";
    for (int i = 0; i < 3000; ++i) {
        json += i == 0 ? "" : (i % 700 == 0 ? ", 0, " : ",\n");
        json += R"({"id": "e)" + QByteArray::number(i) +
                R"(", "createdAt": "2024-05-17T14:03:22", "updatedAt": "2024-05-17T14:03:22", )"
                R"("name": ")" +
                QByteArray(700, 'a') + R"(", "shapes": [{"type": "rect", "w": )" +
                QByteArray::number(i) + "}]}";
    }
    json += "]}\n";
    ASSERT_TRUE(writeFileBytes(path("plain.bqv"), json));
    ASSERT_TRUE(writeFileBytes(path("stored.bqv"), store.encodeStoragePayload(json.mid(3))));
    const ContourBankFile plain = store.load(path("plain.bqv"));
    ASSERT_EQ(plain.entries.size(), 3000u);
    EXPECT_EQ(plain, store.load(path("stored.bqv")));
    EXPECT_EQ(plain.entries[2999].id, "e2999");
    EXPECT_EQ(plain.entries[2999].shapes.values()[0]["w"], 2999);
}

// The one-pass reader counts what an entry keeps of its texts, not a fixed
// size alone: 2000 entries named by 150 characters keep about 1.8 MiB (they
// were counted as 1 MiB, and 900000 of them held 2 GB within the 512 MiB
// bound). The same entries with short names fit.
TEST_F(ContourBankStoreTest, EntriesAreCountedWithTheirTexts) {
    const ContourBankStore small(ContourBankStore::kMaxDocumentBytes, std::int64_t(1) << 20);
    const auto bank = [](std::size_t count, std::size_t nameLength) {
        QByteArray entries = "[";
        for (std::size_t i = 0; i < count; ++i) {
            entries += (i == 0 ? "" : ",") + QByteArray(R"({"id": "e)") + QByteArray::number(i) +
                       R"(", "name": ")" + QByteArray(qsizetype(nameLength), 'n') + R"("})";
        }
        return R"({"format": "bqv", "entries": )" + entries + "]}";
    };
    for (const char* name : {"stored.bqv", "plain.bqv"}) {
        SCOPED_TRACE(name);
        const auto load = [&](const QByteArray& json) {
            const bool stored = QByteArray(name) == "stored.bqv";
            EXPECT_TRUE(
                writeFileBytes(path(name), stored ? store.encodeStoragePayload(json) : json));
            return small.load(path(name));
        };
        EXPECT_EQ(errorOf([&] { load(bank(2000, 150)); }),
                  QStringLiteral("Contour bank too large to read: more than 1 MiB in memory."));
        EXPECT_EQ(load(bank(1500, 4)).entries.size(), 1500u);
    }
}

// Stored files are read a piece of their text at a time: characters cut
// between pieces and texts of several pieces read back whole.
TEST_F(ContourBankStoreTest, TextOfManyPiecesReadsBackWhole) {
    ContourBankFile bank = sampleBank(3);
    bank.entries[1].name = QString::fromUtf8("é€").repeated(700000);
    bank.entries[2].description = QString::fromUtf8("\U0001F600").repeated(300000);
    const QString file = path("long.bqv");
    store.save(file, bank);
    const ContourBankFile loaded = store.load(file);
    EXPECT_EQ(loaded.entries, bank.entries);
}

// A stored file that does not read cleanly fails on loading exactly as its
// text does when decoded.
TEST_F(ContourBankStoreTest, StoredFilesFailOnLoadingAsTheirTextDoes) {
    const auto stored = [&](const QByteArray& json) { return store.encodeStoragePayload(json); };
    const QByteArray cases[] = {
        stored("{\"entries\": [{\"name\": \"\xe9\"}]}"),
        stored("{\"entries\": [}"),
        stored("[]"),
        stored("{\"format\": \"zip\", \"entries\": []}"),
        stored("{\"format\": \"zip\"} \xff"),
    };
    for (const QByteArray& bytes : cases) {
        ASSERT_TRUE(writeFileBytes(path("bad.bqv"), bytes));
        const QString loading = errorOf([&] { store.load(path("bad.bqv")); });
        EXPECT_FALSE(loading.isEmpty()) << bytes.toStdString();
        EXPECT_EQ(loading, errorOf([&] { store.decode(QString::fromLatin1(bytes)); }));
    }
}

// Stored files whose Base64 text is not in the form the store writes (no
// padding, bits left over, line breaks, stray characters) load exactly as
// their text decodes, whether it reads or not.
TEST_F(ContourBankStoreTest, StoredFilesInOtherBase64FormsLoadAsTheirTextDoes) {
    const ContourBankFile bank = sampleBank(2);
    store.save(path("written.bqv"), bank);
    const QByteArray written = readFileBytes(path("written.bqv")).trimmed();
    const QByteArray digits = written.mid(5);
    const auto padded = [](QByteArray text) {
        while (text.size() % 4 != 0) {
            text += '=';
        }
        return text;
    };
    // A gzip that ends with one byte and one with two, padded both ways.
    const QByteArray ending1 = QByteArray("\x1f\x8b").toBase64();
    const QByteArray cases[] = {
        written,
        "BQV1:" + QByteArray(digits).replace("=", ""),
        "BQV1:" + digits.left(40) + "\n" + digits.mid(40),
        "BQV1:" + digits.left(40) + "*" + digits.mid(40),
        "BQV1:" + digits.left(digits.size() - 4) + "=" + digits.right(3),
        "BQV1:" + digits + "AB==",
        "BQV1:" + digits + "AAB=",
        "BQV1:" + digits + "AAA=",
        "BQV1:" + ending1,
        "BQV1:" + padded(ending1.left(2) + "B"),
        "BQV1:====",
        "BQV1:",
        "BQV1:" + digits.left(40) + "\xc3\xa9" + digits.mid(40),
        "\xc2\xa0" + written + "\xc2\xa0",
    };
    for (const QByteArray& bytes : cases) {
        ASSERT_TRUE(writeFileBytes(path("other.bqv"), bytes));
        ContourBankFile loaded;
        const QString loading = errorOf([&] { loaded = store.load(path("other.bqv")); });
        ContourBankFile decoded;
        EXPECT_EQ(loading, errorOf([&] { decoded = store.decode(QString::fromUtf8(bytes)); }))
            << bytes.left(60).toStdString();
        EXPECT_EQ(loaded.entries, decoded.entries) << bytes.left(60).toStdString();
    }
    EXPECT_EQ(store.load(path("written.bqv")).entries, bank.entries);
}

TEST_F(ContourBankStoreTest, SaveErrorsReachTheCaller) {
    // A file where the bank's folder should be: the folder cannot be made.
    ASSERT_TRUE(writeFileBytes(path("blocker"), "x"));
    EXPECT_FALSE(errorOf([&] { store.save(path("blocker/inner.bqv"), sampleBank(1)); }).isEmpty());
    EXPECT_EQ(readFileBytes(path("blocker")), "x");
}

// A bank path that leads to no regular file (a loop of links, a path through
// a file) is no missing bank: it is refused, to read and to write, and left
// as it is. A dangling link names no bank yet: it reads empty, and a save
// writes the file it points to.
TEST(ContourBankStore, APathThatLeadsToNoFileIsRefusedAndLeftAsItIs) {
    const UnresolvedPaths paths(QStringLiteral(".bqv"));
    ASSERT_TRUE(paths.made());
    const ContourBankStore store;
    for (const auto& c : paths.cases()) {
        if (c.namesNothing) {
            EXPECT_EQ(store.load(c.path), ContourBankFile::empty()) << c.name;
            store.save(c.path, sampleBank(1));
            EXPECT_TRUE(QFileInfo(c.path).isSymLink()) << c.name;
            EXPECT_EQ(store.load(paths.danglingTarget()).entries.size(), 1u) << c.name;
        } else {
            EXPECT_EQ(errorOf([&] { store.load(c.path); }), "Not a regular file") << c.name;
            // A path through a file already fails where its folder would be made.
            EXPECT_FALSE(errorOf([&] { store.save(c.path, sampleBank(1)); }).isEmpty()) << c.name;
            EXPECT_EQ(paths.listing(), paths.listingBefore()) << c.name;
        }
    }
}

}  // namespace
}  // namespace quarv
