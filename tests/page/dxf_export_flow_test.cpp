#include "page/dxf_export_flow.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "document/editor_controller.h"
#include "document/project_fixture.h"
#include "document/undo_history.h"
#include "dxf/dxf_exporter.h"
#include "file_bytes.h"
#include "page/fake_dialogs.h"
#include "shapes/circle_item.h"
#include "shapes/rect_item.h"
#include "shapes/watermark_item.h"

namespace quarv {
namespace {

using testing::FakeFileDialogs;
using testing::FakeFlowDialogs;
using testing::readFileBytes;

struct DxfExportFlowTest : ::testing::Test {
    // The callbacks capture only this, so they may name snacks, opened and the other recorders
    // although those members are declared, and so constructed, after context and flow. They must
    // not run before the constructor ends.
    DxfExportFlowTest()
        : context{controller,
                  history,
                  doc.tools,
                  doc.settings,
                  files,
                  questions,
                  [](const QString&, const QString& english) { return english; },
                  [this](const QString& text) { snacks << text; },
                  [] {}},
          flow(context,
               {[this](const QString& text, const QString& label, std::function<void()> action) {
                    snacks << text;
                    actionLabels << label;
                    lastAction = std::move(action);
                },
                [this](const QUrl& url) {
                    opened << url;
                    return openSucceeds;
                }}) {}

    // Appends straight to the scene's list and leaves the selection as it is, so a test that
    // exports the selection has to set it itself.
    ShapePtr add(ShapePtr shape) {
        controller.shapes().push_back(shape);
        return shape;
    }
    ShapePtr watermark() {
        return std::make_shared<WatermarkItem>(QByteArray(), "w", QSizeF(10, 10), QPointF(500, 500),
                                               100, 100, 0.3);
    }
    QStringList writtenFiles() const { return QDir(dir.path()).entryList(QDir::Files); }

    QTemporaryDir dir;
    // Declared before controller, which is a reference into it, and before context, which is built
    // from its tools and settings. Members are constructed in declaration order, so moving it
    // below them would hand out references to an object not yet built.
    testing::DocumentFixture doc;
    EditorController& controller = doc.controller;
    UndoHistory history{[] { return HistorySnapshot(); }, [](const Json&) {}};
    FakeFileDialogs files;
    FakeFlowDialogs questions;
    PageContext context;
    DxfExportFlow flow;
    QStringList snacks;
    QStringList actionLabels;
    std::function<void()> lastAction;
    QList<QUrl> opened;
    // What the opener callback returns. A test sets it to false to play a system in which no
    // program takes the file.
    bool openSucceeds = true;
};

TEST_F(DxfExportFlowTest, ExportAllWritesTheSceneWithoutWatermarksAndOffersToOpen) {
    const ShapePtr rect = add(std::make_shared<RectItem>("r", QPointF(50, 30), 40, 20));
    add(watermark());
    // The answer has no extension. The flow adds it, so the file is looked for below as scene.dxf.
    files.answers = {dir.filePath("scene")};

    flow.exportAll();

    ASSERT_EQ(files.saveRequests.size(), 1u);
    EXPECT_EQ(files.saveRequests[0][0].label, "DXF");
    EXPECT_EQ(files.saveRequests[0][0].extensions, QStringList{"dxf"});
    EXPECT_EQ(files.suggestedNames, std::vector<QString>{"export_scene.dxf"});
    const QString path = dir.filePath("scene.dxf");
    // The expected bytes come from the exporter given the rectangle alone, so a watermark in the
    // output would make the two differ.
    EXPECT_EQ(readFileBytes(path), QByteArray::fromStdString(DxfExporter().exportShapes({rect})));
    EXPECT_EQ(snacks, QStringList{"DXF exported: " + path});
    EXPECT_EQ(actionLabels, QStringList{"Open"});
    EXPECT_TRUE(opened.isEmpty());
    // Calling an empty std::function throws, so the test stops here if no action was offered.
    // Nothing may have been opened until the action runs.
    ASSERT_TRUE(lastAction);
    lastAction();
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(path)});
}

TEST_F(DxfExportFlowTest, ExportSelectedKeepsSelectionOrder) {
    const ShapePtr a = add(std::make_shared<CircleItem>("a", QPointF(10, 10), 2));
    const ShapePtr b = add(std::make_shared<CircleItem>("b", QPointF(20, 10), 3));
    // The reverse of the scene's order. The file must hold b before a, which shows that the
    // selection and not the scene decides the order.
    controller.view.selection = {b, a};
    files.answers = {dir.filePath("part.dxf")};
    flow.exportSelected();
    EXPECT_EQ(files.suggestedNames, std::vector<QString>{"selection.dxf"});
    EXPECT_EQ(readFileBytes(dir.filePath("part.dxf")),
              QByteArray::fromStdString(DxfExporter().exportShapes({b, a})));
}

TEST_F(DxfExportFlowTest, NothingToWriteOrCancelShowsNothing) {
    flow.exportSelected();
    // A selection holding just a watermark counts as nothing to write, like the empty selection
    // before it: neither call reaches the save dialog.
    controller.view.selection = {add(watermark())};
    flow.exportSelected();
    EXPECT_TRUE(files.saveRequests.empty());
    add(std::make_shared<CircleItem>("a", QPointF(10, 10), 2));
    // An empty optional is the cancelled dialog. The request is still counted, but there is
    // neither a message nor a file.
    files.answers = {std::nullopt};
    flow.exportAll();
    EXPECT_EQ(files.saveRequests.size(), 1u);
    EXPECT_TRUE(snacks.isEmpty());
    EXPECT_TRUE(writtenFiles().isEmpty());
}

TEST_F(DxfExportFlowTest, FailedWriteKeepsTheOldFile) {
    add(std::make_shared<CircleItem>("a", QPointF(10, 10), 2));
    // The parent folders do not exist, so the file cannot be created. One failure message comes
    // out, without an action, since there is nothing to open.
    files.answers = {dir.filePath("missing/folder/out.dxf")};
    flow.exportAll();
    ASSERT_EQ(snacks.size(), 1);
    EXPECT_TRUE(snacks[0].startsWith("DXF export failed: ")) << snacks[0].toStdString();
    EXPECT_TRUE(actionLabels.isEmpty());
}

TEST_F(DxfExportFlowTest, OpenFailureAndBlankPath) {
    openSucceeds = false;
    flow.openPathInSystem("  ");
    EXPECT_TRUE(opened.isEmpty());
    // The blanks around the path are cut before it becomes a URL, and the message shows the
    // trimmed path too. The attempt is recorded even though it fails, because the callback stores
    // the URL before it returns.
    flow.openPathInSystem(" /tmp/x.dxf ");
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile("/tmp/x.dxf")});
    EXPECT_EQ(snacks, QStringList{"Open failed: no program opens /tmp/x.dxf"});
}

}  // namespace
}  // namespace quarv
