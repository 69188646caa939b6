// A drawing imported and saved through the page's buttons: the undo step it
// makes, and the project the drawing tool writes on the same road.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

#include "document/history_snapshot_encoder.h"
#include "document/project_writer.h"
#include "document/undo_history.h"
#include "drawing_road.h"
#include "file_bytes.h"
#include "page/page_fixture.h"
#include "shapes/circle_item.h"
#include "ui/side_panel/sequence_tab.h"
#include "ui/side_panel/side_panel.h"

namespace quarv {
namespace {

using testing::readFileBytes;

// Three paths of a line, a cubic and an arc, a two-point path and a
// rectangle, in millimetres.
constexpr char kDrawing[] =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100mm\" height=\"100mm\" "
    "viewBox=\"0 0 100 100\">"
    "<path d=\"M10 10 l4 1.5 c1 2 2.5 2 3.5 0.25 a2 1.5 0 0 1 -5 1\"/>"
    "<path d=\"M30 10 l4 1.5 c1 2 2.5 2 3.5 0.25 a2 1.5 0 0 1 -5 1\"/>"
    "<path d=\"M50 10 l4 1.5 c1 2 2.5 2 3.5 0.25 a2 1.5 0 0 1 -5 1\"/>"
    "<path d=\"M10 40 L20 45\"/>"
    "<rect x=\"40\" y=\"40\" width=\"9\" height=\"6\"/>"
    "</svg>";

struct DrawingImportRoad : ShownPageFixture {
    QString drawing() {
        const QString path = dir.filePath(QStringLiteral("drawing.svg"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kDrawing);
        return path;
    }
    void click(const char* command) {
        QToolButton* button = page->commandButton(command);
        ASSERT_TRUE(button && button->isEnabled()) << command;
        button->click();
    }
    std::string fullText() {
        return encodeHistorySnapshot(page->controller().document, page->controller().view);
    }
    std::string recorded() { return page->history().currentSnapshot().text(); }
};

// A drawing of `count` small rectangles.
QString drawingOfRectangles(int count) {
    QString svg = QStringLiteral(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200mm\" height=\"200mm\" "
        "viewBox=\"0 0 200 200\">");
    for (int i = 0; i < count; ++i) {
        svg += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"4\" height=\"3\"/>")
                   .arg(5 + (i % 20) * 9)
                   .arg(5 + (i / 20) * 9);
    }
    return svg + QStringLiteral("</svg>");
}

// The import is one step whose snapshot is the document's text; the shapes it
// added are looked at again when a later change does not name them, and
// undo and redo give every text back.
TEST_F(DrawingImportRoad, ImportIsOneStepAndLaterChangesOfItsShapesAreSeen) {
    EditorController& c = page->controller();
    c.addShape(std::make_shared<CircleItem>(QStringLiteral("before"), QPointF(5, 5), 2));
    const std::string start = fullText();
    const std::size_t steps = page->history().undoSnapshots().size();

    files.answers = {drawing()};
    click("import.drawing");
    ASSERT_EQ(c.shapes().size(), 6u);
    const std::string imported = fullText();
    EXPECT_EQ(recorded(), imported);
    EXPECT_EQ(page->history().undoSnapshots().size(), steps + 1);

    // An imported shape changed in place, told as any change.
    c.shapes()[2]->translate(QPointF(1.5, 0));
    c.refresh();
    const std::string moved = fullText();
    EXPECT_NE(moved, imported);
    EXPECT_EQ(recorded(), moved);
    // One told by name.
    c.shapes()[3]->name = QStringLiteral("renamed");
    c.refreshShapes({c.shapes()[3]});
    const std::string renamed = fullText();
    EXPECT_EQ(recorded(), renamed);

    const std::vector<std::string> texts = {start, imported, moved, renamed};
    for (std::size_t i = texts.size() - 1; i > 0; --i) {
        page->history().undo();
        ASSERT_EQ(fullText(), texts[i - 1]) << i;
    }
    for (std::size_t i = 1; i < texts.size(); ++i) {
        page->history().redo();
        ASSERT_EQ(fullText(), texts[i]) << i;
        ASSERT_EQ(recorded(), texts[i]) << i;
    }
}

// After an import from the top bar the focus is not on the canvas: undo and
// redo, typed on the keyboard, answer all the same; so they do after an
// opening.
TEST_F(DrawingImportRoad, UndoAndRedoKeysAnswerWhereverTheFocusIsAfterAnImport) {
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    EditorController& c = page->controller();
    const auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus != nullptr ? focus : page.get(), key, modifiers);
    };
    files.answers = {drawing()};
    QTest::mouseClick(page->commandButton("import.drawing"), Qt::LeftButton);
    ASSERT_EQ(c.shapes().size(), 5u);
    EXPECT_NE(QApplication::focusWidget(), page->canvas());
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(c.shapes().size(), 0u);
    press(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(c.shapes().size(), 5u);
    press(Qt::Key_Z, Qt::ControlModifier);
    press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(c.shapes().size(), 5u);

    const QString saved = dir.filePath(QStringLiteral("plan.quarv"));
    files.answers = {saved};
    ASSERT_TRUE(page->projectFlows().saveProjectToFile());
    files.answers = {saved};
    QTest::mouseClick(page->commandButton("project.open"), Qt::LeftButton);
    ASSERT_EQ(c.shapes().size(), 5u);
    c.shapes().front()->translate(QPointF(3, 0));
    c.refresh();
    const QPointF moved = c.shapes().front()->position;
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_NE(c.shapes().front()->position, moved);
    press(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(c.shapes().front()->position, moved);
}

// Saved right after the import, the project is unchanged for the history
// until the next edit.
TEST_F(DrawingImportRoad, ImportThenSaveLeavesNothingUnsaved) {
    files.answers = {drawing(), dir.filePath(QStringLiteral("plan.quarv"))};
    click("import.drawing");
    click("project.save");
    EXPECT_EQ(page->snackBar()->currentMessage(),
              QStringLiteral("Project saved: ") + dir.filePath(QStringLiteral("plan.quarv")));
    EXPECT_FALSE(page->history().hasUnsavedProjectChanges());
    page->controller().shapes()[0]->translate(QPointF(0, 1));
    page->controller().refresh();
    EXPECT_TRUE(page->history().hasUnsavedProjectChanges());
}

// Drawings imported while the sequence tab is open: the tab holds a tile for
// every shape in execution order, those in view on screen, numbered from
// the first, and the last one reached by scrolling.
TEST_F(DrawingImportRoad, ImportsWithTheSequenceTabOpenLeaveEveryTile) {
    InspectorSequenceTab* sequence = page->inspector()->sequenceTab();
    page->inspector()->tabs()->setCurrentIndex(InspectorPanel::kSequenceTab);
    QCoreApplication::processEvents();
    for (const int count : {120, 80}) {
        const QString path = dir.filePath(QStringLiteral("rects_%1.svg").arg(count));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(drawingOfRectangles(count).toUtf8());
        file.close();
        files.answers = {path};
        click("import.drawing");
        QCoreApplication::processEvents();

        const ShapeList order = page->orderedShapesForExecution();
        const ExecutionTiles& tiles = sequence->tiles();
        ASSERT_EQ(tiles.size(), order.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            ASSERT_TRUE(tiles[i] == executionTile(*order[i])) << i;
        }
        const std::vector<InspectorExecutionTile*> shown = sequence->shownTiles();
        ASSERT_FALSE(shown.empty());
        EXPECT_LT(shown.size(), order.size());
        for (std::size_t i = 0; i < shown.size(); ++i) {
            EXPECT_EQ(shown[i]->numberLabel()->text(), QString::number(i + 1));
            EXPECT_EQ(shown[i]->titleLabel()->text(), tiles[i].title);
            EXPECT_TRUE(shown[i]->isVisible());
        }
        InspectorExecutionTile* last = sequence->list()->showTile(order.size() - 1);
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->numberLabel()->text(), QString::number(order.size()));
        EXPECT_EQ(last->titleLabel()->text(), tiles[order.size() - 1].title);
        sequence->list()->showTile(0);
    }
    EXPECT_EQ(sequence->tiles().size(), 200u);
}

// The drawing tool's road writes the very project of the window's buttons,
// save time and the random ids of each page's default tools apart.
TEST_F(DrawingImportRoad, TheDrawingToolWritesTheWindowsProject) {
    bench::DrawingRoad road(QSize(1400, 900));
    const long long ids = IdGenerator::current();
    const QString window = dir.filePath(QStringLiteral("window.quarv"));
    files.answers = {drawing(), window};
    click("import.drawing");
    click("project.save");

    IdGenerator::resetForTesting(ids);
    const QString tool = dir.filePath(QStringLiteral("tool.quarv"));
    road.add(bench::DrawingRoad::read(drawing()));
    EXPECT_EQ(road.save(tool), std::nullopt);

    const auto comparable = [](const QString& path) {
        return QString::fromUtf8(readFileBytes(path))
            .remove(QRegularExpression(QStringLiteral("\"savedAt\": \"[^\"]*\"")))
            .replace(QRegularExpression(QStringLiteral("\"tool_[0-9]+_[0-9]+\"")),
                     QStringLiteral("\"tool\""));
    };
    const QString windowText = comparable(window);
    const QString toolText = comparable(tool);
    EXPECT_TRUE(windowText.contains(QStringLiteral("\"executionOrderShapeIds\": [\n    \"")));
    EXPECT_EQ(toolText.toStdString(), windowText.toStdString());
}

// A DXF text turned by 45 and by -400 degrees: undone and redone with the
// keys, the document is the one imported, angle for angle.
TEST_F(DrawingImportRoad, RotatedDxfTextsComeBackAsImportedAfterUndoAndRedo) {
    const QString path = dir.filePath(QStringLiteral("texts.dxf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        "0\nSECTION\n2\nENTITIES\n"
        "0\nTEXT\n10\n10\n20\n-20\n40\n8\n50\n45\n1\nAB\n"
        "0\nTEXT\n10\n60\n20\n-20\n40\n8\n50\n-400\n1\nCD\n"
        "0\nENDSEC\n0\nEOF\n");
    file.close();
    files.answers = {path};
    click("import.drawing");
    ASSERT_EQ(page->controller().shapes().size(), 2u);
    const std::string imported = fullText();

    page->canvas()->setFocus();
    QTest::keyClick(page->canvas(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(page->controller().shapes().empty());
    QTest::keyClick(page->canvas(), Qt::Key_Y, Qt::ControlModifier);
    ASSERT_EQ(page->controller().shapes().size(), 2u);
    EXPECT_EQ(fullText(), imported);
    EXPECT_EQ(page->controller().shapes()[0]->rotationDeg, 315);
    EXPECT_NEAR(page->controller().shapes()[1]->rotationDeg, 40, 1e-9);
}

}  // namespace
}  // namespace quarv
