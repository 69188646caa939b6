#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>
#include <string_view>

namespace quarv {

// Writes `bytes` to `path`, creating or replacing the file. The bytes go to a
// temporary file beside the target that takes the target's place only once
// it is complete, so a failed write never leaves a truncated or half-written
// file: the old one, if any, stays as it was. Links are followed to the file
// they end at, which is replaced (or made, when a link points where nothing
// is) while the links stay; anything but a regular file there (a pipe, a
// device, a folder) and a path that leads to no file (a loop of links, a
// path through a file) is refused with `notRegularFileReason()` and left
// untouched. Returns the system's reason on failure ("No space left on
// device"), nothing on success.
std::optional<QString> writeFileAtomically(const QString& path, const QByteArray& bytes);

// The same with the contents made as they are written: `produce` hands them
// to its writer part after part, and each part goes to the file at once, so
// the whole text is never held. After a failed write the later parts are
// dropped and the reason is returned once `produce` is done. When `produce`
// throws, the temporary file is removed, the target stays as it was and the
// exception goes on to the caller.
using FileWriter = std::function<void(std::string_view part)>;
std::optional<QString> writeFileAtomically(const QString& path,
                                           const std::function<void(const FileWriter&)>& produce);

// A write past the process's file-size limit (ulimit -f) raises SIGXFSZ,
// whose default action ends the program on the spot and leaves the temporary
// file behind. Ignored, the write fails with "File too large" instead, and
// the writers above report it and keep the old file. Called once, at start.
void ignoreFileSizeLimitSignal();

}  // namespace quarv
