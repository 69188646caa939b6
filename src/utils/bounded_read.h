#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <string_view>

namespace quarv {

// What every reader and writer of files says of a path that names something
// other than a regular file once links are followed: a pipe, a device, a
// socket or a folder. Such a path is refused before it is opened: opening a
// pipe waits for the other end, and a device like /dev/zero never ends.
QString notRegularFileReason();

// What a bounded reader says of a file that holds more than `maxBytes`:
// "File larger than N bytes.".
QString fileTooLargeReason(qint64 maxBytes);

// What a reader of UTF-8 text says of a file in the 16-bit form `form`
// ("UTF-16LE"): "Text in UTF-16LE, which is not read: save it as UTF-8.".
QString utf16TextReason(std::string_view form);

// Why a path whose lookup failed with the error number `error` cannot serve:
// nothing for "no such file" (the path names nothing), `notRegularFileReason()`
// for a loop of links or a path that runs through a file, the system's words
// for the rest ("Permission denied").
std::optional<QString> unresolvedPathReason(int error);

// Whether `path` names nothing at all once links are followed: no file is
// there, or a link (or a chain of them) points where no file is. A loop of
// links or a path that runs through a file names something that is no
// regular file, not nothing.
bool pathNamesNothing(const QString& path);

// Why `path` cannot be read as a regular file, links followed:
// `notRegularFileReason()` for a pipe, device, socket or folder, and for a
// path that does not resolve (a loop of links, a path through a file); the
// system's words when it cannot be looked at ("Permission denied"). Nothing
// for a regular file or for a path that names nothing (a dangling link
// included).
std::optional<QString> irregularFileReason(const QString& path);

// The whole content of the regular file at `path`, links followed. Raises a
// FormatError in the system's words when it cannot be opened or read ("No
// such file or directory"), with `notRegularFileReason()` for anything but a
// regular file (a loop of links included), and with `fileTooLargeReason` when it holds more than
// `maxBytes`. Never more than `maxBytes` + 1 bytes are read, and the buffer
// grows with what the file gives, so a generous bound costs nothing for a
// small file.
QByteArray readRegularFile(const QString& path, qint64 maxBytes);

}  // namespace quarv
