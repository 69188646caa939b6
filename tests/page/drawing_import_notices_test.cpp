// What an import says of what it left out, in each interface language: every
// message whole in one language, and a drawing cut short where the file's
// point budget ran out, or where it made its shapes, says so, with the shapes
// it kept.

#include <gtest/gtest.h>

#include <QFile>
#include <QTest>
#include <QThread>
#include <QToolButton>

#include "dxf/dxf_importer.h"
#include "page/drawing_import_flow.h"
#include "page/page_fixture.h"
#include "support/table_case.h"
#include "svg/svg_importer.h"
#include "ui/snack_bar.h"

namespace quarv {
namespace {

struct NoticeCase {
    const char* name;
    int shapes;
    int skipped;  // all left out, those cut short included
    int cut;
    std::vector<std::pair<QString, int>> unsupported;
    std::vector<QString> french;
    std::vector<QString> english;
    int otherKindElements = 0;
    int shapeCut = 0;  // of `skipped`, left out once the file made its shapes
};

using testing::PrintTo;

class DrawingImportNotices : public ::testing::TestWithParam<NoticeCase> {};

TEST_P(DrawingImportNotices, SpeakTheInterfaceLanguage) {
    const NoticeCase& c = GetParam();
    DrawingRead read;
    read.shapes.resize(static_cast<std::size_t>(c.shapes));
    read.report.skippedElements = c.skipped;
    read.report.cutElements = c.cut;
    read.report.unsupportedKinds = c.unsupported;
    read.report.otherKindElements = c.otherKindElements;
    read.report.shapeCutElements = c.shapeCut;
    EXPECT_EQ(drawingImportNotices(read, nullptr), c.french);
    EXPECT_EQ(drawingImportNotices(read, [](const QString& fr, const QString&) { return fr; }),
              c.french);
    EXPECT_EQ(drawingImportNotices(read, [](const QString&, const QString& en) { return en; }),
              c.english);
}

INSTANTIATE_TEST_SUITE_P(
    Reports, DrawingImportNotices,
    ::testing::Values(
        NoticeCase{"nothing_left_out", 12, 0, 0, {}, {}, {}},
        // A 20 MB drawing of 117 114 paths whose points ran out at 38 068.
        NoticeCase{"cut_short",
                   38'068,
                   79'046,
                   79'046,
                   {},
                   {"Dessin tronque: la limite de 2000000 points est atteinte, 38068 forme(s) "
                    "gardee(s), 79046 element(s) du fichier non importe(s)."},
                   {"Drawing cut short: the limit of 2000000 points was reached, 38068 shape(s) "
                    "kept, 79046 element(s) of the file not imported."}},
        NoticeCase{"skipped_for_their_numbers",
                   3,
                   2,
                   0,
                   {},
                   {"2 element(s) ignore(s): nombres invalides ou trop de points."},
                   {"2 element(s) skipped: invalid numbers or too many points."}},
        NoticeCase{"cut_short_and_skipped",
                   5,
                   4,
                   3,
                   {{"SPLINE", 2}, {"HATCH", 1}},
                   {"Dessin tronque: la limite de 2000000 points est atteinte, 5 forme(s) "
                    "gardee(s), 3 element(s) du fichier non importe(s).",
                    "1 element(s) ignore(s): nombres invalides ou trop de points.",
                    QString::fromUtf8("2 SPLINE, 1 HATCH ignorées")},
                   {"Drawing cut short: the limit of 2000000 points was reached, 5 shape(s) kept, "
                    "3 element(s) of the file not imported.",
                    "1 element(s) skipped: invalid numbers or too many points.",
                    "2 SPLINE, 1 HATCH skipped"}},
        // Kinds beyond those named are counted together.
        NoticeCase{"kinds_beyond_those_named",
                   0,
                   0,
                   0,
                   {{"SPLINE", 1}},
                   {QString::fromUtf8("1 SPLINE, 7 d'autres sortes ignorées")},
                   {"1 SPLINE, 7 of other kinds skipped"},
                   7},
        // A million tiny lines: the file made the most shapes one file may
        // make, and two more were skipped for their numbers.
        NoticeCase{"cut_short_at_its_shapes",
                   100'000,
                   900'002,
                   0,
                   {},
                   {"Dessin tronque: la limite de 100000 formes est atteinte, 100000 forme(s) "
                    "gardee(s), 900000 element(s) du fichier non importe(s).",
                    "2 element(s) ignore(s): nombres invalides ou trop de points."},
                   {"Drawing cut short: the limit of 100000 shapes was reached, 100000 shape(s) "
                    "kept, 900000 element(s) of the file not imported.",
                    "2 element(s) skipped: invalid numbers or too many points."},
                   0,
                   900'000}));

// Lines of 250 m take about 357 000 points each: five fit in the budget of
// one file, the next three are cut; a line of 400 m is too long on its own.
TEST(DrawingImportNotices, SvgCutShortCountsWhatItKeptAndWhatItLeftOut) {
    QString body = QStringLiteral("<path d=\"M0 0 L400000 1\"/>");
    for (int i = 0; i < 8; ++i) {
        body += QStringLiteral("<path d=\"M0 %1 L250000 %2\"/>").arg(i + 1).arg(i + 2);
    }
    DrawingRead read;
    read.shapes = SvgImporter().import(
        QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1000mm\" "
                       "height=\"1000mm\" viewBox=\"0 0 1000 1000\">%1</svg>")
            .arg(body),
        &read.report);
    EXPECT_EQ(read.shapes.size(), 5u);
    EXPECT_EQ(read.report.cutElements, 3);
    EXPECT_EQ(read.report.skippedElements, 4);
    EXPECT_EQ(drawingImportNotices(read, nullptr),
              (std::vector<QString>{
                  "Dessin tronque: la limite de 2000000 points est atteinte, 5 forme(s) "
                  "gardee(s), 3 element(s) du fichier non importe(s).",
                  "1 element(s) ignore(s): nombres invalides ou trop de points."}));
}

// A file of tiny elements fits the point budget and would make a million
// shapes of a few kilobytes each: the readers stop at the shapes one file may
// make, and say so. An element whose outlines no longer all fit is left out
// whole; a later one of a single outline still takes the last place.
TEST(DrawingImportNotices, FileCutShortAtItsShapesCountsWhatItKeptAndWhatItLeftOut) {
    const int bound = static_cast<int>(import_limits::kMaxShapesPerFile);
    struct Case {
        const char* name;
        QString text;
        bool svg;
        int left;
    };
    QString lines = QStringLiteral("0\nSECTION\n2\nENTITIES\n");
    for (int i = 0; i < bound + 3; ++i) {
        lines += QStringLiteral("0\nLINE\n10\n%1\n20\n0\n11\n%1\n21\n1\n").arg(i % 1000);
    }
    // What the reader does not draw is still named after the bound.
    lines += QStringLiteral("0\nSPLINE\n0\nENDSEC\n0\nEOF\n");
    QString paths;
    for (int i = 0; i < bound - 1; ++i) {
        paths += QStringLiteral("<path d=\"M%1 0l1 1\"/>").arg(i % 1000);
    }
    paths += QStringLiteral(
        "<path d=\"M0 0l1 1M0 1l1 1\"/><path d=\"M0 2l1 1\"/><path d=\"M0 3l1 1\"/>");
    const std::vector<Case> cases{
        {"dxf", lines, false, 3},
        {"svg", QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\">%1</svg>").arg(paths),
         true, 2},
    };
    for (const Case& c : cases) {
        DrawingRead read;
        read.shapes = c.svg ? SvgImporter().import(c.text, &read.report)
                            : DxfImporter().import(c.text, &read.report);
        EXPECT_EQ(read.shapes.size(), import_limits::kMaxShapesPerFile) << c.name;
        EXPECT_EQ(read.report.shapeCutElements, c.left) << c.name;
        EXPECT_EQ(read.report.skippedElements, c.left) << c.name;
        EXPECT_EQ(read.report.cutElements, 0) << c.name;
        std::vector<QString> expected{
            QStringLiteral("Dessin tronque: la limite de 100000 formes est atteinte, 100000 "
                           "forme(s) gardee(s), %1 element(s) du fichier non importe(s).")
                .arg(c.left)};
        if (!c.svg) {
            expected.push_back(QString::fromUtf8("1 SPLINE ignorée"));
        }
        EXPECT_EQ(drawingImportNotices(read, nullptr), expected) << c.name;
    }
}

using DrawingImportOverBudget = ShownPageFixture;

// The message of a drawing cut short is seen for its whole time, however long
// the first frame of the drawing keeps the window busy after the import.
TEST_F(DrawingImportOverBudget, CutShortMessageShowsOnceTheDrawingIsOnScreen) {
    // Eight lines of 250 m: five fit in the file's budget of points. They lie
    // far below the view, so that the test does not wait for them to be drawn.
    QString body;
    for (int i = 0; i < 8; ++i) {
        body += QStringLiteral("<path d=\"M0 %1 L250000 %2\"/>").arg(i + 100000).arg(i + 100001);
    }
    const QString path = dir.filePath(QStringLiteral("long_lines.svg"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\">%1</svg>").arg(body).toUtf8());
    file.close();

    files.answers = {path};
    page->commandButton("import.drawing")->click();
    ASSERT_EQ(page->controller().shapes().size(), 5u);
    // Stands for a first frame that takes longer than a message shows.
    QThread::msleep(SnackBar::kDisplayMs + 200);
    QTest::qWait(100);
    EXPECT_EQ(page->snackBar()->currentMessage(),
              QStringLiteral("Dessin tronque: la limite de 2000000 points est atteinte, 5 "
                             "forme(s) gardee(s), 3 element(s) du fichier non importe(s)."));
}

}  // namespace
}  // namespace quarv
