#include "utils/atomic_file.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace quarv {
namespace {

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(AtomicFile, ReplacesAnExistingFileAndLeavesNoTemporaryBehind) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plan.quarv"));
    ASSERT_FALSE(writeFileAtomically(path, "old contents that are longer"));
    EXPECT_FALSE(writeFileAtomically(path, "new"));
    EXPECT_EQ(readAll(path), QByteArray("new"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("plan.quarv")});
}

TEST(AtomicFile, MissingFolderIsReportedAsAnError) {
    QTemporaryDir dir;
    const std::optional<QString> error =
        writeFileAtomically(dir.filePath(QStringLiteral("missing/plan.quarv")), "x");
    ASSERT_TRUE(error);
    EXPECT_FALSE(error->isEmpty());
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
    EXPECT_EQ(readAll(path), QByteArray("the user's old program"));
}

}  // namespace
}  // namespace quarv
