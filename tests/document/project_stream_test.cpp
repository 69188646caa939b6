// A project file read as it streams in: the same document as the whole text
// gives, the same refusals, and the bounds said as soon as they are passed.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "document/document_limits.h"
#include "document/project_fixture.h"
#include "document/project_stream.h"
#include "document/qt_print.h"
#include "file_bytes.h"
#include "shapes/line_item.h"
#include "shapes/path_item.h"
#include "utils/format_error.h"

namespace quarv {
namespace {

using testing::DocumentFixture;

// The Open button's reading: the values the file brought to their bounds,
// or the refusal.
QString openStreamed(DocumentFixture& fixture, const QString& path,
                     std::vector<ClampedShapeValues>* clamped = nullptr) {
    try {
        StreamedProject project = readProjectStream(path);
        ProjectData data = fixture.reader.decodeStreamed(project);
        if (clamped != nullptr) {
            *clamped = data.clampedValues;
        }
        fixture.reader.apply(std::move(data));
    } catch (const FormatError& error) {
        return error.message();
    }
    return QString();
}

// The reading of the whole text held at once.
QString openWhole(DocumentFixture& fixture, const QString& path,
                  std::vector<ClampedShapeValues>* clamped = nullptr) {
    try {
        const std::vector<ClampedShapeValues> read =
            fixture.reader.loadProjectFromMap(decodeProjectText(readProjectFile(path)));
        if (clamped != nullptr) {
            *clamped = read;
        }
    } catch (const FormatError& error) {
        return error.message();
    }
    return QString();
}

QString fileOf(const QTemporaryDir& dir, const QByteArray& text) {
    const QString path = dir.filePath(QStringLiteral("project.quarv"));
    EXPECT_TRUE(testing::writeFileBytes(path, text));
    return path;
}

// The document's text without the ids of the tool presets a file without
// library is given (made from the clock).
std::string withoutMadeToolIds(const std::string& text) {
    static const QRegularExpression madeId(QStringLiteral("tool_[0-9]+_[0-9]+"));
    return QString::fromStdString(text).replace(madeId, QStringLiteral("tool")).toStdString();
}

// Every stored project, the files without plateaus and with values beyond
// their bounds included, opens to the same document either way.
TEST(ProjectStreamTest, StoredProjectsOpenToTheDocumentTheWholeTextGives) {
    for (const char* name : {"document/golden_one_plateau.quarv", "document/huge_pocket.quarv",
                             "document/legacy_two_shapes.qrv"}) {
        QTemporaryDir dir;
        const QString path = fileOf(dir, testing::readTestFile(QString::fromLatin1(name)));
        DocumentFixture whole;
        DocumentFixture streamed;
        std::vector<ClampedShapeValues> wholeClamped;
        std::vector<ClampedShapeValues> streamedClamped;
        // Repeated ids are read again under new ones, from the same count.
        IdGenerator::resetForTesting();
        ASSERT_EQ(openWhole(whole, path, &wholeClamped), QString()) << name;
        IdGenerator::resetForTesting();
        ASSERT_EQ(openStreamed(streamed, path, &streamedClamped), QString()) << name;
        EXPECT_EQ(withoutMadeToolIds(streamed.snapshot()), withoutMadeToolIds(whole.snapshot()))
            << name;
        EXPECT_EQ(streamedClamped, wholeClamped) << name;
    }
}

// A document of several plateaus saved, opened streamed and saved again
// gives the same bytes; the top-level repeat of the first plateau is not
// what the shapes are read from.
TEST(ProjectStreamTest, SeveralPlateausSaveOpenAndSaveAgainByteForByte) {
    QTemporaryDir dir;
    DocumentFixture fixture;
    testing::buildGoldenDocument(fixture);
    EditorController& c = fixture.controller;
    c.addPlateau(QSizeF(300, 200), EditorController::defaultStock(), 20);
    c.shapes().push_back(
        LineItem::fromWorldPoints(QStringLiteral("line_0009"), QPointF(1, 2), QPointF(30, 40)));
    c.document.executionOrderShapeIds.push_back(QStringLiteral("line_0009"));
    const auto save = [&fixture](const DocumentFixture& from, const QString& path) {
        ASSERT_EQ(writeFileAtomically(path,
                                      [&](const FileWriter& write) {
                                          writeProjectFile(from.controller.document,
                                                           from.controller.view, write,
                                                           fixture.savedAt);
                                      }),
                  std::nullopt);
    };
    const QString first = dir.filePath(QStringLiteral("first.quarv"));
    save(fixture, first);
    DocumentFixture reread;
    ASSERT_EQ(openStreamed(reread, first), QString());
    ASSERT_EQ(reread.controller.document.foamPlateaus.size(), 2u);
    const QString second = dir.filePath(QStringLiteral("second.quarv"));
    save(reread, second);
    EXPECT_EQ(testing::readFileBytes(second), testing::readFileBytes(first));
}

// Faults are refused in the words of the whole text's reading.
TEST(ProjectStreamTest, FaultsAreRefusedAsTheWholeTextRefusesThem) {
    const QByteArray deep = QByteArray(300, '[') + QByteArray(300, ']');
    for (const QByteArray& text :
         {QByteArray("{\"shapes\": [}"), QByteArray("[]"), QByteArray("{\"shapes\": 3}"),
          QByteArray("{\"format\": \"other\", \"shapes\": []}"), deep,
          QByteArray("{\"shapes\": [], \"x\": \"\xC3\"}"), QByteArray("{\"shapes\": []} \xFF"),
          QByteArray("{\"shapes\": [], \"foamPlateaus\": [{\"id\": \"p\"}]}"), QByteArray(),
          // Texts whose fault is named by the parser's own reading.
          QByteArray("{\"shapes\": [], \"x\": [1 2]}"), QByteArray("{\"shapes\": [], \"x\": 01}"),
          QByteArray("{\"shapes\": [], \"x\": [1,]}"), QByteArray("{\"shapes\": [] \"x\": 1}"),
          QByteArray("{\"shapes\": [], \"x\": tru}"), QByteArray("{\"shapes\": [], \"x\": 1e999}"),
          QByteArray("{\"shapes\": [], \"x\": \"a\tb\"}"),
          QByteArray("{\"shapes\": [], \"x\": \"\\q\"}"), QByteArray("{\"shapes\": []} x"),
          QByteArray("{\"shapes\": [], \"x\": -}"),
          // A fault after the root's repeat of the first plateau, which is
          // passed over unparsed: its place is still counted in lines.
          QByteArray("{\"foamPlateaus\": [{\"id\": \"p\", \"shapes\": []}],\n"
                     "\"shapes\": [{\"a\":\n1},\n{}],\n\"x\": ]}")}) {
        QTemporaryDir dir;
        const QString path = fileOf(dir, text);
        DocumentFixture whole;
        DocumentFixture streamed;
        const std::string before = streamed.snapshot();
        const QString refusal = openWhole(whole, path);
        EXPECT_FALSE(refusal.isEmpty()) << text.left(40).toStdString();
        EXPECT_EQ(openStreamed(streamed, path), refusal) << text.left(40).toStdString();
        EXPECT_EQ(streamed.snapshot(), before);
    }
}

// Escapes and numbers of every form read to the values the whole text's
// reading gives, each of the same type. The file is read once, but for the
// surrogates of a character beyond U+FFFF and a number too small for a
// double, which the parser reads again.
TEST(ProjectStreamTest, EscapesAndNumbersReadAsTheWholeTextReadsThem) {
    struct Case {
        QByteArray values;
        int readings;
    };
    const std::vector<Case> cases{
        {"\"s\": [\"\\u00e9\\u0001\\u20AC\\u0000\", \"\\\"\\\\\\/\\b\\f\\n\\r\\t\", \"\"],\n"
         "  \"n\": [0, -0, 7, -7, 1.5, -2.25e-3, 1E+2, 3e2, 0.1, 18446744073709551615,\n"
         "    18446744073709551616, -9223372036854775808, -9223372036854775809,\n"
         "    123456789012345678901234567890, 2.2250738585072011e-308],\n"
         "  \"w\": [true, false, null, {}, [], [[]], {\"a\": {\"b\": []}}]\t\r\n",
         1},
        {"\"s\": [\"\\ud83d\\ude42\"], \"n\": [1]", 2},
        {"\"n\": [1.5e-400]", 2}};
    for (const Case& c : cases) {
        const QByteArray text = "{\"shapes\": [],\n  " + c.values + "}\n";
        QTemporaryDir dir;
        int readings = 0;
        const Json streamed =
            readProjectStream(fileOf(dir, text), [&readings](std::int64_t read, std::int64_t) {
                readings += read == 0 ? 0 : 1;
            }).root;
        const Json whole = parseJsonDocument(text);
        EXPECT_EQ(streamed, whole) << c.values.toStdString();
        EXPECT_EQ(readings, c.readings) << c.values.toStdString();
        // Equal values of other types compare equal: the types are held apart.
        ASSERT_EQ(streamed.at("n").size(), whole.at("n").size());
        for (std::size_t i = 0; i < whole.at("n").size(); ++i) {
            EXPECT_EQ(streamed.at("n").at(i).type(), whole.at("n").at(i).type()) << i;
        }
    }
}

// A stored project with one byte changed here and there, before the top-level
// repeat of the first plateau (which the streamed reading passes over): each
// opens to the same document, or is refused in the same words, either way.
TEST(ProjectStreamTest, ChangedBytesAreReadAsTheWholeTextReadsThem) {
    const QByteArray stored =
        testing::readTestFile(QStringLiteral("document/golden_one_plateau.quarv"));
    const qsizetype repeat = stored.lastIndexOf("\n  \"shapes\"");
    ASSERT_GT(repeat, 0);
    static constexpr char kBytes[] = "\"\\{}[],: 0-.eEtu\x01\x7f";
    std::uint32_t seed = 12345;
    const auto random = [&seed](std::uint32_t below) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % below;
    };
    QTemporaryDir dir;
    for (int round = 0; round < 120; ++round) {
        QByteArray text = stored;
        const auto at = static_cast<qsizetype>(random(static_cast<std::uint32_t>(repeat)));
        if (random(4) == 0) {
            text.remove(at, 1);
        } else {
            text[at] = kBytes[random(sizeof kBytes - 1)];
        }
        const QString path = fileOf(dir, text);
        DocumentFixture whole;
        DocumentFixture streamed;
        IdGenerator::resetForTesting();
        const QString wholeSaid = openWhole(whole, path);
        IdGenerator::resetForTesting();
        const QString streamedSaid = openStreamed(streamed, path);
        EXPECT_EQ(streamedSaid, wholeSaid) << round << " at " << at;
        if (wholeSaid.isEmpty() && streamedSaid.isEmpty()) {
            EXPECT_EQ(withoutMadeToolIds(streamed.snapshot()), withoutMadeToolIds(whole.snapshot()))
                << round << " at " << at;
        }
    }
}

// Numbers, words, escapes and blanks cut by the end of a part of the text are
// read whole.
TEST(ProjectStreamTest, ValuesAcrossThePartsOfTheText) {
    const int partBytes = 1 << 20;
    const QByteArray head = "{\"shapes\": [], \"p\": \"";
    const QByteArray tail =
        "\", \"n\": [1234567.125, -98765, 42, true, \"ab\\ncd\"   ,  {\"k\" : null}]}";
    for (int shift = 0; shift < tail.size(); ++shift) {
        const QByteArray text = head + QByteArray(partBytes - head.size() - shift, 'p') + tail;
        QTemporaryDir dir;
        EXPECT_EQ(readProjectStream(fileOf(dir, text)).root, parseJsonDocument(text)) << shift;
    }
}

// The text comes a megabyte at a time: a character cut by the end of a part
// is read whole, a broken one is refused wherever it stands.
TEST(ProjectStreamTest, CharactersAcrossThePartsOfTheText) {
    const int partBytes = 1 << 20;
    for (const int shift : {0, 1, 2, 3}) {
        QByteArray text = "{\"shapes\": [], \"note\": \"";
        text += QByteArray(partBytes - text.size() - 2 + shift, 'n');
        const QByteArray valid = text + "\xF0\x9F\x99\x82\"}";
        const QByteArray broken = text + "\xF0\x9F\x99\"}";
        QTemporaryDir dir;
        DocumentFixture fixture;
        EXPECT_EQ(openStreamed(fixture, fileOf(dir, valid)), QString()) << shift;
        EXPECT_EQ(openStreamed(fixture, fileOf(dir, broken)), QStringLiteral("Invalid UTF-8 text."))
            << shift;
    }
}

// `head`, then more than `bytes` of `filler` a megabyte at a time, then
// `tail`.
QString writeLongFile(const QTemporaryDir& dir, const char* head, char filler, std::size_t bytes,
                      const char* tail) {
    const QString path = dir.filePath(QStringLiteral("long.quarv"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(head);
    const QByteArray run(1 << 20, filler);
    for (std::size_t written = 0; written <= bytes; written += run.size()) {
        file.write(run);
    }
    file.write(tail);
    return path;
}

// A string beyond its bound is refused by name before it is built (a
// project of one 1.2 GB string took 4.46 GB to open), and so is a run of
// blanks, which the parser keeps as it keeps a string (1.9 GB of them took
// 4.12 GB); a file beyond the bound of files is refused before a byte is
// read.
TEST(ProjectStreamTest, LongStringsRunsOfBlanksAndLargeFilesAreRefusedByName) {
    QTemporaryDir dir;
    DocumentFixture fixture;
    EXPECT_EQ(openStreamed(fixture, writeLongFile(dir, "{\"shapes\": [], \"note\": \"", 'n',
                                                  kMaxProjectStringBytes, "\"}")),
              QStringLiteral("Project too large to open: a string of more than 64 MiB."));
    EXPECT_EQ(
        openStreamed(fixture, writeLongFile(dir, "{\"shapes\": []", ' ', kMaxProjectBlankRun, "}")),
        QStringLiteral("Project too large to open: more than 16 MiB of blanks in a row."));

    const QString huge = dir.filePath(QStringLiteral("huge.quarv"));
    QFile file(huge);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(qint64(1200) << 20));
    file.close();
    EXPECT_EQ(openStreamed(fixture, huge),
              QStringLiteral("File of 1258291200 bytes: a project opens up to 1073741824 bytes."));
}

// A file of more shapes than a document may hold is refused while it is
// read, with the count and the bound; at the bound it opens.
TEST(ProjectStreamTest, ShapesBeyondTheDocumentBoundAreRefused) {
    const auto project = [](std::size_t lines) {
        QByteArray text =
            "{\"canvas\": {}, \"foamPlateaus\": [{\"id\": \"p\", \"size\": "
            "{\"width\": 400, \"height\": 400}, \"thickness\": 10, \"shapes\": [";
        for (std::size_t i = 0; i < lines; ++i) {
            text += (i > 0 ? "," : "") +
                    QByteArray("{\"type\": \"circle\", \"id\": \"c%1\", \"radiusMm\": 2}")
                        .replace("%1", QByteArray::number(qulonglong(i)));
        }
        return text + "]}], \"shapes\": []}";
    };
    QTemporaryDir dir;
    DocumentFixture fixture;
    EXPECT_EQ(openStreamed(fixture, fileOf(dir, project(document_limits::kMaxShapes + 1))),
              QStringLiteral("Project too large to open: Document too large: 100 001 shapes, at "
                             "most 100 000."));
    EXPECT_EQ(fixture.controller.allShapes().size(), 0u);
    EXPECT_EQ(openStreamed(fixture, fileOf(dir, project(document_limits::kMaxShapes))), QString());
    EXPECT_EQ(fixture.controller.allShapes().size(), document_limits::kMaxShapes);
}

}  // namespace
}  // namespace quarv
