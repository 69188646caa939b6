#include <gtest/gtest.h>

#include <QApplication>
#include <QStandardPaths>

#include "config/runtime_assets.h"

// Every test runs with a QApplication on the offscreen platform, so tests
// that paint or build widgets need no display.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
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
