// The main road through the real page: shapes added from the add bar, a
// program exported from the top bar, the project saved and opened again.
#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

#include "cam/gcode_exporter.h"
#include "document/history_snapshot_encoder.h"
#include "document/project_gcode_programs.h"
#include "document/project_writer.h"
#include "file_bytes.h"
#include "page/editor_page.h"
#include "page/fake_dialogs.h"
#include "page/page_fixture.h"
#include "shapes/circle_item.h"
#include "shapes/rect_item.h"
#include "shapes/text_font_library.h"
#include "shapes/text_item.h"
#include "ui/side_panel/side_panel.h"
#include "ui/side_panel/side_panel_test_page.h"
#include "ui/snack_bar.h"

namespace quarv {
namespace {

using testing::readFileBytes;

struct MainRoad : ShownPageFixture {
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    std::string snapshot() {
        return encodeHistorySnapshot(page->controller().document, page->controller().view);
    }

    // Saves the project and exports it as the command-line tool does: the
    // active plateau's result, or an empty one when there is none.
    PlateauProgram commandLineProgram(const char* name) {
        files.answers.push_back(path(name));
        if (!page->projectFlows().saveProjectToFile()) {
            return {};
        }
        for (PlateauProgram& program : exportProjectPrograms(readFileBytes(path(name)))) {
            if (program.plateauId == page->controller().view.activePlateauId) {
                return program;
            }
        }
        return {};
    }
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

    ToolpathPlanner reference;
    const ShapeList ordered = page->orderedShapesForExecution();
    const std::string expected =
        exportProgram(reference, ordered, ordered, c.gcodeOriginMm()).gcode;
    EXPECT_EQ(readFileBytes(path("job.gcode")).toStdString(), expected);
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
        EXPECT_FALSE(readFileBytes(path(name)).isEmpty()) << name;
    }
    EXPECT_NE(readFileBytes(path("job_T3.gcode")).indexOf("(LASER)"), -1);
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

// A new text with a 6 mm tool in an inside profile gives no toolpath: the
// preview and the inspector say why, the window's export and the command-line
// export both name it, and the program keeps its skip comment.
TEST_F(MainRoad, TextWithoutToolpathIsExplainedAndNamed) {
    ASSERT_TRUE(TextFontLibrary::fontFor(TextVectorFont::robotoRegular))
        << "the runtime assets were not started";
    EditorController& c = page->controller();
    page->addRect();
    page->addText();
    ASSERT_EQ(c.shapes().size(), 2u);
    const ShapePtr text = c.shapes()[1];
    text->machining.toolPresetId.reset();
    text->machining.toolDiameterMm = 6;
    text->machining.area = CutArea::contour;
    c.select(text);
    page->toggleAllToolpaths();
    const QString why =
        QString::fromUtf8("Aucune trajectoire : l'outil de 6 mm est trop large pour cette forme.");
    EXPECT_EQ(page->toolpathPreviewError(), text->name + ": " + why);
    const auto labels = page->inspector()->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                            [&why](const QLabel* label) { return label->text().contains(why); }));

    files.answers.push_back(path("window.gcode"));
    QTest::mouseClick(page->gcodeButton(), Qt::LeftButton);
    const QString notice = " (aucune trajectoire, formes ignorees : " + text->name + ")";
    EXPECT_EQ(page->snackBar()->currentMessage(),
              "GCode exported: " + path("window.gcode") + notice);
    const QByteArray window = readFileBytes(path("window.gcode"));
    EXPECT_NE(window.indexOf("; Skip " + text->id().toUtf8() + ": no toolpath\n"), -1);

    const PlateauProgram active = commandLineProgram("job.quarv");
    ASSERT_EQ(active.plateauId, c.view.activePlateauId);
    ASSERT_TRUE(active.program) << active.message.toStdString();
    EXPECT_EQ(QByteArray::fromStdString(*active.program), window);
    EXPECT_EQ(active.message, notice);
}

// A pocket 3e8 mm wide cannot be planned (its planning throws): with the
// preview on, the page names it wherever it plans, the other shape is still
// drawn and printed, and the export refuses it by name.
TEST_F(MainRoad, ShapeThatCannotBePlannedIsNamedWhereverItIsPlanned) {
    EditorController& c = page->controller();
    page->addRect();
    const ShapePtr plain = c.shapes().front();
    auto huge = std::make_shared<RectItem>("rect_huge", QPointF(0, 300), 3e8, 100);
    huge->name = QStringLiteral("Immense");
    huge->machining.area = CutArea::pocket;
    c.addShape(huge);
    c.refresh();
    const QString line = QStringLiteral("Immense: segment too long for the clearance test");

    page->toggleAllToolpaths();
    EXPECT_EQ(page->toolpathPreviewError(), line);
    const PreviewContourList drawn = page->effectiveToolpaths();
    ASSERT_FALSE(drawn.empty());
    for (const auto& contour : drawn) {
        EXPECT_EQ(contour->shapeId, plain->id());
    }

    page->openWorkspace3dViewer();
    EXPECT_EQ(questions.toolpathErrorsShown, std::vector<QStringList>{{line}});

    QTest::mouseClick(page->gcodeButton(), Qt::LeftButton);
    EXPECT_EQ(page->snackBar()->currentMessage(),
              QStringLiteral("Immense : Valeur hors limites (Taille)."));
    EXPECT_EQ(questions.responsibilityAsked, 0);

    questions.pdfOptionsAnswer = PdfExportOptions{true, false, false};
    files.answers.push_back(path("view.pdf"));
    page->pdfExport().exportWorkspacePdf();
    EXPECT_FALSE(readFileBytes(path("view.pdf")).isEmpty());
}

// The same width typed in the inspector with the preview on is refused as
// out of range; the page goes on and takes the next width.
TEST_F(MainRoad, TypedWidthBeyondTheLimitIsRefusedWithThePreviewOn) {
    EditorController& c = page->controller();
    page->addRect();
    auto rect = std::dynamic_pointer_cast<RectItem>(c.shapes().front());
    ASSERT_TRUE(rect);
    rect->machining.area = CutArea::pocket;
    rect->cornerRadiusMm = 0;
    c.select(rect);
    page->toggleAllToolpaths();
    page->inspector()->tabs()->setCurrentIndex(0);
    QCoreApplication::processEvents();
    const double width = rect->widthMm;

    InspectorNumberField* field = testing::numberField(page->inspector(), "Largeur (mm)");
    ASSERT_NE(field, nullptr);
    testing::typeAndSubmit(field, "300000000");
    EXPECT_EQ(rect->widthMm, width);
    EXPECT_FALSE(page->toolpathPreviewError());

    testing::typeAndSubmit(testing::numberField(page->inspector(), "Largeur (mm)"), "120");
    EXPECT_EQ(rect->widthMm, 120);
    EXPECT_FALSE(page->effectiveToolpaths().empty());
}

// A tile of the execution order selects its shape: the shape list keeps
// each shape once, and the project saved afterwards opens again.
TEST_F(MainRoad, ExecutionTileSelectsItsShapeAndKeepsTheOthers) {
    page->addRect();
    page->addCircle();
    page->addLine();
    EditorController& c = page->controller();
    const ShapeList before = c.shapes();
    ASSERT_EQ(before.size(), 3u);

    page->focusShapeFromExecutionTile(before[1]->id());
    EXPECT_EQ(c.shapes(), (ShapeList{before[0], before[2], before[1]}));
    EXPECT_EQ(c.view.selection, ShapeList{before[1]});

    files.answers.push_back(path("tiles.quarv"));
    ASSERT_TRUE(page->projectFlows().saveProjectToFile());
    files.answers.push_back(path("tiles.quarv"));
    page->projectFlows().openProjectFromFile();
    EXPECT_EQ(page->projectFlows().projectTitle(), QStringLiteral("tiles"));
    EXPECT_EQ(c.shapes().size(), 3u);
}

// New fits the view at once, as the start-up did, without waiting for a
// resize of the window.
TEST_F(MainRoad, NewProjectFitsTheView) {
    EditorController& c = page->controller();
    ASSERT_TRUE(c.view.cameraInitialized);
    const double fittedPpm = c.view.ppm;
    const QPointF fittedPan = c.view.pan;
    c.setPpm(QPointF(0, 0), fittedPpm * 3);
    c.panBy(QPointF(33, 44));
    page->addRect();

    page->projectFlows().newProject();
    EXPECT_TRUE(c.view.cameraInitialized);
    EXPECT_DOUBLE_EQ(c.view.ppm, fittedPpm);
    EXPECT_NEAR(c.view.pan.x(), fittedPan.x(), 1e-9);
    EXPECT_NEAR(c.view.pan.y(), fittedPan.y(), 1e-9);
}

// The command-line export of a saved project writes the bytes the window
// writes: every shape kind, TrueType and single-stroke text, a pocket with
// an island that is not machined, and a V-carved TrueType text.
TEST_F(MainRoad, CommandLineProgramIsTheWindowsProgram) {
    ASSERT_TRUE(TextFontLibrary::fontFor(TextVectorFont::robotoRegular))
        << "the runtime assets were not started";
    EditorController& c = page->controller();
    page->addRect();
    page->addCircle();
    page->addLine();
    page->addPath();
    ASSERT_EQ(c.shapes().size(), 4u);
    auto pocket = std::dynamic_pointer_cast<RectItem>(c.shapes()[0]);
    ASSERT_TRUE(pocket);
    pocket->widthMm = 80;
    pocket->heightMm = 50;
    pocket->machining.area = CutArea::pocket;
    pocket->contourGroupId = QStringLiteral("g");
    auto island = std::make_shared<CircleItem>("circle_0900", pocket->position, 8);
    island->contourGroupId = QStringLiteral("g");
    island->isMachiningEnabled = false;
    c.shapes().push_back(island);

    const QPointF middle = pocket->position;
    auto trueType =
        std::make_shared<TextItem>("text_0901", middle + QPointF(0, 80), QStringLiteral("Quarv"),
                                   20, TextVectorFont::robotoRegular);
    auto singleStroke = std::make_shared<TextItem>("text_0902", middle + QPointF(0, 120),
                                                   QStringLiteral("Quarv"), 20);
    auto carved = std::make_shared<TextItem>("text_0903", middle + QPointF(0, 160),
                                             QStringLiteral("Ov"), 30, TextVectorFont::robotoBold);
    for (const auto& text : {trueType, singleStroke, carved}) {
        text->machining = pocket->machining;
        text->machining.area = CutArea::contour;
        c.shapes().push_back(text);
    }
    // A tool that fits inside the strokes of the letters.
    trueType->machining.toolPresetId.reset();
    trueType->machining.toolDiameterMm = 1;
    MachiningSettings& v = carved->machining;
    v.toolPresetId.reset();
    v.area = CutArea::vCarve;
    v.toolType = ToolType::vBit;
    v.toolDiameterMm = 6;
    v.vBitAngleDeg = 60;
    v.vBitTipDiameterMm = 0.2;
    v.depthMm = 2;
    v.passDepthMm = 1;
    c.refresh();

    questions.splitAnswer = false;
    files.answers.push_back(path("window.gcode"));
    QTest::mouseClick(page->gcodeButton(), Qt::LeftButton);
    ASSERT_EQ(page->snackBar()->currentMessage(),
              QStringLiteral("GCode exported: ") + path("window.gcode"));
    const QByteArray window = readFileBytes(path("window.gcode"));
    EXPECT_NE(window.indexOf("; V-Carve angle"), -1);
    EXPECT_NE(window.indexOf("; Shape text_0901"), -1);
    EXPECT_NE(window.indexOf("; Shape text_0902"), -1);
    EXPECT_EQ(window.indexOf("; Shape circle_0900"), -1);

    const PlateauProgram active = commandLineProgram("job.quarv");
    ASSERT_EQ(active.plateauId, c.view.activePlateauId);
    ASSERT_TRUE(active.program) << active.message.toStdString();
    EXPECT_EQ(QByteArray::fromStdString(*active.program), window);
}

}  // namespace
}  // namespace quarv
