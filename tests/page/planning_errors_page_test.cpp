// What the page says of a shape it cannot plan: the toolpath preview and the
// 3D preview name the shape and the reason, in the interface language, and
// say it again in the new one after a change; the G-code export skips it by
// name and writes the other shapes.

#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "page/editor_page.h"
#include "page/fake_dialogs.h"
#include "shapes/circle_item.h"
#include "shapes/rect_item.h"
#include "ui/snack_bar.h"

namespace quarv {
namespace {

struct PlanningErrorsPage : ::testing::Test {
    QTemporaryDir dir;
    QSettings settings{dir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat};
    testing::FakeFileDialogs files;
    testing::FakeFlowDialogs dialogs;
    std::unique_ptr<EditorPage> page;

    void SetUp() override {
        page = std::make_unique<EditorPage>(nullptr, &settings, &files, &dialogs);
        // 9 999 m by 0.2 mm for a 0.1 mm tool: beyond the planning budget.
        auto huge = std::make_shared<RectItem>("rect_huge", QPointF(0, 0), 9'999'000, 0.2);
        huge->name = QStringLiteral("Immense");
        huge->machining.area = CutArea::pocket;
        huge->machining.toolDiameterMm = 0.1;
        auto pocket = std::make_shared<CircleItem>("circle_1", QPointF(150, 60), 20);
        pocket->name = QStringLiteral("Rond");
        pocket->machining.area = CutArea::pocket;
        page->controller().addShape(huge);
        page->controller().addShape(pocket);
    }
};

TEST_F(PlanningErrorsPage, PreviewViewerAndExportNameTheShapeInTheInterfaceLanguage) {
    page->setLanguage(AppLanguage::english);
    page->toggleAllToolpaths();
    EXPECT_EQ(page->toolpathPreviewError(),
              std::optional<QString>("Immense: too many passes for this tool"));
    EXPECT_FALSE(page->effectiveToolpaths().empty());  // the circle's

    page->setLanguage(AppLanguage::francais);
    EXPECT_EQ(page->toolpathPreviewError(),
              std::optional<QString>("Immense: trop de passes pour cet outil"));

    page->setLanguage(AppLanguage::english);
    QTest::mouseClick(page->commandButton("preview.view3d"), Qt::LeftButton);
    EXPECT_TRUE(dialogs.viewersShown.empty());
    ASSERT_EQ(dialogs.toolpathErrorsShown.size(), 1u);
    EXPECT_EQ(dialogs.toolpathErrorsShown.front(),
              QStringList{"Immense: too many passes for this tool"});

    // The export skips it by name and writes the other shape.
    const QString path = dir.filePath(QStringLiteral("job.gcode"));
    dialogs.splitAnswer = false;  // two tools, one program
    files.answers = {path};
    QTest::mouseClick(page->commandButton("export.gcode"), Qt::LeftButton);
    EXPECT_EQ(page->snackBar()->currentMessage(),
              "GCode exported: " + path + " (too many passes, shapes skipped: Immense)");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray program = file.readAll();
    EXPECT_NE(program.indexOf("; Skip rect_huge: too many passes\n"), -1);
    EXPECT_NE(program.indexOf("; Shape circle_1 circle\n"), -1);
}

}  // namespace
}  // namespace quarv
