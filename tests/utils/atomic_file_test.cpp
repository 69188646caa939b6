#include "utils/atomic_file.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>

#include "file_bytes.h"

namespace quarv {
namespace {

using testing::readFileBytes;

TEST(AtomicFile, ReplacesAnExistingFileAndLeavesNoTemporaryBehind) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plan.quarv"));
    ASSERT_FALSE(writeFileAtomically(path, "old contents that are longer"));
    EXPECT_FALSE(writeFileAtomically(path, "new"));
    EXPECT_EQ(readFileBytes(path), QByteArray("new"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("plan.quarv")});
}

TEST(AtomicFile, MissingFolderIsReportedInTheSystemsWords) {
    QTemporaryDir dir;
    EXPECT_EQ(writeFileAtomically(dir.filePath(QStringLiteral("missing/plan.quarv")), "x"),
              QStringLiteral("No such file or directory"));
}

// A full disk says so, rather than "Unknown error".
TEST(AtomicFile, FullDeviceIsReportedInTheSystemsWords) {
    struct stat device {};
    if (::stat("/dev/full", &device) != 0 || !S_ISCHR(device.st_mode)) {
        GTEST_SKIP() << "no /dev/full";
    }
    EXPECT_EQ(writeFileAtomically(QStringLiteral("/dev/full"), QByteArray(4096, 'x')),
              QStringLiteral("No space left on device"));
    EXPECT_TRUE(QFileInfo(QStringLiteral("/dev/full")).exists());
}

// A file size limit makes the write fail halfway, as a full disk would:
// the reason is given and the old file stays.
TEST(AtomicFile, WriteStoppedHalfwayGivesTheReasonAndKeepsTheOldFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plan.quarv"));
    ASSERT_FALSE(writeFileAtomically(path, "old"));
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::optional<QString> error = writeFileAtomically(path, QByteArray(8192, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(error, QStringLiteral("File too large"));
    EXPECT_EQ(readFileBytes(path), QByteArray("old"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("plan.quarv")});
}

// The temporary file takes the target's name plus a suffix; with a name at
// the file system's length limit that file cannot be made, so the write
// fails after the target already exists. The old contents must survive.
TEST(AtomicFile, FailedWriteKeepsTheOldFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QString(250, QLatin1Char('p')));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the user's old program");
    }
    const std::optional<QString> error = writeFileAtomically(path, "replacement");
    ASSERT_TRUE(error);
    EXPECT_EQ(readFileBytes(path), QByteArray("the user's old program"));
}

}  // namespace
}  // namespace quarv
