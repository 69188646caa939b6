// The page's 3D preview button: the viewer over the active plateau, or the
// list of shapes whose toolpaths cannot be computed.
#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "page/editor_page.h"
#include "page/fake_dialogs.h"
#include "shapes/circle_item.h"
#include "shapes/rect_item.h"
#include "shapes/watermark_item.h"

namespace quarv {
namespace {

// The tests and the page share the same shape objects, so a later change to `frame` reaches the
// page's document. Members are destroyed in reverse order of declaration, so `page` goes before
// the `settings` and `dialogs` it was given by pointer; keep it declared after them.
struct ViewerFixture : ::testing::Test {
    QTemporaryDir dir;
    // `dir` must stay declared before this, since its path is used here. The ini file in a
    // temporary folder keeps the user's own preferences out of the tests.
    QSettings settings{dir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat};
    testing::FakeFlowDialogs dialogs;
    std::unique_ptr<EditorPage> page;
    std::shared_ptr<RectItem> frame = std::make_shared<RectItem>("rect_1", QPointF(60, 60), 60, 40);
    std::shared_ptr<CircleItem> hole =
        std::make_shared<CircleItem>("circle_1", QPointF(150, 60), 20);
    std::shared_ptr<WatermarkItem> mark = std::make_shared<WatermarkItem>(
        QByteArray(), QStringLiteral("wm"), QSizeF(10, 10), QPointF(5, 5), 10, 10, 0.5);

    void SetUp() override {
        page = std::make_unique<EditorPage>(nullptr, &settings, nullptr, &dialogs);
        frame->name = QStringLiteral("Cadre");
        hole->machining.area = CutArea::pocket;
        // The frame is added before the hole, the opposite of the execution order set below, so a
        // test can tell which of the two orders was followed.
        for (const ShapePtr& shape : ShapeList{frame, mark, hole}) {
            page->controller().addShape(shape);
        }
        // The hole is cut first.
        page->controller().document.executionOrderShapeIds = {QStringLiteral("circle_1"),
                                                              QStringLiteral("rect_1")};
    }
};

TEST_F(ViewerFixture, ButtonOpensTheViewerOverTheActivePlateau) {
    QToolButton* button = page->commandButton("preview.view3d");
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);

    ASSERT_EQ(dialogs.viewersShown.size(), 1u);
    EXPECT_TRUE(dialogs.toolpathErrorsShown.empty());
    const Workspace3DViewerArguments& shown = dialogs.viewersShown.front();
    const EditorController& c = page->controller();
    EXPECT_EQ(shown.shapes, c.shapes());  // watermark included
    EXPECT_EQ(shown.workAreaMm, c.workAreaMm());
    EXPECT_EQ(shown.plateThicknessMm, c.plateThicknessMm());
    EXPECT_EQ(shown.gcodeOriginMm, c.gcodeOriginMm());
    // The previews in execution order: the hole's, then the frame's.
    ASSERT_NE(shown.previews, nullptr);
    // The exact count is left to the planner at the end of the test; two is only what the checks
    // of both ends need.
    ASSERT_GE(shown.previews->size(), 2u);
    EXPECT_EQ(shown.previews->front().shapeId, "circle_1");
    EXPECT_EQ(shown.previews->back().shapeId, "rect_1");
    ToolpathPlanner planner;
    const ShapeList ordered{hole, frame};
    EXPECT_EQ(shown.previews->size(), planner.buildToolpathPreview(ordered, ordered, {}).size());
}

TEST_F(ViewerFixture, FailingToolpathsAreListedInsteadOfTheViewer) {
    frame->machining.toolType = ToolType::vBit;  // a V-bit outside the V-carve area
    page->controller().refresh();
    page->openWorkspace3dViewer();
    EXPECT_TRUE(dialogs.viewersShown.empty());
    ASSERT_EQ(dialogs.toolpathErrorsShown.size(), 1u);
    // One line for the one failing shape, opened by the name given in `SetUp`; the hole, left as
    // it was, adds none.
    EXPECT_EQ(dialogs.toolpathErrorsShown.front(),
              QStringList{"Cadre: Une fraise en V nécessite le mode Gravure en V."});
}

}  // namespace
}  // namespace quarv
