// The main road through the real page: shapes added from the add bar, a
// program exported from the top bar, the project saved and opened again.
#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "document/project_writer.h"
#include "page/editor_page.h"
#include "page/fake_dialogs.h"
#include "ui/snack_bar.h"

namespace quarv {
namespace {

using testing::FakeFileDialogs;
using testing::FakeFlowDialogs;

struct MainRoad : ::testing::Test {
    QTemporaryDir dir;
    QSettings settings{dir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat};
    FakeFileDialogs files;
    FakeFlowDialogs questions;
    std::unique_ptr<EditorPage> page;

    void SetUp() override {
        page = std::make_unique<EditorPage>(nullptr, &settings, &files, &questions);
        page->resize(1400, 900);
        page->show();
        QCoreApplication::processEvents();
    }

    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    static QByteArray read(const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    std::string snapshot() { return encodeHistorySnapshot(page->controller(), page->pageValues()); }
};

TEST_F(MainRoad, AddedShapesExportAsTheExportersProgram) {
    const auto adds = page->addShapeButtons();
    ASSERT_EQ(adds.size(), 5u);
    QTest::mouseClick(adds[0], Qt::LeftButton);
    QTest::mouseClick(adds[1], Qt::LeftButton);
    EditorController& c = page->controller();
    ASSERT_EQ(c.shapes().size(), 2u);
    c.shapes().front()->machining.area = CutArea::pocket;
    c.refresh();

    files.answers.push_back(path("job"));
    QTest::mouseClick(page->gcodeButton(), Qt::LeftButton);
    EXPECT_EQ(questions.responsibilityAsked, 1);
    EXPECT_TRUE(questions.splitAsked.empty());

    GCodeExporter reference;
    const ShapeList ordered = page->orderedShapesForExecution();
    const std::string expected = reference.exportProgram(ordered, ordered, c.gcodeOriginMm());
    EXPECT_EQ(read(path("job.gcode")).toStdString(), expected);
    EXPECT_NE(expected.find("; Shape " + c.shapes().front()->id().toStdString()),
              std::string::npos);
    EXPECT_EQ(page->snackBar()->currentMessage(),
              QStringLiteral("GCode exported: ") + path("job.gcode"));
}

TEST_F(MainRoad, ThreeToolsGiveOneProgramPerTool) {
    EditorController& c = page->controller();
    page->addRect();
    page->addCircle();
    page->addLine();
    c.shapes()[0]->machining.toolDiameterMm = 2;
    c.shapes()[1]->machining.toolDiameterMm = 6;
    c.shapes()[2]->machining.toolType = ToolType::laser;
    for (const ShapePtr& shape : c.shapes()) {
        shape->machining.toolPresetId.reset();
    }
    c.refresh();
    questions.splitAnswer = true;
    files.answers.push_back(path("job.gcode"));
    QTest::mouseClick(page->gcodeButton(), Qt::LeftButton);
    ASSERT_EQ(questions.splitAsked, std::vector<int>{3});
    for (const char* name : {"job_T1.gcode", "job_T2.gcode", "job_T3.gcode"}) {
        EXPECT_FALSE(read(path(name)).isEmpty()) << name;
    }
    EXPECT_NE(read(path("job_T3.gcode")).indexOf("(LASER)"), -1);
    EXPECT_EQ(page->snackBar()->currentMessage(), QStringLiteral("GCode exported: 3 fichiers."));
}

TEST_F(MainRoad, SavedProjectOpensAsTheSameDocument) {
    page->addRect();
    page->addText();
    page->addPath();
    page->controller().shapes().front()->name = QStringLiteral("Socle");
    page->controller().refresh();
    const std::string before = snapshot();
    EXPECT_TRUE(page->history().hasUnsavedProjectChanges());

    files.answers.push_back(path("wing.QRV"));
    ASSERT_TRUE(page->projectFlows().saveProjectToFile());
    EXPECT_TRUE(QFile::exists(path("wing.quarv")));
    EXPECT_FALSE(page->history().hasUnsavedProjectChanges());

    // The plateau holds shapes: a new project asks first.
    page->projectFlows().newProject();
    EXPECT_EQ(questions.newProjectAsked, 1);
    EXPECT_TRUE(page->controller().allShapes().empty());

    files.answers.push_back(path("wing.quarv"));
    page->projectFlows().openProjectFromFile();
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(page->projectFlows().projectTitle(), QStringLiteral("wing"));
    EXPECT_FALSE(page->history().hasUnsavedProjectChanges());

    // An empty new document with nothing unsaved starts without asking.
    page->projectFlows().newProject();
    EXPECT_EQ(questions.newProjectAsked, 2);
    page->projectFlows().newProject();
    EXPECT_EQ(questions.newProjectAsked, 2);
}

}  // namespace
}  // namespace quarv
