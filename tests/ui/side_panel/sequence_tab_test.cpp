#include "ui/side_panel/sequence_tab.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QWheelEvent>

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
    // Rectangles rect_0001 ... named "Forme 1" ... in one notification.
    void addRects(int count) {
        EditorController& c = page.doc.controller;
        for (int i = 1; i <= count; ++i) {
            const QString id = QStringLiteral("rect_%1").arg(i, 4, 10, QLatin1Char('0'));
            auto rect = std::make_shared<RectItem>(id, QPointF(40, 50), 80, 40);
            rect->name = QStringLiteral("Forme %1").arg(i);
            c.shapes().push_back(rect);
            c.document.executionOrderShapeIds.push_back(id);
        }
        c.notifyListeners();
    }
    void showSequence() {
        page.panel.resize(InspectorPanel::kWidth, 900);
        page.panel.show();
        page.panel.tabs()->setCurrentIndex(3);
        QApplication::processEvents();
    }
    InspectorSequenceList* list() const { return page.panel.sequenceTab()->list(); }
    std::vector<InspectorExecutionTile*> shown() const {
        return page.panel.sequenceTab()->shownTiles();
    }
    // The tiles on screen, number and title.
    QStringList titles() const {
        QStringList result;
        for (auto* tile : shown()) {
            result << tile->numberLabel()->text() + " " + tile->titleLabel()->text();
        }
        return result;
    }
    // Every tile of the list, title alone.
    QStringList allTitles() const {
        QStringList result;
        for (const ExecutionTrajectoryTileData& tile : page.panel.sequenceTab()->tiles()) {
            result << tile.title;
        }
        return result;
    }
    // The widgets on screen are the tiles that meet the viewport, one after
    // the other, each where the list says its tile lies, tall enough for
    // its texts.
    void expectShownInPlace() const {
        const std::vector<InspectorExecutionTile*> tiles = shown();
        ASSERT_FALSE(tiles.empty());
        const QRect view = list()->viewport()->rect();
        const int first = tiles.front()->index();
        EXPECT_TRUE(first == 0 || list()->tileRect(first - 1).bottom() < view.top());
        const auto after = static_cast<std::size_t>(tiles.back()->index() + 1);
        EXPECT_TRUE(after == list()->tiles().size() ||
                    list()->tileRect(after).top() > view.bottom());
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            InspectorExecutionTile* tile = tiles[i];
            ASSERT_EQ(tile->index(), first + static_cast<int>(i));
            EXPECT_TRUE(tile->isVisible());
            EXPECT_EQ(tile->geometry(), list()->tileRect(static_cast<std::size_t>(tile->index())));
            EXPECT_TRUE(tile->geometry().intersects(view));
            EXPECT_EQ(tile->height(), tile->heightForWidth(tile->width()))
                << tile->titleLabel()->text().toStdString();
        }
    }
    // Reports of the drops, as the page receives them; the panel is handed
    // the new command.
    void recordReorders() {
        const auto forward = page.commands.onReorderExecution;
        page.commands.onReorderExecution = [this, forward](int from, int to) {
            reported.emplace_back(from, to);
            forward(from, to);
        };
        page.doc.controller.refresh();
    }
    // Drags `tile` by its handle and drops it just below tile `below`.
    void dropBelow(InspectorExecutionTile* tile, std::size_t below) {
        InspectorDragHandle* handle = tile->handle();
        const QPoint under(10, list()->tileRect(below).bottom() + 6);
        const QPoint target = handle->mapFromGlobal(list()->viewport()->mapToGlobal(under));
        QTest::mousePress(handle, Qt::LeftButton, {}, handle->rect().center());
        QTest::mouseMove(handle, target);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, target);
    }
    // Rolls the mouse wheel over the list, one notch down `notches` times.
    void wheelDown(int notches) {
        QWidget* view = list()->viewport();
        const QPointF at = QRectF(view->rect()).center();
        for (int i = 0; i < notches; ++i) {
            QWheelEvent wheel(at, view->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(view, &wheel);
        }
    }
    // Drags the scroll bar's thumb down to past the bar's foot.
    void dragThumbToFoot() {
        QScrollBar* bar = list()->verticalScrollBar();
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.orientation = Qt::Vertical;
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.sliderPosition = bar->sliderPosition();
        option.sliderValue = bar->value();
        option.singleStep = bar->singleStep();
        option.pageStep = bar->pageStep();
        const QPoint thumb =
            bar->style()
                ->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar)
                .center();
        QTest::mousePress(bar, Qt::LeftButton, {}, thumb);
        for (int y = thumb.y(); y <= bar->height() + 20; y += 10) {
            const QPointF at(thumb.x(), y);
            QMouseEvent move(QEvent::MouseMove, at, bar->mapToGlobal(at), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(bar, &move);
        }
        QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(thumb.x(), bar->height() + 20));
    }
    int tileWidgets() const {
        int count = 0;
        for (auto* tile : list()->viewport()->findChildren<InspectorExecutionTile*>()) {
            count += tile->isVisible() ? 1 : 0;
        }
        return count;
    }
    testing::InspectorTestPage page;
    std::vector<std::pair<int, int>> reported;
};

TEST_F(SequenceTabTest, EmptyPlateauOrOnlyWatermarksHasNoTiles) {
    QWidget* tab = page.panel.sequenceTab();
    EXPECT_TRUE(hasText(tab, "Aucune trajectoire disponible."));
    page.add(std::make_shared<WatermarkItem>(QByteArray(), "watermark_0001", QSizeF(10, 10),
                                             QPointF(5, 5), 10, 10, 0.5));
    EXPECT_TRUE(hasText(tab, "Aucune trajectoire disponible."));
    EXPECT_TRUE(page.panel.sequenceTab()->tiles().empty());
    EXPECT_EQ(list(), nullptr);
}

TEST_F(SequenceTabTest, TileShowsNumberTitleStatusToolAndDepth) {
    addRect("rect_0001", "Poche");
    showSequence();
    ASSERT_EQ(shown().size(), 1u);
    auto* tile = shown().at(0);
    EXPECT_EQ(tile->numberLabel()->text(), "1");
    EXPECT_EQ(tile->titleLabel()->text(), "Poche");
    EXPECT_EQ(tile->subtitleLabel()->text(), "RECT - Usinage actif\nD6.00 mm - Z 10.00 mm");
    EXPECT_TRUE(tile->subtitleLabel()->styleSheet().contains("#0F766E"));
    EXPECT_TRUE(tile->handle()->isEnabled());

    page.doc.controller.selected()->isMachiningEnabled = false;
    page.adjust = [](InspectorInputs& in) { in.isEnglish = true; };
    page.doc.controller.refresh();
    ASSERT_EQ(shown().at(0), tile) << "a tile keeps its identity";
    EXPECT_EQ(tile->subtitleLabel()->text(), "RECT - Ignored in GCode\nD6.00 mm - Z 10.00 mm");
    EXPECT_TRUE(tile->subtitleLabel()->styleSheet().contains("#2563EB"));
    EXPECT_TRUE(
        hasText(page.panel.sequenceTab(), "Drag and drop tiles to define GCode execution order."));
}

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
    EXPECT_EQ(allTitles(), (QStringList{"Poche", "Contour"}));
    page.panel.tabs()->setCurrentIndex(InspectorPanel::kSequenceTab);
    EXPECT_EQ(titles(), (QStringList{"1 Poche", "2 Contour", "3 Trou"}));
}

// Values change in the tiles in place; adding, removing or reordering shapes
// shows the new order, the widget of a shape still in view showing it again.
TEST_F(SequenceTabTest, TilesFollowEditsAddsRemovalsAndReorders) {
    addRect("rect_0001", "Un");
    addRect("rect_0002", "Deux");
    addRect("rect_0003", "Trois");
    showSequence();
    InspectorExecutionTile* second = shown().at(1);

    page.shapeById("rect_0002")->name = "Zwei";
    page.shapeById("rect_0002")->machining.depthMm = 4;
    page.doc.controller.refresh();
    EXPECT_EQ(titles(), (QStringList{"1 Un", "2 Zwei", "3 Trois"}));
    EXPECT_EQ(shown().at(1), second);
    EXPECT_EQ(second->subtitleLabel()->text(), "RECT - Usinage actif\nD6.00 mm - Z 4.00 mm");

    page.commands.onReorderExecution(2, 0);
    EXPECT_EQ(titles(), (QStringList{"1 Trois", "2 Un", "3 Zwei"}));
    expectShownInPlace();
    EXPECT_EQ(shown().at(2), second);

    page.selectOnly({page.shapeById("rect_0001")});
    page.doc.controller.deleteSelected();
    EXPECT_EQ(titles(), (QStringList{"1 Trois", "2 Zwei"}));
    expectShownInPlace();
    EXPECT_EQ(tileWidgets(), 2);

    addRect("rect_0004", "Quatre");
    EXPECT_EQ(titles(), (QStringList{"1 Trois", "2 Zwei", "3 Quatre"}));
    expectShownInPlace();
    EXPECT_EQ(shown().at(1), second);
}

TEST_F(SequenceTabTest, DroppingTheFirstTileAfterTheLastGivesTwoThreeOne) {
    addRect("rect_0001", "Un");
    addRect("rect_0002", "Deux");
    addRect("rect_0003", "Trois");
    showSequence();
    recordReorders();
    QApplication::processEvents();

    dropBelow(shown().at(0), 2);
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
    auto* tile = shown().at(0);
    QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(20, tile->height() / 2));
    EXPECT_EQ(focused, std::vector<QString>{"rect_0001"});
    EXPECT_EQ(page.reorderCalls, 0);
}

// A long list makes widgets for the tiles in view alone; scrolling hands
// them to the tiles that come into view, which answer taps and drags for
// their own shapes and places.
TEST_F(SequenceTabTest, ALongListShowsTheTilesInViewAndScrollsToTheOthers) {
    addRects(400);
    showSequence();
    ASSERT_EQ(page.panel.sequenceTab()->tiles().size(), 400u);
    EXPECT_EQ(allTitles().back(), "Forme 400");
    EXPECT_EQ(titles().front(), "1 Forme 1");
    expectShownInPlace();
    const int inView = tileWidgets();
    EXPECT_LT(inView, 20);
    EXPECT_GT(list()->verticalScrollBar()->maximum(), 0);

    InspectorExecutionTile* last = list()->showTile(399);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->numberLabel()->text(), "400");
    EXPECT_EQ(last->titleLabel()->text(), "Forme 400");
    EXPECT_EQ(titles().back(), "400 Forme 400");
    expectShownInPlace();
    EXPECT_LE(tileWidgets(), inView + 1);

    std::vector<QString> focused;
    page.commands.onFocusExecutionShape = [&](const QString& id) { focused.push_back(id); };
    recordReorders();
    InspectorExecutionTile* middle = list()->showTile(200);
    ASSERT_NE(middle, nullptr);
    expectShownInPlace();
    QTest::mouseClick(middle, Qt::LeftButton, {}, QPoint(20, middle->height() / 2));
    EXPECT_EQ(focused, std::vector<QString>{"rect_0201"});

    // The tile of place 200 dropped below the one of place 202.
    ASSERT_NE(list()->showTile(202), nullptr);
    middle = list()->showTile(200);
    ASSERT_NE(middle, nullptr);
    dropBelow(middle, 202);
    EXPECT_EQ(reported, (std::vector<std::pair<int, int>>{{200, 203}}));
    EXPECT_EQ(allTitles().mid(199, 4),
              (QStringList{"Forme 200", "Forme 202", "Forme 203", "Forme 201"}));
    expectShownInPlace();
}

// With 5856 tiles every number shows whole in its badge: the badges are as
// wide as the largest number needs, "5849" keeps its first digit and "849"
// stays inside; the title keeps its room beside them.
TEST_F(SequenceTabTest, ThousandsOfTilesReachTheirEndByWheelAndByScrollBar) {
    addRects(3000);
    showSequence();
    ASSERT_EQ(titles().front(), "1 Forme 1");
    // A notch scrolls by tiles, three of them, as the item lists do.
    wheelDown(1005);
    QApplication::processEvents();
    ASSERT_FALSE(shown().empty());
    EXPECT_EQ(titles().back(), "3000 Forme 3000");
    expectShownInPlace();

    list()->verticalScrollBar()->setValue(0);
    QApplication::processEvents();
    ASSERT_EQ(titles().front(), "1 Forme 1");
    dragThumbToFoot();
    QApplication::processEvents();
    EXPECT_EQ(list()->verticalScrollBar()->value(), list()->verticalScrollBar()->maximum());
    EXPECT_EQ(titles().back(), "3000 Forme 3000");
    expectShownInPlace();
}

TEST_F(SequenceTabTest, SelectingAShapeBringsItsTileIntoView) {
    addRects(600);
    showSequence();
    ASSERT_EQ(titles().front(), "1 Forme 1");
    page.selectOnly({page.shapeById("rect_0450")});
    QApplication::processEvents();
    EXPECT_TRUE(titles().contains("450 Forme 450")) << titles().join(", ").toStdString();
    expectShownInPlace();
    const QRect view = list()->viewport()->rect();
    EXPECT_TRUE(view.contains(list()->tileRect(449)));

    // The list stays where the user scrolls it while the selection holds.
    list()->verticalScrollBar()->setValue(0);
    page.doc.controller.refresh();
    QApplication::processEvents();
    EXPECT_EQ(titles().front(), "1 Forme 1");

    // A shape selected while the tab is closed shows once it opens.
    page.panel.tabs()->setCurrentIndex(0);
    page.selectOnly({page.shapeById("rect_0120")});
    page.panel.tabs()->setCurrentIndex(3);
    QApplication::processEvents();
    EXPECT_TRUE(titles().contains("120 Forme 120")) << titles().join(", ").toStdString();
    EXPECT_TRUE(list()->viewport()->rect().contains(list()->tileRect(119)));
}

TEST_F(SequenceTabTest, OpeningTheTabMeasuresNoTitleThatHoldsOnOneLine) {
    // Four-digit badges: the titles have their narrowest room.
    addRects(1200);
    showSequence();
    ASSERT_EQ(titles().front(), "1 Forme 1");
    EXPECT_EQ(list()->titlesMeasured(), 0u);
    expectShownInPlace();
}

TEST_F(SequenceTabTest, TitlesMeasuredWhereTheScrollBarLeavesThemRoom) {
    // Titles a few pixels apart in length, some of which hold on one line
    // beside the tiles without a scroll bar and wrap beside it; enough
    // tiles after them for the bar to come.
    EditorController& c = page.doc.controller;
    QString name = QStringLiteral("Forme");
    for (int i = 1; i <= 300; ++i) {
        const QString id = QStringLiteral("rect_%1").arg(i, 4, 10, QLatin1Char('0'));
        auto rect = std::make_shared<RectItem>(id, QPointF(40, 50), 80, 40);
        if (i <= 80) {
            name += QStringLiteral(" i");
            rect->name = name;
        } else {
            rect->name = QStringLiteral("Forme %1").arg(i);
        }
        c.shapes().push_back(rect);
        c.document.executionOrderShapeIds.push_back(id);
    }
    c.notifyListeners();
    showSequence();
    ASSERT_GT(list()->verticalScrollBar()->maximum(), 0);
    for (std::size_t i = 0; i < 80; ++i) {
        ASSERT_NE(list()->showTile(i), nullptr);
        expectShownInPlace();
    }
}

TEST_F(SequenceTabTest, NumberBadgesHoldTheLargestNumberWhole) {
    addRects(5856);
    showSequence();
    for (const std::size_t index :
         {std::size_t{0}, std::size_t{848}, std::size_t{5848}, std::size_t{5855}}) {
        InspectorExecutionTile* tile = list()->showTile(index);
        ASSERT_NE(tile, nullptr) << index;
        const QLabel* number = tile->numberLabel();
        EXPECT_EQ(number->text(), QString::number(index + 1));
        const int needed = number->fontMetrics().horizontalAdvance(number->text());
        EXPECT_GE(number->contentsRect().width(), needed + 8) << index;
        EXPECT_GE(number->width(), number->height()) << index;
        EXPECT_GE(tile->titleLabel()->geometry().left(), number->geometry().right()) << index;
    }
    expectShownInPlace();
}

// A title too long for one line wraps as in any tile; the tiles below make
// room for it.
TEST_F(SequenceTabTest, LongTitlesWrapAndTheTilesBelowMakeRoom) {
    const std::vector<QString> names = {
        "Court",
        "Un nom assez long pour passer sur deux lignes et meme sur trois lignes",
        "Unnomsansespacesbeaucouptroplongpourunelignedetuile",
        "<b>gras</b> et encore un texte long qui tient sur plus d'une ligne",
        "Deux\nlignes",
        "   ",
    };
    for (std::size_t i = 0; i < names.size(); ++i) {
        addRect(QStringLiteral("rect_%1").arg(i + 1, 4, 10, QLatin1Char('0')), names[i]);
    }
    showSequence();
    ASSERT_EQ(shown().size(), names.size());
    expectShownInPlace();
    const int plain = shown()[0]->height();
    EXPECT_GT(shown()[1]->height(), plain);
    EXPECT_GT(shown()[4]->height(), plain);
    EXPECT_EQ(shown()[5]->titleLabel()->text(), "rect_0006") << "a blank name shows the id";
    for (std::size_t i = 1; i < names.size(); ++i) {
        EXPECT_EQ(shown()[i]->geometry().top(), shown()[i - 1]->geometry().bottom() + 1 + 8) << i;
    }
}

// Over a plateau without shapes the tab says so; back on the plateau of
// the shapes, their tiles show as before.
TEST_F(SequenceTabTest, AnEmptyPlateauBetweenShowsNoTileAndTheTilesComeBack) {
    addRect("rect_0001", "Un");
    addRect("rect_0002", "Deux");
    showSequence();
    EditorController& c = page.doc.controller;
    const PlateauPtr first = c.activePlateau();
    c.addPlateau(QSizeF(300, 300), std::nullopt, 18);
    c.refresh();
    EXPECT_TRUE(hasText(page.panel.sequenceTab(), "Aucune trajectoire disponible."));
    EXPECT_EQ(list(), nullptr);
    for (auto* tile : page.panel.sequenceTab()->findChildren<InspectorExecutionTile*>()) {
        EXPECT_FALSE(tile->isVisible());
    }
    c.activatePlateau(first);
    EXPECT_EQ(titles(), (QStringList{"1 Un", "2 Deux"}));
    expectShownInPlace();
}

// A list shown again (a plateau switched to and back) keeps the heights of
// its runs of tiles; they are those a list made afresh measures, a run
// whose title changed meanwhile measured again.
TEST(SequenceListHeights, AListShownAgainLaysItsTilesOutAsAFreshListDoes) {
    const auto tile = [](int i, const QString& title) {
        ExecutionTrajectoryTileData data;
        data.shapeId = QStringLiteral("rect_%1").arg(i, 4, 10, QLatin1Char('0'));
        data.title = title;
        data.typeLabel = QStringLiteral("RECT");
        return data;
    };
    ExecutionTiles::Run plain;
    ExecutionTiles::Run more;
    for (int i = 1; i <= 30; ++i) {
        (i <= 15 ? plain : more).push_back(tile(i, QStringLiteral("Forme %1").arg(i)));
    }
    const auto listOf = [](std::vector<ExecutionTiles::RunPtr> runs) {
        return std::make_shared<const ExecutionTiles>(std::move(runs));
    };
    const auto shared = std::make_shared<const ExecutionTiles::Run>(plain);
    const ExecutionTileList drawing =
        listOf({shared, std::make_shared<const ExecutionTiles::Run>(more)});
    const ExecutionTileList other =
        listOf({std::make_shared<const ExecutionTiles::Run>(ExecutionTiles::Run{tile(99, "A")})});
    // The same list with a title of its second run too long for one line.
    more[4].title = QStringLiteral("Un nom assez long pour passer sur deux lignes et meme trois");
    const ExecutionTileList renamed =
        listOf({shared, std::make_shared<const ExecutionTiles::Run>(more)});

    InspectorSequenceList list;
    list.resize(InspectorPanel::kWidth, 700);
    list.show();
    const auto expectAsFresh = [&](const ExecutionTileList& tiles, const char* step) {
        InspectorSequenceList fresh;
        fresh.resize(list.size());
        fresh.show();
        fresh.setTiles(tiles, false, {});
        ASSERT_EQ(list.tiles().size(), tiles->size()) << step;
        for (std::size_t i = 0; i < tiles->size(); ++i) {
            EXPECT_EQ(list.tileRect(i), fresh.tileRect(i)) << step << ", tile " << i;
        }
    };
    list.setTiles(drawing, false, {});
    expectAsFresh(drawing, "drawing");
    list.setTiles(other, false, {});
    list.setTiles(drawing, false, {});
    expectAsFresh(drawing, "back to the drawing");
    list.setTiles(other, false, {});
    list.setTiles(renamed, false, {});
    expectAsFresh(renamed, "back with a title changed");
    EXPECT_GT(list.tileRect(19).height(), list.tileRect(18).height());
}

}  // namespace
}  // namespace quarv
