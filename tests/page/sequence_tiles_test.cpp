// The sequence tiles the page keeps between builds, against the tiles made
// afresh from the execution order, every field of every tile.
#include "page/sequence_tiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

#include "page/page_fixture.h"

namespace quarv {
namespace {

class SequenceTilesTest : public PageFixture {
  protected:
    // Asks for the kept tiles after each step, so the next step starts from tiles already brought
    // up to date. The sizes are compared first, since the loop indexes both lists by the fresh
    // one. The step text tells which edit of a long run failed.
    void expectTilesMadeAfresh(const std::string& step) {
        const ExecutionTileList fresh = executionTiles(page->orderedShapesForExecution());
        const ExecutionTileList kept = page->sequenceTiles().current();
        ASSERT_EQ(kept->size(), fresh->size()) << step;
        for (std::size_t i = 0; i < fresh->size(); ++i) {
            EXPECT_EQ((*kept)[i], (*fresh)[i]) << step << ", tile " << i;
        }
    }
    // Goes through the page's key handling, as a user would. A key the page does not take fails
    // the test, so an undo with no effect at all is less likely to pass unseen.
    void undo() { ASSERT_TRUE(page->onKeyDown(Qt::Key_Z, Qt::ControlModifier)); }
    void redo() { ASSERT_TRUE(page->onKeyDown(Qt::Key_Y, Qt::ControlModifier)); }
};

TEST_F(SequenceTilesTest, UndoOfADepthEditShowsTheDepthBefore) {
    for (int i = 0; i < 5; ++i) {
        page->addRect();
    }
    const ShapePtr third = controller().shapes()[2];
    const double depth = third->machining.depthMm;
    expectTilesMadeAfresh("five rectangles");
    // Writing the field tells nobody. The refresh that names the shape is what lets the page know
    // which tile no longer holds.
    third->machining.depthMm = depth + 4;
    controller().refreshShapes({third});
    expectTilesMadeAfresh("depth edit");
    undo();
    expectTilesMadeAfresh("undo");
    const ExecutionTileList tiles = page->sequenceTiles().current();
    const ShapeList order = page->orderedShapesForExecution();
    // Found by identifier, not by pointer, because after the undo the document may hold another
    // object for the same shape. Its place in the execution order is also the place of its tile.
    const auto at = std::find_if(order.begin(), order.end(),
                                 [&](const ShapePtr& s) { return s->id() == third->id(); });
    ASSERT_NE(at, order.end());
    // Comparing with fresh tiles would also pass if the undo had changed nothing, so the depth
    // itself is checked against the value noted at the start.
    EXPECT_EQ((*tiles)[static_cast<std::size_t>(at - order.begin())].depthMm, depth);
}

TEST_F(SequenceTilesTest, EveryFieldATileShowsIsKeptOnlyWhileItHolds) {
    // Each entry changes one field shown on a tile. The name appears twice because a name of
    // blanks is a case of its own.
    const std::vector<std::pair<std::string, std::function<void(ShapeItem&)>>> edits{
        {"name", [](ShapeItem& s) { s.name = QStringLiteral("part"); }},
        {"blank name", [](ShapeItem& s) { s.name = QStringLiteral("   "); }},
        {"machining off", [](ShapeItem& s) { s.isMachiningEnabled = false; }},
        {"tool diameter", [](ShapeItem& s) { s.machining.toolDiameterMm += 1.5; }},
        {"depth", [](ShapeItem& s) { s.machining.depthMm += 2; }},
    };
    for (int i = 0; i < 5; ++i) {
        page->addRect();
    }
    page->addCircle();
    page->addLine();
    for (const auto& [name, edit] : edits) {
        // Fetched again on every pass, since the undo and redo of the pass before may have put
        // other objects in the list.
        const ShapePtr shape = controller().shapes()[1];
        edit(*shape);
        controller().refreshShapes({shape});
        expectTilesMadeAfresh(name);
        // A plain refresh looks at every shape.
        edit(*controller().shapes()[3]);
        controller().refresh();
        expectTilesMadeAfresh(name + ", refreshed");
        undo();
        expectTilesMadeAfresh(name + ", undone");
        // The two undos take back the refreshed edit and then the named one, and the redo brings
        // the named one back. The next pass therefore starts from a document that is already
        // edited.
        undo();
        expectTilesMadeAfresh(name + ", undone twice");
        redo();
        expectTilesMadeAfresh(name + ", redone");
    }
}

// An edit naming shapes far apart in the order, over many runs of tiles:
// the tiles between stand, and the tile of each named shape is made again,
// the last one included.
TEST_F(SequenceTilesTest, ShapesEditedTogetherFarApartHaveEachTileMadeAgain) {
    for (int i = 0; i < 200; ++i) {
        page->addRect();
    }
    expectTilesMadeAfresh("two hundred rectangles");
    // Places in the execution order: both ends, two far apart named in either order, two
    // neighbours in the middle, and the last two.
    const std::vector<std::pair<std::size_t, std::size_t>> pairs{
        {0, 199}, {3, 150}, {150, 3}, {99, 100}, {198, 199}};
    for (const auto& [first, second] : pairs) {
        const ShapeList order = page->orderedShapesForExecution();
        const ShapeList named{order[first], order[second]};
        for (const ShapePtr& shape : named) {
            shape->machining.depthMm += 1;
        }
        // Both shapes go in one notification. Two separate ones would never make the tiles cope
        // with a gap between named shapes.
        controller().refreshShapes(named);
        expectTilesMadeAfresh("tiles " + std::to_string(first) + " and " + std::to_string(second));
    }
}

// A click brings its shape to the top of the list and leaves the execution
// order; its undo and redo read the list back with the very shapes.
TEST_F(SequenceTilesTest, ShapesBroughtToTheTopAndTheirUndoKeepTheirTilesExact) {
    for (int i = 0; i < 5; ++i) {
        page->addRect();
    }
    page->addCircle();
    page->addLine();
    // Looks the place up when a step runs, not when the list is written, because selecting a shape
    // changes the order of the list.
    const auto shapeAt = [this](std::size_t place) { return controller().shapes()[place]; };
    // The steps depend on each other and must run in this order: the second edits what the first
    // selected, and each undo or redo works on what the steps before it left.
    const std::vector<std::pair<std::string, std::function<void()>>> steps{
        {"second selected", [&] { controller().select(shapeAt(1)); }},
        {"depth of the selected",
         [&] {
             const ShapePtr shape = controller().selected();
             shape->machining.depthMm += 3;
             controller().refreshShapes({shape});
         }},
        {"first selected", [&] { controller().select(shapeAt(0)); }},
        {"undo", [&] { undo(); }},
        {"undo again", [&] { undo(); }},
        {"redo", [&] { redo(); }},
        {"redo again", [&] { redo(); }},
        {"fourth deleted",
         [&] {
             controller().select(shapeAt(3));
             controller().deleteSelected();
         }},
        {"delete undone", [&] { undo(); }},
        {"delete redone", [&] { redo(); }},
    };
    // Makes the tiles once before the first step, so that the steps have kept tiles to put to the
    // test.
    expectTilesMadeAfresh("seven shapes");
    for (const auto& [name, step] : steps) {
        step();
        expectTilesMadeAfresh(name);
    }
}

TEST_F(SequenceTilesTest, ManyShapesEditedHereAndThereKeepTheirTilesExact) {
    // Enough shapes for many runs of tiles, and deletes enough to look the
    // moved tiles up by their shapes.
    for (int i = 0; i < 300; ++i) {
        page->addRect();
    }
    // A fixed seed, so a failing step number can be reached again by running the test once more.
    std::mt19937 random(11);
    // Gives a place from 0 to count - 1, so the count must not be zero. That holds here: 40 steps
    // contain 8 deletes of at most 12 shapes, 96 in all, which leaves at least 204 of the 300.
    const auto pick = [&random](std::size_t count) {
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
    };
    for (int step = 0; step < 40; ++step) {
        EditorController& c = controller();
        const ShapePtr shape = c.shapes()[pick(c.shapes().size())];
        switch (step % 5) {
            case 0: {  // a dozen deleted at once
                ShapeList chosen;
                // The same shape can be drawn twice, so fewer than twelve may go.
                for (int k = 0; k < 12; ++k) {
                    chosen.push_back(c.shapes()[pick(c.shapes().size())]);
                }
                c.setSelection(chosen);
                c.deleteSelected();
                break;
            }
            case 1:
                shape->machining.depthMm += 0.5;
                c.refreshShapes({shape});
                break;
            case 2:
                // The target has one more possible value than the source, because a shape can also
                // be put after the last one.
                page->reorderExecution(static_cast<int>(pick(c.shapes().size())),
                                       static_cast<int>(pick(c.shapes().size() + 1)));
                break;
            case 3:
                // Undo and redo follow the three edits in each round of five, so the edits add up
                // from round to round instead of cancelling out.
                undo();
                break;
            default:
                redo();
                break;
        }
        expectTilesMadeAfresh("edit " + std::to_string(step));
    }
}

// The tiles of a plateau left are taken back when it is active again, unless
// a shape of theirs changed meanwhile or the notification could not tell.
TEST_F(SequenceTilesTest, TilesOfAPlateauSwitchedBackToAreTakenBackOnlyWhileTheyHold) {
    EditorController& c = controller();
    const PlateauPtr first = c.activePlateau();
    for (int i = 0; i < 5; ++i) {
        page->addRect();
    }
    // The new plateau becomes the active one, so the next rectangle lands on it. The first is made
    // active again below because every case starts from there.
    const PlateauPtr second = c.addPlateau(QSizeF(300, 300), std::nullopt, 18);
    page->addRect();
    const ShapePtr onSecond = second->shapes.front();
    c.activatePlateau(first);
    // What happens while the second plateau is shown, and whether the tiles of the first may then
    // come back as they were.
    struct Case {
        const char* name;
        std::function<void()> whileAway;
        bool takenBack;
    };
    // The cases share one document and run in order, so their changes add up. Only an edit that
    // names a shape of the plateau on screen leaves the other plateau's tiles usable.
    const Case cases[] = {
        {"nothing changed", [] {}, true},
        {"a shape of the plateau shown named",
         [&] {
             onSecond->machining.depthMm += 1;
             c.refreshShapes({onSecond});
         },
         true},
        {"a shape of the plateau left named",
         [&] {
             first->shapes[1]->machining.depthMm += 2;
             c.refreshShapes({first->shapes[1]});
         },
         false},
        {"a name changed, every shape refreshed",
         [&] {
             first->shapes[2]->name = QStringLiteral("part");
             c.refresh();
         },
         false},
        {"a shape of the plateau left removed",
         [&] {
             // Erased directly and announced without naming any shape, so the notification gives
             // no hint that the plateau out of sight went from five shapes to four.
             first->shapes.erase(first->shapes.begin() + 3);
             c.notifyListeners();
         },
         false},
    };
    for (const Case& test : cases) {
        expectTilesMadeAfresh(std::string(test.name) + ", before");
        const ExecutionTileList before = page->sequenceTiles().current();
        c.activatePlateau(second);
        expectTilesMadeAfresh(std::string(test.name) + ", away");
        test.whileAway();
        expectTilesMadeAfresh(std::string(test.name) + ", changed");
        c.activatePlateau(first);
        expectTilesMadeAfresh(std::string(test.name) + ", back");
        // Compares the lists themselves, not the tiles in them. Tiles made again with equal
        // content would pass the checks above but count as not taken back here.
        EXPECT_EQ(page->sequenceTiles().current() == before, test.takenBack) << test.name;
    }
}

// A shape dragged onto another plateau leaves the tiles of its own set
// aside but its tile: back on its plateau they are taken back, their runs
// shared, and after the drag is undone every tile is as a fresh tab shows.
TEST_F(SequenceTilesTest, AShapeMovedToAnotherPlateauTakesOnlyItsTileFromThoseSetAside) {
    EditorController& c = controller();
    const PlateauPtr first = c.activePlateau();
    for (int i = 0; i < 200; ++i) {
        page->addRect();
    }
    const PlateauPtr second = c.addPlateau(QSizeF(300, 300), std::nullopt, 18);
    page->addRect();
    // Counts the runs that both lists hold as the very same object, so a run rebuilt with equal
    // tiles does not count.
    const auto sharedRuns = [](const ExecutionTileList& a, const ExecutionTileList& b) {
        std::size_t shared = 0;
        for (const ExecutionTiles::RunPtr& run : a->runs()) {
            shared += static_cast<std::size_t>(std::count(b->runs().begin(), b->runs().end(), run));
        }
        return shared;
    };
    // The first, a middle and the last place. The undo at the end of each pass returns the shape,
    // so place 199 still exists in the last pass.
    for (const std::size_t place : {std::size_t(0), std::size_t(120), std::size_t(199)}) {
        const std::string name = "shape " + std::to_string(place);
        c.activatePlateau(first);
        expectTilesMadeAfresh(name + ", before");
        const ExecutionTileList before = page->sequenceTiles().current();
        c.select(first->shapes[place]);
        // The transfer also makes the target plateau active, as the next check confirms, so the
        // first plateau's tiles are out of sight when they lose one.
        ASSERT_TRUE(c.transferSelectionTo(second)) << name;
        ASSERT_EQ(c.activePlateau(), second);
        expectTilesMadeAfresh(name + ", moved");
        c.activatePlateau(first);
        expectTilesMadeAfresh(name + ", its plateau again");
        const ExecutionTileList taken = page->sequenceTiles().current();
        // At most one run may have been made again: of four runs, for example, three must still be
        // shared.
        EXPECT_GE(sharedRuns(taken, before) + 1, before->runs().size()) << name;
        c.activatePlateau(second);
        // The undo happens with the second plateau shown, so both plateaus have to be checked:
        // this one loses the shape, and the first, looked at next, has it back.
        undo();
        expectTilesMadeAfresh(name + ", undone");
        c.activatePlateau(first);
        expectTilesMadeAfresh(name + ", undone, its plateau again");
    }
}

}  // namespace
}  // namespace quarv
