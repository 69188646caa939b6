// Undo and redo on the page over an imported drawing of many-point paths:
// the steps stay exact, and a step reads back only the shapes that differ.
#include <gtest/gtest.h>

#include <QFile>
#include <algorithm>
#include <functional>
#include <iterator>
#include <random>

#include "cam/gcode_export_plan.h"
#include "document/project_fixture.h"
#include "document/project_reader.h"
#include "document/project_writer.h"
#include "page/drawing_import_flow.h"
#include "page/page_fixture.h"
#include "shapes/path_item.h"
#include "shapes/rect_item.h"
#include "ui/selection_handles.h"
#include "ui/side_panel/sequence_tab.h"
#include "ui/side_panel/side_panel.h"

namespace quarv {
namespace {

class EditorPageUndoTest : public PageFixture {
  protected:
    // `count` small closed paths of lines, cubics and arcs, imported as the
    // Import button does; each reads as a path of many points.
    void importPaths(int count) {
        QString svg = QStringLiteral(
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200mm\" height=\"200mm\" "
            "viewBox=\"0 0 200 200\">");
        for (int i = 0; i < count; ++i) {
            svg += QStringLiteral(
                       "<path d=\"M%1 %2 l3.1 0.4 c1.2 0.1 1.6 1.1 1.3 2.05 a1.6 1.25 0 0 1 "
                       "-1.85 1.45 l-1.45 -0.35 c-0.85 -0.25 -1.05 -1.25 -0.65 -1.85 "
                       "a1.05 0.95 0 0 1 0.75 -1.15 z\"/>")
                       .arg(10 + (i % 8) * 9)
                       .arg(10 + (i / 8) * 9);
        }
        svg += QStringLiteral("</svg>");
        const QString path = dir.filePath(QStringLiteral("paths.svg"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(svg.toUtf8());
        file.close();
        page->drawingImport().addImportedShapes(DrawingImportFlow::readDrawingFile(path));
        ASSERT_EQ(controller().shapes().size(), static_cast<std::size_t>(count));
    }

    PathItem& path(std::size_t index) {
        return static_cast<PathItem&>(*controller().shapes().at(index));
    }

    // The sequence tiles are those of the execution order made afresh,
    // every field of every tile, and the order's ids are those a fresh read
    // of the document keeps.
    void expectTheOrderAsMadeAfresh(int step) {
        const ExecutionTileList fresh = executionTiles(page->orderedShapesForExecution());
        const ExecutionTileList kept = page->sequenceTiles().current();
        ASSERT_EQ(kept->size(), fresh->size()) << "edit " << step;
        for (std::size_t i = 0; i < fresh->size(); ++i) {
            ASSERT_EQ((*kept)[i], (*fresh)[i]) << "edit " << step << ", tile " << i;
        }
        ASSERT_EQ(fullDecode(fullText()), fullText()) << "edit " << step;
    }

    // The snapshot text of the document, written whole.
    std::string fullText() {
        return encodeHistorySnapshot(controller().document, controller().view);
    }
    // The snapshot text of the document a full read of `text` makes.
    static std::string fullDecode(const std::string& text) {
        testing::DocumentFixture fresh;
        fresh.reader.loadProjectFromMap(parseJsonText(text));
        return fresh.snapshot();
    }
};

TEST_F(EditorPageUndoTest, RandomEditsOfImportedPathsUndoAndRedoExactly) {
    importPaths(40);
    ASSERT_GT(path(0).pointCount(), 20);
    page->inspector()->tabs()->setCurrentIndex(InspectorPanel::kSequenceTab);
    std::mt19937 random(4242);
    const auto pick = [&random](std::size_t count) {
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
    };
    for (int step = 0; step < 50; ++step) {
        EditorController& c = controller();
        const ShapePtr shape = c.shapes()[pick(c.shapes().size())];
        switch (step % 8) {
            case 0: {  // a drag on the canvas
                const QPointF from = static_cast<PathItem&>(*shape).worldPointAt(0);
                drag(from, from + QPointF(3, -2));
                break;
            }
            case 1:  // a handle dragged
                shape->resize(ResizeHandle::bottomRight, QPointF(1.5, 0.5));
                c.refreshShapes({shape});
                break;
            case 2:  // Delete
                c.select(shape);
                page->onKeyDown(Qt::Key_Delete, Qt::NoModifier);
                break;
            case 3:  // an inspector field
                shape->machining.depthMm = 1 + static_cast<double>(pick(20));
                c.refreshShapes({shape});
                break;
            case 4: {  // a group of three
                c.setSelection({shape, c.shapes()[pick(c.shapes().size())],
                                c.shapes()[pick(c.shapes().size())]});
                page->createGroupFromSelection();
                break;
            }
            case 5: {  // a point moved, then a corner rounded
                auto& edited = static_cast<PathItem&>(*shape);
                edited.setWorldPoint(2, edited.worldPointAt(2) + QPointF(0.5, 0.25));
                edited.setCornerRadiusMm(3, 0.4);
                c.refreshShapes({shape});
                break;
            }
            case 6:  // a click that brings the shape to the top
                c.select(shape);
                break;
            default:  // a rotation and a name, with a plain refresh
                shape->rotate(15);
                shape->name = QStringLiteral("part %1").arg(step);
                c.refresh();
                break;
        }
        // The history's snapshot is the document's whole text.
        ASSERT_EQ(page->history().currentSnapshot().text(), fullText()) << "edit " << step;
        expectTheOrderAsMadeAfresh(step);
    }
    // Every step the history holds (a drag that selects its shape first
    // makes two), back to the empty page before the import.
    std::vector<std::string> states;
    for (const HistorySnapshot& snapshot : page->history().undoSnapshots()) {
        states.push_back(snapshot.text());
    }
    states.push_back(fullText());
    ASSERT_GT(states.size(), 30u);
    for (std::size_t i = states.size() - 1; i > 0; --i) {
        ASSERT_TRUE(page->onKeyDown(Qt::Key_Z, Qt::ControlModifier));
        const std::string text = fullText();
        ASSERT_EQ(text, states[i - 1]) << "undo to " << i - 1;
        ASSERT_EQ(page->history().currentSnapshot().text(), text) << "undo to " << i - 1;
        ASSERT_EQ(fullDecode(states[i - 1]), text) << "undo to " << i - 1;
        expectTheOrderAsMadeAfresh(-static_cast<int>(i));
    }
    EXPECT_FALSE(page->history().canUndo());
    for (std::size_t i = 1; i < states.size(); ++i) {
        ASSERT_TRUE(page->onKeyDown(Qt::Key_Y, Qt::ControlModifier));
        const std::string text = fullText();
        ASSERT_EQ(text, states[i]) << "redo to " << i;
        ASSERT_EQ(page->history().currentSnapshot().text(), text) << "redo to " << i;
        ASSERT_EQ(fullDecode(states[i]), text) << "redo to " << i;
    }
    EXPECT_FALSE(page->history().canRedo());
}

// A move, a resize and a rotation by their handles, each of many pointer
// moves over a drawing: the history writes nothing while the gesture lasts,
// and one exact step when it ends.
TEST_F(EditorPageUndoTest, AGestureIsOneExactStepWrittenWhenItEnds) {
    importPaths(30);
    page->inspector()->tabs()->setCurrentIndex(InspectorPanel::kSequenceTab);
    EditorController& c = controller();
    auto rect = std::make_shared<RectItem>(QStringLiteral("rect_0900"), QPointF(60, 150), 40, 30);
    c.shapes().push_back(rect);
    c.document.executionOrderShapeIds.push_back(rect->id());
    c.select(rect);
    // An undo or a redo may read the rectangle anew.
    const auto current = [&] {
        for (const ShapePtr& shape : c.shapes()) {
            if (shape->id() == QStringLiteral("rect_0900")) {
                return shape;
            }
        }
        return ShapePtr();
    };
    const auto bounds = [&] { return current()->worldBounds(); };
    struct Gesture {
        const char* name;
        std::function<QPointF()> pressAt;
    };
    const std::vector<Gesture> gestures = {
        {"a move", [&] { return bounds().center(); }},
        {"a resize", [&] { return bounds().bottomRight(); }},
        {"a rotation", [&] { return rotateHandlePosition(bounds(), c.view.ppm); }},
    };
    for (const Gesture& gesture : gestures) {
        c.select(current());
        const std::string before = fullText();
        const std::size_t steps = page->history().undoSnapshots().size();
        const QPointF at = gesture.pressAt();
        press(at);
        for (int k = 1; k <= 6; ++k) {
            moveTo(at + QPointF(1.5 * k, 0.75 * k));
            // Compared whole, not printed: the text is the drawing's.
            ASSERT_TRUE(page->history().currentSnapshot().text() == before) << gesture.name;
        }
        release(at + QPointF(9, 4.5));
        const std::string after = fullText();
        ASSERT_NE(after, before) << gesture.name;
        EXPECT_EQ(page->history().currentSnapshot().text(), after) << gesture.name;
        EXPECT_EQ(page->history().undoSnapshots().size(), steps + 1) << gesture.name;
        expectTheOrderAsMadeAfresh(0);
        ASSERT_TRUE(page->onKeyDown(Qt::Key_Z, Qt::ControlModifier));
        EXPECT_EQ(fullText(), before) << gesture.name;
        EXPECT_EQ(page->history().currentSnapshot().text(), before) << gesture.name;
        ASSERT_TRUE(page->onKeyDown(Qt::Key_Y, Qt::ControlModifier));
        EXPECT_EQ(fullText(), after) << gesture.name;
        expectTheOrderAsMadeAfresh(1);
    }
}

// Over a drawing of a few hundred paths, the sequence tiles are held in
// runs that deletes, undos and redos share: the tab and the order still
// show what a fresh look shows, after every step and back.
TEST_F(EditorPageUndoTest, DeletesAmongManyPathsKeepTheTilesAndTheOrderExact) {
    importPaths(300);
    page->inspector()->tabs()->setCurrentIndex(InspectorPanel::kSequenceTab);
    EditorController& c = controller();
    struct Step {
        const char* name;
        std::function<void()> edit;
    };
    const auto deleteAt = [&](std::size_t place) {
        c.select(c.shapes().at(place));
        page->onKeyDown(Qt::Key_Delete, Qt::NoModifier);
    };
    const std::vector<Step> steps = {
        {"a delete in the middle", [&] { deleteAt(150); }},
        {"the first deleted", [&] { deleteAt(0); }},
        {"the last deleted", [&] { deleteAt(c.shapes().size() - 1); }},
        {"two next to each other deleted",
         [&] {
             c.setSelection({c.shapes().at(64), c.shapes().at(65)});
             page->onKeyDown(Qt::Key_Delete, Qt::NoModifier);
         }},
        {"one brought to the top", [&] { c.select(c.shapes().at(20)); }},
        {"one renamed",
         [&] {
             c.shapes().at(200)->name = QStringLiteral("Renamed");
             c.refreshShapes({c.shapes().at(200)});
         }},
        {"a group of three",
         [&] {
             c.setSelection({c.shapes().at(10), c.shapes().at(120), c.shapes().at(250)});
             page->createGroupFromSelection();
         }},
        {"a delete after the group", [&] { deleteAt(100); }},
        {"one moved in the execution order",
         [&] {
             moveInExecutionOrder(c.document.executionOrderShapeIds,
                                  page->orderedShapesForExecution(), 40, 180);
             c.refresh();
         }},
        // A notification without names: any shape may have changed.
        {"one near the end renamed as another is deleted",
         [&] {
             c.shapes().at(c.shapes().size() - 3)->name = QStringLiteral("Renamed too");
             c.shapes().erase(c.shapes().begin() + 30);
             c.notifyListeners();
         }},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        steps[i].edit();
        ASSERT_EQ(page->history().currentSnapshot().text(), fullText()) << steps[i].name;
        expectTheOrderAsMadeAfresh(static_cast<int>(i));
    }
    std::size_t undone = 0;
    while (page->history().canUndo() && undone < steps.size() + 4) {
        ASSERT_TRUE(page->onKeyDown(Qt::Key_Z, Qt::ControlModifier));
        ASSERT_EQ(page->history().currentSnapshot().text(), fullText()) << "undo " << undone;
        expectTheOrderAsMadeAfresh(-static_cast<int>(++undone));
    }
    for (std::size_t i = 0; i < undone; ++i) {
        ASSERT_TRUE(page->onKeyDown(Qt::Key_Y, Qt::ControlModifier));
        ASSERT_EQ(page->history().currentSnapshot().text(), fullText()) << "redo " << i;
        expectTheOrderAsMadeAfresh(100 + static_cast<int>(i));
    }
}

// An undo reads back the shapes that differ and keeps the others as they
// are, save those that hold more than their text: a simplified path is read
// anew, as a full read would make it, without the source of its
// simplification.
TEST_F(EditorPageUndoTest, UndoReadsBackOnlyTheShapesThatDiffer) {
    importPaths(12);
    path(4).applySimplification(30, 4);
    controller().refreshShapes({controller().shapes()[4]});
    ASSERT_TRUE(path(4).hasSimplificationSource());
    const std::string simplified = fullText();
    const ShapeList before = controller().shapes();

    const ShapePtr moved = before[7];
    moved->translate(QPointF(4, 0));
    controller().refreshShapes({moved});
    ASSERT_TRUE(page->onKeyDown(Qt::Key_Z, Qt::ControlModifier));

    EXPECT_EQ(fullText(), simplified);
    const ShapeList& after = controller().shapes();
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        const bool readAnew = i == 4 || i == 7;
        EXPECT_EQ(after[i] != before[i], readAnew) << i;
    }
    EXPECT_FALSE(path(4).hasSimplificationSource());

    // Redo reads back the moved path, and the path read anew by the undo,
    // whose text is a piece of its own now.
    const ShapeList undone = controller().shapes();
    ASSERT_TRUE(page->onKeyDown(Qt::Key_Y, Qt::ControlModifier));
    for (std::size_t i = 0; i < undone.size(); ++i) {
        EXPECT_EQ(controller().shapes()[i] != undone[i], i == 4 || i == 7) << i;
    }
    EXPECT_EQ(controller().shapes()[7]->position, moved->position);
}

// A step that moves shapes in their lists, or between plateaus, is undone
// and redone with the very shapes of the document: none is read anew but
// the shapes whose text differs (one moved to a plateau of another frame,
// one deleted). An undo leaves the plateaus the same objects.
TEST_F(EditorPageUndoTest, ShapesMovedInTheirListsComeBackAsTheyAre) {
    importPaths(10);
    page->inspector()->tabs()->setCurrentIndex(InspectorPanel::kSequenceTab);
    const PlateauPtr first = controller().document.foamPlateaus.front();
    const PlateauPtr second =
        controller().addPlateau(QSizeF(300, 200), EditorController::defaultStock(), 10);
    controller().activatePlateau(first);
    const auto samePlateaus = [&] {
        return controller().document.foamPlateaus == PlateauList{first, second};
    };
    const auto all = [this] {
        ShapeList shapes;
        for (const PlateauPtr& plateau : controller().document.foamPlateaus) {
            shapes.insert(shapes.end(), plateau->shapes.begin(), plateau->shapes.end());
        }
        std::sort(shapes.begin(), shapes.end());
        return shapes;
    };
    struct Step {
        const char* name;
        std::function<void()> run;
        std::size_t readAnew;
    };
    const std::vector<Step> steps = {
        {"brought to the front", [&] { controller().select(first->shapes[3]); }, 0},
        {"moved to the other plateau",
         [&] {
             controller().select(first->shapes[5]);
             ASSERT_TRUE(controller().transferSelectionTo(second));
             controller().activatePlateau(first);
         },
         1},
        {"reordered for the machine", [&] { page->reorderExecution(0, 6); }, 0},
        {"another one deleted",
         [&] {
             controller().select(first->shapes[1]);
             controller().deleteSelected();
         },
         1},
    };
    for (const auto& [name, step, readAnew] : steps) {
        const std::string before = fullText();
        const ShapeList shapesBefore = all();
        {
            const HistoryTransaction transaction(page->history());
            step();
        }
        const std::string after = fullText();
        const ShapeList shapesAfter = all();
        ASSERT_TRUE(page->onKeyDown(Qt::Key_Z, Qt::ControlModifier)) << name;
        EXPECT_TRUE(fullText() == before) << name;
        EXPECT_TRUE(page->history().currentSnapshot().text() == before) << name;
        const ShapeList undone = all();
        // A deleted shape comes back read anew; every other is the same.
        std::vector<ShapePtr> common;
        std::set_intersection(undone.begin(), undone.end(), shapesBefore.begin(),
                              shapesBefore.end(), std::back_inserter(common));
        EXPECT_EQ(common.size(), shapesBefore.size() - readAnew) << name;
        EXPECT_TRUE(samePlateaus()) << name;
        expectTheOrderAsMadeAfresh(0);
        ASSERT_TRUE(page->onKeyDown(Qt::Key_Y, Qt::ControlModifier)) << name;
        EXPECT_TRUE(fullText() == after) << name;
        EXPECT_TRUE(page->history().currentSnapshot().text() == after) << name;
        EXPECT_TRUE(samePlateaus()) << name;
        expectTheOrderAsMadeAfresh(1);
    }
}

}  // namespace
}  // namespace quarv
