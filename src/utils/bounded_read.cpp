/*
 * Reads a whole regular file into memory within a byte limit, and words the reasons why a path or
 * file is refused. readRegularFile() checks the path, opens it, checks the opened file again and
 * then reads in chunks, throwing FormatError on any refusal. The path helpers return their answer
 * instead of throwing, and share the same mapping of error numbers to reasons.
 */
#include "utils/bounded_read.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "utils/format_error.h"

namespace quarv {
namespace {

[[noreturn]] void failWithSystemReason(int error) {
    throw FormatError(QString::fromLocal8Bit(std::strerror(error)));
}

[[noreturn]] void failTooLarge(qint64 maxBytes) {
    throw FormatError(fileTooLargeReason(maxBytes));
}

// Closes the descriptor however the reading ends.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { ::close(fd_); }
    // A copy would close the same descriptor twice.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int fd() const { return fd_; }

  private:
    int fd_;
};

}  // namespace

QString notRegularFileReason() {
    return QStringLiteral("Not a regular file");
}

QString fileTooLargeReason(qint64 maxBytes) {
    return QStringLiteral("File larger than %1 bytes.").arg(maxBytes);
}

QString utf16TextReason(std::string_view form) {
    return QStringLiteral("Text in %1, which is not read: save it as UTF-8.")
        .arg(QLatin1String(form.data(), qsizetype(form.size())));
}

// No reason means that nothing is there, which each caller judges for itself: readRegularFile()
// still fails, while irregularFileReason() has no objection.
std::optional<QString> unresolvedPathReason(int error) {
    if (error == ENOENT) {
        return std::nullopt;
    }
    if (error == ELOOP || error == ENOTDIR) {
        return notRegularFileReason();
    }
    return QString::fromLocal8Bit(std::strerror(error));
}

// stat() follows links, so a link to a missing file names nothing. Other failures, such as a
// denied folder, give false.
bool pathNamesNothing(const QString& path) {
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) != 0 && errno == ENOENT;
}

std::optional<QString> irregularFileReason(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) {
        return unresolvedPathReason(errno);
    }
    if (S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    return notRegularFileReason();
}

QByteArray readRegularFile(const QString& path, qint64 maxBytes) {
    const QByteArray name = QFile::encodeName(path);
    struct stat status {};
    if (::stat(name.constData(), &status) != 0) {
        // Saved at once, since the calls that build the message may change errno.
        const int error = errno;
        throw FormatError(
            unresolvedPathReason(error).value_or(QString::fromLocal8Bit(std::strerror(error))));
    }
    if (!S_ISREG(status.st_mode)) {
        throw FormatError(notRegularFileReason());
    }
    if (status.st_size > maxBytes) {
        failTooLarge(maxBytes);
    }
    // Not blocking: should a pipe take the file's place after the check, the
    // opening returns at once and the second check refuses it.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        failWithSystemReason(errno);
    }
    const Descriptor file(fd);
    // Asks the descriptor, because the path may name another file by now; it also renews the size
    // used for the reservation.
    if (::fstat(file.fd(), &status) != 0) {
        failWithSystemReason(errno);
    }
    if (!S_ISREG(status.st_mode)) {
        throw FormatError(notRegularFileReason());
    }
    // A regular file it is: its reads block as any file's do.
    const int flags = ::fcntl(file.fd(), F_GETFL);
    if (flags < 0 || ::fcntl(file.fd(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        failWithSystemReason(errno);
    }
    constexpr qint64 kChunkBytes = qint64(1) << 16;
    QByteArray bytes;
    // The size is only a hint for the allocation; the loop below enforces the limit.
    bytes.reserve(static_cast<qsizetype>(std::min<qint64>(status.st_size, maxBytes) + 1));
    char chunk[kChunkBytes];
    // One byte past the bound tells a file that grew past it.
    while (bytes.size() <= maxBytes) {
        // With a limit of 100, the first request is for 101 bytes. A file of 100 then gets a
        // request for 1 more, reads 0 and is returned; a file of 101 ends the loop and is refused.
        const qint64 wanted = std::min(kChunkBytes, maxBytes + 1 - bytes.size());
        const ssize_t read = ::read(file.fd(), chunk, static_cast<std::size_t>(wanted));
        if (read < 0) {
            if (errno == EINTR) {
                continue;
            }
            failWithSystemReason(errno);
        }
        // End of file is the only successful way out; a short read just goes round again.
        if (read == 0) {
            return bytes;
        }
        bytes.append(chunk, static_cast<qsizetype>(read));
    }
    failTooLarge(maxBytes);
}

}  // namespace quarv
