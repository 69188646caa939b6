#pragma once

#include <QString>

namespace quarv {

// Path text operations of the file flows. They work on the text alone, never
// on the file system, and understand both Windows and POSIX separators.
// Extensions compare without regard to letter case; results keep the case
// of the input.

// A backslash when the path holds one anywhere, else "/".
QString pathSeparator(const QString& path);
// The text before the last separator; "" when there is none or it is the
// first character.
QString directoryFromPath(const QString& path);
// `extension` (with or without its dot) appended unless the path already
// ends with it; an empty path stays empty.
QString ensureExtension(const QString& path, const QString& extension);
// ".quarv" kept, ".qrv" turned into ".quarv", anything else gets ".quarv";
// an empty path stays empty.
QString ensureProjectFileExtension(const QString& path);
// The file name without `extension` (dot included) when it is shorter than
// the name, else without its last ".suffix" unless the dot is the first
// character; trimmed; "program" when nothing is left.
QString baseNameWithoutExtension(const QString& path, const QString& extension);
// The same with ".quarv" and then ".qrv" tried as the extension.
QString baseNameWithoutAnyExtension(const QString& path);

}  // namespace quarv
