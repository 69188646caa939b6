#include "ui/side_panel/sequence_tab.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "shapes/circle_item.h"
#include "shapes/rect_item.h"
#include "shapes/watermark_item.h"
#include "ui/side_panel/side_panel_test_page.h"

namespace quarv {
namespace {

using testing::hasText;

class SequenceTabTest : public ::testing::Test {
  protected:
    void addRect(const QString& id, const QString& name) {
        auto rect = std::make_shared<RectItem>(id, QPointF(40, 50), 80, 40);
        rect->name = name;
        page.add(rect);
    }
    void showSequence() {
        page.panel.resize(InspectorPanel::kWidth, 900);
        page.panel.show();
        page.panel.tabs()->setCurrentIndex(3);
        QApplication::processEvents();
    }
    QStringList titles() const {
        QStringList result;
        for (auto* tile : page.panel.sequenceTab()->tiles()) {
            result << tile->numberLabel()->text() + " " + tile->titleLabel()->text();
        }
        return result;
    }
    QWidget* tab() const { return page.panel.sequenceTab(); }
    // The tiles in the order their list lays them out.
    std::vector<InspectorExecutionTile*> laidOutTiles() const {
        std::vector<InspectorExecutionTile*> result;
        const auto& tiles = page.panel.sequenceTab()->tiles();
        if (tiles.empty()) {
            return result;
        }
        QLayout* list = tiles.front()->parentWidget()->layout();
        for (int i = 0; i < list->count(); ++i) {
            if (auto* tile = qobject_cast<InspectorExecutionTile*>(list->itemAt(i)->widget())) {
                result.push_back(tile);
            }
        }
        return result;
    }
    testing::InspectorTestPage page;
};

TEST_F(SequenceTabTest, EmptyPlateauOrOnlyWatermarksHasNoTiles) {
    EXPECT_TRUE(hasText(tab(), "Aucune trajectoire disponible."));
    page.add(std::make_shared<WatermarkItem>(QByteArray(), "watermark_0001", QSizeF(10, 10),
                                             QPointF(5, 5), 10, 10, 0.5));
    EXPECT_TRUE(hasText(tab(), "Aucune trajectoire disponible."));
    EXPECT_TRUE(page.panel.sequenceTab()->tiles().empty());
}

TEST_F(SequenceTabTest, TileShowsNumberTitleStatusToolAndDepth) {
    addRect("rect_0001", "Poche");
    showSequence();
    auto* tile = page.panel.sequenceTab()->tiles().at(0);
    EXPECT_EQ(tile->numberLabel()->text(), "1");
    EXPECT_EQ(tile->titleLabel()->text(), "Poche");
    EXPECT_EQ(tile->subtitleLabel()->text(), "RECT - Usinage actif\nD6.00 mm - Z 10.00 mm");
    EXPECT_TRUE(tile->subtitleLabel()->styleSheet().contains("#0F766E"));
    EXPECT_NE(tile->handle(), nullptr);

    page.doc.controller.selected()->isMachiningEnabled = false;
    page.adjust = [](InspectorInputs& in) { in.isEnglish = true; };
    page.doc.controller.refresh();
    ASSERT_EQ(page.panel.sequenceTab()->tiles().at(0), tile) << "a tile keeps its identity";
    EXPECT_EQ(tile->subtitleLabel()->text(), "RECT - Ignored in GCode\nD6.00 mm - Z 10.00 mm");
    EXPECT_TRUE(tile->subtitleLabel()->styleSheet().contains("#2563EB"));
    EXPECT_TRUE(hasText(tab(), "Drag and drop tiles to define GCode execution order."));
}

// Values change in the tiles in place; adding, removing or reordering shapes
// lays the list out again in the new order, reusing the tiles that remain.
// Behind another tab the tiles wait; opening the tab shows the shapes of
// the last pass, in their order.
TEST_F(SequenceTabTest, TilesAreMadeWhenTheTabOpens) {
    addRect("rect_0001", "Poche");
    addRect("rect_0002", "Contour");
    EXPECT_TRUE(page.panel.sequenceTab()->tiles().empty());
    showSequence();
    EXPECT_EQ(titles(), (QStringList{"1 Poche", "2 Contour"}));
    page.panel.tabs()->setCurrentIndex(0);
    addRect("rect_0003", "Trou");
    EXPECT_EQ(titles(), (QStringList{"1 Poche", "2 Contour"}));
    page.panel.tabs()->setCurrentIndex(InspectorPanel::kSequenceTab);
    EXPECT_EQ(titles(), (QStringList{"1 Poche", "2 Contour", "3 Trou"}));
}

TEST_F(SequenceTabTest, TilesFollowEditsAddsRemovalsAndReorders) {
    addRect("rect_0001", "Un");
    addRect("rect_0002", "Deux");
    addRect("rect_0003", "Trois");
    showSequence();
    const auto tiles = [this] { return page.panel.sequenceTab()->tiles(); };
    InspectorExecutionTile* second = tiles()[1];
    QLayoutItem* firstItem = second->parentWidget()->layout()->itemAt(0);

    page.shapeById("rect_0002")->name = "Zwei";
    page.shapeById("rect_0002")->machining.depthMm = 4;
    page.doc.controller.refresh();
    EXPECT_EQ(titles(), (QStringList{"1 Un", "2 Zwei", "3 Trois"}));
    EXPECT_EQ(tiles()[1], second);
    EXPECT_EQ(second->subtitleLabel()->text(), "RECT - Usinage actif\nD6.00 mm - Z 4.00 mm");
    EXPECT_EQ(second->parentWidget()->layout()->itemAt(0), firstItem) << "not laid out again";

    page.commands.onReorderExecution(2, 0);
    EXPECT_EQ(titles(), (QStringList{"1 Trois", "2 Un", "3 Zwei"}));
    EXPECT_EQ(laidOutTiles(), tiles());
    EXPECT_EQ(tiles()[2], second);

    page.selectOnly({page.shapeById("rect_0001")});
    page.doc.controller.deleteSelected();
    EXPECT_EQ(titles(), (QStringList{"1 Trois", "2 Zwei"}));
    EXPECT_EQ(laidOutTiles(), tiles());

    addRect("rect_0004", "Quatre");
    EXPECT_EQ(titles(), (QStringList{"1 Trois", "2 Zwei", "3 Quatre"}));
    EXPECT_EQ(laidOutTiles(), tiles());
    EXPECT_EQ(tiles()[1], second);
}

TEST_F(SequenceTabTest, DroppingTheFirstTileAfterTheLastGivesTwoThreeOne) {
    addRect("rect_0001", "Un");
    addRect("rect_0002", "Deux");
    addRect("rect_0003", "Trois");
    showSequence();
    std::vector<std::pair<int, int>> reported;
    const auto forward = page.commands.onReorderExecution;
    page.commands.onReorderExecution = [&reported, forward](int from, int to) {
        reported.emplace_back(from, to);
        forward(from, to);
    };
    page.doc.controller.refresh();
    QApplication::processEvents();

    const auto& tiles = page.panel.sequenceTab()->tiles();
    InspectorDragHandle* handle = tiles[0]->handle();
    QWidget* list = tiles[0]->parentWidget();
    const QPoint belowLast(10, tiles[2]->geometry().bottom() + 6);
    const QPoint target = handle->mapFromGlobal(list->mapToGlobal(belowLast));
    QTest::mousePress(handle, Qt::LeftButton, {}, handle->rect().center());
    QTest::mouseMove(handle, target);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, target);

    EXPECT_EQ(reported, (std::vector<std::pair<int, int>>{{0, 3}}));
    EXPECT_EQ(titles(), (QStringList{"1 Deux", "2 Trois", "3 Un"}));
}

TEST_F(SequenceTabTest, PressingTheTileBodyFocusesItsShapeAndDoesNotDrag) {
    addRect("rect_0001", "Un");
    addRect("rect_0002", "Deux");
    std::vector<QString> focused;
    page.commands.onFocusExecutionShape = [&](const QString& id) { focused.push_back(id); };
    page.doc.controller.refresh();
    showSequence();
    auto* tile = page.panel.sequenceTab()->tiles()[0];
    QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(20, tile->height() / 2));
    EXPECT_EQ(focused, std::vector<QString>{"rect_0001"});
    EXPECT_EQ(page.reorderCalls, 0);
}

}  // namespace
}  // namespace quarv
