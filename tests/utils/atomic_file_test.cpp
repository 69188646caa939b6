#include "utils/atomic_file.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "document/qt_print.h"
#include "file_bytes.h"
#include "support/fifo_watch.h"
#include "support/unresolved_paths.h"

namespace quarv {
namespace {

using testing::FifoWatch;
using testing::readFileBytes;
using testing::UnresolvedPaths;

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

// Only a regular file is replaced. A pipe would hold the writer until
// someone reads it, a device would be written in place: both are refused
// before they are opened, and the link that names one stays a link.
TEST(AtomicFile, AnythingButARegularFileIsRefusedAndLeftAsItIs) {
    QTemporaryDir dir;
    const QString pipe = dir.filePath(QStringLiteral("pipe.gcode"));
    const FifoWatch watch(pipe);
    ASSERT_TRUE(watch.made());
    const QString linkToPipe = dir.filePath(QStringLiteral("link.gcode"));
    ASSERT_TRUE(QFile::link(pipe, linkToPipe));
    const QString linkToFull = dir.filePath(QStringLiteral("full.gcode"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), linkToFull));
    const QString folder = dir.filePath(QStringLiteral("folder.gcode"));
    ASSERT_TRUE(QDir().mkpath(folder));

    for (const QString& path : {pipe, linkToPipe, linkToFull, folder}) {
        EXPECT_EQ(writeFileAtomically(path, QByteArray(4096, 'x')),
                  QStringLiteral("Not a regular file"))
            << path.toStdString();
    }
    EXPECT_FALSE(watch.touched());
    EXPECT_TRUE(QFileInfo(linkToPipe).isSymLink());
    EXPECT_TRUE(QFileInfo(linkToFull).isSymLink());
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
              (QStringList{"folder.gcode", "full.gcode", "link.gcode", "pipe.gcode"}));
}

// A link to a regular file is followed: the file it names is replaced and
// the link stays.
TEST(AtomicFile, ALinkToARegularFileReplacesTheFileItNames) {
    QTemporaryDir dir;
    const QString plan = dir.filePath(QStringLiteral("plan.quarv"));
    ASSERT_FALSE(writeFileAtomically(plan, "old"));
    const QString link = dir.filePath(QStringLiteral("link.quarv"));
    ASSERT_TRUE(QFile::link(plan, link));
    EXPECT_FALSE(writeFileAtomically(link, "new"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readFileBytes(plan), QByteArray("new"));
}

// Links are followed to their end. A path that leads to no regular file (a
// loop of links, a path through a file) is refused and its folder stays as
// it was, links included; a dangling link into an existing folder makes the
// file it points to and stays a link.
TEST(AtomicFile, APathThatLeadsToNoFileIsRefusedAndADanglingLinkMakesItsTarget) {
    const UnresolvedPaths paths(QStringLiteral(".quarv"));
    ASSERT_TRUE(paths.made());
    for (const auto& c : paths.cases()) {
        EXPECT_EQ(writeFileAtomically(c.path, "new"),
                  c.namesNothing ? std::nullopt
                                 : std::optional<QString>(QStringLiteral("Not a regular file")))
            << c.name;
    }
    QStringList expected = paths.listingBefore();
    expected << QStringLiteral("missing.quarv: new");
    expected.sort();
    EXPECT_EQ(paths.listing(), expected);
}

// A chain of links ends at the file that is replaced.
TEST(AtomicFile, AChainOfLinksReplacesTheFileAtItsEnd) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("plans")));
    const QString plan = dir.filePath(QStringLiteral("plans/plan.quarv"));
    ASSERT_FALSE(writeFileAtomically(plan, "old"));
    const QString inner = dir.filePath(QStringLiteral("plans/inner.quarv"));
    ASSERT_TRUE(QFile::link(QStringLiteral("plan.quarv"), inner));
    const QString outer = dir.filePath(QStringLiteral("outer.quarv"));
    ASSERT_TRUE(QFile::link(QStringLiteral("plans/inner.quarv"), outer));
    EXPECT_FALSE(writeFileAtomically(outer, "new"));
    EXPECT_EQ(readFileBytes(plan), QByteArray("new"));
    EXPECT_TRUE(QFileInfo(outer).isSymLink());
    EXPECT_TRUE(QFileInfo(inner).isSymLink());
}

// Holds the process's file size limit at `bytes` while it lives, so that a
// write fails halfway as it would on a full disk.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) : previousHandler_(std::signal(SIGXFSZ, SIG_IGN)) {
        held_ = ::getrlimit(RLIMIT_FSIZE, &saved_) == 0;
        rlimit small = saved_;
        small.rlim_cur = bytes;
        held_ = held_ && ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit() {
        if (held_) {
            ::setrlimit(RLIMIT_FSIZE, &saved_);
        }
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool held() const { return held_; }

  private:
    rlimit saved_{};
    void (*previousHandler_)(int);
    bool held_ = false;
};

// A file size limit makes the write fail halfway, as a full disk would:
// the reason is given and the old file stays.
TEST(AtomicFile, WriteStoppedHalfwayGivesTheReasonAndKeepsTheOldFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plan.quarv"));
    ASSERT_FALSE(writeFileAtomically(path, "old"));
    std::optional<QString> error;
    {
        const FileSizeLimit limit(1024);
        ASSERT_TRUE(limit.held());
        error = writeFileAtomically(path, QByteArray(8192, 'x'));
    }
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

// The files of `dir` other than `name`: the temporary files of a write.
QFileInfoList temporaryFiles(const QTemporaryDir& dir, const QString& name) {
    QFileInfoList found;
    for (const QFileInfo& info : QDir(dir.path()).entryInfoList(QDir::Files)) {
        if (info.fileName() != name) {
            found.push_back(info);
        }
    }
    return found;
}

// Under a file size limit the system raises SIGXFSZ at the write that passes
// it, and the default action ends the program, leaving its temporary file.
// With the signal ignored, as the program does at start, the write fails,
// the reason is given, the old file stays and no temporary is left. Each
// case runs in a child process, whose limit and signals are its own.
TEST(AtomicFile, WritePastTheFileSizeLimitFailsOnceTheSignalIsIgnored) {
    struct Case {
        const char* name;
        bool ignored;
    };
    for (const Case c : {Case{"default action", false}, Case{"signal ignored", true}}) {
        QTemporaryDir dir;
        const QString name = QStringLiteral("plan.quarv");
        const QString path = dir.filePath(name);
        ASSERT_FALSE(writeFileAtomically(path, "old"));
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::signal(SIGXFSZ, SIG_DFL);
            if (c.ignored) {
                ignoreFileSizeLimitSignal();
            }
            const rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            rlimit small{};
            ::getrlimit(RLIMIT_FSIZE, &small);
            small.rlim_cur = 1024;
            if (::setrlimit(RLIMIT_FSIZE, &small) != 0) {
                ::_exit(2);
            }
            const std::optional<QString> error = writeFileAtomically(path, QByteArray(8192, 'x'));
            ::_exit(error == QStringLiteral("File too large") ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child) << c.name;
        EXPECT_EQ(readFileBytes(path), QByteArray("old")) << c.name;
        if (c.ignored) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name << " " << status;
            EXPECT_TRUE(temporaryFiles(dir, name).isEmpty()) << c.name;
        } else {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ)
                << c.name << " " << status;
            EXPECT_EQ(temporaryFiles(dir, name).size(), 1) << c.name;
        }
    }
}

// Each part is in the file beside the target as soon as it is handed over,
// and the target holds them all, in order, once the write is done.
TEST(AtomicFile, PartsReachTheFileAsTheyAreMade) {
    QTemporaryDir dir;
    const QString name = QStringLiteral("plan.quarv");
    const QString path = dir.filePath(name);
    ASSERT_FALSE(writeFileAtomically(path, "old"));
    std::vector<qint64> sizesSeen;
    const std::optional<QString> error = writeFileAtomically(path, [&](const FileWriter& write) {
        for (const std::string_view part : {"{\n", "  \"shapes\": []", "\n}\n"}) {
            write(part);
            const QFileInfoList temporary = temporaryFiles(dir, name);
            sizesSeen.push_back(temporary.size() == 1 ? temporary.front().size() : -1);
        }
        EXPECT_EQ(readFileBytes(path), QByteArray("old"));
    });
    EXPECT_FALSE(error);
    EXPECT_EQ(sizesSeen, (std::vector<qint64>{2, 16, 19}));
    EXPECT_EQ(readFileBytes(path), QByteArray("{\n  \"shapes\": []\n}\n"));
    EXPECT_TRUE(temporaryFiles(dir, name).isEmpty());
}

// A maker that gives up halfway (an exception) leaves the old file and no
// temporary behind, and its exception reaches the caller.
TEST(AtomicFile, MakerThatThrowsKeepsTheOldFile) {
    QTemporaryDir dir;
    const QString name = QStringLiteral("plan.quarv");
    const QString path = dir.filePath(name);
    ASSERT_FALSE(writeFileAtomically(path, "old"));
    EXPECT_THROW(writeFileAtomically(path,
                                     [](const FileWriter& write) {
                                         write("half of the new text");
                                         throw std::runtime_error("cannot go on");
                                     }),
                 std::runtime_error);
    EXPECT_EQ(readFileBytes(path), QByteArray("old"));
    EXPECT_TRUE(temporaryFiles(dir, name).isEmpty());
}

// After a part fails, the later ones are dropped and the first reason is
// the one given.
TEST(AtomicFile, PartsAfterAFailedOneAreDropped) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plan.quarv"));
    ASSERT_FALSE(writeFileAtomically(path, "old"));
    int parts = 0;
    std::optional<QString> error;
    {
        const FileSizeLimit limit(1024);
        ASSERT_TRUE(limit.held());
        error = writeFileAtomically(path, [&parts](const FileWriter& write) {
            for (; parts < 3; ++parts) {
                write(std::string(4096, 'x'));
            }
        });
    }
    EXPECT_EQ(parts, 3);
    EXPECT_EQ(error, QStringLiteral("File too large"));
    EXPECT_EQ(readFileBytes(path), QByteArray("old"));
}

}  // namespace
}  // namespace quarv
