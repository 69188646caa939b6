/*
 * Checks reads of a regular file under a size bound, and how paths that lead to something else, or
 * to nothing, are told apart. The tests build real files, links, folders and pipes in temporary
 * directories and run tables of paths through the read, with readError turning a thrown
 * FormatError into a value that a table can hold. irregularFileReason and pathNamesNothing are
 * asked about some of the same paths, so that their answers stay in step with the error the read
 * gives.
 */
#include "utils/bounded_read.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "document/qt_print.h"
#include "file_bytes.h"
#include "support/fifo_watch.h"
#include "support/unresolved_paths.h"
#include "utils/format_error.h"

namespace quarv {
namespace {

using testing::FifoWatch;
using testing::UnresolvedPaths;
using testing::writeFileBytes;

// The error of a read, or nothing when it gave the bytes.
std::optional<QString> readError(const QString& path, qint64 maxBytes, QByteArray* bytes) {
    // When the read throws, the assignment does not happen and *bytes keeps what the caller put
    // there. Callers pass an empty array, so a refused read compares equal to no bytes. An
    // exception of another type passes through and fails the test.
    try {
        *bytes = readRegularFile(path, maxBytes);
    } catch (const FormatError& error) {
        return error.message();
    }
    return std::nullopt;
}

TEST(BoundedRead, ReadsARegularFileAndRefusesEverythingElse) {
    QTemporaryDir dir;
    const QString plan = dir.filePath(QStringLiteral("plan.txt"));
    ASSERT_TRUE(writeFileBytes(plan, "0123456789"));
    const QString linkToPlan = dir.filePath(QStringLiteral("link.txt"));
    ASSERT_TRUE(QFile::link(plan, linkToPlan));
    const QString linkToZero = dir.filePath(QStringLiteral("zero.txt"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), linkToZero));
    const QString dangling = dir.filePath(QStringLiteral("dangling.txt"));
    // The target is not created at any point, so the link exists but leads nowhere.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("gone")), dangling));

    struct Case {
        const char* name;
        QString path;
        qint64 maxBytes;
        std::optional<QString> error;
        QByteArray bytes;
    };
    // The bound is inclusive: the ten bytes pass with a bound of 10 and fail with 9, and the
    // message names the bound. /dev/zero has no end to reach, so it has to be refused for its
    // kind.
    const Case cases[] = {
        {"regular file", plan, 10, std::nullopt, "0123456789"},
        {"link to a regular file", linkToPlan, 100, std::nullopt, "0123456789"},
        {"one byte over the bound", plan, 9, QStringLiteral("File larger than 9 bytes."), {}},
        {"link to a device without end", linkToZero, 100, QStringLiteral("Not a regular file"), {}},
        {"folder", dir.path(), 100, QStringLiteral("Not a regular file"), {}},
        {"missing",
         dir.filePath(QStringLiteral("missing.txt")),
         100,
         QStringLiteral("No such file or directory"),
         {}},
        {"dangling link", dangling, 100, QStringLiteral("No such file or directory"), {}},
    };
    for (const Case& c : cases) {
        QByteArray bytes;
        EXPECT_EQ(readError(c.path, c.maxBytes, &bytes), c.error) << c.name;
        EXPECT_EQ(bytes, c.bytes) << c.name;
    }
}

// A pipe would hold the reader until someone writes into it: it is refused
// without being opened, also behind a link.
TEST(BoundedRead, APipeIsRefusedBeforeItIsOpened) {
    QTemporaryDir dir;
    const QString pipe = dir.filePath(QStringLiteral("pipe"));
    const FifoWatch watch(pipe);
    ASSERT_TRUE(watch.made());
    const QString link = dir.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(pipe, link));
    for (const QString& path : {pipe, link}) {
        QByteArray bytes;
        EXPECT_EQ(readError(path, 100, &bytes), QStringLiteral("Not a regular file"))
            << path.toStdString();
        EXPECT_EQ(irregularFileReason(path), QStringLiteral("Not a regular file"))
            << path.toStdString();
    }
    // Asked last, so that it covers the read and the reason query, on the pipe itself and through
    // the link.
    EXPECT_FALSE(watch.touched());
}

TEST(BoundedRead, OnlySomethingOtherThanARegularFileHasAReason) {
    QTemporaryDir dir;
    const QString plan = dir.filePath(QStringLiteral("plan.txt"));
    ASSERT_TRUE(writeFileBytes(plan, "x"));
    EXPECT_EQ(irregularFileReason(plan), std::nullopt);
    // A missing path has no reason either, so an empty result does not prove that a file is there.
    EXPECT_EQ(irregularFileReason(dir.filePath(QStringLiteral("missing"))), std::nullopt);
    EXPECT_EQ(irregularFileReason(dir.path()), QStringLiteral("Not a regular file"));
}

// A path that leads to no regular file is refused as a pipe or folder is; a
// dangling link names nothing, so a reader takes it as "no file yet".
TEST(BoundedRead, APathThatLeadsToNoFileIsRefusedAndADanglingLinkNamesNothing) {
    const UnresolvedPaths paths(QStringLiteral(".txt"));
    ASSERT_TRUE(paths.made());
    for (const auto& c : paths.cases()) {
        QByteArray bytes;
        EXPECT_EQ(pathNamesNothing(c.path), c.namesNothing) << c.name;
        EXPECT_EQ(irregularFileReason(c.path),
                  c.namesNothing ? std::nullopt
                                 : std::optional<QString>(QStringLiteral("Not a regular file")))
            << c.name;
        EXPECT_EQ(readError(c.path, 100, &bytes), c.namesNothing
                                                      ? QStringLiteral("No such file or directory")
                                                      : QStringLiteral("Not a regular file"))
            << c.name;
    }
    // Neither the queries nor the failed reads may create, remove or change anything in the
    // folder.
    EXPECT_EQ(paths.listing(), paths.listingBefore());
}

}  // namespace
}  // namespace quarv
