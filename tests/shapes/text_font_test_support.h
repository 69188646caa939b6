#pragma once

#include <QByteArray>
#include <QFile>
#include <QFuture>
#include <QString>
#include <QtTest/QTest>

#include "shapes/text_font_library.h"

namespace quarv::testing {

// The fonts the build copied next to the program.
inline QString buildAssetsDir() {
    return QStringLiteral(QUARV_BUILD_ASSETS_DIR);
}

inline QString buildFontPath(const QString& fileName) {
    return buildAssetsDir() + QStringLiteral("/fonts/") + fileName;
}

inline QByteArray readBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Lets the event loop run until the loading has finished.
inline bool waitForFonts(QFuture<void> loading) {
    return QTest::qWaitFor([&loading] { return loading.isFinished(); }, 20000);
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

}  // namespace quarv::testing
