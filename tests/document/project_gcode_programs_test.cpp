// The programs of a project file without a window, written to a folder as
// they are made: the same bytes as the programs held whole.

#include "document/project_gcode_programs.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "cam/gcode_export_plan.h"
#include "file_bytes.h"

namespace quarv {
namespace {

using testing::readFileBytes;

QByteArray everyKindProject() {
    return readFileBytes(QStringLiteral(QUARV_TEST_DATA_DIR "/golden/every_kind.quarv"));
}

TEST(ProjectGcodePrograms, WrittenToAFolderAreTheProgramsHeldWhole) {
    const QByteArray project = everyKindProject();
    const std::vector<PlateauProgram> held = exportProjectPrograms(project);
    QTemporaryDir dir;
    const std::vector<PlateauProgram> written = exportProjectPrograms(project, {}, dir.path());
    ASSERT_EQ(written.size(), held.size());
    ASSERT_FALSE(held.empty());
    for (std::size_t i = 0; i < held.size(); ++i) {
        ASSERT_TRUE(held[i].program) << held[i].message.toStdString();
        EXPECT_FALSE(written[i].program);
        EXPECT_EQ(written[i].path,
                  QDir(dir.path()).filePath(plateauProgramFileName(held[i].plateauId)));
        EXPECT_EQ(readFileBytes(*written[i].path), QByteArray::fromStdString(*held[i].program));
        EXPECT_EQ(written[i].message, held[i].message);
    }
}

TEST(ProjectGcodePrograms, AFileThatCannotBeWrittenIsThatPlateausFailure) {
    QTemporaryDir dir;
    // A file where the folder should be.
    const QString blocked = dir.filePath(QStringLiteral("programs"));
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const std::vector<PlateauProgram> written =
        exportProjectPrograms(everyKindProject(), {}, blocked);
    ASSERT_FALSE(written.empty());
    EXPECT_FALSE(written.front().path);
    EXPECT_FALSE(written.front().program);
    EXPECT_TRUE(written.front().message.startsWith(QStringLiteral("GCode export failed: ")))
        << written.front().message.toStdString();
}

}  // namespace
}  // namespace quarv
