/*
 * Checks the editable foam outline: a draft is built from a stock and a slab size in millimetres,
 * its points are moved, inserted or removed, and the points, fault, history flags and result are
 * read back. Changes made between beginEdit and endEdit form one undo step, while bare point calls
 * alter the outline without history. A result is expected only when the outline differs from its
 * start and has no fault. Two helpers wrap the common edits, one reshaping the draft to given
 * points and one dragging a single corner.
 */
#include "foam/foam_outline_draft.h"

#include <gtest/gtest.h>

#include "document/qt_print.h"

#include <cmath>

namespace quarv {
namespace {

// The sides differ, so a swap of width and height would show in the expected points.
const QSizeF kSlab(600, 400);

// Gives the draft exactly these points through its own point edits, as one
// undoable edit.
void reshape(FoamOutlineDraft& draft, const std::vector<QPointF>& target) {
    draft.beginEdit();
    // A refused removal also ends the loop, so a target of fewer than three points cannot make it
    // run forever. Going from the four corners of the slab to a triangle takes one removal.
    while (draft.points().size() > target.size() && draft.removePoint(0)) {
    }
    while (draft.points().size() < target.size()) {
        // Several placeholders may lie on the same spot here, because insertion does not refuse
        // coincident points; a fault is only reported by error(). ASSERT_TRUE returns from the
        // enclosing function, which is why this helper has to return void.
        ASSERT_TRUE(draft.insertPoint(0, QPointF(0, 0)));
    }
    // Each remaining point is overwritten, so it does not matter which ones the steps above
    // removed or where the placeholders went.
    for (std::size_t i = 0; i < target.size(); ++i) {
        draft.movePoint(static_cast<int>(i), target[i]);
    }
    draft.endEdit();
}

void expectPointsNear(const std::vector<QPointF>& actual, const std::vector<QPointF>& expected) {
    // Stops before the loop when the counts differ, since the loop indexes both lists with the
    // size of the first.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i].x(), expected[i].x(), 1e-9) << "point " << i;
        EXPECT_NEAR(actual[i].y(), expected[i].y(), 1e-9) << "point " << i;
    }
}

// One separate edit: drag point 1 of the rectangle to x = 600 + step.
void dragCorner(FoamOutlineDraft& draft, int step) {
    draft.beginEdit();
    // The target is absolute: step 10 followed by step 20 ends at x = 620, not 630.
    draft.movePoint(1, QPointF(600 + step, 0));
    draft.endEdit();
}

TEST(FoamOutlineDraftTest, UnchangedRectangleHasFourCornersAndNoResult) {
    const FoamOutlineDraft draft(FoamStock(FoamStockShape::rectangle), kSlab);
    expectPointsNear(draft.points(), {{0, 0}, {600, 0}, {600, 400}, {0, 400}});
    EXPECT_EQ(draft.bounds(), QRectF(0, 0, 600, 400));
    EXPECT_FALSE(draft.changed());
    EXPECT_FALSE(draft.error());
    // No fault is not enough for a result: an outline still equal to its stock has nothing to hand
    // back.
    EXPECT_FALSE(draft.result());
    EXPECT_FALSE(draft.canUndo());
    EXPECT_FALSE(draft.canRedo());
}

TEST(FoamOutlineDraftTest, EditedRoundStockBecomesAPathStockWithItsColours) {
    // Two different colours, so the checks below would notice if top and core were swapped.
    const FoamStock round(FoamStockShape::round, {}, 0xFF112233u, 0xFF445566u);
    FoamOutlineDraft draft(round, kSlab);
    // A round stock enters the draft as a polygon of 128 points, which can then be edited one by
    // one.
    ASSERT_EQ(draft.points().size(), 128u);
    EXPECT_FALSE(draft.changed());

    const QPointF first = draft.points()[0];
    draft.movePoint(0, first - QPointF(0.5, 0));
    EXPECT_TRUE(draft.changed());
    const auto result = draft.result();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->stock.shape(), FoamStockShape::path);
    // The count stays at 128: the edited polygon is kept point for point.
    EXPECT_EQ(result->stock.points().size(), 128u);
    EXPECT_EQ(result->stock.topColor(), 0xFF112233u);
    EXPECT_EQ(result->stock.coreColor(), 0xFF445566u);
    // The rightmost point moved left, so the bounding box is narrower now.
    EXPECT_NEAR(result->sizeMm.height(), 400, 1e-9);
    EXPECT_LT(result->sizeMm.width(), 600);
}

TEST(FoamOutlineDraftTest, PathStockStartsFromItsScaledPoints) {
    // Path stocks hold their points as fractions of the slab, so (0.5, 1) on a slab of 40 by 10
    // becomes (20, 10).
    const FoamOutlineDraft draft(FoamStock(FoamStockShape::path, {{0, 0}, {1, 0}, {0.5, 1}}),
                                 QSizeF(40, 10));
    expectPointsNear(draft.points(), {{0, 0}, {40, 0}, {20, 10}});
    EXPECT_FALSE(draft.changed());
}

TEST(FoamOutlineDraftTest, MovingEveryPointBackLeavesTheDraftUnchanged) {
    FoamOutlineDraft draft(FoamStock(FoamStockShape::rectangle), kSlab);
    draft.movePoint(2, QPointF(650, 450));
    EXPECT_TRUE(draft.changed());
    draft.movePoint(2, QPointF(600, 400));
    // The draft compares its points with the starting ones instead of remembering that a move took
    // place.
    EXPECT_FALSE(draft.changed());
    EXPECT_FALSE(draft.result());
}

// A move even below a nanometre is still the user's edit:
// it changes the draft and is one undo step. A move within the round-off of
// the coordinates is none.
TEST(FoamOutlineDraftTest, MovesBelowANanometreAreEditsButRoundOffIsNot) {
    // The move is added to the 600 mm of point 1, and the flag is the expected answer of both
    // changed() and canUndo().
    struct Case {
        const char* name;
        double moveMm;
        bool edit;
    };
    // A double near 600 has a spacing of about 1.1e-13, so 600 + 1e-12 really is another number.
    // The last case therefore needs a comparison with a tolerance, and the one before it keeps
    // that tolerance below 5e-8 mm.
    for (const Case& c :
         {Case{"half a nanometre", 5e-7, true}, Case{"a twentieth of a nanometre", 5e-8, true},
          Case{"round-off", 1e-12, false}}) {
        SCOPED_TRACE(c.name);
        FoamOutlineDraft draft(FoamStock(FoamStockShape::rectangle), kSlab);
        draft.beginEdit();
        draft.movePoint(1, QPointF(600 + c.moveMm, 0));
        draft.endEdit();
        EXPECT_EQ(draft.changed(), c.edit);
        EXPECT_EQ(draft.canUndo(), c.edit);
    }
}

TEST(FoamOutlineDraftTest, EditWithoutEffectLeavesNoHistory) {
    FoamOutlineDraft draft(FoamStock(FoamStockShape::rectangle), kSlab);
    draft.beginEdit();
    draft.endEdit();
    EXPECT_FALSE(draft.canUndo());

    // A gesture that returns to where it started records nothing either.
    draft.beginEdit();
    draft.movePoint(1, QPointF(700, 0));
    draft.movePoint(1, QPointF(600, 0));
    // Closing the edit compares the points with the snapshot taken at its start, so the detour
    // over x = 700 leaves no step.
    draft.endEdit();
    EXPECT_FALSE(draft.canUndo());
}

TEST(FoamOutlineDraftTest, SecondBeginEditKeepsTheFirstSnapshot) {
    FoamOutlineDraft draft(FoamStock(FoamStockShape::rectangle), kSlab);
    // The snapshot is copied, because the draft moves on while the test still needs the old
    // points.
    const std::vector<QPointF> before = draft.beginEdit();
    draft.movePoint(1, QPointF(700, 0));
    // The second call returns the points from before the move to 700, which shows that it did not
    // start a new edit.
    expectPointsNear(draft.beginEdit(), before);
    draft.movePoint(1, QPointF(800, 0));
    draft.endEdit();
    ASSERT_TRUE(draft.canUndo());
    // One undo goes back over both moves, from 800 straight to 600, and a single endEdit was
    // enough to close the edit.
    draft.undo();
    expectPointsNear(draft.points(), before);
    EXPECT_FALSE(draft.canUndo());
}

TEST(FoamOutlineDraftTest, EndEditWithoutBeginDoesNothing) {
    FoamOutlineDraft draft(FoamStock(FoamStockShape::rectangle), kSlab);
    // The move itself takes effect, but with no snapshot there is nothing endEdit could record.
    draft.movePoint(1, QPointF(700, 0));
    draft.endEdit();
    EXPECT_FALSE(draft.canUndo());
}

TEST(FoamOutlineDraftTest, UndoKeepsTheLastHundredEdits) {
    FoamOutlineDraft draft(FoamStock(FoamStockShape::rectangle), kSlab);
    // The corner goes through 601, 602 and so on to 701, one undo step more than the history
    // holds.
    for (int step = 1; step <= 101; ++step) {
        dragCorner(draft, step);
    }
    int undone = 0;
    while (draft.canUndo()) {
        draft.undo();
        ++undone;
    }
    EXPECT_EQ(undone, 100);
    // The first edit (to 601) can no longer be undone.
    EXPECT_NEAR(draft.points()[1].x(), 601, 1e-9);
    // The 100 undos lead from 701 back to 601. The step to the original 600 was the oldest and has
    // been dropped, so the draft still counts as changed.
    EXPECT_TRUE(draft.changed());
}

TEST(FoamOutlineDraftTest, UndoAndRedoWalkTheHistory) {
    FoamOutlineDraft draft(FoamStock(FoamStockShape::rectangle), kSlab);
    dragCorner(draft, 10);
    dragCorner(draft, 20);
    draft.undo();
    EXPECT_NEAR(draft.points()[1].x(), 610, 1e-9);
    EXPECT_TRUE(draft.canUndo());
    EXPECT_TRUE(draft.canRedo());
    draft.undo();
    // The second undo reaches the starting outline, so changed() turns false although two edits
    // can still be redone.
    EXPECT_FALSE(draft.changed());
    EXPECT_FALSE(draft.canUndo());
    draft.redo();
    draft.redo();
    EXPECT_NEAR(draft.points()[1].x(), 620, 1e-9);
    EXPECT_FALSE(draft.canRedo());
    // Undo and redo with empty stacks change nothing.
    draft.redo();
    EXPECT_NEAR(draft.points()[1].x(), 620, 1e-9);
}

TEST(FoamOutlineDraftTest, NewEditAfterUndoClearsRedo) {
    FoamOutlineDraft draft(FoamStock(FoamStockShape::rectangle), kSlab);
    dragCorner(draft, 10);
    draft.undo();
    ASSERT_TRUE(draft.canRedo());
    // This edit starts again from x = 600, so the undone step to 610 no longer follows from the
    // present outline and must not be redone.
    dragCorner(draft, 30);
    EXPECT_FALSE(draft.canRedo());
}

TEST(FoamOutlineDraftTest, UndoDuringAnOpenEditRevertsThatEdit) {
    FoamOutlineDraft draft(FoamStock(FoamStockShape::rectangle), kSlab);
    dragCorner(draft, 10);
    draft.beginEdit();
    draft.movePoint(2, QPointF(650, 450));
    // The open edit becomes a step that can be redone, and only that one is reverted: point 2
    // returns to 600 while point 1 keeps the 610 of the finished edit, which stays undoable.
    draft.undo();
    EXPECT_NEAR(draft.points()[1].x(), 610, 1e-9);
    EXPECT_NEAR(draft.points()[2].x(), 600, 1e-9);
    EXPECT_TRUE(draft.canRedo());
    EXPECT_TRUE(draft.canUndo());
    draft.redo();
    EXPECT_NEAR(draft.points()[2].x(), 650, 1e-9);
}

TEST(FoamOutlineDraftTest, InsertAndRemoveGoThroughTheOutline) {
    FoamOutlineDraft draft(FoamStock(FoamStockShape::rectangle), kSlab);
    // On the closing segment, from the last corner back to the first.
    EXPECT_TRUE(draft.insertPoint(4, QPointF(0, 200)));
    expectPointsNear(draft.points(), {{0, 0}, {600, 0}, {600, 400}, {0, 400}, {0, 200}});
    // An index past the end is clamped to an append.
    EXPECT_TRUE(draft.insertPoint(99, QPointF(0, 100)));
    EXPECT_EQ(draft.points().size(), 6u);
    // Removal does not clamp its index as insertion does: with six points the valid ones are 0 to
    // 5, so 6 is refused.
    EXPECT_FALSE(draft.removePoint(6));
    EXPECT_FALSE(draft.removePoint(-1));
    // Removing from the end keeps the smaller indices valid, taking the outline from six points to
    // three.
    EXPECT_TRUE(draft.removePoint(5));
    EXPECT_TRUE(draft.removePoint(4));
    EXPECT_TRUE(draft.removePoint(3));
    EXPECT_FALSE(draft.removePoint(0));  // three points are the least an outline has
    EXPECT_EQ(draft.points().size(), 3u);
}

TEST(FoamOutlineDraftTest, InsertionWithoutDragIsOneUndoStep) {
    FoamOutlineDraft draft(FoamStock(FoamStockShape::rectangle), kSlab);
    draft.beginEdit();
    // The midpoint of the closing segment becomes the fifth point.
    ASSERT_TRUE(draft.insertPoint(4, QPointF(0, 200)));
    draft.endEdit();
    // The new point lies on a straight side and leaves the shape as it was, yet the added point
    // alone makes this a step. It is not a fault either.
    ASSERT_TRUE(draft.canUndo());
    EXPECT_EQ(draft.points().size(), 5u);
    EXPECT_FALSE(draft.error());
    draft.undo();
    expectPointsNear(draft.points(), {{0, 0}, {600, 0}, {600, 400}, {0, 400}});
    EXPECT_FALSE(draft.canUndo());
}

TEST(FoamOutlineDraftTest, UndoClearsTheFaultOfADroppedPoint) {
    FoamOutlineDraft draft(FoamStock(FoamStockShape::rectangle), kSlab);
    draft.beginEdit();
    // Puts point 1 exactly on point 0. The draft accepts the faulty position and records it, so
    // the fault can be undone like another edit.
    draft.movePoint(1, QPointF(0, 0));
    draft.endEdit();
    EXPECT_EQ(draft.error(), QStringLiteral("Deux points consécutifs sont confondus."));
    EXPECT_FALSE(draft.result());
    draft.undo();
    EXPECT_FALSE(draft.error());
    EXPECT_FALSE(draft.changed());
}

TEST(FoamOutlineDraftTest, InsertRefusedAtTheLargestOutline) {
    std::vector<QPointF> unit;
    for (int i = 0; i < FoamStock::kMaxPoints; ++i) {
        // Spreads the points over a circle and maps cosine and sine from -1..1 to the 0..1 range
        // of a path stock; t = 0 gives (1, 0.5).
        const double t = i * 2 * M_PI / FoamStock::kMaxPoints;
        unit.emplace_back((std::cos(t) + 1) / 2, (std::sin(t) + 1) / 2);
    }
    FoamOutlineDraft draft(FoamStock(FoamStockShape::path, unit), kSlab);
    ASSERT_EQ(draft.points().size(), 4096u);
    const std::vector<QPointF> before = draft.points();
    EXPECT_FALSE(draft.insertPoint(0, QPointF(1, 1)));
    // Compared without the tolerance used elsewhere, since a refused insertion must leave the
    // points untouched.
    EXPECT_EQ(draft.points(), before);
}

TEST(FoamOutlineDraftTest, NonFinitePointsAreRefused) {
    FoamOutlineDraft draft(FoamStock(FoamStockShape::rectangle), kSlab);
    const double nan = std::nan("");
    // The refusal of this move is seen only through changed() below, whereas insertPoint reports
    // its own. One bad coordinate is enough in both calls.
    draft.movePoint(1, QPointF(nan, 0));
    EXPECT_FALSE(draft.insertPoint(1, QPointF(0, INFINITY)));
    EXPECT_FALSE(draft.changed());
}

// One outline in millimetres and the fault it must give; a valid one must also yield a result.
struct ErrorCase {
    const char* name;
    std::vector<QPointF> points;
    const char* message;  // nullptr: valid
};

TEST(FoamOutlineDraftTest, ErrorGivesTheOutlineFaultThenTheSizeLimits) {
    const char* sizeMessage =
        "La largeur et la hauteur doivent être comprises entre 1 et 100 000 mm.";
    // The limits are inclusive: sides of 1 and 100000 pass, 0.5 and 100000.5 do not. In the bow
    // tie, the sides from (0, 0) to (600, 400) and from (600, 0) to (0, 400) cross at (300, 200).
    // The tiny collinear outline breaks two rules at once, as its box is only 0.5 by 0.5, and so
    // proves which one is named first.
    const std::vector<ErrorCase> cases = {
        {"two corners on one spot",
         {{0, 0}, {0, 0}, {600, 400}, {0, 400}},
         "Deux points consécutifs sont confondus."},
        {"bow tie",
         {{0, 0}, {600, 400}, {600, 0}, {0, 400}},
         "Le contour se croise. Déplacez ou retirez les points concernés."},
        {"flat", {{0, 0}, {600, 0}, {300, 0}}, "Le contour doit avoir une largeur et une hauteur."},
        {"half a millimetre wide", {{0, 0}, {0.5, 0}, {0.5, 400}, {0, 400}}, sizeMessage},
        {"half a millimetre high", {{0, 0}, {600, 0}, {600, 0.5}, {0, 0.5}}, sizeMessage},
        // Outline faults are named before the size limits.
        {"tiny and collinear",
         {{0, 0}, {0.25, 0.25}, {0.5, 0.5}},
         "Le contour doit délimiter une surface."},
        {"just over the largest side", {{0, 0}, {100000.5, 0}, {100000.5, 400}}, sizeMessage},
        // The side a plateau takes in the settings and the inspector.
        {"fifty metres", {{0, 0}, {50000, 0}, {50000, 400}, {0, 400}}, nullptr},
        {"one millimetre square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, nullptr},
        {"largest side", {{0, 0}, {100000, 0}, {100000, 100000}, {0, 100000}}, nullptr},
    };
    for (const ErrorCase& c : cases) {
        FoamOutlineDraft draft(FoamStock(FoamStockShape::rectangle), kSlab);
        reshape(draft, c.points);
        const auto error = draft.error();
        if (c.message == nullptr) {
            EXPECT_FALSE(error) << c.name << ": " << error.value_or(QString()).toStdString();
            // The valid outlines all differ from the slab, so a missing result cannot be put down
            // to an unchanged draft.
            EXPECT_TRUE(draft.result()) << c.name;
        } else {
            // A missing fault reads as an empty string and fails the comparison, instead of
            // dereferencing an empty optional.
            EXPECT_EQ(error.value_or(QString()), QString::fromUtf8(c.message)) << c.name;
            EXPECT_FALSE(draft.result()) << c.name;
        }
    }
}

TEST(FoamOutlineDraftTest, ResultCarriesTheNewBoundsAndNormalisedPoints) {
    FoamOutlineDraft draft(FoamStock(FoamStockShape::rectangle), kSlab);
    // The box of these points runs from -20 to 580 and from 10 to 410, so it keeps the size of the
    // slab but has moved.
    reshape(draft, {{-20, 10}, {580, 10}, {580, 410}, {280, 300}, {-20, 410}});
    const auto result = draft.result();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->offsetMm, QPointF(-20, 10));
    EXPECT_EQ(result->sizeMm, QSizeF(600, 400));
    EXPECT_EQ(result->stock.shape(), FoamStockShape::path);
    // Each point has the corner of the box taken off and is divided by its size: (280, 300)
    // becomes (300 / 600, 290 / 400), or (0.5, 0.725).
    expectPointsNear(result->stock.points(), {{0, 0}, {1, 0}, {1, 1}, {0.5, 290.0 / 400}, {0, 1}});
    EXPECT_EQ(result->stock.topColor(), FoamStock::kDefaultTopColor);
    EXPECT_EQ(result->stock.coreColor(), FoamStock::kDefaultCoreColor);
}

}  // namespace
}  // namespace quarv
