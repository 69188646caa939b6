// The plateau controls over the canvas and the page operations behind them:
// switching, adding, removing plateaus, editing the foam, and the choice
// between the 3D foam preview and the toolpath viewer.
#include "page/plateau_controls.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "page/editor_page.h"
#include "page/fake_dialogs.h"
#include "shapes/rect_item.h"
#include "ui/dialogs/foam_setup_dialog.h"
#include "ui/dialogs/segment_dimension_dialog.h"
#include "ui/plateau_overlay.h"
#include "ui/snack_bar.h"

namespace quarv {
namespace {

// A plateau's shapes written as their ids.
Json shapeIds(const ShapeList& shapes) {
    // The ids keep the order of the list, and nothing else of a shape goes in. Passed to a
    // plateau's toJson, this makes two snapshots differ when a shape is added, dropped or
    // reordered, but not when one is moved, so positions need checks of their own.
    Json ids = Json::array();
    for (const ShapePtr& shape : shapes) {
        ids.push_back(shape->id().toStdString());
    }
    return ids;
}

// Stands in for the modal dialogs: each call records its arguments and returns at once, with no
// event loop. An answer left empty acts as a cancelled dialog, and a set answer stays in place for
// later calls.
struct FakePlateauDialogs : PlateauDialogs {
    std::optional<FoamSetupResult> answer;
    // One entry per call. An entry without a value still counts as a call: it means the dialog was
    // asked with no foam to start from.
    std::vector<std::optional<FoamSetupResult>> asked;

    std::optional<FoamSetupResult> chooseFoam(
        const std::optional<FoamSetupResult>& initialFoam) override {
        asked.push_back(initialFoam);
        return answer;
    }
    std::optional<FoamOutlineResult> outline;
    std::vector<FoamOutlineEditorArguments> outlineAsked;
    std::optional<FoamOutlineResult> editFoamOutline(
        const FoamOutlineEditorArguments& arguments) override {
        outlineAsked.push_back(arguments);
        return outline;
    }
};

// Member order matters here. The settings path is built from dir, so dir comes first; page comes
// last so that it is destroyed first, while the settings and fake dialogs it was given by pointer
// still exist.
struct PlateauFixture : ::testing::Test {
    QTemporaryDir dir;
    QSettings settings{dir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat};
    testing::FakeFlowDialogs flowDialogs;
    FakePlateauDialogs dialogs;
    std::unique_ptr<EditorPage> page;

    void SetUp() override {
        page = std::make_unique<EditorPage>(nullptr, &settings, nullptr, &flowDialogs);
        page->resize(1200, 800);
        page->plateauControls().setDialogs(&dialogs);
        // A child widget reports isVisible() as true only when its parents are shown too, so the
        // checks on the create button need a page that is really on screen.
        page->show();
        // Lets the pending show and layout events run, so that tests start from settled geometry.
        QCoreApplication::processEvents();
    }

    EditorController& controller() { return page->controller(); }
    PlateauControls& controls() { return page->plateauControls(); }
    PlateauOverlay& overlay() { return *page->plateauOverlay(); }
    // A reference to the live list, so each call sees the current state. Tests that keep using a
    // plateau after an undo fetch it again instead of relying on a pointer taken before.
    const PlateauList& plateaus() { return controller().document.foamPlateaus; }

    // Plateaus 2 .. n beside the start-up "Plateau 1".
    void addPlateaus(int total) {
        // The argument is the total wanted, not the number to add: from the single start-up
        // plateau, 3 adds two, and a total already reached adds none. It must be a total the
        // controller can reach, since the loop ends only there. Going through the controller
        // leaves the fake dialog's records untouched.
        while (static_cast<int>(plateaus().size()) < total) {
            controller().addPlateau(QSizeF(400, 300), EditorController::defaultStock(), 18);
        }
    }
    // Tests compare this count before and after an operation instead of expecting a fixed number,
    // because their own preparation may add steps.
    std::size_t undoSteps() { return page->history().undoSnapshots().size(); }
    QString snack() { return page->snackBar()->currentMessage(); }
};

TEST_F(PlateauFixture, WithoutPlateausTheOverlayOffersToCreateOne) {
    controls().removePlateau(plateaus().front());
    ASSERT_TRUE(plateaus().empty());
    EXPECT_EQ(overlay().plateauChoice()->count(), 0);
    // An empty QComboBox has the index -1, Qt's value for no selection.
    EXPECT_EQ(overlay().plateauChoice()->currentIndex(), -1);
    EXPECT_EQ(overlay().counter()->text(), QStringLiteral("0/25"));
    EXPECT_TRUE(overlay().addButton()->isEnabled());
    EXPECT_EQ(overlay().addButton()->toolTip(), QStringLiteral("Ajouter un plateau"));
    EXPECT_TRUE(overlay().createButton()->isVisible());
    EXPECT_EQ(overlay().createButton()->text(), QStringLiteral("Créer un plateau"));
    EXPECT_TRUE(overlay().cornerControls().empty());

    // The create button runs the add operation.
    dialogs.answer = FoamSetupResult{FoamStock(), QSizeF(500, 400), 25};
    QTest::mouseClick(overlay().createButton(), Qt::LeftButton);
    ASSERT_EQ(plateaus().size(), 1u);
    // The numbering starts again: the new plateau is "Plateau 1" although one of that name was
    // removed just before.
    EXPECT_EQ(plateaus().front()->name, QStringLiteral("Plateau 1"));
    EXPECT_FALSE(overlay().createButton()->isVisible());
}

TEST_F(PlateauFixture, TwentyFivePlateausDisableTheAddButton) {
    addPlateaus(25);
    EXPECT_EQ(overlay().counter()->text(), QStringLiteral("25/25"));
    EXPECT_FALSE(overlay().addButton()->isEnabled());
    EXPECT_EQ(overlay().addButton()->toolTip(), QStringLiteral("Limite de 25 plateaux atteinte"));
    // Called directly because a disabled button ignores clicks; the operation has to respect the
    // limit by itself.
    controls().addPlateau();
    // This is the check that proves the limit. With the answer left empty, a dialog that did open
    // would count as cancelled, and the size would stay at 25 anyway.
    EXPECT_TRUE(dialogs.asked.empty());
    EXPECT_EQ(plateaus().size(), 25u);
    EXPECT_EQ(overlay().cornerControls().size(), 25u);
}

TEST_F(PlateauFixture, AddingAPlateauIsOneUndoStepAndFitsTheView) {
    // 900 mm is much wider than the 420 mm start-up plateau, so fitting both needs a different
    // zoom.
    dialogs.answer = FoamSetupResult{FoamStock(FoamStockShape::round), QSizeF(900, 300), 30};
    const std::size_t before = undoSteps();
    // The camera counts as already set up, and its zoom is noted before the click, so the change
    // checked below comes from adding the plateau.
    controller().view.cameraInitialized = true;
    const double ppm = controller().view.ppm;
    QTest::mouseClick(overlay().addButton(), Qt::LeftButton);

    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_FALSE(dialogs.asked.front().has_value());  // the "create" form
    ASSERT_EQ(plateaus().size(), 2u);
    const PlateauPtr added = plateaus().back();
    EXPECT_EQ(added->id, QStringLiteral("plateau_2"));
    EXPECT_EQ(controller().activePlateau(), added);
    EXPECT_EQ(added->size, QSizeF(900, 300));
    EXPECT_EQ(added->thickness, 30);
    EXPECT_EQ(added->stock->shape(), FoamStockShape::round);
    EXPECT_NE(controller().view.ppm, ppm);  // fitted again over both plateaus
    // Creating the plateau, activating it and fitting the view together cost one step.
    EXPECT_EQ(undoSteps(), before + 1);
    EXPECT_EQ(overlay().plateauChoice()->currentText(), QStringLiteral("Plateau 2"));

    page->history().undo();
    EXPECT_EQ(plateaus().size(), 1u);
}

TEST_F(PlateauFixture, TheAddButtonOpensTheFoamDialogAndCreatesWhatItReturns) {
    page->plateauControls().setDialogs(nullptr);  // the real dialog
    bool seen = false;
    // Queued before the click because the click does not return until the modal dialog closes; the
    // timer fires inside the dialog's own event loop. The captured reference stays valid, since
    // the test is still waiting in that click.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<FoamSetupDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        seen = true;
        EXPECT_EQ(dialog->titleLabel()->text(), QStringLiteral("Créer ma mousse"));
        dialog->widthField()->setText(QStringLiteral("250"));
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    });
    QTest::mouseClick(overlay().addButton(), Qt::LeftButton);
    // A failed ASSERT inside the lambda leaves only the lambda, and a timer that does not fire
    // fails nothing, so the flag shows that the dialog was really reached.
    EXPECT_TRUE(seen);
    ASSERT_EQ(plateaus().size(), 2u);
    // Only the width was typed; the 650 is the height the dialog proposed.
    EXPECT_EQ(plateaus().back()->size, QSizeF(250, 650));
    EXPECT_EQ(plateaus().back()->stock->topColor(), 0xFF080808u);
}

TEST_F(PlateauFixture, ACancelledDialogAddsNothing) {
    const std::size_t before = undoSteps();
    // No answer is set, so the dialog counts as cancelled. The unchanged undo count below means
    // that no snapshot may be left behind for an operation that was given up.
    controls().addPlateau();
    EXPECT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(plateaus().size(), 1u);
    EXPECT_EQ(undoSteps(), before);
}

TEST_F(PlateauFixture, RemovalPicksTheNextActivePlateauAndUndoRestores) {
    struct Case {
        int removed;
        int active;
        QString expectedActive;
    };
    // Positions in a list of three. The active position is kept, or pulled back to the new end:
    // removing 1 leaves plateaus 1 and 3, so position 1 is now plateau_3; removing 2 leaves 1 and
    // 2, so the last is plateau_2. In the third case the active plateau moves from position 1 to 0
    // but keeps its id.
    const Case cases[] = {
        {1, 1, QStringLiteral("plateau_3")},  // the active second: the former third
        {2, 2, QStringLiteral("plateau_2")},  // the active last: the new last
        {0, 1, QStringLiteral("plateau_2")},  // an inactive one: no change
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.removed);
        // Builds a new page for each case, so every round starts again from one plateau and an
        // undo history of its own. The unique_ptr deletes the previous page.
        SetUp();
        addPlateaus(3);
        controller().activatePlateau(plateaus()[static_cast<std::size_t>(c.active)]);
        // Read before the click, because afterwards this position holds another plateau or none.
        const QString name = plateaus()[static_cast<std::size_t>(c.removed)]->name;
        const std::size_t before = undoSteps();

        // Through the corner control's delete button.
        PlateauCornerControl* corner =
            overlay().cornerControls()[static_cast<std::size_t>(c.removed)];
        EXPECT_EQ(corner->toolTipFor(PlateauCornerControl::Part::remove),
                  QStringLiteral("Supprimer ") + name);
        // The parts are areas inside one widget, not widgets of their own, so the click is aimed
        // at the centre of the part's rectangle.
        QTest::mouseClick(corner, Qt::LeftButton, {},
                          corner->partRect(PlateauCornerControl::Part::remove).center());

        ASSERT_EQ(plateaus().size(), 2u);
        EXPECT_EQ(*controller().view.activePlateauId, c.expectedActive);
        EXPECT_EQ(snack(), name + QStringLiteral(" supprimé. Ctrl+Z pour annuler."));
        EXPECT_EQ(undoSteps(), before + 1);
        page->history().undo();
        ASSERT_EQ(plateaus().size(), 3u);
        // Undo must put the plateau back at its old position, not at the end of the list.
        EXPECT_EQ(plateaus()[static_cast<std::size_t>(c.removed)]->name, name);
    }
}

TEST_F(PlateauFixture, ChoosingAPlateauActivatesItAndTheActiveOneChangesNothing) {
    addPlateaus(2);
    controller().activatePlateau(plateaus()[0]);
    // Serves as a marker: it survives choosing the plateau that is already active and is cleared
    // by a real switch.
    page->toggleAllToolpaths();  // transient state that a reset would clear
    ASSERT_TRUE(page->showAllToolpaths());

    QComboBox* choice = overlay().plateauChoice();
    EXPECT_EQ(choice->toolTip(), QStringLiteral("Plateau actif"));
    EXPECT_EQ(choice->currentText(), QStringLiteral("Plateau 1"));
    // QComboBox emits activated for a user's choice even when the index stays the same, which is
    // the case tested here. Emitting it by hand does not move the box's own index, so the text
    // checked after the switch must come from the overlay's update.
    emit choice->activated(0);
    PlateauCornerControl* first = overlay().cornerControls()[0];
    QTest::mouseClick(first, Qt::LeftButton, {},
                      first->partRect(PlateauCornerControl::Part::name).center());
    EXPECT_TRUE(page->showAllToolpaths());
    EXPECT_EQ(*controller().view.activePlateauId, QStringLiteral("plateau_1"));

    emit choice->activated(1);
    EXPECT_EQ(*controller().view.activePlateauId, QStringLiteral("plateau_2"));
    EXPECT_FALSE(page->showAllToolpaths());
    EXPECT_EQ(choice->currentText(), QStringLiteral("Plateau 2"));
    EXPECT_TRUE(overlay().cornerControls()[1]->isActivePlateau());
    EXPECT_FALSE(overlay().cornerControls()[0]->isActivePlateau());

    // Uses the pointer taken before the switch, so the corner control has to outlive a change of
    // active plateau.
    QTest::mouseClick(first, Qt::LeftButton, {},
                      first->partRect(PlateauCornerControl::Part::name).center());
    EXPECT_EQ(*controller().view.activePlateauId, QStringLiteral("plateau_1"));
}

TEST_F(PlateauFixture, CornerControlScalesWithThePlateauAndSitsAboveItsCorner) {
    EXPECT_DOUBLE_EQ(PlateauCornerControl::scaleFor(80, 1), 1.0);
    // At the same zoom of 0.25, a width of 80 gives 0.3 and a width of 260 gives 0.5: the scale
    // depends on the plateau's width as well as on the zoom.
    EXPECT_DOUBLE_EQ(PlateauCornerControl::scaleFor(80, 0.25), 0.3);
    EXPECT_DOUBLE_EQ(PlateauCornerControl::scaleFor(260, 0.25), 0.5);

    addPlateaus(2);
    EditorController& c = controller();
    c.view.ppm = 0.5;
    c.view.pan = QPointF(300, 200);
    c.view.cameraInitialized = true;
    // The view fields were written directly, so the overlay learns of them only through this
    // refresh.
    c.refresh();
    // The pan is where the active plateau's corner lies on screen. Taking off that plateau's
    // offset gives the point all offsets are measured from; for the active plateau the anchor
    // below comes back to the pan, (300, 200).
    const QPointF origin = c.view.pan - c.activeOffset() * c.view.ppm;
    for (PlateauCornerControl* corner : overlay().cornerControls()) {
        const PlateauPtr& p = corner->plateau();
        const double s = PlateauCornerControl::scaleFor(p->size.width(), 0.5);
        EXPECT_DOUBLE_EQ(corner->scale(), s);
        const QPointF anchor = origin + p->offset * 0.5;
        // Widget positions are whole pixels, hence the half-pixel tolerance.
        EXPECT_NEAR(corner->x(), anchor.x(), 0.5);
        // The 38 shrinks with the control while the gap of 5 does not: at scale 0.5 the control
        // starts 24 pixels above the corner.
        EXPECT_NEAR(corner->y(), anchor.y() - 38 * s - 5, 0.5);
        EXPECT_EQ(corner->toolTipFor(PlateauCornerControl::Part::view3d),
                  QStringLiteral("Rendu 3D — ") + p->name);
    }
}

TEST_F(PlateauFixture, EditingTheFoamAppliesItAsOneStepAndClampsTheOrigin) {
    const PlateauPtr plateau = plateaus().front();
    // Removes the stock so that the dialog has to be given a substitute foam.
    plateau->stock.reset();
    // On the lower edge of the 420 by 650 foam. The new height of 400 puts it outside, so it is
    // clamped to (0, 400).
    plateau->gcodeOriginMm = QPointF(0, 650);
    // Deliberately outside the coming 300 by 400 foam, to show that shrinking the foam leaves
    // shapes alone.
    auto shape = std::make_shared<RectItem>(QStringLiteral("rect_1"), QPointF(380, 600), 20, 20);
    controller().addShape(shape);
    const std::size_t before = undoSteps();
    const FoamStock blue(FoamStockShape::round, {}, 0xFF2563EB, 0xFF169B82);
    dialogs.answer = FoamSetupResult{blue, QSizeF(300, 400), 12};

    controls().editFoam();

    ASSERT_EQ(dialogs.asked.size(), 1u);
    // Without a stock the dialog starts from a white-topped rectangle.
    const FoamSetupResult expectedStart{
        FoamStock(FoamStockShape::rectangle, {}, 0xFFFFFFFF, 0xFFB01820), QSizeF(420, 650), 18};
    EXPECT_EQ(dialogs.asked.front(), expectedStart);
    EXPECT_EQ(plateau->stock, blue);
    EXPECT_EQ(plateau->size, QSizeF(300, 400));
    EXPECT_EQ(plateau->thickness, 12);
    EXPECT_EQ(plateau->gcodeOriginMm, QPointF(0, 400));
    EXPECT_EQ(shape->position, QPointF(380, 600));  // shapes are neither moved nor clipped
    EXPECT_EQ(undoSteps(), before + 1);

    page->history().undo();
    const PlateauPtr restored = controller().activePlateau();
    EXPECT_EQ(restored->size, QSizeF(420, 650));
    // The clamped origin belongs to the same step as the new size, so one undo restores both.
    EXPECT_EQ(restored->gcodeOriginMm, QPointF(0, 650));
}

// The whole road through the real windows: open the outline editor from the
// inspector, drag a point, give a segment a length, apply; one undo brings
// everything back.
TEST_F(PlateauFixture, OutlineEditorMovesShapesAndOriginAsOneUndoStep) {
    page->plateauControls().setDialogs(nullptr);
    const PlateauPtr plateau = plateaus().front();
    auto shape = std::make_shared<RectItem>(QStringLiteral("rect_1"), QPointF(100, 100), 40, 20);
    // Tab positions are in plateau coordinates, not relative to the shape, so they have to shift
    // along with it.
    shape->machining.contourTabsMm = {QPointF(120, 100)};
    controller().addShape(shape);
    plateau->gcodeOriginMm = QPointF(0, 650);
    const Json before = plateau->toJson(shapeIds);
    const std::size_t steps = undoSteps();

    std::optional<FoamOutlineResult> expected;
    bool dimensioned = false;
    // Queued first because editFoamOutline blocks while the editor is open; this lambda plays the
    // user's part inside that modal loop.
    QTimer::singleShot(0, [&] {
        auto* editor = qobject_cast<FoamOutlineEditor*>(QApplication::activeModalWidget());
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->titleLabel()->text(),
                  QStringLiteral("Éditer la forme de la mousse — Plateau 1"));
        QWidget* canvas = editor->canvas();
        // Vertex 0 dragged up and to the left.
        const QPoint from = editor->toScreen(QPointF(0, 0)).toPoint();
        // Rounding to whole pixels means the vertex may not land exactly on (-20, -10). The test
        // therefore takes its expected values from the editor's draft.
        const QPoint to = editor->toScreen(QPointF(-20, -10)).toPoint();
        QTest::mousePress(canvas, Qt::LeftButton, {}, from);
        QTest::mouseMove(canvas, (from + to) / 2);
        QTest::mouseMove(canvas, to);
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
        EXPECT_EQ(editor->selected(), 0);
        EXPECT_TRUE(editor->draft().canUndo());

        // Segment 1 (from the dragged vertex) set to 500 mm.
        QTimer::singleShot(0, [&] {
            auto* segment =
                qobject_cast<SegmentDimensionDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(segment, nullptr);
            EXPECT_EQ(segment->selected(), 0);
            // Selecting the old length makes the typed digits replace it instead of being added to
            // it.
            segment->lengthField()->selectAll();
            QTest::keyClicks(segment->lengthField(), QStringLiteral("500"));
            QTest::mouseClick(segment->applyButton(), Qt::LeftButton);
            dimensioned = true;
        });
        // Blocks in turn while the segment dialog is open, so the inner timer has to be queued
        // before this click.
        QTest::mouseClick(editor->dimensionButton(), Qt::LeftButton);
        const QPointF p0 = editor->draft().points()[0];
        const QPointF p1 = editor->draft().points()[1];
        EXPECT_NEAR(std::hypot(p1.x() - p0.x(), p1.y() - p0.y()), 500, 1e-9);
        // Read before applying, while the editor is still open, and used as the reference for what
        // the plateau must receive.
        expected = editor->draft().result();
        QTest::mouseClick(editor->applyButton(), Qt::LeftButton);
    });
    page->plateauControls().editFoamOutline();

    EXPECT_TRUE(dimensioned);
    ASSERT_TRUE(expected);
    const QPointF d = expected->offsetMm;
    // The limits are looser than the -20 and -10 aimed at, leaving room for the rounding to
    // pixels.
    EXPECT_LT(d.x(), -15);
    EXPECT_LT(d.y(), -5);
    EXPECT_EQ(plateau->stock, expected->stock);
    EXPECT_EQ(plateau->size, expected->sizeMm);
    // Coordinates count from the outline's top left corner. When that corner moves by d,
    // subtracting d keeps the shape at the same place in the foam.
    EXPECT_EQ(shape->position, QPointF(100, 100) - d);
    EXPECT_EQ(shape->machining.contourTabsMm.front(), QPointF(120, 100) - d);
    // The origin moves with the outline, then is clamped into the new size.
    const QPointF origin = QPointF(0, 650) - d;
    // Only the upper bounds are needed: d is negative on both axes, so the shifted origin cannot
    // fall below zero.
    EXPECT_EQ(plateau->gcodeOriginMm, QPointF(std::min(origin.x(), expected->sizeMm.width()),
                                              std::min(origin.y(), expected->sizeMm.height())));
    EXPECT_EQ(undoSteps(), steps + 1);

    page->history().undo();
    const PlateauPtr restored = controller().activePlateau();
    // The comparison covers the plateau's own data and the shape ids; the shape's position and tab
    // are checked separately below.
    EXPECT_EQ(restored->toJson(shapeIds), before);
    ASSERT_EQ(restored->shapes.size(), 1u);
    EXPECT_EQ(restored->shapes.front()->position, QPointF(100, 100));
    EXPECT_EQ(restored->shapes.front()->machining.contourTabsMm.front(), QPointF(120, 100));
}

TEST_F(PlateauFixture, AnOutlineStartingLeftAndAboveShiftsEverythingBack) {
    const PlateauPtr plateau = plateaus().front();
    auto shape = std::make_shared<RectItem>(QStringLiteral("rect_1"), QPointF(100, 100), 40, 20);
    controller().addShape(shape);
    plateau->gcodeOriginMm = QPointF(0, 650);
    // Differs from the 18 a plateau starts with, so the last check shows that an outline edit
    // leaves the thickness alone.
    plateau->thickness = 22;
    const FoamStock drawn(FoamStockShape::path, {{0, 0}, {1, 0}, {0.5, 1}});
    // With the offset (-20, -10), the shape goes from (100, 100) to (120, 110), and the origin
    // from (0, 650) to (20, 660) before the height of 500 limits it.
    dialogs.outline = FoamOutlineResult{drawn, QSizeF(440, 500), QPointF(-20, -10)};
    controls().editFoamOutline();

    ASSERT_EQ(dialogs.outlineAsked.size(), 1u);
    const FoamOutlineEditorArguments& asked = dialogs.outlineAsked.front();
    EXPECT_EQ(asked.plateauName, QStringLiteral("Plateau 1"));
    EXPECT_EQ(asked.sizeMm, QSizeF(420, 650));
    EXPECT_EQ(asked.shapes, plateau->shapes);
    EXPECT_EQ(asked.gridStepMm, controller().view.gridStepMm);
    EXPECT_EQ(shape->position, QPointF(120, 110));
    EXPECT_EQ(plateau->gcodeOriginMm, QPointF(20, 500));  // (20, 660) clamped
    EXPECT_EQ(plateau->size, QSizeF(440, 500));
    EXPECT_EQ(plateau->stock, drawn);
    EXPECT_EQ(plateau->thickness, 22);
}

TEST_F(PlateauFixture, ACancelledFoamEditChangesNothing) {
    const std::size_t before = undoSteps();
    controls().editFoam();
    EXPECT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(undoSteps(), before);
    EXPECT_EQ(plateaus().front()->size, QSizeF(420, 650));
}

TEST_F(PlateauFixture, VCarveWorkOpensTheToolpathViewerInsteadOfTheFoamPreview) {
    addPlateaus(3);
    // A reference to the fake's own list, so later checks see previews added after this line.
    const std::vector<PlateauList>& previews = flowDialogs.foamPreviewsShown;
    const PlateauPtr carved = plateaus()[1];
    auto vCarve = std::make_shared<RectItem>(QStringLiteral("rect_v"), QPointF(50, 50), 40, 20);
    vCarve->machining.area = CutArea::vCarve;
    carved->shapes.push_back(vCarve);
    // Makes another plateau active, so that the click on the second one's 3D button has a switch
    // to perform.
    controller().activatePlateau(plateaus()[0]);

    // The plateau's own 3D button: activated, with the viewer and its message.
    PlateauCornerControl* corner = overlay().cornerControls()[1];
    QTest::mouseClick(corner, Qt::LeftButton, {},
                      corner->partRect(PlateauCornerControl::Part::view3d).center());
    EXPECT_EQ(controller().activePlateau(), carved);
    // Whether the carving can be planned does not matter here: either a viewer or an error list
    // counts, but exactly one of them.
    EXPECT_EQ(flowDialogs.viewersShown.size() + flowDialogs.toolpathErrorsShown.size(), 1u);
    EXPECT_TRUE(previews.empty());
    EXPECT_EQ(snack(), QStringLiteral("Gravure en V : affichage des trajectoires 3D à profondeur "
                                      "variable. Le rendu mousse à fond plat ne représente pas "
                                      "cette opération."));

    // All plateaus: only a message, no viewer.
    page->foamPreview().openFoam3dSimulation();
    EXPECT_TRUE(previews.empty());
    // The sum is still the 1 from the first click, so this call opened nothing.
    EXPECT_EQ(flowDialogs.viewersShown.size() + flowDialogs.toolpathErrorsShown.size(), 1u);
    // The first message is still showing, so the new one waits in the queue.
    EXPECT_EQ(page->snackBar()->pendingCount(), 1);

    // Machining switched off: not V-carve work, the foam preview opens.
    vCarve->isMachiningEnabled = false;
    page->foamPreview().openFoam3dSimulation();
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_EQ(previews.back(), plateaus());
    // With a plateau given, the preview gets a list of just that one; without an argument it gets
    // them all.
    page->foamPreview().openFoam3dSimulation(plateaus()[2]);
    ASSERT_EQ(previews.size(), 2u);
    EXPECT_EQ(previews.back(), PlateauList{plateaus()[2]});
}

}  // namespace
}  // namespace quarv
