#pragma once

#include <QFuture>
#include <QString>

namespace quarv {

// The files the program reads at run time rather than building in: the
// TrueType fonts of vector text, under "fonts/" of the assets folder. The
// window, the command-line tools and the tests start them through the same
// call, so that each of them outlines texts (and writes G-code) alike.

// The assets folder: "assets" beside the executable when it holds "fonts",
// else `fallback` when given (programs run from the build tree pass the
// build's copy), else "assets" beside the executable all the same.
QString findRuntimeAssetsDirectory(const QString& fallback = QString());

// The assets folder in use: the one the first `startRuntimeAssets` chose, else
// `findRuntimeAssetsDirectory()`. The 3D foam page lives under "foam3d/".
QString runtimeAssetsDirectory();

// Points the font library at `directory` (found as above when empty) and
// registers its font files; a file is read when a text first needs its font,
// so starting costs no reading. Only the first call of the process registers
// anything; every call returns that one operation, complete on return. It
// never fails (a missing font stays absent).
QFuture<void> startRuntimeAssets(const QString& directory = QString());

// The same, for programs that write output straight away and want no
// operation to hold.
void loadRuntimeAssetsNow(const QString& directory = QString());

}  // namespace quarv
