#include <gtest/gtest.h>

#include <unistd.h>
#include <QApplication>
#include <QStandardPaths>

#include "assets/runtime_assets.h"
#include "ui/foam_page_scheme.h"

// Every test runs with a QApplication on the offscreen platform, so tests
// that paint or build widgets need no display.
int main(int argc, char** argv) {
    // Offscreen unless the runner names a platform (the WebGL checks run
    // under xvfb with "xcb").
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // The web engine refuses its sandbox under root; the tests (never the
    // program) turn it off there. WebGL on the software renderer is the
    // program's own start-up step, taken here as main() takes it.
    if (geteuid() == 0) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    quarv::allowSoftwareWebGl();
    quarv::registerFoamPageScheme();
    QApplication app(argc, argv);
    // Preferences and standard folders of tests never touch the user's own.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("QuarvTests"));
    QCoreApplication::setApplicationName(QStringLiteral("QuarvTests"));
    // The runtime assets as the program has them, the fonts copied into the
    // build, loaded before any test runs.
    quarv::loadRuntimeAssetsNow(QStringLiteral(QUARV_BUILD_ASSETS_DIR));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
