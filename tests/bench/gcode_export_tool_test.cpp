// The G-code export tool run as a user runs it, under a file-size limit.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>

namespace quarv {
namespace {

#ifdef QUARV_GCODE_EXPORT_TOOL

// A program larger than the limit fails as on a full disk: the tool says so
// and ends with 1, and leaves neither the program nor its temporary file.
TEST(GcodeExportTool, ProgramPastTheFileSizeLimitIsReportedAndLeavesNothing) {
    QTemporaryDir out;
    QProcess tool;
    tool.setChildProcessModifier([] {
        // The limit of `ulimit -f 4` and the signal as a shell leaves it.
        std::signal(SIGXFSZ, SIG_DFL);
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        rlimit small{};
        ::getrlimit(RLIMIT_FSIZE, &small);
        small.rlim_cur = 4096;
        ::setrlimit(RLIMIT_FSIZE, &small);
    });
    tool.start(QStringLiteral(QUARV_GCODE_EXPORT_TOOL),
               {QStringLiteral(QUARV_TEST_DATA_DIR "/golden/every_kind.quarv"), out.path()});
    ASSERT_TRUE(tool.waitForFinished(120000));
    EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit) << "ended by signal " << tool.exitCode();
    EXPECT_EQ(tool.exitCode(), 1);
    const QString errors = QString::fromUtf8(tool.readAllStandardError());
    EXPECT_TRUE(errors.contains(QStringLiteral("File too large"))) << errors.toStdString();
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

#endif

}  // namespace
}  // namespace quarv
