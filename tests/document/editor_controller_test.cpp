/*
 * Exercises EditorController directly, without a window: plateaus, camera, work area, selection,
 * tool presets and moves between plateaus. The fixture registers a listener that counts
 * notifications, and tests of ignored calls compare the count before and after. Shapes and
 * plateaus are shared pointers, so a test keeps its own handle and sees changes the controller
 * makes through the document. Many tests write public fields such as the view or a shape list
 * directly to set up a state, which bypasses the controller's own checks and notifications.
 */
#include "document/editor_controller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "document/qt_print.h"
#include "shapes/circle_item.h"
#include "shapes/rect_item.h"

namespace quarv {
namespace {

class EditorControllerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The listener captures the fixture and the controller is a member of it, so neither
        // outlives the other in use.
        controller.addListener([this] { ++notifications; });
    }

    ShapePtr rect(const char* id, QPointF position = QPointF(50, 50)) {
        return std::make_shared<RectItem>(QString::fromLatin1(id), position, 20, 10);
    }

    // Screen position of a plateau's local origin.
    QPointF screenOf(const PlateauPtr& plateau) const {
        // The pan belongs to the active plateau's origin, and the others are placed relative to
        // it. At 1.5 pixels per mm, a plateau 520 mm to the right of the active one starts 780
        // pixels right of the pan.
        return controller.view.pan +
               (plateau->offset - controller.activeOffset()) * controller.view.ppm;
    }

    EditorController controller;
    int notifications = 0;
};

TEST_F(EditorControllerTest, NewDocumentHoldsOneEmptyActivePlateau) {
    const EditorController fresh;
    ASSERT_EQ(fresh.document.foamPlateaus.size(), 1u);
    const PlateauPtr first = fresh.document.foamPlateaus[0];
    EXPECT_EQ(first->id, QStringLiteral("plateau_1"));
    EXPECT_EQ(first->name, QStringLiteral("Plateau 1"));
    EXPECT_EQ(first->size, QSizeF(420, 650));
    EXPECT_EQ(first->thickness, 18);
    // The origin starts at x 0 and at a y equal to the plateau's height.
    EXPECT_EQ(first->gcodeOriginMm, QPointF(0, 650));
    EXPECT_EQ(first->offset, QPointF(0, 0));
    EXPECT_TRUE(first->shapes.empty());
    EXPECT_EQ(first->stock, FoamStock(FoamStockShape::rectangle, {}, 0xFFFFFFFFu, 0xFFB01820u));
    EXPECT_EQ(fresh.activePlateau(), first);
    EXPECT_TRUE(fresh.canDraw());
}

TEST_F(EditorControllerTest, AddPlateauReusesTheSmallestFreeNumberUpTo25) {
    const PlateauPtr second = controller.addPlateau(QSizeF(100, 100), std::nullopt, 10);
    controller.addPlateau(QSizeF(100, 100), std::nullopt, 10);
    // Numbers 1 to 3 are in use here, so removing the second leaves a gap that the next plateau
    // must fill instead of becoming number 4.
    controller.removePlateau(second);
    const PlateauPtr again = controller.addPlateau(QSizeF(100, 100), std::nullopt, 10);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->id, QStringLiteral("plateau_2"));
    EXPECT_EQ(again->name, QStringLiteral("Plateau 2"));
    EXPECT_EQ(again->gcodeOriginMm, QPointF(0, 100));
    EXPECT_EQ(controller.activePlateau(), again);
    // The loop ends because adding succeeds as long as there are fewer than 25 plateaus.
    while (controller.document.foamPlateaus.size() < 25) {
        controller.addPlateau(QSizeF(100, 100), std::nullopt, 10);
    }
    const int before = notifications;
    EXPECT_EQ(controller.addPlateau(QSizeF(100, 100), std::nullopt, 10), nullptr);
    EXPECT_EQ(notifications, before);
}

TEST_F(EditorControllerTest, RemovingTheActivePlateauActivatesItsNeighbour) {
    const PlateauPtr p1 = controller.document.foamPlateaus[0];
    const PlateauPtr p2 = controller.addPlateau(QSizeF(100, 100), std::nullopt, 10);
    const PlateauPtr p3 = controller.addPlateau(QSizeF(100, 100), std::nullopt, 10);
    // Adding a plateau activates it, so the middle one has to be activated again. Its removal
    // passes the turn to the following plateau; removing the last in the row falls back to the one
    // before.
    controller.activatePlateau(p2);
    controller.removePlateau(p2);
    EXPECT_EQ(controller.activePlateau(), p3);
    controller.removePlateau(p3);
    EXPECT_EQ(controller.activePlateau(), p1);
    controller.removePlateau(p1);
    EXPECT_EQ(controller.activePlateau(), nullptr);
    EXPECT_FALSE(controller.canDraw());
    // With no active plateau there is nowhere to put a shape, so adding one must change nothing
    // and notify nobody.
    const int before = notifications;
    controller.addShape(rect("rect_0009"));
    EXPECT_EQ(notifications, before);
}

TEST_F(EditorControllerTest, PlateauChangesKeepTheLayoutStillOnScreen) {
    controller.view.ppm = 1.5;
    controller.view.pan = QPointF(40, 30);
    const PlateauPtr p1 = controller.document.foamPlateaus[0];
    const PlateauPtr p2 = controller.addPlateau(QSizeF(300, 200), std::nullopt, 10);
    const PlateauPtr p3 = controller.addPlateau(QSizeF(300, 200), std::nullopt, 10);
    const QPointF p1Screen = screenOf(p1);
    const QPointF p3Screen = screenOf(p3);
    controller.activatePlateau(p1);
    // Activating another plateau changes the reference of the pan, so the pan has to be moved by
    // the same distance in pixels. QPointF compares approximately, which absorbs the rounding of
    // that move.
    EXPECT_EQ(screenOf(p1), p1Screen);
    EXPECT_EQ(screenOf(p3), p3Screen);
    controller.activatePlateau(p3);
    controller.removePlateau(p2);  // p3 moves into p2's place
    EXPECT_EQ(screenOf(p1), p1Screen);
    // The place is p1's width of 420 plus a gap of 100. As p3 is active while it moves, the pan
    // must make up for the shift, or p1 would jump on screen.
    EXPECT_EQ(p3->offset, QPointF(520, 0));
}

TEST_F(EditorControllerTest, SetPpmClampsAndKeepsTheFocalPointStill) {
    controller.view.ppm = 2;
    controller.view.pan = QPointF(10, 20);
    const QPointF focal(200, 100);
    // The world point under the focus is (95, 40). At the clamped scale of 0.005 the pan must
    // become (199.525, 99.8) to keep it there; a pan worked out from the requested 0.001 would
    // miss it.
    const QPointF worldBefore = (focal - controller.view.pan) / controller.view.ppm;
    controller.setPpm(focal, 0.001);
    EXPECT_EQ(controller.view.ppm, 0.005);
    EXPECT_NEAR(
        ((focal - controller.view.pan) / controller.view.ppm - worldBefore).manhattanLength(), 0,
        1e-9);
    controller.setPpm(focal, 50);
    EXPECT_EQ(controller.view.ppm, 20);
}

TEST_F(EditorControllerTest, SetWorkAreaClampsAndSquaresRoundStock) {
    controller.setWorkArea(QSizeF(0, 200000));
    EXPECT_EQ(controller.workAreaMm(), QSizeF(1, 100000));
    // A y of 650 still lies inside the new height of 100000, so the origin stays where it was.
    EXPECT_EQ(controller.gcodeOriginMm(), QPointF(0, 650));
    controller.assignFoamStock(FoamStock(FoamStockShape::round));
    controller.setWorkArea(QSizeF(300, 300));
    controller.setWorkArea(QSizeF(300, 120));
    // Round stock needs equal sides, and the shorter one wins: 300 x 120 becomes 120 x 120. The
    // origin's y no longer fits and is pulled in to 120.
    EXPECT_EQ(controller.workAreaMm(), QSizeF(120, 120));
    EXPECT_EQ(controller.gcodeOriginMm(), QPointF(0, 120));
}

// The machine's size is the active plateau's: held to the range a plateau
// takes, so that the project saved afterwards opens again.
TEST_F(EditorControllerTest, ApplyMachineConfigHoldsTheSizeToThePlateauRange) {
    controller.applyMachineConfig(MachineProfile::custom, QSizeF(1e8, 0.5), 1e9);
    EXPECT_EQ(controller.workAreaMm(), QSizeF(100000, 1));
    // The work area and the active plateau's size must agree, so both are checked.
    EXPECT_EQ(controller.activePlateau()->size, QSizeF(100000, 1));
    EXPECT_EQ(controller.document.maxTravelSpeedMmMin, 300000);
    EXPECT_EQ(controller.gcodeOriginMm(), QPointF(0, 1));
}

TEST_F(EditorControllerTest, SetGcodeOriginSnapsToTheGridInsideTheWorkArea) {
    // On the default grid of 10 mm, 14.9 is 1.49 steps and goes down to 10, while 5 is exactly
    // half a step and goes up to 10.
    controller.setGcodeOrigin(QPointF(14.9, 5));
    EXPECT_EQ(controller.gcodeOriginMm(), QPointF(10, 10));
    controller.setGcodeOrigin(QPointF(-3, 9999));
    EXPECT_EQ(controller.gcodeOriginMm(), QPointF(0, 650));
}

TEST_F(EditorControllerTest, NonFiniteTypedValuesAreIgnored) {
    // Comparisons with NaN are false, so clamping alone would let it through; it has to be tested
    // for explicitly.
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    const double ppm = controller.view.ppm;
    const int before = notifications;
    controller.setPpm(QPointF(0, 0), nan);
    controller.zoomAt(QPointF(0, 0), inf);
    controller.panBy(QPointF(nan, 0));
    controller.setGridStepMm(nan);
    controller.setPlateThicknessMm(inf);
    // One bad component rejects the whole size, so the valid height of 10 is not taken either.
    controller.setWorkArea(QSizeF(nan, 10));
    controller.setGcodeOrigin(QPointF(0, -inf));
    // The size is valid and only the speed is not. Nothing may be applied, which is why the work
    // area is still 420 x 650 below.
    controller.applyMachineConfig(MachineProfile::custom, QSizeF(10, 10), nan);
    EXPECT_EQ(notifications, before);
    EXPECT_EQ(controller.view.ppm, ppm);
    EXPECT_EQ(controller.view.gridStepMm, 10);
    EXPECT_EQ(controller.plateThicknessMm(), 18);
    EXPECT_EQ(controller.workAreaMm(), QSizeF(420, 650));
    EXPECT_EQ(controller.gcodeOriginMm(), QPointF(0, 650));
    EXPECT_EQ(controller.document.maxTravelSpeedMmMin, 4000);
}

TEST_F(EditorControllerTest, TransferSelectionKeepsLayoutPositionAndSelection) {
    const PlateauPtr p1 = controller.document.foamPlateaus[0];
    const PlateauPtr p2 = controller.addPlateau(QSizeF(300, 200), std::nullopt, 10);
    controller.activatePlateau(p1);
    const ShapePtr a = rect("rect_0001", QPointF(30, 40));
    // Tabs are stored in plateau coordinates like the position, so a transfer has to shift them by
    // the same amount or they would come off the shape.
    a->machining.contourTabsMm = {QPointF(30, 35)};
    controller.addShape(a);
    const QPointF layoutBefore = a->position + p1->offset;
    // The shape is already on this plateau, so there is nothing to move and the answer is false.
    EXPECT_FALSE(controller.transferSelectionTo(p1));
    EXPECT_TRUE(controller.transferSelectionTo(p2));
    // With p2 lying 520 mm to the right, the local position goes from (30, 40) to (-490, 40), and
    // the sum with the offset stays the same.
    EXPECT_EQ(a->position + p2->offset, layoutBefore);
    EXPECT_EQ(a->machining.contourTabsMm[0], QPointF(30, 35) + p1->offset - p2->offset);
    EXPECT_TRUE(p1->shapes.empty());
    EXPECT_EQ(p2->shapes, ShapeList{a});
    EXPECT_EQ(controller.activePlateau(), p2);
    EXPECT_EQ(controller.view.selection, ShapeList{a});
}

// Re-expressed in the other plateau's frame, a tab of the second shape would
// lie 20 mm past the coordinate bound: nothing moves, and that shape is named.
TEST_F(EditorControllerTest, TransferSelectionRefusesAShapeBeyondTheBoundThere) {
    const PlateauPtr p1 = controller.document.foamPlateaus[0];
    const PlateauPtr p2 = controller.addPlateau(QSizeF(300, 200), std::nullopt, 10);
    // The tab's coordinate below is worked out from this distance, so a different gap must stop
    // the test here.
    ASSERT_EQ(p2->offset.x() - p1->offset.x(), p1->size.width() + 100);
    const ShapePtr a = rect("rect_0001", QPointF(30, 40));
    const ShapePtr b = rect("rect_0002", QPointF(30, 40));
    b->name = QStringLiteral("Patte");
    // The tab's x is 9999500, within the bound of 1e7 on p2. Moving to p1 adds 520 and gives
    // 10000020.
    b->machining.contourTabsMm = {QPointF(1e7 - p1->size.width() - 80, 40)};
    controller.addShape(a);
    controller.addShape(b);
    controller.setSelection({a, b});

    EXPECT_EQ(controller.selectionBeyondLimitsIn(p1),
              QStringList{QStringLiteral("Patte (Onglets)")});
    EXPECT_FALSE(controller.transferSelectionTo(p1));
    // The first shape would fit on p1 by itself, but the selection moves as a whole or not at all.
    EXPECT_EQ(p2->shapes, (ShapeList{a, b}));
    EXPECT_EQ(a->position, QPointF(30, 40));
    EXPECT_EQ(controller.activePlateau(), p2);

    b->machining.contourTabsMm.clear();
    EXPECT_TRUE(controller.selectionBeyondLimitsIn(p1).isEmpty());
    EXPECT_TRUE(controller.transferSelectionTo(p1));
    EXPECT_EQ(p1->shapes, (ShapeList{a, b}));
}

TEST_F(EditorControllerTest, SelectionOperationsKeepOrderAndUniqueness) {
    const ShapePtr a = rect("a");
    const ShapePtr b = rect("b");
    controller.addShape(a);
    controller.addShape(b);
    // Selecting moves a shape to the end of the shape list. For b, already last, nothing changes;
    // selecting a then gives b, a.
    controller.select(b);
    EXPECT_EQ(controller.shapes(), (ShapeList{a, b}));
    controller.select(a);
    EXPECT_EQ(controller.shapes(), (ShapeList{b, a}));
    // A repeated shape keeps its first place in the selection, and the shape list is not
    // reordered.
    controller.setSelection({b, a, b});
    EXPECT_EQ(controller.view.selection, (ShapeList{b, a}));
    // Focusing moves a shape to the end of both lists, and selected() gives the last of the
    // selection.
    controller.focusSelectedShape(b);
    EXPECT_EQ(controller.selected(), b);
    EXPECT_EQ(controller.shapes(), (ShapeList{a, b}));
    controller.deleteSelected();
    EXPECT_TRUE(controller.shapes().empty());
    const int before = notifications;
    controller.deleteSelected();
    // The shape is no longer selected, so focusing it must do nothing.
    controller.focusSelectedShape(a);
    EXPECT_EQ(notifications, before);
}

// Callers hand over elements of the very lists these operations edit (the
// execution-order tiles select straight from the shape list).
TEST_F(EditorControllerTest, OperationsTakeElementsOfTheListsTheyEdit) {
    const ShapePtr a = rect("a");
    const ShapePtr b = rect("b");
    const ShapePtr c = rect("c");
    controller.shapes() = {a, b, c};
    // The argument refers to slot 1 of the list being reordered. Once b is taken out, that slot
    // holds c, so the shape must be copied before the list changes.
    controller.select(controller.shapes()[1]);
    EXPECT_EQ(controller.shapes(), (ShapeList{a, c, b}));
    EXPECT_EQ(controller.view.selection, (ShapeList{b}));

    controller.setSelection({a, b, c});
    // This is an element of the selection, which is reordered along with the shape list.
    controller.focusSelectedShape(controller.view.selection[0]);
    EXPECT_EQ(controller.shapes(), (ShapeList{c, b, a}));
    EXPECT_EQ(controller.view.selection, (ShapeList{b, c, a}));
    controller.focusSelectedShape(controller.shapes()[0]);
    EXPECT_EQ(controller.shapes(), (ShapeList{b, a, c}));

    ToolPreset first;
    first.id = "tool_1";
    ToolPreset second;
    second.id = "tool_2";
    controller.upsertToolPreset(first);
    controller.upsertToolPreset(second);
    // Once tool_1 is erased, the slot whose id is passed below holds tool_2. An id read too late
    // would unlink this shape from a preset that still exists.
    b->machining.toolPresetId = "tool_2";
    controller.removeToolPreset(controller.document.toolLibrary[0].id);
    ASSERT_EQ(controller.document.toolLibrary.size(), 1u);
    EXPECT_EQ(controller.document.toolLibrary[0].id, QStringLiteral("tool_2"));
    EXPECT_EQ(b->machining.toolPresetId, QStringLiteral("tool_2"));

    const PlateauPtr added = controller.addPlateau(QSizeF(100, 100), std::nullopt, 10);
    controller.removePlateau(controller.document.foamPlateaus[0]);
    EXPECT_EQ(controller.document.foamPlateaus, (PlateauList{added}));
}

TEST_F(EditorControllerTest, RemoveToolPresetUnlinksShapesOnEveryPlateau) {
    ToolPreset preset;
    preset.id = "tool_1";
    controller.upsertToolPreset(preset);
    const ShapePtr a = rect("a");
    a->machining.toolPresetId = "tool_1";
    controller.document.foamPlateaus[0]->shapes.push_back(a);
    // The new plateau becomes active, which leaves the linked shape on an inactive one that the
    // removal must still reach.
    controller.addPlateau(QSizeF(100, 100), std::nullopt, 10);
    preset.name = "renamed";
    // The id is already in the library, so the preset is replaced instead of added.
    controller.upsertToolPreset(preset);
    EXPECT_EQ(controller.document.toolLibrary.size(), 1u);
    EXPECT_EQ(controller.document.toolLibrary[0].name, QStringLiteral("renamed"));
    controller.removeToolPreset("tool_1");
    EXPECT_TRUE(controller.document.toolLibrary.empty());
    EXPECT_FALSE(a->machining.toolPresetId.has_value());
}

TEST_F(EditorControllerTest, PlateauAtPrefersTheTopmostAndFollowsRoundStock) {
    const PlateauPtr p1 = controller.document.foamPlateaus[0];
    p1->stock = FoamStock(FoamStockShape::round);
    p1->size = QSizeF(100, 100);
    // The size was set directly on the plateau, so the layout has to be worked out again by hand.
    controller.arrangePlateaus();
    EXPECT_EQ(controller.plateauAt(QPointF(50, 50)), p1);
    // The point is about 66 mm from the centre of a disc with a radius of 50: inside the bounding
    // square, but off the stock.
    EXPECT_EQ(controller.plateauAt(QPointF(3, 3)), nullptr);
    const PlateauPtr p2 = controller.addPlateau(QSizeF(100, 100), std::nullopt, 10);
    EXPECT_EQ(controller.plateauAt(p2->offset + QPointF(3, 3)), p2);
}

TEST_F(EditorControllerTest, EnsureInitialCameraFitsThePlateausOnce) {
    controller.ensureInitialCamera(QSizeF(1048, 1160), false);
    // 420 x 650 into 1000 x 1000 usable pixels.
    EXPECT_NEAR(controller.view.ppm, 0.9 * 1000 / 650, 1e-12);
    const double width = 420 * controller.view.ppm;
    EXPECT_NEAR(controller.view.pan.x(), (1048 - width) / 2, 1e-9);
    // At that scale the plateau is 900 pixels high, which leaves 50 above it within the usable
    // area and puts the pan at y 150.
    EXPECT_NEAR(controller.view.pan.y(), 100 + (1000 - 650 * controller.view.ppm) / 2, 1e-9);
    controller.view.ppm = 3;
    // The camera has been fitted once, so a scale set since then is kept; resetCamera fits again
    // regardless.
    controller.ensureInitialCamera(QSizeF(10, 10));
    EXPECT_EQ(controller.view.ppm, 3);
    controller.resetCamera(QSizeF(1048, 1160));
    EXPECT_NEAR(controller.view.ppm, 0.9 * 1000 / 650, 1e-12);
}

TEST_F(EditorControllerTest, CameraFitsOnlyOnceTheCanvasHasASize) {
    const double before = controller.view.ppm;
    // A width of 40 counts as no size too: the margins take 48 pixels of the width, which leaves
    // less than nothing.
    for (const QSizeF size : {QSizeF(0, 0), QSizeF(40, 600), QSizeF(-5, 300)}) {
        controller.ensureInitialCamera(size, false);
        EXPECT_FALSE(controller.view.cameraInitialized);
        EXPECT_EQ(controller.view.ppm, before);
    }
    // The refused sizes left the flag unset, so the first usable size still gets its fit.
    controller.ensureInitialCamera(QSizeF(1048, 1160), false);
    EXPECT_TRUE(controller.view.cameraInitialized);
    EXPECT_GT(controller.view.ppm, 0);
    // A huge canvas for a small work area stays within the zoom clamp.
    controller.resetCamera(QSizeF(1e9, 1e9));
    EXPECT_LE(controller.view.ppm, 20);
}

}  // namespace
}  // namespace quarv
