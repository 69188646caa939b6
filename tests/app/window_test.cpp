// The window as the user starts it: title, first plateau, close guard and
// the colours of the board.
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "app/main_window.h"
#include "page/editor_page.h"
#include "page/fake_dialogs.h"
#include "ui/app_window_close_guard.h"

namespace quarv {
namespace {

TEST(Window, StartsOnPlateauOneAndGuardsClosing) {
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat);
    testing::FakeFileDialogs files;
    testing::FakeFlowDialogs questions;
    MainWindow window;
    window.setWindowTitle(QStringLiteral("Quarv"));
    auto* page = new EditorPage(nullptr, &settings, &files, &questions);
    window.setCentralWidget(page);
    installAppWindowCloseGuard(std::make_unique<QtWindowControl>(&window));
    initializeAppWindowCloseGuard();
    // The page was made before the guard existed, as in the application.
    page->registerCloseHandler();
    window.show();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Quarv"));
    ASSERT_TRUE(page->controller().view.activePlateauId);
    EXPECT_EQ(*page->controller().view.activePlateauId, QStringLiteral("plateau_1"));

    // Cancel keeps the window; the next request asks again.
    questions.closeAnswer = ProjectCloseAction::cancel;
    window.close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return questions.closeAskedUnsaved.size() == 1; }));
    EXPECT_TRUE(window.isVisible());
    questions.closeAnswer = ProjectCloseAction::discard;
    window.close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }));
    EXPECT_EQ(questions.closeAskedUnsaved.size(), 2u);
    removeAppWindowCloseGuard();
}

TEST(Window, WithoutAHandlerTheWindowClosesAtOnce) {
    QWidget window;
    installAppWindowCloseGuard(std::make_unique<QtWindowControl>(&window));
    initializeAppWindowCloseGuard();
    window.show();
    window.close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }));
    removeAppWindowCloseGuard();
}

TEST(Window, BoardShowsItsColours) {
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat);
    EditorPage page(nullptr, &settings);
    page.resize(1400, 900);
    page.show();
    QCoreApplication::processEvents();
    EditorController& c = page.controller();
    c.view.showGrid = false;
    c.view.ppm = 1;
    c.view.pan = QPointF(100, 50);
    c.refresh();
    const QImage image = page.canvas()->grab().toImage();
    // Outside the work area, clear of the plateau panel at the top left:
    // the page background.
    EXPECT_EQ(image.pixelColor(20, 400), QColor::fromRgba(0xFFE5E7EB));
    // Inside the work area: white.
    EXPECT_EQ(image.pixelColor(300, 300), QColor(Qt::white));
    // The work area's border is the accent at half opacity over the page.
    const QColor border = image.pixelColor(100 + 200, 50);
    EXPECT_GT(border.green(), border.red() + 20);
    // The G-code origin at the bottom-left corner is blue.
    const QPointF origin = c.gcodeOriginMm() * c.view.ppm + c.view.pan;
    const QColor marker = image.pixelColor(origin.toPoint() + QPoint(0, 5));
    EXPECT_GT(marker.blue(), marker.red() + 60);
}

}  // namespace
}  // namespace quarv
