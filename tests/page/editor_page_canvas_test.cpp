/*
 * Drives the page's canvas with pointer, wheel and focus input and checks the selection, the
 * shapes, the view and the undo history. The press, move and release helpers take points in
 * millimetres on the board, which the starting view draws at 2 px/mm, while the pan and wheel
 * tests give pixels. A gesture starts at the press, follows the moves and is settled at the
 * release, so a test may look at the drag mode in between. An undo reads the document anew, so
 * shapes are looked up by id after it. Later tests cover lost focus and extreme view values.
 */
#include <gtest/gtest.h>

#include "page/gestures/measure_gesture.h"
#include "page/page_fixture.h"
#include "shapes/circle_item.h"
#include "shapes/rect_item.h"
#include "ui/snack_bar.h"
#include "ui/theme.h"

#include <QFocusEvent>
#include <QPainter>
#include <QTest>
#include <algorithm>
#include <functional>
#include <vector>

namespace quarv {
namespace {

// A rectangle and a circle that lie well apart, so a press on one cannot hit the other.
struct CanvasFixture : PageFixture {
    std::shared_ptr<RectItem> rect;
    std::shared_ptr<CircleItem> circle;

    void SetUp() override {
        PageFixture::SetUp();
        // Rectangle 40 x 20 centred at (60, 60): outline x 40..80, y 50..70.
        rect = std::make_shared<RectItem>(QStringLiteral("rect_0001"), QPointF(60, 60), 40, 20);
        // Circle of radius 10 at (150, 60).
        circle = std::make_shared<CircleItem>(QStringLiteral("circle_0002"), QPointF(150, 60), 10);
        controller().addShape(rect);
        controller().addShape(circle);
        // Adding a shape also selects it. The selection is cleared and the history reset last, so
        // that a test begins with nothing selected and with no undo steps from the setup.
        controller().setSelection({});
        page->history().resetHistory();
    }
};

TEST_F(CanvasFixture, PressOnAnOutlineSelectsAndDragMovesWithOneUndoStep) {
    press(QPointF(40, 60));  // on the left edge
    ASSERT_EQ(controller().view.selection.size(), 1u);
    EXPECT_EQ(controller().view.selection.front(), rect);
    EXPECT_EQ(page->canvasTools().dragMode(), DragMode::move);
    // Counted after the press, so the step expected below comes from the drag itself. Two moves
    // still make one step.
    const std::size_t stepsBefore = page->history().undoSnapshots().size();
    moveTo(QPointF(45, 62));
    moveTo(QPointF(50, 65));
    release(QPointF(50, 65));
    // The shift is measured from the press: (50, 65) - (40, 60) = (10, 5), added to the centre
    // (60, 60). Adding up the offsets of both moves would give (75, 67) instead.
    EXPECT_EQ(rect->position, QPointF(70, 65));
    EXPECT_EQ(page->canvasTools().dragMode(), DragMode::none);
    EXPECT_EQ(page->history().undoSnapshots().size(), stepsBefore + 1);
    page->history().undo();
    ShapePtr restored;
    // The undo may put new objects into the list, so rect can no longer stand for the shape in the
    // document. The id survives.
    for (const ShapePtr& shape : controller().shapes()) {
        if (shape->id() == QStringLiteral("rect_0001")) {
            restored = shape;
        }
    }
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->position, QPointF(60, 60));
}

TEST_F(CanvasFixture, MovesInsideTheDeadZoneChangeNothing) {
    press(QPointF(40, 60));
    const std::size_t stepsBefore = page->history().undoSnapshots().size();
    moveTo(QPointF(40.5, 60.5));  // 1.4 px at 2 px/mm
    release(QPointF(40.5, 60.5));
    EXPECT_EQ(rect->position, QPointF(60, 60));
    // A press and release without a real move must not leave an undo step that changes nothing.
    EXPECT_EQ(page->history().undoSnapshots().size(), stepsBefore);
}

TEST_F(CanvasFixture, PressInsideAwayFromTheOutlineStartsAnEmptyBox) {
    // Something is selected first, so that the empty selection after the press is a result and not
    // just the starting state.
    controller().select(circle);
    press(QPointF(60, 60));  // inside the rectangle, 10 mm from its outline
    EXPECT_TRUE(controller().view.selection.empty());
    EXPECT_EQ(page->canvasTools().dragMode(), DragMode::selectBox);
    release(QPointF(60, 60));
    EXPECT_TRUE(controller().view.selection.empty());
}

TEST_F(CanvasFixture, SelectionBoxTakesShapesWhoseBoundsOverlap) {
    press(QPointF(10, 10));
    // The box spans x 10..100 and y 10..55. It covers only the top 5 mm of the rectangle, y
    // 50..55, and that is enough. The circle starts at x 140 and stays out.
    moveTo(QPointF(100, 55));
    release(QPointF(100, 55));
    ASSERT_EQ(controller().view.selection.size(), 1u);
    EXPECT_EQ(controller().view.selection.front(), rect);

    // A box dragged 4 px or less clears the selection.
    press(QPointF(10, 100));
    // 1 mm on both axes is 2 px each way, about 2.8 px along the diagonal, so it stays under the
    // limit.
    moveTo(QPointF(11, 101));
    release(QPointF(11, 101));
    EXPECT_TRUE(controller().view.selection.empty());
}

TEST_F(CanvasFixture, ControlPressTogglesTheShapeUnderThePointer) {
    controller().select(rect);
    // Makes the page act as if the primary shortcut key were held, without a real key event.
    page->setPrimaryShortcutOverride(true);
    press(QPointF(150, 60));  // inside the circle
    release(QPointF(150, 60));
    EXPECT_EQ(controller().view.selection.size(), 2u);
    // The rectangle is already selected, so this press takes it out and leaves the circle. The
    // first press added the circle to the selection instead of replacing it.
    press(QPointF(60, 70));  // the rectangle's bottom edge
    release(QPointF(60, 70));
    ASSERT_EQ(controller().view.selection.size(), 1u);
    EXPECT_EQ(controller().view.selection.front(), circle);
}

TEST_F(CanvasFixture, ChordedButtonsStartNothing) {
    // The second argument is a mask of buttons: 1 for the left and 2 for the right. Both held at
    // once select nothing and begin no drag, even on an outline.
    press(QPointF(40, 60), 1 | 2);
    EXPECT_TRUE(controller().view.selection.empty());
    EXPECT_EQ(page->canvasTools().dragMode(), DragMode::none);
}

TEST_F(CanvasFixture, DraggingTheRightHandleResizes) {
    controller().select(rect);
    // The right handle sits at world (80, 60).
    press(QPointF(80, 60));
    EXPECT_EQ(page->canvasTools().dragMode(), DragMode::resize);
    moveTo(QPointF(90, 60));
    release(QPointF(90, 60));
    // The left edge stays at x 40 while the right one goes from 80 to 90. The width becomes 50 and
    // the centre moves by half the gain, to 40 + 25 = 65.
    EXPECT_DOUBLE_EQ(rect->widthMm, 50);
    EXPECT_EQ(rect->position, QPointF(65, 60));
}

TEST_F(CanvasFixture, RotateHandleTurnsTheShapeWithThePointer) {
    controller().select(rect);
    // 24 px above the top middle: world (60, 50 - 12).
    press(QPointF(60, 38));
    EXPECT_EQ(page->canvasTools().dragMode(), DragMode::rotate);
    moveTo(QPointF(82, 60));  // a quarter turn about (60, 60)
    release(QPointF(82, 60));
    // The pointer starts 22 mm above the centre and ends 22 mm to its right. With y pointing down
    // that is +90 degrees, compared with a tolerance because the angle is computed in floating
    // point.
    EXPECT_NEAR(rect->rotationDeg, 90, 1e-9);
}

TEST_F(CanvasFixture, GroupClickSelectsAllThenNarrowsOnRelease) {
    rect->contourGroupId = QStringLiteral("grp_1");
    circle->contourGroupId = QStringLiteral("grp_1");
    press(QPointF(40, 60));
    release(QPointF(40, 60));
    // A click on one member takes in the whole group, with the shape that was hit placed last in
    // the selection.
    EXPECT_EQ(controller().view.selection.size(), 2u);
    EXPECT_EQ(controller().view.selection.back(), rect);
    // The group is already selected as a whole, so a click on a member now picks that member
    // alone. This waits for the release, which leaves a drag free to move the group together.
    press(QPointF(160, 60));  // the circle's outline
    release(QPointF(160, 60));
    ASSERT_EQ(controller().view.selection.size(), 1u);
    EXPECT_EQ(controller().view.selection.front(), circle);
}

TEST_F(CanvasFixture, MiddleButtonPansAndWheelZoomsAboutThePointer) {
    page->onPointerDown(event(QPointF(100, 100), 4));
    page->onPointerMove(event(QPointF(130, 90), 4));
    page->onPointerUp(event(QPointF(130, 90), 0));
    // The pan is kept in pixels, so it equals the pointer's path: 130 - 100 = 30 and 90 - 100 =
    // -10.
    EXPECT_EQ(controller().view.pan, QPointF(30, -10));

    const QPointF focus(200, 200);
    // The board point under the pointer, here ((200 - 30) / 2, (200 + 10) / 2) = (85, 105).
    // Zooming has to change the pan along with the scale to keep this point in place.
    const QPointF worldBefore = (focus - controller().view.pan) / controller().view.ppm;
    page->onScroll(focus, -120);  // wheel turned away from the user: zoom in
    EXPECT_NEAR(controller().view.ppm, 2.2, 1e-12);
    const QPointF worldAfter = (focus - controller().view.pan) / controller().view.ppm;
    EXPECT_NEAR(worldAfter.x(), worldBefore.x(), 1e-9);
    EXPECT_NEAR(worldAfter.y(), worldBefore.y(), 1e-9);
    page->onScroll(focus, 120);
    // One notch in multiplies by 1.1 and one notch out by 0.9, so 2 goes to 2.2 and then to 1.98.
    // A notch each way does not bring back the starting scale.
    EXPECT_NEAR(controller().view.ppm, 1.98, 1e-12);
}

TEST_F(CanvasFixture, SecondaryButtonMeasuresAndLeavesNoTrace) {
    press(QPointF(0, 0), 2);
    moveTo(QPointF(30, 40), 2);
    EXPECT_EQ(page->canvasTools().gesture<MeasureGesture>().endMm, QPointF(30, 40));
    release(QPointF(30, 40));
    // The release drops the measurement, and as measuring changes no shape it leaves no undo step
    // either.
    EXPECT_FALSE(page->canvasTools().gesture<MeasureGesture>().startMm.has_value());
    EXPECT_FALSE(page->history().canUndo());
}

// An undo or a redo reads another document: the frame drawn after it shows
// no toolpath preview and no measurement of the document before.
TEST_F(CanvasFixture, UndoAndRedoEndThePreviewAndTheMeasurement) {
    // Moves the rectangle to (70, 65) as one step, which gives the undo a step to take back.
    drag(QPointF(40, 60), QPointF(50, 65));
    ASSERT_TRUE(page->history().canUndo());
    struct Step {
        const char* name;
        std::function<void()> run;
        QPointF rectAt;
    };
    // The order matters: the redo has something to do only because the undo ran in the round
    // before.
    const std::vector<Step> steps = {
        {"undo", [this] { page->history().undo(); }, QPointF(60, 60)},
        {"redo", [this] { page->history().redo(); }, QPointF(70, 65)},
    };
    for (const Step& step : steps) {
        page->toggleAllToolpaths();
        ASSERT_TRUE(page->showAllToolpaths()) << step.name;
        ASSERT_FALSE(page->canvas()->board().toolpaths.empty()) << step.name;
        // The measurement is left under way, with the button still down, when the step runs. The
        // step itself has to end it.
        press(QPointF(0, 0), 2);
        moveTo(QPointF(30, 40), 2);
        ASSERT_TRUE(page->canvas()->board().overlay.measureEndMm) << step.name;

        step.run();
        const ShapeList& shapes = controller().shapes();
        const auto moved = std::find_if(shapes.begin(), shapes.end(), [](const ShapePtr& shape) {
            return shape->id() == QStringLiteral("rect_0001");
        });
        ASSERT_NE(moved, shapes.end()) << step.name;
        EXPECT_EQ((*moved)->position, step.rectAt) << step.name;
        EXPECT_FALSE(page->showAllToolpaths()) << step.name;
        const BoardPaintInput& frame = page->canvas()->board();
        EXPECT_TRUE(frame.toolpaths.empty()) << step.name;
        EXPECT_TRUE(frame.zLiftMarkers.empty()) << step.name;
        EXPECT_FALSE(frame.overlay.measureStartMm) << step.name;
        EXPECT_FALSE(frame.overlay.measureEndMm) << step.name;
        // Lets go of the button pressed in this round, so the next round starts a measurement of
        // its own.
        release(QPointF(30, 40));
    }
}

TEST_F(CanvasFixture, OriginPickSnapsToTheGrid) {
    controller().setSettingGcodeOrigin(true);
    press(QPointF(123.4, 55.6));
    release(QPointF(123.4, 55.6));
    // Both coordinates go to the nearest multiple of 10: 123.4 to 120 and 55.6 to 60. One pick
    // also ends the mode, so the next press is an ordinary one.
    EXPECT_EQ(controller().gcodeOriginMm(), QPointF(120, 60));
    EXPECT_FALSE(controller().view.settingGcodeOrigin);
}

}  // namespace
}  // namespace quarv

namespace quarv {
namespace {

TEST_F(CanvasFixture, LostFocusInTheMiddleOfADragEndsTheGesture) {
    page->show();
    // Sent as a real mouse event to the canvas, with no release after it: the focus goes while the
    // button is down and the drag's history transaction is open.
    QTest::mousePress(page->canvas(), Qt::LeftButton, Qt::NoModifier,
                      px(QPointF(40, 60)).toPoint());
    ASSERT_EQ(page->canvasTools().dragMode(), DragMode::move);
    ASSERT_TRUE(page->history().transactionOpen());
    QFocusEvent focusOut(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    // sendEvent delivers at once, so the results can be checked without running the event loop. A
    // transaction left open here would outlive the drag it belongs to.
    QCoreApplication::sendEvent(page->canvas(), &focusOut);
    EXPECT_EQ(page->canvasTools().dragMode(), DragMode::none);
    EXPECT_FALSE(page->history().transactionOpen());
}

TEST_F(CanvasFixture, AbsurdViewValuesPaintOnlyThePageAroundABoardFarAway) {
    // These offsets are far beyond the range of a 32-bit integer, about 2.1e9, so a careless
    // conversion to whole pixels would overflow.
    controller().view.pan = QPointF(-1e18, 3e17);
    controller().refresh();
    QImage image(200, 100, QImage::Format_ARGB32);
    // Starts transparent, so a pixel that the painter never touched differs from an opaque page
    // colour and is counted below.
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        BoardPainter(page->canvas()->board()).paint(painter, QSizeF(200, 100));
    }
    // The board lies far outside the picture: every pixel is the page.
    const QRgb page = theme::kPageBackground;
    int others = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            others += image.pixel(x, y) != page ? 1 : 0;
        }
    }
    EXPECT_EQ(others, 0);
}

}  // namespace
}  // namespace quarv
