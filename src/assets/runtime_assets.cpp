/*
 * Settles the assets folder on the first start and hands it to the font library, which answers for
 * it from then on.
 */
#include "assets/runtime_assets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "shapes/text_font_library.h"

namespace quarv {
namespace {

bool startedOnce = false;

// Qt knows the executable's folder only once an application object exists; without one the path is
// relative to the working directory.
QString besideExecutable() {
    return QCoreApplication::instance() != nullptr
               ? QCoreApplication::applicationDirPath() + QStringLiteral("/assets")
               : QStringLiteral("assets");
}

}  // namespace

QString findRuntimeAssetsDirectory(const QString& fallback) {
    const QString beside = besideExecutable();
    if (QFileInfo(beside + QStringLiteral("/fonts")).isDir() || fallback.isEmpty()) {
        return beside;
    }
    return fallback;
}

QString runtimeAssetsDirectory() {
    return startedOnce ? TextFontLibrary::assetsDirectory() : findRuntimeAssetsDirectory();
}

QFuture<void> startRuntimeAssets(const QString& directory) {
    if (!startedOnce) {
        // Never cleared, so a later start naming another directory changes nothing.
        startedOnce = true;
        TextFontLibrary::setAssetsDirectory(directory.isEmpty() ? findRuntimeAssetsDirectory()
                                                                : directory);
    }
    return TextFontLibrary::ensureInitialized();
}

void loadRuntimeAssetsNow(const QString& directory) {
    startRuntimeAssets(directory).waitForFinished();
}

}  // namespace quarv
