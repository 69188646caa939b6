#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace quarv {

// Writes `bytes` to `path`, creating or replacing the file. The bytes go to a
// temporary file beside the target that takes the target's place only once
// it is complete, so a failed write never leaves a truncated or half-written
// file: the old one, if any, stays as it was. A link is followed; anything
// but a regular file there (a pipe, a device, a folder) is refused with
// `notRegularFileReason()` and left untouched. Returns the system's reason
// on failure ("No space left on device"), nothing on success.
std::optional<QString> writeFileAtomically(const QString& path, const QByteArray& bytes);

}  // namespace quarv
