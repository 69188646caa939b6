#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "document/project_fixture.h"
#include "document/qt_print.h"
#include "file_bytes.h"
#include "shapes/watermark_item.h"
#include "utils/atomic_file.h"
#include "utils/format_error.h"

namespace quarv {
namespace {

using testing::DocumentFixture;

// What the save flow does: the project text, part after part, through the
// bound of the opening.
std::optional<QString> saveProject(const DocumentFixture& fixture, const QString& path,
                                   qint64 maxBytes = kMaxProjectFileBytes) {
    return writeFileAtomically(path, [&](const FileWriter& write) {
        writeProjectFile(fixture.controller.document, fixture.controller.view,
                         boundedProjectWriter(write, maxBytes), fixture.savedAt);
    });
}

QString openError(DocumentFixture& fixture, const QString& path) {
    try {
        fixture.reader.loadProjectFromMap(decodeProjectText(readProjectFile(path)));
    } catch (const FormatError& error) {
        return error.message();
    }
    return QString();
}

// A project of more than 256 MiB (five pictures of 41 MiB, one buffer
// shared in memory) saves and opens again with every picture whole.
TEST(ProjectSizeTest, ProjectLargerThan256MiBSavesAndOpensAgain) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.quarv"));
    qint64 fileBytes = 0;
    const QByteArray picture(41 << 20, '\x5a');
    {
        DocumentFixture fixture;
        testing::buildGoldenDocument(fixture);
        ShapeList& shapes = fixture.controller.document.foamPlateaus[0]->shapes;
        for (int i = 0; i < 5; ++i) {
            shapes.push_back(std::make_shared<WatermarkItem>(
                picture, QStringLiteral("watermark_%1").arg(i), QSizeF(4000, 3000),
                QPointF(100 + i, 100), 400, 300, 0.5, std::nullopt));
        }
        ASSERT_EQ(saveProject(fixture, path), std::nullopt);
        fileBytes = QFile(path).size();
        EXPECT_GT(fileBytes, qint64(256) << 20);
    }
    DocumentFixture reread;
    ASSERT_EQ(openError(reread, path), QString());
    const ShapeList& shapes = reread.controller.document.foamPlateaus[0]->shapes;
    ASSERT_EQ(shapes.size(), 9u);
    for (std::size_t i = 4; i < shapes.size(); ++i) {
        const auto& watermark = static_cast<const WatermarkItem&>(*shapes[i]);
        EXPECT_EQ(watermark.id(), QStringLiteral("watermark_%1").arg(i - 4));
        EXPECT_EQ(watermark.position, QPointF(100 + static_cast<double>(i - 4), 100));
        EXPECT_TRUE(watermark.imageBytes == picture) << i;
    }
}

// A file far larger than any project (sparse: it takes no disk) is refused
// at once with its size and the bound, before a byte of it is read.
TEST(ProjectSizeTest, EightGigabyteFileIsRefusedBeforeItIsRead) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("huge.quarv"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(qint64(8) << 30));
    file.close();
    DocumentFixture fixture;
    EXPECT_EQ(openError(fixture, path),
              "File of 8589934592 bytes: a project opens up to 1073741824 bytes.");
}

// A project of short values decodes to many times its size (100 MB of "{}"
// took 2.6 GB, and 600 MB ended the program): the memory its values take is
// bounded, and a project beyond it is refused while it is read, naming the
// bound. Within it an unused list is no fault.
TEST(ProjectSizeTest, ValuesBeyondTheirMemoryBoundAreRefused) {
    QByteArray project = R"({"shapes": [], "unused": [{})";
    for (int i = 1; i < 30000; ++i) {
        project += ",{}";
    }
    project += "]}";
    QString refusal;
    try {
        decodeProjectText(project, std::int64_t(1) << 20);
    } catch (const FormatError& error) {
        refusal = error.message();
    }
    EXPECT_EQ(refusal,
              "Project too large to open: its text and values take more than 1 MiB of memory.");
    DocumentFixture fixture;
    fixture.reader.loadProjectFromMap(decodeProjectText(project));
    EXPECT_EQ(fixture.controller.document.foamPlateaus.size(), 1u);
}

// The text is held while its values are built: a 600 MB project of short
// values peaked at 1.5 GB, then 1.15 GB, before its refusal. The text and
// its values share the bound, and the refusal says so.
TEST(ProjectSizeTest, TheTextAndItsValuesShareTheBound) {
    constexpr std::int64_t bound = std::int64_t(1) << 20;
    // 10 000 empty maps take about 580 KB of values; a note of `noteBytes`
    // characters adds to the text alone.
    const auto project = [](int maps, int noteBytes) {
        QByteArray text =
            R"({"shapes": [], "note": ")" + QByteArray(noteBytes, 'n') + R"(", "unused": [{})";
        for (int i = 1; i < maps; ++i) {
            text += ",{}";
        }
        return text + "]}";
    };
    const auto refusal = [](const QByteArray& text) {
        try {
            decodeProjectText(text, bound);
        } catch (const FormatError& error) {
            return error.message();
        }
        return QString();
    };
    const QString tooLarge =
        "Project too large to open: its text and values take more than 1 MiB of memory.";
    EXPECT_EQ(refusal(project(10'000, 0)), QString());
    // 510 KB of text and 580 KB of values: together beyond the bound.
    EXPECT_EQ(refusal(project(10'000, 480'000)), tooLarge);
    // 600 KB of text of short values, refused long before their values would
    // take the bound.
    EXPECT_EQ(refusal(project(200'000, 0)), tooLarge);
}

// The save never writes more than the opening takes: past the bound it stops
// before the old file is replaced. At the bound the file is written.
TEST(ProjectSizeTest, SaveStopsAtTheBoundAndKeepsTheOldFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plan.quarv"));
    DocumentFixture fixture;
    testing::buildGoldenDocument(fixture);
    ASSERT_EQ(saveProject(fixture, path), std::nullopt);
    const QByteArray saved = testing::readFileBytes(path);

    fixture.controller.document.foamPlateaus[0]->shapes.front()->name = QStringLiteral("Longer");
    QString refusal;
    try {
        saveProject(fixture, path, saved.size());
    } catch (const ProjectTooLargeError& error) {
        refusal = error.message();
    }
    EXPECT_EQ(refusal, QStringLiteral("Project larger than %1 bytes.").arg(saved.size()));
    EXPECT_EQ(testing::readFileBytes(path), saved);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"plan.quarv"});

    fixture.controller.document.foamPlateaus[0]->shapes.front()->name = QStringLiteral("Poch");
    ASSERT_EQ(saveProject(fixture, path, saved.size()), std::nullopt);
    EXPECT_LT(testing::readFileBytes(path).size(), saved.size());
}

}  // namespace
}  // namespace quarv
