#include "utils/atomic_file.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "utils/bounded_read.h"

namespace quarv {
namespace {

// The system's own words for an error number ("No space left on device").
QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Writes everything to `fd`; the error number of the failure, 0 on success.
int writeAll(int fd, std::string_view bytes) {
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return 0;
}

// Hands every part `produce` makes to `fd` until one fails; the error number
// of that failure, 0 on success. An exception of `produce` goes on.
int writeParts(int fd, const std::function<void(const FileWriter&)>& produce) {
    int error = 0;
    produce([fd, &error](std::string_view part) {
        if (error == 0) {
            error = writeAll(fd, part);
        }
    });
    return error;
}

// Creates a new file beside `target` for its replacement, readable and
// writable as a new file would be (0666 less the umask). -1 and errno set
// when none can be made.
int createTemporaryBeside(const QByteArray& target, QByteArray& temporary) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary =
            target + ".tmp" + QByteArray::number(QRandomGenerator::global()->bounded(1 << 30), 36);
        const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

}  // namespace

std::optional<QString> writeFileAtomically(const QString& path, const QByteArray& bytes) {
    return writeFileAtomically(path, [&bytes](const FileWriter& write) {
        write(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    });
}

std::optional<QString> writeFileAtomically(const QString& path,
                                           const std::function<void(const FileWriter&)>& produce) {
    // A link is followed, so the file it names is replaced and the link stays.
    const QFileInfo info(path);
    const QString resolved = info.isSymLink() ? info.symLinkTarget() : path;
    const QByteArray target = QFile::encodeName(resolved);

    // Only a regular file is replaced: a pipe would block the writing until
    // someone reads it, and a device or folder is no file to replace.
    struct stat existing {};
    const bool exists = ::stat(target.constData(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        return notRegularFileReason();
    }

    QByteArray temporary;
    const int fd = createTemporaryBeside(target, temporary);
    if (fd < 0) {
        return systemReason(errno);
    }
    int error = 0;
    if (exists && ::fchmod(fd, existing.st_mode & 07777) != 0) {
        error = errno;
    }
    if (error == 0) {
        try {
            error = writeParts(fd, produce);
        } catch (...) {
            ::close(fd);
            ::unlink(temporary.constData());
            throw;
        }
    }
    // Flushed before it takes the target's place, so a full disk shows here
    // and never as a short file after the rename.
    if (error == 0 && ::fsync(fd) != 0) {
        error = errno;
    }
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0 && ::rename(temporary.constData(), target.constData()) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(temporary.constData());
        return systemReason(error);
    }
    return std::nullopt;
}

}  // namespace quarv
