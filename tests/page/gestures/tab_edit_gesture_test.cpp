/*
 * Tests placing and removing contour tabs by clicking near a shape's toolpath. The fixture selects
 * a rectangle profiled on the inside and switches tab editing on. A click in reach of a tab
 * removes it, a click in reach of the toolpath adds a tab at the closest point on it, and other
 * clicks pass on as ordinary presses. The tests also cover the hover marks, the conditions under
 * which the mode is available, and its exclusion of point editing.
 */
#include "page/gestures/tab_edit_gesture.h"

#include <gtest/gtest.h>

#include "page/gestures/canvas_mouse.h"
#include "page/gestures/point_edit_gesture.h"
#include "shapes/path_item.h"
#include "shapes/rect_item.h"

namespace quarv {
namespace {

// Tab editing on the real canvas at 2 px/mm: the reach of a click is 4 mm.
struct TabEditTest : CanvasMouseFixture {
    std::shared_ptr<RectItem> rect;

    void SetUp() override {
        CanvasMouseFixture::SetUp();
        page->show();
        // Outline x 40..80, y 50..70, profiled inside with a 6 mm tool:
        // the toolpath runs along x 43..77, y 53..67.
        rect = std::make_shared<RectItem>("rect_0001", QPointF(60, 60), 40, 20);
        rect->machining.area = CutArea::contour;
        rect->machining.stockAllowanceMm = 0;
        controller().addShape(rect);
        controller().select(rect);
        // Needs the rectangle added and selected first, since the mode stays on only for a
        // suitable selected shape.
        tabs().setContourTabEditMode(true);
        page->history().resetHistory();
    }

    TabEditGesture& tabs() { return page->canvasTools().gesture<TabEditGesture>(); }
    // Reads the tabs through the document, because rect may no longer be the live object after an
    // undo.
    std::vector<QPointF> tabsOf(const QString& id) {
        return shapeWithId(id)->machining.contourTabsMm;
    }
};

TEST_F(TabEditTest, ClicksAddTabsOnTheToolpathAndRemoveThemEachAsOneStep) {
    ASSERT_TRUE(tabs().state().contourTabEditMode);
    mouseClick({60, 51});  // 2 mm from the toolpath's top side
    ASSERT_EQ(rect->machining.contourTabsMm, std::vector<QPointF>{QPointF(60, 53)});
    EXPECT_EQ(undoSteps(), 1u);

    // Moving a tab: a click on it removes it, a click on the toolpath adds it.
    mouseClick({61, 54});
    EXPECT_TRUE(rect->machining.contourTabsMm.empty());
    // The right side of the toolpath at x = 77 is 3 mm away, within reach, so the tab lands there
    // and keeps y = 62.
    mouseClick({80, 62});
    EXPECT_EQ(rect->machining.contourTabsMm, std::vector<QPointF>{QPointF(77, 62)});
    EXPECT_EQ(undoSteps(), 3u);
    EXPECT_EQ(controller().view.selection, ShapeList{rect});

    // The steps were add, remove, add. The first undo gives the empty list after the removal, the
    // second brings back the tab at (60, 53).
    page->history().undo();
    EXPECT_TRUE(tabsOf("rect_0001").empty());
    page->history().undo();
    EXPECT_EQ(tabsOf("rect_0001"), std::vector<QPointF>{QPointF(60, 53)});
}

TEST_F(TabEditTest, APressOutOfReachGoesOnAsAnOrdinaryPress) {
    mouseClick({20, 40});  // far from the toolpath: an empty selection box
    EXPECT_TRUE(rect->machining.contourTabsMm.empty());
    EXPECT_TRUE(controller().view.selection.empty());
    // Without a tab-editable shape the mode ends.
    EXPECT_FALSE(tabs().state().contourTabEditMode);
    EXPECT_FALSE(page->history().canUndo());
}

TEST_F(TabEditTest, WithoutAToolDiameterTabsCanOnlyBeRemoved) {
    // Without a diameter no tab can be placed, so the click that added one in the first test now
    // changes nothing. The existing tab, about 1.4 mm from the second click, can still be removed.
    rect->machining.toolDiameterMm = 0;
    rect->machining.contourTabsMm = {QPointF(40, 60)};
    controller().refresh();
    mouseClick({60, 51});
    EXPECT_EQ(rect->machining.contourTabsMm, std::vector<QPointF>{QPointF(40, 60)});
    mouseClick({41, 61});
    EXPECT_TRUE(rect->machining.contourTabsMm.empty());
}

TEST_F(TabEditTest, HoverShowsTheProposedPointOrTheTabUnderThePointer) {
    rect->machining.contourTabsMm = {QPointF(40, 60)};
    controller().refresh();
    mouseHover({70, 68});
    EXPECT_EQ(tabs().state().hoverContourTabMm, QPointF(70, 67));
    CanvasOverlay overlay = page->canvas()->board().overlay;
    EXPECT_FALSE(overlay.hoverOnContourTab);
    EXPECT_EQ(overlay.contourTabPointsMm, std::vector<QPointF>{QPointF(40, 60)});
    // The tab is about 1.4 mm away and the toolpath's left side 2 mm. Both are in reach, and the
    // tab is the one marked.
    mouseHover({41, 59});
    EXPECT_EQ(tabs().state().hoverContourTabIndex, 0);
    EXPECT_TRUE(page->canvas()->board().overlay.hoverOnContourTab);
    mouseHover({120, 120});
    EXPECT_FALSE(tabs().state().hovers());
}

TEST_F(TabEditTest, TheModeNeedsOneProfiledShapeCutByAMill) {
    struct Case {
        const char* what;
        std::function<void(ShapeItem&)> change;
        bool available;
    };
    // The available case has to come first: refresh() can end the mode but does not switch it on,
    // and only the setup has done so at that point.
    const std::vector<Case> cases = {
        {"outside profile", [](ShapeItem& s) { s.machining.area = CutArea::contourOutside; }, true},
        {"pocket", [](ShapeItem& s) { s.machining.area = CutArea::pocket; }, false},
        {"laser", [](ShapeItem& s) { s.machining.toolType = ToolType::laser; }, false},
        {"not machined", [](ShapeItem& s) { s.isMachiningEnabled = false; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh settings each round, so the change of one case does not carry over to the next.
        rect->machining = MachiningSettings();
        rect->isMachiningEnabled = true;
        c.change(*rect);
        controller().refresh();
        EXPECT_EQ(tabs().state().contourTabEditMode, c.available);
        // The check above shows that a refresh ends the mode; this one shows that the setter
        // refuses to start it under the same conditions.
        tabs().setContourTabEditMode(true);
        EXPECT_EQ(tabs().state().contourTabEditMode, c.available);
    }
}

TEST_F(TabEditTest, TabEditingAndPointEditingEndEachOther) {
    const auto path = PathItem::fromWorldPoints("path_0001", {{0, 0}, {20, 0}, {20, 20}}, true);
    controller().addShape(path);
    controller().select(path);
    PointEditGesture& points = page->canvasTools().gesture<PointEditGesture>();
    points.setEditPathPointsMode(true);
    points.setSegmentLinkMode(true);
    // Ends point editing together with its segment tool; the switch further down checks the
    // opposite direction.
    tabs().setContourTabEditMode(true);
    EXPECT_TRUE(tabs().state().contourTabEditMode);
    EXPECT_FALSE(points.state().editPathPointsMode);
    EXPECT_FALSE(points.state().segmentLinkMode);
    points.setEditPathPointsMode(true);
    EXPECT_FALSE(tabs().state().contourTabEditMode);
}

TEST(ClosestPointOnSegment, ClampsToTheEndsAndTreatsAPointSegmentAsItsStart) {
    struct Case {
        QPointF p, a, b, expected;
    };
    // Inside the segment the point is projected, (5, 3) to (5, 0). Beyond an end it is held there:
    // x = -4 gives the start and x = 14 the end. With both ends equal there is no direction to
    // project on, so the start is returned.
    for (const Case& c :
         {Case{{5, 3}, {0, 0}, {10, 0}, {5, 0}}, Case{{-4, 2}, {0, 0}, {10, 0}, {0, 0}},
          Case{{14, -2}, {0, 0}, {10, 0}, {10, 0}}, Case{{3, 3}, {1, 1}, {1, 1}, {1, 1}}}) {
        EXPECT_EQ(TabEditGesture::closestPointOnSegment(c.p, c.a, c.b), c.expected);
    }
}

}  // namespace
}  // namespace quarv
