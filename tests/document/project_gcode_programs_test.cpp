// The programs of a project file without a window, written to a folder as
// they are made: the same bytes as the programs held whole.

#include "document/project_gcode_programs.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "cam/gcode_export_plan.h"
#include "cam/planning_budget.h"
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

// A pocket 1e8 mm wide and 100 mm high read back at the 10 km bound, with a
// 6 mm tool in 3 passes: its passes along the walls would be tested at
// every step for minutes. It is skipped by name before that work, and the
// plateau's other pocket is written.
TEST(ProjectGcodePrograms, APocketReadBackAtTheBoundIsSkippedByNameBeforeItsWork) {
    const QByteArray project = R"({"format":"qrv","version":2,"shapes":[],
        "foamPlateaus":[{"id":"plateau_1","name":"Plateau 1","size":{"width":420,"height":650},
        "thickness":18,"shapes":[
        {"type":"rect","id":"rect_0001","name":"Socle","position":{"x":100,"y":100},
         "widthMm":80,"heightMm":60,"machining":{"area":"pocket"}},
        {"type":"rect","id":"rect_0002","name":"Immense","position":{"x":0,"y":300},
         "widthMm":1e8,"heightMm":100,"cornerRadiusMm":0,
         "machining":{"area":"pocket","toolDiameterMm":6,"depthMm":9,"passDepthMm":3}}]}],
        "activePlateauId":"plateau_1"})";
    const double before = PlanningBudget::takenOnThread();
    const std::vector<PlateauProgram> programs = exportProjectPrograms(project);
    EXPECT_LT(PlanningBudget::takenOnThread() - before, 1e9) << "work charged, in ns";
    ASSERT_EQ(programs.size(), 1u);
    ASSERT_TRUE(programs[0].program) << programs[0].message.toStdString();
    EXPECT_EQ(programs[0].message.toStdString(), " (trop de passes, formes ignorees : Immense)");
    EXPECT_NE(programs[0].program->find("; Skip rect_0002: too many passes\n"), std::string::npos);
    EXPECT_NE(programs[0].program->find("; Shape rect_0001 rect\n"), std::string::npos);
}

}  // namespace
}  // namespace quarv
