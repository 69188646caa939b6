#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace quarv {

// What every reader and writer of files says of a path that names something
// other than a regular file once links are followed: a pipe, a device, a
// socket or a folder. Such a path is refused before it is opened: opening a
// pipe waits for the other end, and a device like /dev/zero never ends.
QString notRegularFileReason();

// What a bounded reader says of a file that holds more than `maxBytes`:
// "File larger than N bytes.".
QString fileTooLargeReason(qint64 maxBytes);

// `notRegularFileReason()` when `path` names something that is there but is
// no regular file (links followed); nothing for a regular file or for a path
// that names nothing (a dangling link included).
std::optional<QString> irregularFileReason(const QString& path);

// The whole content of the regular file at `path`, links followed. Raises a
// FormatError in the system's words when it cannot be opened or read ("No
// such file or directory"), with `notRegularFileReason()` for anything but a
// regular file, and with `fileTooLargeReason` when it holds more than
// `maxBytes`. Never more than `maxBytes` + 1 bytes are read, and the buffer
// grows with what the file gives, so a generous bound costs nothing for a
// small file.
QByteArray readRegularFile(const QString& path, qint64 maxBytes);

}  // namespace quarv
