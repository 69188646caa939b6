// The sequence tiles the page keeps between builds, against the tiles made
// afresh from the execution order, every field of every tile.
#include "page/sequence_tiles.h"

#include <gtest/gtest.h>

#include <functional>

#include "page/page_fixture.h"

namespace quarv {
namespace {

class SequenceTilesTest : public PageFixture {
  protected:
    void expectTilesMadeAfresh(const std::string& step) {
        const ExecutionTileList fresh = executionTiles(page->orderedShapesForExecution());
        const ExecutionTileList kept = page->sequenceTiles().current();
        ASSERT_EQ(kept->size(), fresh->size()) << step;
        for (std::size_t i = 0; i < fresh->size(); ++i) {
            EXPECT_EQ((*kept)[i], (*fresh)[i]) << step << ", tile " << i;
        }
    }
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
    third->machining.depthMm = depth + 4;
    controller().refreshShapes({third});
    expectTilesMadeAfresh("depth edit");
    undo();
    expectTilesMadeAfresh("undo");
    const ExecutionTileList tiles = page->sequenceTiles().current();
    const ShapeList order = page->orderedShapesForExecution();
    const auto at = std::find_if(order.begin(), order.end(),
                                 [&](const ShapePtr& s) { return s->id() == third->id(); });
    ASSERT_NE(at, order.end());
    EXPECT_EQ((*tiles)[static_cast<std::size_t>(at - order.begin())].depthMm, depth);
}

TEST_F(SequenceTilesTest, EveryFieldATileShowsIsKeptOnlyWhileItHolds) {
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
        undo();
        expectTilesMadeAfresh(name + ", undone twice");
        redo();
        expectTilesMadeAfresh(name + ", redone");
    }
}

}  // namespace
}  // namespace quarv
