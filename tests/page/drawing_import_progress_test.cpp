// An import that takes long shows the progress an opening shows; Escape
// stops it, and the document stays as it was, its history and the ids of
// the shapes to come included.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "cam/planning_progress.h"
#include "document/project_fixture.h"
#include "document/undo_history.h"
#include "page/drawing_import_flow.h"
#include "page/fake_dialogs.h"
#include "support/shown_progress.h"

namespace quarv {
namespace {

// Squares of 2 mm, `count` of them in rows of a hundred.
QByteArray squaresSvg(int count) {
    QByteArray text =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1000mm\" "
        "height=\"1000mm\" viewBox=\"0 0 1000 1000\">\n";
    for (int i = 0; i < count; ++i) {
        text += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"2\" height=\"2\"/>\n")
                    .arg(3 * (i % 100))
                    .arg(3 * (i / 100))
                    .toUtf8();
    }
    return text + "</svg>\n";
}

QByteArray squaresDxf(int count) {
    QByteArray text = "0\nSECTION\n2\nENTITIES\n";
    for (int i = 0; i < count; ++i) {
        const int x = 3 * (i % 100);
        const int y = 3 * (i / 100);
        text += QStringLiteral(
                    "0\nLWPOLYLINE\n90\n4\n70\n1\n10\n%1\n20\n%2\n10\n%3\n20\n%2\n"
                    "10\n%3\n20\n%4\n10\n%1\n20\n%4\n")
                    .arg(x)
                    .arg(y)
                    .arg(x + 2)
                    .arg(y + 2)
                    .toUtf8();
    }
    return text + "0\nENDSEC\n0\nEOF\n";
}

// The page's side of an import: a document with its history, and the
// import button's flow over it with a progress shown at once.
struct ImportingPage {
    testing::DocumentFixture doc;
    UndoHistory history{[this] { return doc.snapshot(); },
                        [this](const Json& snapshot) { doc.reader.loadProjectFromMap(snapshot); }};
    testing::FakeFileDialogs files;
    testing::FakeFlowDialogs dialogs;
    QStringList snacks;
    QTemporaryDir dir;
    DrawingImportFlow flow{PageContext{doc.controller,
                                       history,
                                       doc.tools,
                                       doc.settings,
                                       files,
                                       dialogs,
                                       {},
                                       [this](const QString& text) { snacks << text; },
                                       {}},
                           hooksShowingAtOnce()};

    ImportingPage() {
        testing::buildGoldenDocument(doc);
        doc.controller.addListener([this] { history.recordHistoryChangeIfNeeded(); });
        history.resetHistory();
    }

    static DrawingImportFlow::Hooks hooksShowingAtOnce() {
        DrawingImportFlow::Hooks hooks;
        // Shown at once: the test does not wait half a second for it.
        hooks.progressShowAfter = std::chrono::milliseconds(0);
        return hooks;
    }

    void import(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        files.answers = {path};
        flow.importFromFile();
    }
};

// A drawing whose reading lasts well over the 40 ms after which the progress
// first shows: an SVG's elements read slower than a DXF's records.
struct LongDrawing {
    const char* name;
    QByteArray (*contents)();
};

class DrawingImportProgressTest : public ::testing::TestWithParam<LongDrawing> {};

// The progress shows after its first 40 ms, and the Escape sent then stops
// the reading.
TEST_P(DrawingImportProgressTest, EscapeStopsALongImportAndTheDocumentStays) {
    ImportingPage page;
    const std::string before = page.doc.snapshot();
    const std::size_t steps = page.history.undoSnapshots().size();
    const long long ids = IdGenerator::current();

    const testing::EscapeOnceShown escape;
    page.import(QString::fromLatin1(GetParam().name), GetParam().contents());
    escape.noteHeard();
    const QString label = escape.label();

    EXPECT_TRUE(label.startsWith(QStringLiteral("Import du dessin : "))) << label.toStdString();
    EXPECT_TRUE(label.endsWith(QStringLiteral(" %"))) << label.toStdString();
    EXPECT_EQ(page.snacks,
              QStringList{QString::fromUtf8("Import annulé : le document n'a pas changé.")});
    EXPECT_TRUE(page.doc.snapshot() == before);
    EXPECT_EQ(page.history.undoSnapshots().size(), steps);
    EXPECT_EQ(IdGenerator::current(), ids);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    SvgAndDxf, DrawingImportProgressTest,
    ::testing::Values(LongDrawing{"squares.svg", [] { return squaresSvg(20'000); }},
                      LongDrawing{"squares.dxf", [] { return squaresDxf(100'000); }}),
    [](const ::testing::TestParamInfo<LongDrawing>& info) {
        return std::string(info.param.name).substr(8);
    });

// The shapes read are put in the document, and its undo step taken, under
// the progress, which can no longer be cancelled then and says so.
TEST(DrawingImportFinishingTest, TheShapesReadAreAddedUnderTheProgressWithoutCancel) {
    ImportingPage page;
    const std::size_t shapesBefore = page.doc.controller.allShapes().size();
    const std::size_t steps = page.history.undoSnapshots().size();
    std::vector<testing::ShownProgress> seen;
    page.doc.controller.addListener([&] {
        // An Escape now is too late: the import goes to its end.
        if (const auto shown = testing::seeProgressAndPressEscape()) {
            seen.push_back(*shown);
        }
    });
    page.import(QStringLiteral("squares.dxf"), squaresDxf(3));

    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].label, QStringLiteral("Import du dessin : ajout des formes au document"));
    EXPECT_FALSE(seen[0].cancelButton);
    EXPECT_FALSE(seen[0].beats);
    EXPECT_TRUE(page.snacks.isEmpty()) << page.snacks.join('\n').toStdString();
    EXPECT_EQ(page.doc.controller.allShapes().size(), shapesBefore + 3);
    EXPECT_EQ(page.history.undoSnapshots().size(), steps + 1);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
}  // namespace quarv
