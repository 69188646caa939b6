/*
 * Tests editing the points of paths and lines on the canvas, from picking and dragging to linking,
 * merging, snapping and hovering. The fixture adds shapes, switches point editing on for one of
 * them and clears the history, so undo counts start at zero. Mouse events then run through the
 * page to the gesture, and the tests compare its shared state, the shape's points, the overlay and
 * the undo steps. A derived fixture drives the same modes through the check boxes of the
 * inspector.
 */
#include "page/gestures/point_edit_gesture.h"

#include <gtest/gtest.h>

#include <functional>

#include <QCheckBox>

#include "page/gestures/canvas_mouse.h"
#include "shapes/line_item.h"
#include "shapes/path_item.h"
#include "shapes/rect_item.h"
#include "ui/side_panel/side_panel.h"

namespace quarv {
namespace {

// Reduces the link segments to index pairs in list order, so a whole set can be compared at once.
// The comparison is strict: the order of the pairs and of the two ends in a pair both count.
std::vector<std::pair<int, int>> links(const PathItem& path) {
    std::vector<std::pair<int, int>> result;
    for (const PathLinkSegment& s : path.linkSegmentList()) {
        result.emplace_back(s.a, s.b);
    }
    return result;
}

// Point editing on the real canvas at 2 px/mm with the view origin at the
// canvas origin.
struct PointEditTest : CanvasMouseFixture {
    void SetUp() override {
        CanvasMouseFixture::SetUp();
        page->show();
    }

    PointEditGesture& points() { return page->canvasTools().gesture<PointEditGesture>(); }
    const PointEditingState& state() { return points().state(); }

    // Adds the path without selecting it. The returned pointer is the object in the document until
    // an undo or a replacement, after which tests look the shape up by id.
    std::shared_ptr<PathItem> addPath(const QString& id, std::vector<QPointF> world, bool closed) {
        auto path = PathItem::fromWorldPoints(id, world, closed);
        controller().addShape(path);
        return path;
    }
    // Selects the shape alone and starts point editing on it.
    void edit(const ShapePtr& shape) {
        controller().select(shape);
        points().setEditPathPointsMode(true);
        // A fatal assertion in a helper leaves only the helper; the calling test runs on with the
        // failure recorded.
        ASSERT_TRUE(state().editPathPointsMode);
        // Comes last, so that adding and selecting the shape leave nothing to undo and the tests
        // can expect absolute step counts.
        page->history().resetHistory();
    }
    // Presses and releases on one spot and returns the point the press took hold of. The index has
    // to be read in between, because the release clears it.
    std::optional<int> clickIndex(QPointF world) {
        mouseDown(world);
        const std::optional<int> picked = state().draggedPointIndex;
        mouseUp(world);
        return picked;
    }
};

TEST_F(PointEditTest, CoincidentPointsArePickedInTurnByRepeatedPresses) {
    const auto path = addPath("path_0001", {{50, 50}, {50, 50}, {100, 50}, {100, 100}}, false);
    edit(path);
    EXPECT_EQ(clickIndex({50, 50}), 0);
    // 6 px from the last press: the cycle starts again at the nearest.
    EXPECT_EQ(clickIndex({53, 50}), 0);
    // Within 4 px of the last press: the next coincident point.
    EXPECT_EQ(clickIndex({53.5, 50}), 1);
    // The cycle wraps round after the last coincident point, so index 1 is followed by 0 again.
    EXPECT_EQ(clickIndex({53.5, 50}), 0);
    EXPECT_EQ(state().selectedPointIndex, 0);
    // Presses without a move change the picked point but record no undo step.
    EXPECT_FALSE(page->history().canUndo());
}

TEST_F(PointEditTest, APointWinsOverTheMidpointMarkerOfAShortSegment) {
    const auto path = addPath("path_0001", {{20, 20}, {22, 20}, {60, 20}}, false);
    edit(path);
    // The press lies exactly on the marker at x = 21, with points 0 and 1 each 1 mm away. Taking
    // the marker would have inserted a fourth point; between the two equally near points the first
    // is picked.
    EXPECT_EQ(clickIndex({21, 20}), 0);
    EXPECT_EQ(path->pointCount(), 3);
}

TEST_F(PointEditTest, DraggingAPointMovesItAsOneUndoStep) {
    const auto path = addPath("path_0001", {{20, 20}, {60, 20}, {60, 60}}, false);
    edit(path);
    mouseDown({60, 20});
    EXPECT_EQ(page->canvasTools().dragMode(), DragMode::editPoint);
    // From the press on, before any move, the board carries no toolpaths.
    EXPECT_TRUE(page->canvas()->board().toolpaths.empty());
    mouseDrag({70, 25});
    mouseDrag({80, 30});
    mouseUp({80, 30});
    EXPECT_EQ(path->worldPointAt(1), QPointF(80, 30));
    EXPECT_EQ(state().selectedPointIndex, 1);
    EXPECT_FALSE(state().draggedPointIndex);
    EXPECT_EQ(undoSteps(), 1u);
    page->history().undo();
    const auto restored = std::dynamic_pointer_cast<PathItem>(shapeWithId("path_0001"));
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->worldPointAt(1), QPointF(60, 20));
}

// A point dragged past the 10 km coordinate bound stops on it: the project
// saved afterwards opens again.
TEST_F(PointEditTest, ADraggedPointStopsAtTheCoordinateBound) {
    controller().view.ppm = 0.005;
    // A pixel is world times ppm plus pan, so this pan puts x = 9,999,000 at pixel 300. The point
    // to be dragged, 500 mm further on, lands at 302.5, and the far end of the drag at 605.
    controller().view.pan = QPointF(300 - 9'999'000 * 0.005, 300);
    controller().view.snapToGrid = false;
    const auto path =
        addPath("path_0001", {{9'999'000, 0}, {9'999'500, 0}, {9'999'500, 500}}, false);
    edit(path);
    mouseDown({9'999'500, 0});
    ASSERT_EQ(page->canvasTools().dragMode(), DragMode::editPoint);
    mouseDrag({10'030'000, 0});
    // Only x goes past the bound. It stops at 10,000,000 while y still follows the pointer to
    // 20,000, so each coordinate is limited on its own.
    mouseDrag({10'060'000, 20'000});
    mouseUp({10'060'000, 20'000});
    // The two checks on x differ on purpose: the point may stop up to 0.001 mm short of the bound,
    // but may not exceed it by even a rounding error.
    EXPECT_LE(path->worldPointAt(1).x(), 1e7);
    EXPECT_NEAR(path->worldPointAt(1).x(), 1e7, 1e-3);
    EXPECT_NEAR(path->worldPointAt(1).y(), 20'000, 1e-6);
    EXPECT_LE(path->worldBounds().right(), 1e7);
    page->history().undo();
    const auto restored = std::dynamic_pointer_cast<PathItem>(shapeWithId("path_0001"));
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->worldPointAt(1), QPointF(9'999'500, 0));
}

TEST_F(PointEditTest, ASecondFingerEndsAPointDragKeepingItAsOneStep) {
    const auto path = addPath("path_0001", {{20, 20}, {60, 20}, {60, 60}}, false);
    edit(path);
    // Turns the event for a world point into a touch with its own pointer id, which is what tells
    // the two fingers apart.
    auto touch = [&](int id, QPointF world) {
        CanvasPointerEvent e = event(px(world));
        e.touch = true;
        e.pointerId = id;
        return e;
    };
    page->onPointerDown(touch(1, {60, 20}));
    page->onPointerMove(touch(1, {70, 30}));
    // No finger has been lifted: this second press alone ends the drag and records its step, with
    // the point left at the last move.
    page->onPointerDown(touch(2, {100, 100}));
    EXPECT_EQ(page->canvasTools().dragMode(), DragMode::none);
    EXPECT_FALSE(state().draggedPointIndex);
    EXPECT_EQ(path->worldPointAt(1), QPointF(70, 30));
    EXPECT_EQ(undoSteps(), 1u);
}

TEST_F(PointEditTest, TheLineMidpointTurnsTheLineIntoAPathAndDragsTheNewPoint) {
    const auto line = LineItem::fromWorldPoints("line_0001", {20, 100}, {80, 100});
    line->name = "Trait";
    controller().addShape(line);
    edit(line);
    // The press on the midpoint, x = (20 + 80) / 2 = 50, swaps the line for a path before any
    // move. The path keeps the line's id, so it is found by id, and the selection has to point to
    // the new object.
    mouseDown({50, 100});
    const auto path = std::dynamic_pointer_cast<PathItem>(shapeWithId("line_0001"));
    ASSERT_TRUE(path);
    EXPECT_FALSE(path->closed());
    EXPECT_EQ(path->pointCount(), 3);
    EXPECT_EQ(path->name, "Trait");
    EXPECT_EQ(controller().view.selection, ShapeList{path});
    // The new point sits between the old ends, which are now points 0 and 2.
    EXPECT_EQ(state().draggedPointIndex, 1);
    EXPECT_EQ(undoSteps(), 1u);  // the replacement
    mouseDrag({50, 110});
    mouseDrag({50, 120});
    mouseUp({50, 120});
    EXPECT_EQ(path->worldPointAt(1), QPointF(50, 120));
    EXPECT_EQ(undoSteps(), 2u);  // and the drag

    // The steps come back in reverse order: the first undo returns the new point to the midpoint,
    // the second brings the line back.
    page->history().undo();
    const auto unmoved = std::dynamic_pointer_cast<PathItem>(shapeWithId("line_0001"));
    ASSERT_TRUE(unmoved);
    EXPECT_EQ(unmoved->worldPointAt(1), QPointF(50, 100));
    page->history().undo();
    EXPECT_TRUE(std::dynamic_pointer_cast<LineItem>(shapeWithId("line_0001")));
}

TEST_F(PointEditTest, TheClosingMidpointAppendsAPointAndItsDragIsOneStep) {
    const auto path = addPath("path_0001", {{20, 20}, {60, 20}, {60, 60}, {20, 60}}, true);
    edit(path);
    // This is the middle of the closing segment from point 3 at (20, 60) to point 0 at (20, 20).
    // The new point goes behind the last one, as index 4, so the existing indices stay as they
    // are.
    mouseDown({20, 40});
    ASSERT_EQ(path->pointCount(), 5);
    EXPECT_EQ(path->worldPointAt(4), QPointF(20, 40));
    EXPECT_EQ(state().draggedPointIndex, 4);
    mouseDrag({10, 40});
    mouseUp({10, 40});
    EXPECT_EQ(path->worldPointAt(4), QPointF(10, 40));
    // Unlike the change from line to path, inserting the point shares one step with the drag, and
    // a single undo removes both.
    EXPECT_EQ(undoSteps(), 1u);
    page->history().undo();
    EXPECT_EQ(std::dynamic_pointer_cast<PathItem>(shapeWithId("path_0001"))->pointCount(), 4);
}

TEST_F(PointEditTest, SegmentLinkClicksLinkOnFromEachPickedPoint) {
    const auto path = addPath("path_0001", {{20, 20}, {60, 20}, {60, 60}, {20, 60}}, false);
    edit(path);
    points().setSegmentLinkMode(true);
    mouseClick({20, 20});
    EXPECT_EQ(state().segmentLinkFirstIndex, 0);
    mouseClick({60, 60});
    mouseClick({20, 60});
    // Each pick is the end of one link and the start of the next: 0 to 2, then 2 to 3. The first
    // click only picks, so three clicks give two undo steps.
    EXPECT_EQ(links(*path), (std::vector<std::pair<int, int>>{{0, 2}, {2, 3}}));
    EXPECT_EQ(undoSteps(), 2u);
    mouseClick({20, 60});  // the same point again: nothing
    mouseClick({60, 60});  // 2-3 exists already
    EXPECT_EQ(links(*path).size(), 2u);
    // The pick was on 3, so the last click asked for 3-2, which counts as the existing 2-3. No
    // link is added, but the pick still moves on to 2.
    EXPECT_EQ(state().segmentLinkFirstIndex, 2);
    EXPECT_EQ(undoSteps(), 2u);
    // A press on no point ends the pick and selects nothing else.
    mouseClick({200, 200});
    EXPECT_FALSE(state().segmentLinkFirstIndex);
    EXPECT_EQ(controller().view.selection, ShapeList{path});
}

TEST_F(PointEditTest, MergeClicksCancelMergeAtTheMidpointOrPassThePickOn) {
    const auto path = addPath("path_0001", {{20, 20}, {60, 20}, {60, 60}, {20, 60}}, true);
    edit(path);
    points().setPointMergeMode(true);
    // The second click on the same point drops the pick and merges nothing.
    mouseClick({20, 20});
    mouseClick({20, 20});
    EXPECT_FALSE(state().pointMergeFirstIndex);
    EXPECT_EQ(path->pointCount(), 4);

    // Points 1 and 0 merge at their midpoint, x = (60 + 20) / 2 = 40. The merged point takes the
    // lower index 0 whichever was clicked first, and is selected afterwards.
    mouseClick({60, 20});
    mouseClick({20, 20});
    ASSERT_EQ(path->pointCount(), 3);
    EXPECT_EQ(path->worldPointAt(0), QPointF(40, 20));
    EXPECT_EQ(state().selectedPointIndex, 0);
    EXPECT_FALSE(state().pointMergeFirstIndex);
    EXPECT_EQ(undoSteps(), 1u);

    // A closed path of three points refuses: the second pick becomes the first.
    mouseClick({40, 20});
    mouseClick({60, 60});
    EXPECT_EQ(path->pointCount(), 3);
    // The merge renumbered the points, so (60, 60) is now index 1 instead of 2.
    EXPECT_EQ(state().pointMergeFirstIndex, 1);
    EXPECT_EQ(undoSteps(), 1u);

    page->history().undo();
    EXPECT_EQ(std::dynamic_pointer_cast<PathItem>(shapeWithId("path_0001"))->pointCount(), 4);
}

TEST_F(PointEditTest, WithAToolOnAPlainPressOnAnotherShapeKeepsTheSelection) {
    const auto path = addPath("path_0001", {{20, 20}, {60, 20}, {60, 60}}, false);
    const auto rect = std::make_shared<RectItem>("rect_0001", QPointF(150, 100), 40, 20);
    controller().addShape(rect);
    edit(path);
    points().setPointMergeMode(true);
    mouseClick({130, 100});  // the rectangle's left edge
    EXPECT_EQ(controller().view.selection, ShapeList{path});
    // The override stands in for holding the primary shortcut key. With it the same press adds the
    // rectangle to the selection even while the tool is on.
    page->setPrimaryShortcutOverride(true);
    mouseClick({130, 100});
    EXPECT_EQ(controller().view.selection.size(), 2u);
}

TEST_F(PointEditTest, OnALineTheToolsDoNothingAndEndsAreDragged) {
    const auto line = LineItem::fromWorldPoints("line_0001", {20, 100}, {80, 100});
    controller().addShape(line);
    edit(line);
    // Writes the flag directly instead of calling the setter, so the tool is on for a line
    // whatever the setter would decide. The press must still drag the end and leave no first pick.
    points().state().segmentLinkMode = true;
    mouseDown({80, 100});
    EXPECT_EQ(page->canvasTools().dragMode(), DragMode::editPoint);
    mouseDrag({90, 110});
    mouseUp({90, 110});
    EXPECT_EQ(line->worldPoints()[1], QPointF(90, 110));
    EXPECT_FALSE(state().segmentLinkFirstIndex);
}

// Another shape's corner within the snap reach wins over the grid; the
// reach is 10 px, kept within 0.5..3 mm.
TEST_F(PointEditTest, DraggedPointsSnapToOtherShapesBeforeTheGrid) {
    struct Case {
        double ppm;
        QPointF expected;
    };
    // The pointer stops 1.5 mm from the corner on both axes, about 2.1 mm in all. At 2 px/mm, 10
    // px are 5 mm, cut to 3, so the corner is reached. At 20 px/mm they are 0.5 mm, so the corner
    // is too far and the grid gives (130, 90).
    for (const Case& c : {Case{2, {133, 93}}, Case{20, {130, 90}}}) {
        SCOPED_TRACE(c.ppm);
        // The cases reuse the same ids, so the shapes of the previous round have to go first.
        controller().shapes().clear();
        controller().view.ppm = c.ppm;
        controller().view.snapToGrid = true;
        // Corners at (133, 93), (173, 93), (173, 113), (133, 113): off the grid.
        controller().addShape(std::make_shared<RectItem>("rect_0001", QPointF(153, 103), 40, 20));
        const auto path = addPath("path_0001", {{120, 80}, {125, 80}, {125, 85}}, false);
        edit(path);
        EXPECT_DOUBLE_EQ(points().pointSnapToleranceMm(), c.ppm == 2 ? 3 : 0.5);
        mouseDown({125, 85});
        mouseDrag({134.5, 94.5});
        EXPECT_EQ(path->worldPointAt(2), c.expected);
        EXPECT_EQ(page->canvas()->board().overlay.pointSnapTargetMm.has_value(), c.ppm == 2);
        mouseUp({134.5, 94.5});
        EXPECT_EQ(path->worldPointAt(2), c.expected);
        // The snap target lasts only as long as the drag.
        EXPECT_FALSE(state().pointSnapTargetMm);
    }
}

// The reach of the snap goes past the other shape's frame, and past the
// outline of a rounded corner, whose point stays where it was drawn.
TEST_F(PointEditTest, DraggedPointsSnapToPointsOutsideTheOtherShapesOutline) {
    struct Case {
        const char* name;
        // A factory rather than a shape, so the shape is built inside the loop, after the old ones
        // are cleared.
        std::function<ShapePtr()> other;
        QPointF pointer;
        QPointF expected;
    };
    const std::vector<Case> cases = {
        {"line end",
         [] {
             return LineItem::fromWorldPoints("line_0001", {150, 60}, {170, 60});
         },
         {148, 58},
         {150, 60}},
        {"path corner",
         [] {
             return PathItem::fromWorldPoints("path_0002", {{150, 60}, {170, 60}, {170, 70}},
                                              false);
         },
         {172, 72},
         {170, 70}},
        {"rounded apex",
         [] {
             // The rounding leaves the outline about 6 mm below the apex.
             auto apex =
                 PathItem::fromWorldPoints("path_0002", {{200, 100}, {210, 80}, {220, 100}}, true);
             apex->setCornerRadiusMm(1, 5);
             return apex;
         },
         {210, 78},
         {210, 80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controller().shapes().clear();
        controller().view.ppm = 2;
        // With the grid off, only a snap to the other shape can bring the point to the expected
        // place.
        controller().view.snapToGrid = false;
        const ShapePtr other = c.other();
        controller().addShape(other);
        // Proves that the case tests what it should: a search limited to the other shape's bounds
        // would miss this pointer. The distances to the targets, about 2.8, 2.8 and 2 mm, all lie
        // within the 3 mm reach at this zoom.
        ASSERT_FALSE(other->worldBounds().contains(c.pointer));
        const auto path = addPath("path_0001", {{120, 80}, {125, 80}, {125, 85}}, false);
        edit(path);
        mouseDown({125, 85});
        mouseDrag(c.pointer);
        mouseUp(c.pointer);
        EXPECT_EQ(path->worldPointAt(2), c.expected);
    }
}

TEST_F(PointEditTest, HoverMarksThePointOrElseTheMidpointMarker) {
    const auto path = addPath("path_0001", {{20, 20}, {60, 20}, {60, 60}}, false);
    edit(path);
    mouseHover({60, 20.5});
    EXPECT_EQ(state().hoverPointIndex, 1);
    EXPECT_FALSE(state().hoverSegmentIndex);
    // The middle of segment 0, which runs from x = 20 to 60, is 20 mm from either end, so only the
    // marker is in reach.
    mouseHover({40, 20});
    EXPECT_FALSE(state().hoverPointIndex);
    EXPECT_EQ(state().hoverSegmentIndex, 0);
    EXPECT_EQ(page->canvas()->board().overlay.hoverSegmentIndex, 0);
    // With a tool on, the midpoint markers no longer react, so the same spot gives no hover.
    points().setSegmentLinkMode(true);
    mouseHover({40, 20});
    EXPECT_FALSE(state().hoverSegmentIndex);
    // Ending point editing ends the hover marks and the segment tool with it.
    points().setEditPathPointsMode(false);
    mouseHover({60, 20});
    EXPECT_FALSE(state().hoverPointIndex);
    EXPECT_FALSE(state().segmentLinkMode);
}

TEST_F(PointEditTest, PointEditingNeedsOnePathOrLine) {
    const auto rect = std::make_shared<RectItem>("rect_0001", QPointF(150, 100), 40, 20);
    controller().addShape(rect);
    controller().select(rect);
    // The setter refuses a rectangle by leaving the mode off.
    points().setEditPathPointsMode(true);
    EXPECT_FALSE(state().editPathPointsMode);
}

}  // namespace
}  // namespace quarv

namespace quarv {
namespace {

// The inspector's switches reach the canvas modes and show their state.
struct PointEditSwitches : PointEditTest {
    // Returns the first check box whose label matches exactly, or null. The labels are the French
    // ones, so the page language must stay as the fixture leaves it.
    QCheckBox* box(const QString& text) {
        for (QCheckBox* b : page->inspector()->findChildren<QCheckBox*>()) {
            if (b->text() == text) {
                return b;
            }
        }
        return nullptr;
    }
    // Fails the test with the label in the message if the box is missing or disabled, instead of
    // clicking through a null pointer.
    void click(const QString& text) {
        QCheckBox* b = box(text);
        ASSERT_TRUE(b) << text.toStdString();
        ASSERT_TRUE(b->isEnabled()) << text.toStdString();
        b->click();
    }
};

TEST_F(PointEditSwitches, TheInspectorSwitchesPointEditingAndItsTools) {
    const auto path = addPath("path_0001", {{20, 20}, {60, 20}, {60, 60}, {20, 60}}, false);
    controller().select(path);
    click("Editer points sur canevas");
    EXPECT_TRUE(state().editPathPointsMode);
    EXPECT_TRUE(box("Editer points sur canevas")->isChecked());

    click("Ajouter un trait (2 points)");
    mouseClick({20, 20});
    EXPECT_EQ(state().segmentLinkFirstIndex, 0);
    // The merge tool ends the segment tool and its pick.
    click("Fusionner 2 points");
    EXPECT_TRUE(state().pointMergeMode);
    EXPECT_FALSE(state().segmentLinkMode);
    EXPECT_FALSE(state().segmentLinkFirstIndex);
    EXPECT_TRUE(box("Fusionner 2 points")->isChecked());

    // The second click on this box switches point editing off, and the merge tool goes with it.
    click("Editer points sur canevas");
    EXPECT_FALSE(state().editPathPointsMode);
    EXPECT_FALSE(state().pointMergeMode);
}

TEST_F(PointEditTest, ANotificationDropsPicksBeyondThePath) {
    const auto path = addPath("path_0001", {{20, 20}, {60, 20}, {60, 60}, {20, 60}}, false);
    edit(path);
    // The picks are planted directly: 5 lies beyond the last index, 3, while 2 is valid. The
    // refresh has to drop only the first.
    points().state().pointMergeFirstIndex = 5;
    points().state().segmentLinkFirstIndex = 2;
    controller().refresh();
    EXPECT_FALSE(state().pointMergeFirstIndex);
    EXPECT_EQ(state().segmentLinkFirstIndex, 2);
    // Without a selected path the remaining pick goes too, but the mode itself stays on.
    controller().setSelection({});
    EXPECT_FALSE(state().segmentLinkFirstIndex);
    EXPECT_TRUE(state().editPathPointsMode);
}

}  // namespace
}  // namespace quarv
