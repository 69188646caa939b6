#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFuture>
#include <QString>

#include "shapes/text_font_library.h"

namespace quarv::test_support {

// The fonts the build copied next to the program.
inline QString buildAssetsDir() {
    return QStringLiteral(QUARV_BUILD_ASSETS_DIR);
}

inline QString buildFontPath(const QString& fileName) {
    return buildAssetsDir() + QStringLiteral("/fonts/") + fileName;
}

// Lets the event loop run until the loading has finished (false if it has
// not after a generous while, rather than hanging the test run).
inline bool waitForFonts(QFuture<void> loading) {
    QElapsedTimer clock;
    clock.start();
    while (!loading.isFinished() && clock.elapsed() < 20000) {
        QCoreApplication::processEvents();
    }
    return loading.isFinished();
}

// Forgets every font and loads again from the given assets folder.
inline bool reloadFontsFrom(const QString& assetsDir) {
    TextFontLibrary::resetForTesting();
    TextFontLibrary::setAssetsDirectory(assetsDir);
    return waitForFonts(TextFontLibrary::ensureInitialized());
}

// Puts the library in the state the program normally has: every installed
// font loaded from the build's assets.
inline bool loadBuildFonts() {
    return reloadFontsFrom(buildAssetsDir());
}

}  // namespace quarv::test_support
