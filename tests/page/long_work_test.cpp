// A planning that takes long runs on the interface thread: after half a
// second its progress shows over the window, the window keeps answering, and
// Escape stops it within a beat. A stopped export leaves the file it would
// have replaced as it was; a stopped preview leaves its shape without a
// toolpath and says so.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QProgressDialog>
#include <QTest>
#include <QTimer>

#include "budget_jobs.h"
#include "cam/gcode_exporter.h"
#include "cam/planning_progress.h"
#include "file_bytes.h"
#include "page/page_fixture.h"
#include "shapes/rect_item.h"
#include "ui/snack_bar.h"

namespace quarv {
namespace {

// A pocket that plans for several seconds: a sheet of 1220 x 2440 mm with a
// 0.2 mm tool, in one-way passes.
ShapePtr longPocket() {
    ShapePtr pocket = bench::pocketRect(1220, 2440, 0.2);
    pocket->name = QStringLiteral("Plaque");
    pocket->machining.bidirectionalPocket = false;
    return pocket;
}

// Presses Escape on the progress dialog once it shows, and keeps its label.
struct EscapeOnProgress {
    QString label;
    QTimer poll;

    EscapeOnProgress() {
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr || !dialog->isVisible()) {
                return;
            }
            label = dialog->labelText();
            poll.stop();
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        poll.start();
    }
};

TEST_F(ShownPageFixture, EscapeStopsALongPreviewWhichLeavesTheShapeWithoutToolpathAndSaysSo) {
    const ShapePtr pocket = longPocket();
    page->controller().shapes().push_back(pocket);
    auto small = std::make_shared<RectItem>(QStringLiteral("rect_0002"), QPointF(1300, 60), 40, 30);
    small->machining.area = CutArea::pocket;
    page->controller().shapes().push_back(small);
    page->controller().refresh();

    const EscapeOnProgress escape;
    page->toggleAllToolpaths();

    EXPECT_EQ(escape.label, QStringLiteral("Calcul des trajectoires : Plaque (1 / 2)"));
    ASSERT_TRUE(page->toolpathPreviewError().has_value());
    EXPECT_EQ(*page->toolpathPreviewError(),
              QString::fromUtf8("Plaque: Aperçu annulé : le calcul de ses trajectoires a été "
                                "interrompu. Modifiez la forme pour le relancer."));
    const PreviewContourList shown = page->effectiveToolpaths();
    ASSERT_FALSE(shown.empty());
    for (const auto& contour : shown) {
        EXPECT_EQ(contour->shapeId, small->id());
    }
    // Until the shape changes, it is not planned again behind the user's back.
    page->controller().refresh();
    EXPECT_TRUE(page->toolpathPreviewError().has_value());
}

TEST_F(ShownPageFixture, EscapeStopsALongExportAndTheFileItWouldReplaceStaysAsItWas) {
    page->controller().shapes().push_back(longPocket());
    const QString path = dir.filePath(QStringLiteral("job.gcode"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("G0 X0 Y0\n");
    }
    files.answers = {path};
    const EscapeOnProgress escape;
    page->gcodeExport().exportGcodeAll();

    EXPECT_EQ(escape.label, QStringLiteral("Calcul des trajectoires : Plaque (1 / 1)"));
    EXPECT_EQ(page->snackBar()->currentMessage(),
              QString::fromUtf8("Export G-code annulé : aucun fichier écrit."));
    EXPECT_EQ(testing::readFileBytes(path), QByteArray("G0 X0 Y0\n"));
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.gcode*")}, QDir::Files),
              QStringList{QStringLiteral("job.gcode")});
}

// An Escape pressed as the export starts, before its progress shows, with
// the focus on the window: it is heard then, not dropped.
TEST_F(ShownPageFixture, EscapePressedBeforeTheProgressShowsStopsTheExport) {
    page->controller().shapes().push_back(longPocket());
    const QString path = dir.filePath(QStringLiteral("job.gcode"));
    files.answers = {path};
    bool pressed = false;
    bool dialogShown = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (pressed || !PlanningProgress::running()) {
            return;
        }
        pressed = true;
        dialogShown = QApplication::activeModalWidget() != nullptr;
        // As the window system delivers it: queued for the focused window.
        QApplication::postEvent(page.get(),
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        QApplication::postEvent(page.get(),
                                new QKeyEvent(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier));
    });
    poll.start();
    page->gcodeExport().exportGcodeAll();

    EXPECT_TRUE(pressed);
    EXPECT_FALSE(dialogShown);
    EXPECT_EQ(page->snackBar()->currentMessage(),
              QString::fromUtf8("Export G-code annulé : aucun fichier écrit."));
    EXPECT_FALSE(QFile::exists(path));
}

}  // namespace
}  // namespace quarv
