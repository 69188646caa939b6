/*
 * Drives the foam outline editor with two kinds of input: direct calls to its pointer, wheel and
 * zoom methods at exact canvas positions, and Qt mouse and key events sent to the canvas or the
 * dialog. The fixture opens a new editor at a fixed window size. Several tests then call fit()
 * with a size that gives scale 1 and pan (50, 50), so that a screen position is the world position
 * plus 50 and distances in pixels equal millimetres. The results are read back from the draft's
 * points, the selection, the labels and the buttons.
 */
#include "ui/dialogs/foam_outline_editor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <cmath>
#include <functional>
#include <utility>

#include "shapes/rect_item.h"
#include "ui/dialogs/modal_driver.h"

namespace quarv {
namespace {

using Points = std::vector<QPointF>;

// open() must run before the other helpers, since they dereference the editor pointer. A test may
// call it again to go on with a new editor.
struct FoamOutlineEditorTest : ::testing::Test {
    std::unique_ptr<FoamOutlineEditor> editor;

    // The default arguments give a rectangle of 600 × 400 mm with snapping off, so a dragged point
    // lands where the pointer leaves it although the grid is 10.
    void open(FoamStock stock = FoamStock(), QSizeF size = QSizeF(600, 400), double grid = 10,
              bool snap = false) {
        FoamOutlineEditorArguments arguments{stock, size, {}, QStringLiteral("Plateau 2"),
                                             grid,  snap};
        editor = std::make_unique<FoamOutlineEditor>(arguments);
        editor->resize(1000, 800);
        editor->show();
        // Lets the pending show and layout events run, so that canvas()->size() and the fitted
        // scale are settled before a test reads them.
        QCoreApplication::processEvents();
    }
    QWidget* canvas() { return editor->canvas(); }
    // QTest takes whole pixels, so the position is rounded. The press can be half a pixel off the
    // vertex in x and y, which is well within the 12 px at which a vertex is still picked.
    QPoint screen(QPointF world) { return editor->toScreen(world).toPoint(); }
    void press(QPointF at, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mousePress(canvas(), button, {}, at.toPoint());
    }
    void moveTo(QPointF at) { QTest::mouseMove(canvas(), at.toPoint()); }
    void release(QPointF at, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseRelease(canvas(), button, {}, at.toPoint());
    }
    // Drags from a canvas point to another.
    void drag(QPointF from, QPointF to) {
        press(from);
        // The stop halfway gives the canvas two moves before the release, so the drag is already
        // under way when it reaches its end.
        moveTo((from + to) / 2);
        moveTo(to);
        release(to);
    }
    // Returns a copy, so an outline saved before a gesture can be compared with the one after it.
    Points points() { return editor->draft().points(); }
};

TEST_F(FoamOutlineEditorTest, OpensOnTheStockOutlineFittedIntoTheCanvas) {
    open();
    EXPECT_EQ(editor->titleLabel()->text(),
              QStringLiteral("Éditer la forme de la mousse — Plateau 2"));
    // World y grows downwards like the screen's. The corners run from the top left along the top
    // side, and the other tests rely on this order for their indices 0 to 3.
    EXPECT_EQ(points(), (Points{{0, 0}, {600, 0}, {600, 400}, {0, 400}}));
    EXPECT_EQ(editor->summaryLabel()->text(), QStringLiteral("4 points · 600.0 × 400.0 mm"));
    EXPECT_EQ(editor->statusLabel()->text(),
              QStringLiteral("Sélectionnez un point pour le modifier ou le supprimer."));
    const QSizeF size = canvas()->size();
    // The fit keeps 50 px free on either side and takes the smaller ratio, so the whole outline
    // shows. A canvas of 700 × 500 gives min(600 / 600, 400 / 400) = 1.
    const double expected = std::min((size.width() - 100) / 600, (size.height() - 100) / 400);
    EXPECT_DOUBLE_EQ(editor->scale(), expected);
    EXPECT_FALSE(editor->removeButton()->isEnabled());
    EXPECT_FALSE(editor->undoButton()->isEnabled());

    open(FoamStock(FoamStockShape::round));
    // The round stock is edited as a polygon of 128 points.
    EXPECT_EQ(points().size(), 128u);
}

TEST_F(FoamOutlineEditorTest, PressesPickVerticesBeforeHandlesAndLowerIndicesFirst) {
    open();
    // Scale 1 with the outline's corner (0, 0) at (50, 50) on screen.
    editor->fit(QSizeF(700, 500));
    ASSERT_DOUBLE_EQ(editor->scale(), 1);
    ASSERT_EQ(editor->pan(), QPointF(50, 50));

    // 12 px from vertex 0 and 10 px from the first segment's handle? No:
    // the handle lies 300 px away; a pick, not a pan.
    editor->pointerDown(0, QPointF(62, 50), true);
    // A press ended without a move selects the vertex and leaves its position alone.
    editor->pointerEnd(0);
    EXPECT_EQ(editor->selected(), 0);
    // 13 px away: a pan gesture, the selection stays.
    editor->pointerDown(0, QPointF(63, 50), true);
    editor->pointerMove(0, QPointF(73, 60));
    editor->pointerEnd(0);
    EXPECT_EQ(editor->selected(), 0);
    // The pan follows the pointer: a move of (10, 10) takes it from (50, 50) to (60, 60). Neither
    // this nor the pick before it changes a point, hence no undo step.
    EXPECT_EQ(editor->pan(), QPointF(60, 60));
    EXPECT_FALSE(editor->draft().canUndo());

    // Equal distances: the lower index. Two vertices 10 px apart.
    open(FoamStock(FoamStockShape::path, {{0, 0}, {0.1, 0}, {1, 1}}), QSizeF(100, 100));
    editor->fit(QSizeF(200, 200));  // scale 1, pan (50, 50)
    // The path is given in fractions of the size, so 0.1 of 100 mm puts vertex 1 at screen x 60
    // and vertex 0 at 50. The press at 55 is 5 px from both.
    editor->pointerDown(0, QPointF(55, 50), true);
    editor->pointerEnd(0);
    EXPECT_EQ(editor->selected(), 0);

    // The secondary button on a vertex pans.
    editor->pointerDown(0, QPointF(60, 50), false);
    // The press lies exactly on vertex 1, but its last argument, false, marks it as not the
    // primary button. The move of 10 px therefore shifts the view, and vertex 0 stays selected.
    editor->pointerMove(0, QPointF(70, 50));
    editor->pointerEnd(0);
    EXPECT_EQ(editor->selected(), 0);
    EXPECT_EQ(editor->pan(), QPointF(60, 50));
}

TEST_F(FoamOutlineEditorTest, HandlesInsertPointsOnLongEnoughSegments) {
    open();
    editor->fit(QSizeF(700, 500));  // scale 1, pan (50, 50)
    // The closing segment's handle at (0, 200) → (50, 250); exactly 10 px away.
    editor->pointerDown(0, QPointF(60, 250), true);
    editor->pointerEnd(0);
    // The new point splits the side from vertex 3 back to vertex 0, so it goes to the end of the
    // list. It has index 4 and the label says Point 5, as labels count from one.
    ASSERT_EQ(points().size(), 5u);
    EXPECT_EQ(points().back(), QPointF(0, 200));
    EXPECT_EQ(editor->selected(), 4);
    EXPECT_EQ(editor->statusLabel()->text(), QStringLiteral("Point 5 · X 0.0 mm · Y 200.0 mm"));
    EXPECT_TRUE(editor->draft().canUndo());
    // history(false) undoes one step. The selection has to go with the point, since index 4 would
    // lie past the four that remain.
    editor->history(false);
    EXPECT_EQ(points().size(), 4u);
    EXPECT_FALSE(editor->selected());

    // Zoomed out so the short sides are under 32 px: no handle there.
    editor->zoom(QPointF(50, 50), 0.07);  // 400 mm → 28 px, 600 mm → 42 px
    const QPointF shortSideMiddle = editor->toScreen(QPointF(600, 200));
    editor->pointerDown(0, shortSideMiddle, true);
    // The middle of a 28 px side is 14 px from both corners, beyond the 12 px pick distance, so
    // this press reaches neither a vertex nor a handle.
    editor->pointerEnd(0);
    EXPECT_EQ(points().size(), 4u);
    // The long side is 42 px on screen, over the 32 px limit, and its middle is 21 px from the
    // corners, so the press takes the handle.
    editor->pointerDown(0, editor->toScreen(QPointF(300, 0)), true);
    editor->pointerEnd(0);
    EXPECT_EQ(points().size(), 5u);
}

TEST_F(FoamOutlineEditorTest, DragsSnapToTheGridWhenSnappingIsOn) {
    struct Case {
        double grid;
        bool snap;
        QPointF target;
        QPointF expected;
    };
    // A coordinate goes to the nearest multiple of the grid, and halves go away from zero: 15
    // becomes 20 and -5 becomes -10. A grid of 0 rounds nothing even with snapping on.
    const Case cases[] = {
        {10, true, {12.4, 17.6}, {10, 20}},
        {10, true, {15, -5}, {20, -10}},
        {0, true, {12.4, 17.6}, {12.4, 17.6}},
        {10, false, {12.4, 17.6}, {12.4, 17.6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.x());
        open(FoamStock(), QSizeF(600, 400), c.grid, c.snap);
        editor->fit(QSizeF(700, 500));  // scale 1, pan (50, 50)
        editor->pointerDown(0, QPointF(50, 50), true);
        // The drag starts on vertex 0 at world (0, 0), so at scale 1 the pointer's offset is also
        // the point's new position.
        editor->pointerMove(0, QPointF(50, 50) + c.target);
        editor->pointerEnd(0);
        // The tolerance allows for rounding in the conversion between screen and world.
        EXPECT_NEAR(points()[0].x(), c.expected.x(), 1e-9);
        EXPECT_NEAR(points()[0].y(), c.expected.y(), 1e-9);
    }
}

TEST_F(FoamOutlineEditorTest, AnInvalidOutlineIsShownAndUndoClearsIt) {
    // Snapping matters here: the mouse drop is rounded to whole pixels, and the grid pulls the
    // point back to exactly (0, 0), on top of its neighbour.
    open(FoamStock(), QSizeF(600, 400), 10, true);
    EXPECT_TRUE(editor->snapChip()->isChecked());
    // Point 2 dropped on point 1, through real mouse input.
    drag(screen(QPointF(600, 0)), screen(QPointF(0, 0)));
    EXPECT_EQ(editor->statusLabel()->text(),
              QStringLiteral("Deux points consécutifs sont confondus."));
    // The editor keeps the invalid outline instead of rejecting the drag. The drawing is flagged
    // and Apply is held back until the points are valid again.
    EXPECT_TRUE(editor->painter().error);
    EXPECT_FALSE(editor->applyButton()->isEnabled());

    QTest::keyClick(editor.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(points(), (Points{{0, 0}, {600, 0}, {600, 400}, {0, 400}}));
    EXPECT_TRUE(editor->message().isEmpty());
    EXPECT_TRUE(editor->applyButton()->isEnabled());
    // Redo brings the invalid outline back too, since it was recorded as an ordinary step.
    QTest::keyClick(editor.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(points()[1], QPointF(0, 0));
    // One more undo gives Ctrl+Y a step to redo, which shows that it does the same as
    // Ctrl+Shift+Z.
    QTest::keyClick(editor.get(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(editor.get(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(points()[1], QPointF(0, 0));
}

TEST_F(FoamOutlineEditorTest, DeletingAPointNeedsMoreThanThree) {
    // Path points are fractions of the plateau's size, so (0, 1) becomes (0, 400) in the draft.
    open(FoamStock(FoamStockShape::path, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
    editor->fit(QSizeF(700, 500));
    editor->pointerDown(0, editor->toScreen(QPointF(0, 400)), true);
    editor->pointerEnd(0);
    ASSERT_EQ(editor->selected(), 3);
    EXPECT_TRUE(editor->removeButton()->isEnabled());
    QTest::keyClick(editor.get(), Qt::Key_Delete);
    EXPECT_EQ(points().size(), 3u);
    EXPECT_FALSE(editor->selected());

    // Three points are the least an outline can have. The button is off for the picked vertex, and
    // Backspace removes no point but still ends the selection.
    editor->pointerDown(0, editor->toScreen(QPointF(0, 0)), true);
    editor->pointerEnd(0);
    EXPECT_FALSE(editor->removeButton()->isEnabled());
    QTest::keyClick(editor.get(), Qt::Key_Backspace);
    EXPECT_EQ(points().size(), 3u);
    EXPECT_FALSE(editor->selected());
}

TEST_F(FoamOutlineEditorTest, WheelZoomsAboutThePointerWithinLimits) {
    open();
    editor->fit(QSizeF(700, 500));
    const QPointF focal(300, 250);
    // The world point under the pointer is noted before the zoom, to check afterwards that it has
    // not moved on screen.
    const QPointF world = editor->toWorld(focal);
    editor->wheel(focal, 100);
    // A positive wheel delta zooms out: 100 multiplies the scale by exp(-0.2).
    EXPECT_NEAR(editor->scale(), std::exp(-0.2), 1e-12);  // about 0.819
    EXPECT_NEAR(editor->toScreen(world).x(), focal.x(), 1e-9);
    EXPECT_NEAR(editor->toScreen(world).y(), focal.y(), 1e-9);
    // A hundred large steps go far past the limit, so the final scale is the limit itself and not
    // a product of steps.
    for (int i = 0; i < 100; ++i) {
        editor->wheel(focal, 1000);
    }
    EXPECT_DOUBLE_EQ(editor->scale(), 0.005);
    for (int i = 0; i < 100; ++i) {
        QTest::mouseClick(editor->zoomInButton(), Qt::LeftButton);
    }
    // From 0.005 to 100 is a factor of 20,000, which the hundred clicks cover before the upper
    // limit stops them.
    EXPECT_DOUBLE_EQ(editor->scale(), 100);

    // A resize fits the view again.
    editor->resize(900, 700);
    QCoreApplication::processEvents();
    // The canvas size is read after the resize has been handled. The zoom of 100 is dropped for
    // the same fit as on opening.
    const QSizeF size = canvas()->size();
    EXPECT_DOUBLE_EQ(editor->scale(),
                     std::min((size.width() - 100) / 600, (size.height() - 100) / 400));
}

TEST_F(FoamOutlineEditorTest, ASecondPressDuringADragIsIgnored) {
    open();
    const QPoint corner = screen(QPointF(600, 400));
    press(corner);
    // The drag holds point 2, the bottom right corner, and the pointer stays pressed through the
    // checks that follow.
    moveTo(corner + QPoint(20, 0));
    QTest::mousePress(canvas(), Qt::RightButton, {}, corner + QPoint(20, 0));
    EXPECT_TRUE(editor->gestureUnderWay());
    EXPECT_FALSE(editor->dimensionButton()->isEnabled());
    // The gesture belongs to the button that began it, so releasing the other one must not end it.
    QTest::mouseRelease(canvas(), Qt::RightButton, {}, corner + QPoint(20, 0));
    EXPECT_TRUE(editor->gestureUnderWay());
    release(corner + QPoint(20, 0));
    EXPECT_FALSE(editor->gestureUnderWay());
    // Only the direction is checked, since 20 px is a distance in millimetres that depends on the
    // fitted scale.
    EXPECT_GT(points()[2].x(), 600);
}

TEST_F(FoamOutlineEditorTest, ADimensionSessionIsOneUndoStep) {
    open();
    int calls = 0;
    // Takes the place of the real dimension dialog, so no modal window opens and the test decides
    // which points come back.
    editor->setDimensionDialog([&](const Points& pts, int initialSegment, const auto& validator) {
        ++calls;
        // The picked vertex 1 begins the segment from (600, 0) to (600, 400), which has the same
        // index and is offered first.
        EXPECT_EQ(initialSegment, 1);
        EXPECT_EQ(validator(Points{{0, 0}, {0.5, 0}, {0.5, 0.5}}),
                  QStringLiteral("La largeur et la hauteur doivent être comprises entre 1 et 100 "
                                 "000 mm."));
        Points moved = pts;
        // Both lower corners move, changing the height from 400 to 300. A single undo below must
        // bring the two back together.
        moved[2] = QPointF(600, 300);
        moved[3] = QPointF(0, 300);
        return std::optional<Points>(moved);
    });
    editor->pointerDown(0, editor->toScreen(QPointF(600, 0)), true);
    editor->pointerEnd(0);
    QTest::mouseClick(editor->dimensionButton(), Qt::LeftButton);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(points(), (Points{{0, 0}, {600, 0}, {600, 300}, {0, 300}}));
    editor->history(false);
    EXPECT_EQ(points(), (Points{{0, 0}, {600, 0}, {600, 400}, {0, 400}}));
}

TEST_F(FoamOutlineEditorTest, ApplyingAnUnchangedOutlineReturnsNothing) {
    open();
    editor->fit(QSizeF(700, 500));
    editor->pointerDown(0, QPointF(650, 50), true);
    editor->pointerMove(0, QPointF(700, 100));
    // The second move brings vertex 1 back to its start, so the outline equals the one that was
    // opened although a drag took place.
    editor->pointerMove(0, QPointF(650, 50));
    editor->pointerEnd(0);
    QTest::mouseClick(editor->applyButton(), Qt::LeftButton);
    EXPECT_EQ(editor->result(), QDialog::Accepted);
    // The dialog is accepted but carries no outline, so a caller has to test outlineResult() as
    // well as the dialog's result.
    EXPECT_FALSE(editor->outlineResult());
}

// A dragged corner is work: Escape and the window's own close ask before it
// is dropped, and Enter (the default answer) or Escape in the question keep
// it. With the outline as it opened, Escape closes at once; "Annuler" always
// does.
TEST_F(FoamOutlineEditorTest, WaysOutAskBeforeADraggedCornerIsDropped) {
    open();
    QApplication::setActiveWindow(editor.get());
    const Points initial = points();
    // The key goes to the widget that has the focus, as a typed one would, or to the dialog when
    // none has it.
    const auto escape = [this] {
        QWidget* focus = editor->focusWidget();
        QTest::keyClick(focus ? focus : editor.get(), Qt::Key_Escape);
    };
    drag(screen({600, 0}), screen({560, 40}));
    const Points dragged = points();
    // If the drag had changed nothing, there would be no question and the loop below would have
    // nothing to answer.
    ASSERT_NE(dragged, initial);

    const std::pair<const char*, std::function<void()>> waysOut[] = {
        {"Escape", escape},
        {"window close", [this] { editor->close(); }},
    };
    for (const auto& [name, leave] : waysOut) {
        // Two ways out and two answers make four rounds on the same editor. A round that closed it
        // or lost the drag would spoil the next, so both are checked each time.
        for (Qt::Key answer : {Qt::Key_Return, Qt::Key_Escape}) {
            SCOPED_TRACE(name);
            EXPECT_EQ(keyInQuestion(leave, answer),
                      QStringLiteral("La forme de la mousse a été modifiée. Continuer sans "
                                     "l'appliquer ?"));
            EXPECT_TRUE(editor->isVisible()) << "answered with key " << answer;
            EXPECT_EQ(points(), dragged);
        }
    }

    // Undone, the outline is as it opened: nothing to lose, no question.
    QTest::keyClick(editor.get(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(points(), initial);
    EXPECT_FALSE(opensAModal(editor.get(), escape));
    EXPECT_FALSE(editor->isVisible());
    EXPECT_FALSE(editor->outlineResult());

    // The first editor has closed by now, so the cancel button is tried on a new one with the same
    // drag.
    open();
    QApplication::setActiveWindow(editor.get());
    drag(screen({600, 0}), screen({560, 40}));
    EXPECT_FALSE(opensAModal(
        editor.get(), [this] { QTest::mouseClick(editor->cancelButton(), Qt::LeftButton); }));
    EXPECT_FALSE(editor->isVisible());
    EXPECT_FALSE(editor->outlineResult());
}

}  // namespace
}  // namespace quarv
