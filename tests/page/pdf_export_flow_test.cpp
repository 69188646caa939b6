// The top bar's workspace PDF export, driven through the page: the capture
// mode the canvas is drawn in, the file and the messages.
#include "page/pdf_export_flow.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include "page/editor_page.h"
#include "page/fake_dialogs.h"
#include "pdf_images.h"
#include "shapes/circle_item.h"
#include "shapes/rect_item.h"
#include "ui/snack_bar.h"
#include "ui/theme.h"
#include "ui/widgets/busy_indicator.h"

namespace quarv {
namespace {

// Drives the export with a real page and fake dialogs: the answers are set beforehand,
// exportWorkspacePdf runs to its end, and the tests then read the snack bar, the file and what was
// captured on the way.
struct PdfExportFixture : ::testing::Test {
    QTemporaryDir dir;
    QSettings settings{dir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat};
    testing::FakeFileDialogs files;
    testing::FakeFlowDialogs questions;
    std::unique_ptr<EditorPage> page;
    std::optional<PdfExportOptions>& answer = questions.pdfOptionsAnswer;
    const std::vector<PdfExportOptions>& asked = questions.pdfOptionsAsked;
    // What the canvas was given to draw once a location was chosen: the
    // capture that is painted for the page.
    std::optional<BoardPaintInput> captured;
    QString pdfPath;
    // Read when the fixture is constructed, before SetUp changes the process-wide pool, so that
    // TearDown can put it back.
    const int threads = QThreadPool::globalInstance()->maxThreadCount();

    // The first flag is the toolpaths; the other two are the shape names and depths.
    PdfExportFixture() { answer = PdfExportOptions{true, true, true}; }

    void SetUp() override {
        // The board is painted in parts, one per thread of the shared pool.
        QThreadPool::globalInstance()->setMaxThreadCount(8);
        page = std::make_unique<EditorPage>(nullptr, &settings, &files, &questions);
        page->resize(1200, 800);
        page->show();
        EditorController& c = page->controller();
        c.setWorkArea(QSizeF(420, 650));
        // At 0.4 pixels per millimetre the 420 x 650 mm work area takes 168 x 260 pixels, from
        // (30, 20) to (198, 280), so it lies wholly in view.
        c.view.ppm = 0.4;
        c.view.pan = QPointF(30, 20);
        c.view.cameraInitialized = true;
        auto rect = std::make_shared<RectItem>("rect_1", QPointF(100, 100), 80, 60);
        rect->name = QStringLiteral("Cadre");
        c.addShape(rect);
        c.refresh();
        // Runs while the location is being asked, when the canvas already holds the capture. The
        // board is copied, since the display returns to normal after the export. A cancelled
        // location, a null answer, leaves captured empty.
        files.whileAsked = [this] {
            if (!files.answers.empty() && files.answers.front()) {
                captured = page->canvas()->board();
            }
        };
        pdfPath = dir.filePath(QStringLiteral("workspace_view.pdf"));
    }

    void TearDown() override {
        page.reset();
        QThreadPool::globalInstance()->setMaxThreadCount(threads);
    }

    QString snack() const { return page->snackBar()->currentMessage(); }
};

TEST_F(PdfExportFixture, ButtonWritesTheWorkAreaAtPrintResolution) {
    files.answers.push_back(pdfPath);
    QToolButton* button = page->commandButton("export.pdf");
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);

    ASSERT_EQ(files.suggestedNames, std::vector<QString>{"workspace_view.pdf"});
    ASSERT_EQ(files.saveRequests.front().size(), 1u);
    EXPECT_EQ(files.saveRequests.front().front().label, "PDF");
    EXPECT_EQ(files.saveRequests.front().front().extensions, QStringList{"pdf"});
    EXPECT_EQ(snack(), "PDF exported: " + pdfPath);
    // The work area is 168 x 260 canvas pixels: fitted to the box's height
    // of 707.89 pt, 300 dpi give 2949 whole rows.
    const testing::EmbeddedPdfImage embedded = testing::firstEmbeddedPdfImage(pdfPath);
    // The width follows from the same scale: 707.89 x 168 / 260 is 457.4 pt, which at 300 dpi is
    // 1905.9 and is cut to 1905 whole columns.
    EXPECT_EQ(embedded.sizePx, QSize(1905, 2949));
    EXPECT_EQ(embedded.encoding, "image");
    EXPECT_GE(embedded.xPpi, 200);
    EXPECT_GE(embedded.yPpi, 200);
    QProcess check;
    // Needs the qpdf program to be installed; waitForFinished is false when it cannot be started.
    // qpdf exits with 0 only when it finds neither errors nor warnings.
    check.start(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdfPath});
    ASSERT_TRUE(check.waitForFinished(60000));
    EXPECT_EQ(check.exitCode(), 0) << check.readAll().toStdString();
}

// Calls `onPaint` whenever the watched widget is painted.
struct PaintWatch : QObject {
    // Must be set before the filter is installed: calling an empty std::function throws.
    std::function<void()> onPaint;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            onPaint();
        }
        return false;
    }
};

// Planning the toolpaths, then the capture and the write, hold the window:
// the busy indicator is painted over the canvas before each starts, and it
// is not shown behind the question of the location.
TEST_F(PdfExportFixture, TheBusyIndicatorShowsWhileTheExportWorks) {
    // Paint events reach a window only once it is exposed, so the counts need this wait.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    BusyIndicator* busy = page->busyIndicator();
    ASSERT_NE(busy, nullptr);
    bool locationAsked = false;
    int paintedBeforeTheLocation = 0;
    int paintedAfterIt = 0;
    PaintWatch watch;
    // A paint counts on the side of the location question it falls on, and a paint outside a
    // running export is an error.
    watch.onPaint = [&] {
        EXPECT_TRUE(page->pdfExport().inProgress());
        ++(locationAsked ? paintedAfterIt : paintedBeforeTheLocation);
    };
    busy->installEventFilter(&watch);
    // Copied first, as the new hook replaces the fixture's and still has to run it.
    const std::function<void()> capture = files.whileAsked;
    files.whileAsked = [&] {
        capture();
        locationAsked = true;
        EXPECT_FALSE(busy->isVisible());
    };
    files.answers.push_back(pdfPath);
    page->pdfExport().exportWorkspacePdf();

    EXPECT_GE(paintedBeforeTheLocation, 1);
    EXPECT_GE(paintedAfterIt, 1);
    EXPECT_FALSE(busy->isVisible());
    EXPECT_EQ(snack(), "PDF exported: " + pdfPath);
    busy->removeEventFilter(&watch);
}

// A closed dialog leaves the screen, and the busy indicator reaches it, only
// when the event loop runs: it runs after each dialog before the work that
// follows holds it, the planning of the toolpaths and then the capture.
TEST_F(PdfExportFixture, TheWindowIsRepaintedAfterEachDialogBeforeTheWorkGoesOn) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    BusyIndicator* busy = page->busyIndicator();
    // What the event loop found when it ran after a dialog. The ran flag tells a loop that never
    // ran from one that saw everything false.
    struct Seen {
        bool ran = false;
        bool busy = false;
        bool toolpathsPlanned = false;
        bool written = false;
    };
    Seen afterOptions;
    Seen afterLocation;
    // A zero timer fires only when the event loop next runs, so it samples the state at the first
    // chance to repaint. The parameter refers to afterOptions or afterLocation, which outlive the
    // export, so capturing it by reference holds.
    const auto whenTheLoopRuns = [&](Seen& seen) {
        QTimer::singleShot(0, page.get(), [&] {
            seen = {true, busy->isVisible(), !page->pdfExport().toolpaths().empty(),
                    QFileInfo::exists(pdfPath)};
        });
    };
    questions.whileAsked = [&] { whenTheLoopRuns(afterOptions); };
    const std::function<void()> capture = files.whileAsked;
    files.whileAsked = [&] {
        capture();
        whenTheLoopRuns(afterLocation);
    };
    files.answers.push_back(pdfPath);
    page->pdfExport().exportWorkspacePdf();

    EXPECT_TRUE(afterOptions.ran);
    EXPECT_TRUE(afterOptions.busy);
    // The first sample falls before the planning, the second after the planning and before the
    // file is written.
    EXPECT_FALSE(afterOptions.toolpathsPlanned);
    EXPECT_TRUE(afterLocation.ran);
    EXPECT_TRUE(afterLocation.busy);
    EXPECT_TRUE(afterLocation.toolpathsPlanned);
    EXPECT_FALSE(afterLocation.written);
    EXPECT_EQ(snack(), "PDF exported: " + pdfPath);
}

TEST_F(PdfExportFixture, CaptureShowsWhatTheOptionsAskThenTheDisplayReturns) {
    EditorController& c = page->controller();
    // All three are off on the screen, so whatever the capture shows below comes from the options
    // alone.
    ASSERT_FALSE(c.view.showShapeNames);
    ASSERT_FALSE(c.view.showShapeDepths);
    ASSERT_FALSE(page->showAllToolpaths());
    files.answers.push_back(pdfPath);
    page->pdfExport().exportWorkspacePdf();

    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked.front(), (PdfExportOptions{true, false, false}));  // GCode ticked by default
    ASSERT_TRUE(captured);
    EXPECT_FALSE(captured->foamPlateaus);
    EXPECT_TRUE(captured->showShapeNames);
    EXPECT_TRUE(captured->showShapeDepths);
    EXPECT_FALSE(captured->toolpaths.empty());
    EXPECT_TRUE(captured->showToolpaths);
    EXPECT_TRUE(captured->zLiftMarkers.empty());

    // The live board after the export, not the captured copy: plateaus are back, and names, depths
    // and toolpaths are off again.
    const BoardPaintInput& after = page->canvas()->board();
    EXPECT_FALSE(page->pdfExport().captureMode());
    EXPECT_FALSE(page->pdfExport().inProgress());
    EXPECT_FALSE(c.view.showShapeNames);
    EXPECT_FALSE(after.showShapeNames);
    EXPECT_FALSE(after.showShapeDepths);
    EXPECT_TRUE(after.toolpaths.empty());
    EXPECT_TRUE(after.foamPlateaus);
}

TEST_F(PdfExportFixture, PageShowsTheBoardAloneWithEveryShapeUnselected) {
    // A selected shape is drawn in the selection colour with its frame and
    // handles on the screen; the page prints it as it looks unselected.
    EditorController& c = page->controller();
    auto circle = std::make_shared<CircleItem>("circle_1", QPointF(250, 300), 60);
    circle->isMachiningEnabled = false;
    c.addShape(circle);
    c.view.selection = {circle};
    c.refresh();
    answer = PdfExportOptions{false, false, true};
    files.answers.push_back(pdfPath);
    page->pdfExport().exportWorkspacePdf();
    ASSERT_EQ(snack(), "PDF exported: " + pdfPath);
    ASSERT_TRUE(captured);
    // The capture still carries the selection, so it has to be left out later, when the page is
    // painted; the test clears it in its own copy below.
    ASSERT_EQ(captured->selection, ShapeList{circle});

    // The board painted alone for the same view, in one piece.
    const WorkspacePrint printed =
        workspacePrint(QSizeF(page->canvas()->size()), c.view.pan, c.view.ppm, c.workAreaMm());
    const auto paintAlone = [&](const BoardPaintInput& input) {
        QImage board(printed.sizePx, QImage::Format_RGB32);
        // With printed.scale as the pixel ratio the painter works in canvas pixels while the image
        // has print resolution. Moving the origin by the area's corner then puts the work area at
        // the image's top left.
        board.setDevicePixelRatio(printed.scale);
        {
            QPainter painter(&board);
            painter.translate(-printed.areaPx.topLeft());
            BoardPainter(input).paintScene(painter, QSizeF(page->canvas()->size()));
        }
        board.setDevicePixelRatio(1);
        return board;
    };
    BoardPaintInput unselected = *captured;
    unselected.selection.clear();
    const QImage board = paintAlone(unselected);
    // A control: if selecting the circle changed no pixel, the comparison with the printed page
    // would prove nothing.
    ASSERT_NE(paintAlone(*captured), board) << "the selection does not show on the board";
    const QImage embedded =
        testing::firstEmbeddedPdfImage(pdfPath).pixels.convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(embedded.size(), board.size());
    EXPECT_TRUE(embedded == board);

    int accentPixels = 0;
    for (int y = 0; y < embedded.height(); ++y) {
        // RGB32 pixels are 32 bits with the alpha byte at 0xff, so a row can be read as QRgb
        // values and compared whole.
        const auto* row = reinterpret_cast<const QRgb*>(embedded.constScanLine(y));
        for (int x = 0; x < embedded.width(); ++x) {
            accentPixels += row[x] == theme::kAccent;
        }
    }
    EXPECT_EQ(accentPixels, 0);
}

TEST_F(PdfExportFixture, UntickedToolpathsStayOutEvenWithTheLivePreviewOn) {
    page->toggleAllToolpaths();
    ASSERT_FALSE(page->canvas()->board().toolpaths.empty());
    answer = PdfExportOptions{false, false, false};
    files.answers.push_back(pdfPath);
    page->pdfExport().exportWorkspacePdf();
    ASSERT_TRUE(captured);
    EXPECT_TRUE(captured->toolpaths.empty());
    EXPECT_FALSE(captured->showToolpaths);
    // The preview was on screen before the export, is absent from the capture and must be back on
    // the canvas at the end.
    EXPECT_FALSE(page->canvas()->board().toolpaths.empty());
}

TEST_F(PdfExportFixture, CancelledDialogOrLocationWritesNothing) {
    // No options means the first dialog was cancelled, so the location is not asked for.
    answer.reset();
    page->pdfExport().exportWorkspacePdf();
    EXPECT_TRUE(files.saveRequests.empty());

    answer = PdfExportOptions{};
    // A null answer stands for a closed location dialog: the question was put once, but no capture
    // is kept and no message shown.
    files.answers.push_back(std::nullopt);
    page->pdfExport().exportWorkspacePdf();
    EXPECT_EQ(files.saveRequests.size(), 1u);
    EXPECT_FALSE(captured);
    EXPECT_FALSE(page->pdfExport().captureMode());
    EXPECT_EQ(snack(), QString());
    EXPECT_FALSE(QFile::exists(pdfPath));
}

TEST_F(PdfExportFixture, FailuresAreReportedAndEndTheCapture) {
    struct Case {
        const char* name;
        // Called after the answer is queued, so a case may change the view, the dialog hook or the
        // answer itself.
        std::function<void(PdfExportFixture&)> arrange;
        QString message;
    };
    const std::vector<Case> cases = {
        {"work area off screen",
         [](PdfExportFixture& f) {
             // The area, 168 pixels wide, then runs from -5000 to -4832, entirely left of the
             // canvas.
             f.page->controller().view.pan = {-5000, 0};
         },
         "PDF export failed: Workspace non visible sur la vue actuelle. Ajustez zoom/pan puis "
         "recommencez."},
        {"canvas of no size",
         [](PdfExportFixture& f) {
             // Held at no size: the window is laid out again before the capture.
             f.files.whileAsked = [&f] { f.page->canvas()->setFixedSize(0, 0); };
         },
         "PDF export failed: Workspace capture unavailable."},
        {"unwritable folder",
         [](PdfExportFixture& f) {
             f.files.answers.front() = f.dir.filePath(QStringLiteral("missing/w.pdf"));
         },
         "PDF export failed: No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new page per case undoes the pan and the canvas size, and SetUp puts back the hook the
        // second case replaces. gtest has already set up before the first round and tears down
        // after the last.
        TearDown();
        SetUp();
        files.answers.push_back(pdfPath);
        c.arrange(*this);
        page->pdfExport().exportWorkspacePdf();
        EXPECT_EQ(snack(), c.message);
        EXPECT_FALSE(page->pdfExport().captureMode());
        EXPECT_FALSE(page->pdfExport().inProgress());
        EXPECT_FALSE(QFile::exists(pdfPath));
    }
}

}  // namespace
}  // namespace quarv
