#include "ui/dialogs/foam_3d_simulation_dialog.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "foam/foam_scene.h"
#include "shapes/circle_item.h"
#include "ui/foam_page_scheme.h"

namespace quarv {
namespace {

const QString kPageDirectory = QStringLiteral(QUARV_BUILD_ASSETS_DIR "/foam3d");

// Runs the event loop until `done` holds or the time is up.
template <typename Condition>
bool waitFor(Condition done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return done();
}

TEST(Foam3DSimulationDialogTest, WebViewFailureNamesTheMessageElseTheCode) {
    EXPECT_EQ(foamWebViewFailureText(QString(), 7), "Initialisation WebView impossible: 7");
    EXPECT_EQ(foamWebViewFailureText(QStringLiteral("refus"), 7),
              "Initialisation WebView impossible: refus");
}

TEST(Foam3DSimulationDialogTest, WebEngineRefusesRootOnlyWithItsSandboxOn) {
    struct Case {
        unsigned user;
        bool disableSandboxSet;
        const char* flags;
        bool refused;
    };
    for (const Case& c : {Case{1000, false, "", false}, Case{0, false, "", true},
                          Case{0, false, "--ignore-gpu-blocklist", true}, Case{0, true, "", false},
                          Case{0, false, "--ignore-gpu-blocklist --no-sandbox", false}}) {
        EXPECT_EQ(webEngineStartRefusal(c.user, c.disableSandboxSet, c.flags).has_value(),
                  c.refused)
            << c.user << " " << c.disableSandboxSet << " " << c.flags;
    }
}

TEST(Foam3DSimulationDialogTest, SoftwareWebGlKeepsTheUsersFlagsAndAddsTheBlocklistFlagOnce) {
    struct Case {
        const char* userFlags;
        const char* flags;
    };
    for (const Case& c : {
             Case{"", "--ignore-gpu-blocklist"},
             Case{"  ", "--ignore-gpu-blocklist"},
             Case{"--no-sandbox", "--no-sandbox --ignore-gpu-blocklist"},
             Case{" --no-sandbox  --disable-logging ",
                  "--no-sandbox  --disable-logging --ignore-gpu-blocklist"},
             Case{"--ignore-gpu-blocklist --no-sandbox", "--ignore-gpu-blocklist --no-sandbox"},
             Case{"--ignore-gpu-blocklist-not",
                  "--ignore-gpu-blocklist-not --ignore-gpu-blocklist"},
         }) {
        EXPECT_EQ(chromiumFlagsAllowingSoftwareWebGl(c.userFlags), c.flags) << c.userFlags;
    }
    // The test runner starts as the program does, so this process has them.
    EXPECT_TRUE(qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS")
                    .split(QLatin1Char(' '))
                    .contains(QStringLiteral("--ignore-gpu-blocklist")));
}

TEST(Foam3DSimulationDialogTest, DeveloperToolsButtonShowsOnlyWhenTheEnvironmentAsksForIt) {
    QTemporaryDir emptyFolder;
    const QByteArray kept = qgetenv("QUARV_FOAM_DEVTOOLS");
    qunsetenv("QUARV_FOAM_DEVTOOLS");
    {
        Foam3DSimulationDialog dialog({}, nullptr, emptyFolder.path());
        EXPECT_TRUE(dialog.devToolsButton()->isHidden());
        EXPECT_FALSE(dialog.reloadButton()->isHidden());
        EXPECT_FALSE(dialog.closeButton()->isHidden());
    }
    qputenv("QUARV_FOAM_DEVTOOLS", "1");
    {
        Foam3DSimulationDialog dialog({}, nullptr, emptyFolder.path());
        EXPECT_FALSE(dialog.devToolsButton()->isHidden());
    }
    if (kept.isNull()) {
        qunsetenv("QUARV_FOAM_DEVTOOLS");
    } else {
        qputenv("QUARV_FOAM_DEVTOOLS", kept);
    }
}

TEST(Foam3DSimulationDialogTest, UnreadablePageIsReportedInPlaceOfTheView) {
    QTemporaryDir emptyFolder;
    Foam3DSimulationDialog dialog({}, nullptr, emptyFolder.path());
    EXPECT_FALSE(dialog.reloadButton()->isEnabled());
    ASSERT_TRUE(waitFor([&] { return dialog.error().has_value(); }, 10000));
    EXPECT_TRUE(dialog.error()->startsWith("Rendu 3D impossible: "))
        << dialog.error()->toStdString();
    EXPECT_EQ(dialog.errorLabel()->text(), *dialog.error());
    EXPECT_FALSE(dialog.ready());
    EXPECT_FALSE(dialog.reloadButton()->isEnabled());
    EXPECT_FALSE(dialog.devToolsButton()->isEnabled());
    EXPECT_TRUE(dialog.closeButton()->isEnabled());
}

// Five slabs of 36 pockets, each outline sampled to 600 points: a scene of
// more than 3 MB, beyond what a page handed over as one string may carry.
PlateauList largeScene() {
    PlateauList plateaus;
    for (int p = 0; p < 5; ++p) {
        ShapeList shapes;
        for (int i = 0; i < 36; ++i) {
            auto circle =
                std::make_shared<CircleItem>(QStringLiteral("c%1_%2").arg(p).arg(i),
                                             QPointF(100 + 200 * (i % 6), 100 + 200 * (i / 6)), 90);
            circle->machining.area = CutArea::pocket;
            circle->machining.depthMm = i % 2 == 0 ? 3 : 12;
            shapes.push_back(circle);
        }
        auto plateau = std::make_shared<FoamPlateau>(
            QStringLiteral("p%1").arg(p), QStringLiteral("Plateau %1").arg(p + 1),
            QSizeF(1200, 1200), 30, std::nullopt, std::nullopt, shapes);
        plateau->offset = QPointF(1300 * p, 0);
        plateaus.push_back(plateau);
    }
    return plateaus;
}

TEST(Foam3DSimulationDialogTest, LargeSceneLoadsAndThePageReportsItRendered) {
    const PlateauList plateaus = largeScene();
    QFile page(kPageDirectory + QStringLiteral("/foam_simulation.html"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    EXPECT_GT(placeFoamSceneInPage(page.readAll(), buildPlateausFoamScenePayload(plateaus)).size(),
              3 * 1024 * 1024);

    Foam3DSimulationDialog dialog(plateaus, nullptr, kPageDirectory);
    dialog.show();
    ASSERT_TRUE(waitFor([&] { return dialog.ready() || dialog.error(); }, 20000));
    ASSERT_FALSE(dialog.error()) << dialog.error()->toStdString();
    EXPECT_TRUE(dialog.reloadButton()->isEnabled());
    EXPECT_TRUE(dialog.devToolsButton()->isEnabled());
    QWebEngineView* view = dialog.webView();
    ASSERT_NE(view, nullptr);
    // The page names its outcome in its title once the scene is decoded and
    // the first frame drawn (software WebGL is slow on a large scene).
    ASSERT_TRUE(waitFor([&] { return view->title().startsWith("foam3d:"); }, 240000))
        << view->title().toStdString();
    if (view->title().startsWith("foam3d:error webgl") &&
        qEnvironmentVariableIsEmpty("QUARV_EXPECT_WEBGL")) {
        GTEST_SKIP() << "The scene loaded, but this platform has no WebGL; the run under xvfb "
                        "checks the frame.";
    }
    EXPECT_EQ(view->title(), "foam3d:rendered 5");
}

// A page in `dir` that holds the scene token and runs `script`, titled
// "Page" before.
void writeFakePage(const QTemporaryDir& dir, const QString& script) {
    QFile file(dir.filePath(QStringLiteral("foam_simulation.html")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(("<!doctype html><html><head><title>Page</title></head><body>"
                "<script id=\"scene\" type=\"text/plain\">__QUARV_SCENE_BASE64__</script>"
                "<script>" +
                script + "</script></body></html>")
                   .toUtf8());
}

// The label of the dialog showing `text`, on screen; null when none does.
QLabel* shownLabel(const QWidget& dialog, const QString& text) {
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        if (label->isVisible() && label->text() == text) {
            return label;
        }
    }
    return nullptr;
}

const QString kLoading = QStringLiteral("Chargement de la scene 3D...");

// What the page says through its title reaches the dialog: "loading" until
// the first frame, the page's error in place of the view.
TEST(Foam3DSimulationDialogTest, ThePagesReportsShowInTheDialog) {
    struct Case {
        const char* name;
        const char* script;
        const char* title;
        const char* error;
        bool loadingShown;
    };
    for (const Case& c :
         {Case{"rendered", "document.title = 'foam3d:rendered 1';", "foam3d:rendered 1", nullptr,
               false},
          Case{"error", "document.title = 'foam3d:error webgl: no context';",
               "foam3d:error webgl: no context", "Rendu 3D impossible: webgl: no context", false},
          Case{"silent", "", "Page", nullptr, true}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        writeFakePage(dir, QString::fromLatin1(c.script));
        Foam3DSimulationDialog dialog({}, nullptr, dir.path());
        dialog.show();
        ASSERT_TRUE(waitFor(
            [&] {
                return dialog.webView() && !dialog.loading() &&
                       dialog.webView()->title() == QString::fromLatin1(c.title);
            },
            20000));
        QCoreApplication::processEvents();
        if (c.error) {
            ASSERT_TRUE(dialog.error());
            EXPECT_EQ(*dialog.error(), QString::fromLatin1(c.error));
            EXPECT_NE(shownLabel(dialog, QString::fromLatin1(c.error)), nullptr);
        } else {
            EXPECT_FALSE(dialog.error());
        }
        EXPECT_EQ(shownLabel(dialog, kLoading) != nullptr, c.loadingShown);
    }
}

// Without the three.js files beside the page its module never runs: the
// page says so and the dialog shows it in place of a dark view.
TEST(Foam3DSimulationDialogTest, AModuleThatDoesNotLoadIsReported) {
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::copy(kPageDirectory + QStringLiteral("/foam_simulation.html"),
                            dir.filePath(QStringLiteral("foam_simulation.html"))));
    Foam3DSimulationDialog dialog({}, nullptr, dir.path());
    dialog.show();
    ASSERT_TRUE(waitFor([&] { return dialog.error().has_value(); }, 20000));
    EXPECT_EQ(*dialog.error(),
              "Rendu 3D impossible: module: les fichiers three.js ne se chargent pas");
    EXPECT_EQ(dialog.errorLabel()->text(), *dialog.error());
}

// A page that draws no frame within the bound: the view says so; a frame
// drawn later takes the words away.
TEST(Foam3DSimulationDialogTest, NoFrameWithinTheBoundIsSaid) {
    QTemporaryDir dir;
    writeFakePage(dir, QString());
    Foam3DSimulationDialog dialog({}, nullptr, dir.path());
    dialog.setFirstFrameTimeout(300);
    dialog.show();
    ASSERT_TRUE(waitFor([&] { return dialog.webView() != nullptr; }, 20000));
    EXPECT_NE(shownLabel(dialog, kLoading), nullptr);
    const QString late = QStringLiteral(
        "Aucune image de la scene 3D apres 0.3 s : WebGL est peut-etre "
        "indisponible sur cet affichage.");
    ASSERT_TRUE(waitFor([&] { return shownLabel(dialog, late) != nullptr; }, 20000));
    EXPECT_FALSE(dialog.error());

    ASSERT_TRUE(
        waitFor([&] { return !dialog.loading() && dialog.webView()->title() == "Page"; }, 20000));
    dialog.webView()->page()->runJavaScript(
        QStringLiteral("document.title = 'foam3d:rendered 1';"));
    ASSERT_TRUE(waitFor([&] { return dialog.rendered(); }, 20000));
    QCoreApplication::processEvents();
    EXPECT_EQ(shownLabel(dialog, late), nullptr);
    EXPECT_EQ(shownLabel(dialog, kLoading), nullptr);
}

// A page whose first frame shows nothing says why, and the view says it in
// place of the wait, for as long as it stays open.
TEST(Foam3DSimulationDialogTest, AFrameThatShowsNothingIsSaidWithWhy) {
    QTemporaryDir dir;
    writeFakePage(dir, QStringLiteral("document.title = 'foam3d:blank couleurs sur 5/6/5 bits';"));
    Foam3DSimulationDialog dialog({}, nullptr, dir.path());
    dialog.setFirstFrameTimeout(300);
    dialog.show();
    const QString said = QStringLiteral(
        "Aucune image visible de la scene 3D (couleurs sur 5/6/5 bits) : WebGL demande un "
        "affichage en couleurs 24 bits.");
    ASSERT_TRUE(waitFor([&] { return shownLabel(dialog, said) != nullptr; }, 20000));
    EXPECT_EQ(shownLabel(dialog, kLoading), nullptr);
    EXPECT_FALSE(dialog.rendered());
    EXPECT_FALSE(dialog.error());
    // The bound of the first frame passes: the reason stays.
    QTest::qWait(600);
    EXPECT_NE(shownLabel(dialog, said), nullptr);
}

// On a display of fewer than 24 colour bits (a 16-bit X display) the view
// shows the page's frames black: a frame the page says it drew is said to
// show nothing, and why, instead of leaving a dark view without a word.
// The run under xvfb at 16 bits (QUARV_EXPECT_COLOUR_DEPTH=16) checks it.
TEST(Foam3DSimulationDialogTest, AFrameOnADisplayOfFewColoursIsSaidToShowNothing) {
    QTemporaryDir dir;
    writeFakePage(dir, QStringLiteral("document.title = 'foam3d:rendered 1';"));
    Foam3DSimulationDialog dialog({}, nullptr, dir.path());
    dialog.show();
    ASSERT_TRUE(waitFor(
        [&] { return dialog.webView() && dialog.webView()->title() == "foam3d:rendered 1"; },
        20000));
    QCoreApplication::processEvents();
    const int depth = dialog.screen()->depth();
    const QString expected = qEnvironmentVariable("QUARV_EXPECT_COLOUR_DEPTH");
    if (!expected.isEmpty()) {
        ASSERT_EQ(QString::number(depth), expected);
    }
    if (depth >= 24) {
        EXPECT_TRUE(dialog.rendered());
        EXPECT_EQ(shownLabel(dialog, kLoading), nullptr);
        return;
    }
    EXPECT_FALSE(dialog.rendered());
    EXPECT_NE(shownLabel(dialog, QStringLiteral("Aucune image visible de la scene 3D (affichage en "
                                                "couleurs %1 bits) : WebGL demande un affichage en "
                                                "couleurs 24 bits.")
                                     .arg(depth)),
              nullptr);
}

}  // namespace
}  // namespace quarv
