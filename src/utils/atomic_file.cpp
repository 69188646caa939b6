#include "utils/atomic_file.h"

#include <QFile>
#include <QRandomGenerator>
#include <cerrno>
#include <climits>
#include <cstring>

#include <fcntl.h>
#include <signal.h>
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

// The most links followed from one path; past it the links run in a loop.
// The system's own bound (SYMLOOP_MAX on Linux).
constexpr int kMaxLinksFollowed = 40;

// The place of the link's target: as written when absolute, else beside the
// link.
QByteArray linkTarget(const QByteArray& link) {
    QByteArray written(PATH_MAX, '\0');
    const ssize_t length = ::readlink(link.constData(), written.data(), written.size());
    if (length < 0) {
        return {};
    }
    written.truncate(length);
    if (written.startsWith('/')) {
        return written;
    }
    const qsizetype slash = link.lastIndexOf('/');
    return slash < 0 ? written : link.left(slash + 1) + written;
}

// Follows the links of `path` to the file a write replaces or creates, so
// every link stays and the file at the end of them takes the new bytes:
// `path` becomes that file's name, `existing` its status when it is there.
// Only a regular file or a place where nothing is can be written: a pipe
// would block the writing until someone reads it, a device or folder is no
// file to replace, and a loop of links or a path through a file leads to no
// file at all. The reason when the path is none of the two.
std::optional<QString> resolveTarget(QByteArray& path, struct stat& existing, bool& exists) {
    for (int followed = 0; followed <= kMaxLinksFollowed; ++followed) {
        if (::lstat(path.constData(), &existing) != 0) {
            exists = false;
            return unresolvedPathReason(errno);
        }
        if (!S_ISLNK(existing.st_mode)) {
            exists = true;
            if (!S_ISREG(existing.st_mode)) {
                return notRegularFileReason();
            }
            return std::nullopt;
        }
        const QByteArray next = linkTarget(path);
        if (next.isEmpty()) {
            return systemReason(errno);
        }
        path = next;
    }
    return notRegularFileReason();
}

}  // namespace

std::optional<QString> writeFileAtomically(const QString& path, const QByteArray& bytes) {
    return writeFileAtomically(path, [&bytes](const FileWriter& write) {
        write(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    });
}

std::optional<QString> writeFileAtomically(const QString& path,
                                           const std::function<void(const FileWriter&)>& produce) {
    QByteArray target = QFile::encodeName(path);
    struct stat existing {};
    bool exists = false;
    if (const std::optional<QString> refusal = resolveTarget(target, existing, exists)) {
        return refusal;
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

void ignoreFileSizeLimitSignal() {
    ::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace quarv
