/*
 * Tests choosing the G-code origin with a click on the canvas. Switching the choice on shows a
 * message, and the next click sets the origin of the plateau under it, ends the choice and clears
 * the message. The tests follow the view flag, the snack bar, the origin and the undo history
 * through that cycle, including a cancelled choice and clicks outside the active plateau.
 */
#include "page/gestures/origin_pick_gesture.h"

#include <gtest/gtest.h>

#include "page/gestures/canvas_mouse.h"
#include "ui/snack_bar.h"

namespace quarv {
namespace {

struct OriginPickTest : CanvasMouseFixture {
    void SetUp() override {
        CanvasMouseFixture::SetUp();
        page->show();
        page->history().resetHistory();
    }
    OriginPickGesture& origin() { return page->canvasTools().gesture<OriginPickGesture>(); }
};

TEST_F(OriginPickTest, OneClickPutsTheOriginOnTheGridAndClosesTheMessage) {
    page->setLanguage(AppLanguage::english);
    // One message is on show and one waits; starting the choice has to replace the first and drop
    // the second.
    page->showSnack("earlier");
    page->showSnack("queued");
    origin().setChoosingGcodeOrigin(true);
    EXPECT_TRUE(controller().view.settingGcodeOrigin);
    EXPECT_EQ(page->snackBar()->currentMessage(), "Click a point on the grid to set the origin.");
    EXPECT_EQ(page->snackBar()->pendingCount(), 0);

    // Both coordinates go to the nearest grid point: 123.4 becomes 120 and 55.6 becomes 60.
    mouseClick({123.4, 55.6});
    EXPECT_EQ(controller().gcodeOriginMm(), QPointF(120, 60));
    EXPECT_FALSE(controller().view.settingGcodeOrigin);
    EXPECT_EQ(page->snackBar()->currentMessage(), "");
    EXPECT_EQ(undoSteps(), 1u);
    page->history().undo();
    EXPECT_EQ(controller().gcodeOriginMm(), QPointF(0, 650));
}

TEST_F(OriginPickTest, TheButtonEndsTheChoiceAndItsMessage) {
    origin().setChoosingGcodeOrigin(true);
    EXPECT_EQ(page->snackBar()->currentMessage(),
              "Cliquez sur un endroit de la grille pour redéfinir l’origine.");
    origin().setChoosingGcodeOrigin(false);
    EXPECT_FALSE(controller().view.settingGcodeOrigin);
    EXPECT_EQ(page->snackBar()->currentMessage(), "");
    // With the choice ended, the same click leaves the origin at its starting value.
    mouseClick({123.4, 55.6});
    EXPECT_EQ(controller().gcodeOriginMm(), QPointF(0, 650));
}

TEST_F(OriginPickTest, AClickBeyondTheWorkAreaPutsTheOriginOnItsBorder) {
    origin().setChoosingGcodeOrigin(true);
    mouseClick({-30, -12});
    EXPECT_EQ(controller().gcodeOriginMm(), QPointF(0, 0));
}

TEST_F(OriginPickTest, AClickOnAnotherPlateauActivatesItAndSetsItsOrigin) {
    const PlateauPtr first = controller().document.foamPlateaus.front();
    const PlateauPtr second = controller().addPlateau(QSizeF(200, 100), std::nullopt, 30);
    controller().activatePlateau(first);
    controller().view.ppm = 1;
    controller().view.pan = QPointF(0, 0);
    // World points are relative to the active plateau, so the second one's offset is added and the
    // active one's subtracted. The local point (31, 42) then snaps to (30, 40).
    const QPointF world = second->offset + QPointF(31, 42) - controller().activeOffset();
    origin().setChoosingGcodeOrigin(true);
    mouseClick(world);
    EXPECT_EQ(controller().activePlateau(), second);
    EXPECT_EQ(second->gcodeOriginMm, QPointF(30, 40));
    EXPECT_EQ(first->gcodeOriginMm, QPointF(0, 650));
}

}  // namespace
}  // namespace quarv
