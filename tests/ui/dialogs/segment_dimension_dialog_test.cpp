/*
 * Drives the segment length dialog through its real widgets and its direct calls, on closed
 * outlines given as point lists. A typed length stays pending until it is set, applied or dropped
 * by choosing another segment; a change then moves the end point of the selected segment and adds
 * an undo step. The tests follow that state through typing, undo and redo, picking on the drawing,
 * validation and closing. The fixture rebuilds the dialog on every open(), so one test can run
 * several sessions in a row.
 */
#include "ui/dialogs/segment_dimension_dialog.h"
#include "support/expect_near.h"

#include <gtest/gtest.h>

#include <QTest>

namespace quarv {
namespace {

using Points = std::vector<QPointF>;

struct SegmentDimensionDialogTest : ::testing::Test {
    std::unique_ptr<SegmentDimensionDialog> dialog;
    // What the dialog reported through its change callback, oldest first. open() does not clear
    // it, so entries of an earlier dialog in the same test stay in front.
    std::vector<bool> changes;

    // Replaces any dialog opened before. The events are processed after show() so that the widgets
    // are laid out before a test sends clicks or reads the drawing's size.
    void open(const Points& points, int initialSegment = 0,
              SegmentDimensionDialog::Validator validator = nullptr) {
        dialog = std::make_unique<SegmentDimensionDialog>(
            points, true, initialSegment, std::move(validator),
            [this](bool changed) { changes.push_back(changed); });
        dialog->show();
        QCoreApplication::processEvents();
    }
    // Goes through key events, as a user would, so that the field counts as edited. The Backspace
    // clears the old text even when `text` is empty, which is how the empty case gets typed.
    void type(const QString& text) {
        dialog->lengthField()->selectAll();
        QTest::keyClick(dialog->lengthField(), Qt::Key_Backspace);
        QTest::keyClicks(dialog->lengthField(), text);
    }
    QPointF point(int i) const { return dialog->points()[static_cast<std::size_t>(i)]; }
};

using testing::expectNear;

TEST_F(SegmentDimensionDialogTest, TypedLengthsAreReadOrRefused) {
    struct Case {
        QString text;
        std::optional<double> lengthMm;  // nothing: refused with `message`
        QString message;
    };
    const QString notANumber = QStringLiteral("Saisissez une longueur en millimètres.");
    const QString outOfRange = QStringLiteral("Saisissez une longueur entre 0,5 et 100 000 mm.");
    // Comma and point both serve as decimal sign, and blanks around the number are ignored. Both
    // limits are themselves allowed: 0,5 and 100000 pass, while 0,4 and 100000,1 do not.
    const Case cases[] = {
        {"12,5", 12.5, {}},           {"12.5", 12.5, {}},      {"  40  ", 40, {}},
        {"", {}, notANumber},         {"abc", {}, notANumber}, {"0,4", {}, outOfRange},
        {"100000,1", {}, outOfRange}, {"100000", 100000, {}},  {"0,5", 0.5, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        open({{0, 0}, {50, 0}, {50, 50}});
        type(c.text);
        QTest::mouseClick(dialog->setLengthButton(), Qt::LeftButton);
        if (c.lengthMm) {
            expectNear(point(1), QPointF(*c.lengthMm, 0));
            EXPECT_TRUE(dialog->message().isEmpty());
            EXPECT_FALSE(dialog->edited());
        } else {
            // A refused text moves nothing and stays pending in the field. Apply remains enabled
            // even so; only the status text tells of the refusal.
            expectNear(point(1), QPointF(50, 0));
            EXPECT_EQ(dialog->statusLabel()->text(), c.message);
            EXPECT_TRUE(dialog->edited());
            EXPECT_TRUE(dialog->applyButton()->isEnabled());
        }
    }
}

TEST_F(SegmentDimensionDialogTest, OnlyTheEndPointMoves) {
    open({{0, 0}, {50, 0}, {50, 50}, {0, 50}});
    EXPECT_EQ(dialog->lengthField()->text(), QStringLiteral("50.000"));
    EXPECT_EQ(dialog->segmentChoice()->itemText(3), QStringLiteral("4 · Point 4 → 1"));
    type(QStringLiteral("80"));
    QTest::keyClick(dialog->lengthField(), Qt::Key_Return);
    EXPECT_EQ(dialog->points(), (Points{{0, 0}, {80, 0}, {50, 50}, {0, 50}}));

    // The closing segment moves the first point.
    dialog->segmentChoice()->setCurrentIndex(3);
    // setCurrentIndex() does not emit activated(), which Qt keeps for choices made by the user, so
    // the signal is sent by hand.
    emit dialog->segmentChoice()->activated(3);
    EXPECT_EQ(dialog->selected(), 3);
    type(QStringLiteral("20"));
    dialog->change(SegmentDirection::current);
    // Segment 3 runs from (0, 50) to (0, 0). Cut from 50 to 20 with its start held, it ends at 50
    // - 20 = 30, so point 0 becomes (0, 30).
    EXPECT_EQ(dialog->points(), (Points{{0, 30}, {80, 0}, {50, 50}, {0, 50}}));
}

// The end (30, 40) is 50 from the origin, so it turns to (50, 0) or (0, 50). The sign of the
// matching coordinate is kept, hence -50 for (-30, -40). Where that coordinate is zero, as for
// (50, 0) turned vertical, the positive side is taken.
TEST_F(SegmentDimensionDialogTest, HorizontalAndVerticalKeepTheLengthUnlessOneWasTyped) {
    struct Case {
        QPointF end;
        SegmentDirection direction;
        std::optional<QString> typed;
        QPointF expected;
    };
    const Case cases[] = {
        {{30, 40}, SegmentDirection::horizontal, {}, {50, 0}},
        {{30, 40}, SegmentDirection::vertical, {}, {0, 50}},
        {{-30, -40}, SegmentDirection::horizontal, {}, {-50, 0}},
        {{-30, -40}, SegmentDirection::vertical, {}, {0, -50}},
        {{30, 40}, SegmentDirection::horizontal, QStringLiteral("80"), {80, 0}},
        {{50, 0}, SegmentDirection::vertical, {}, {0, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.direction));
        open({{0, 0}, c.end, {-60, 10}});
        if (c.typed) {
            type(*c.typed);
        }
        dialog->change(c.direction);
        expectNear(point(1), c.expected);
        expectNear(point(0), QPointF(0, 0));
        EXPECT_TRUE(dialog->undoButton()->isEnabled());
    }
}

TEST_F(SegmentDimensionDialogTest, UndoStepsOnlyForRealMoves) {
    open({{0, 0}, {50, 0}, {50, 50}});
    QTest::mouseClick(dialog->horizontalButton(), Qt::LeftButton);  // already horizontal
    EXPECT_FALSE(dialog->undoButton()->isEnabled());
    EXPECT_FALSE(dialog->changed());

    // The field shows three decimals, so 50.0004 reads 50.000. Setting the current direction
    // without typing takes the point to 50, and even this tiny move earns an undo step.
    open({{0, 0}, {50.0004, 0}, {50, 50}});
    EXPECT_EQ(dialog->lengthField()->text(), QStringLiteral("50.000"));
    dialog->change(SegmentDirection::current);
    expectNear(point(1), QPointF(50, 0));
    EXPECT_TRUE(dialog->undoButton()->isEnabled());

    // Two changes, undo one, a new change: nothing left to redo.
    dialog->change(SegmentDirection::vertical);
    dialog->history(false);
    EXPECT_TRUE(dialog->redoButton()->isEnabled());
    expectNear(point(1), QPointF(50, 0));
    // The change to 70 comes after an undo, so it drops the vertical step that could have been
    // redone. Two undos then lead from 70 to 50 and on to the starting 50.0004.
    type(QStringLiteral("70"));
    dialog->change(SegmentDirection::current);
    EXPECT_FALSE(dialog->redoButton()->isEnabled());
    dialog->history(false);
    dialog->history(false);
    expectNear(point(1), QPointF(50.0004, 0));
    // Back at the starting points, the dialog reports itself unchanged although it has a history.
    EXPECT_EQ(changes.back(), false);
}

TEST_F(SegmentDimensionDialogTest, PressesOnTheDrawingPickTheNearestSegment) {
    const SegmentDimensionPainter painter{{{0, 0}, {100, 0}, {100, 100}, {0, 100}}, true, 0, {}};
    const QSizeF size(300, 280);  // scale 2, square drawn from (50, 40) to (250, 240)
    // The square takes 200 px each way and is centred: (300 - 200) / 2 = 50 and (280 - 200) / 2 =
    // 40. The y axis is not flipped.
    const std::vector<QPointF> screen = painter.screenPoints(size);
    expectNear(screen[0], QPointF(50, 40));
    expectNear(screen[2], QPointF(250, 240));
    // This press lies 10 px from the top edge at y = 40. A segment is hit only below 16 px, and on
    // a tie the lower index wins.
    EXPECT_EQ(painter.hitSegment(QPointF(150, 50), size), 0);
    EXPECT_EQ(painter.hitSegment(QPointF(150, 150), size), std::nullopt);
    EXPECT_EQ(painter.hitSegment(QPointF(150, 56), size), std::nullopt);  // exactly 16 px
    // The corner (250, 40) is as near to segment 0 as to segment 1.
    EXPECT_EQ(painter.hitSegment(QPointF(255, 35), size), 0);

    open({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    type(QStringLiteral("33"));
    const std::vector<QPointF> shown = dialog->painter().screenPoints(dialog->drawing()->size());
    // The middle of points 1 and 2 lies on segment 1, whatever size the drawing was given.
    QTest::mouseClick(dialog->drawing(), Qt::LeftButton, {}, ((shown[1] + shown[2]) / 2).toPoint());
    EXPECT_EQ(dialog->selected(), 1);
    EXPECT_EQ(dialog->segmentChoice()->currentIndex(), 1);
    EXPECT_FALSE(dialog->edited());  // the typed length was discarded
    EXPECT_EQ(dialog->lengthField()->text(), QStringLiteral("100.000"));
}

TEST_F(SegmentDimensionDialogTest, ApplyReturnsThePointsOnlyWhenChanged) {
    open({{0, 0}, {50, 0}, {50, 50}});
    QTest::mouseClick(dialog->applyButton(), Qt::LeftButton);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    // Closing with Accepted is not enough to tell that something changed; the caller has to look
    // at resultPoints().
    EXPECT_FALSE(dialog->resultPoints());

    open({{0, 0}, {50, 0}, {50, 50}});
    type(QStringLiteral("60"));
    // The 60 was never set by button or Return, so Apply itself has to take in the pending length
    // before it closes.
    QTest::mouseClick(dialog->applyButton(), Qt::LeftButton);
    ASSERT_TRUE(dialog->resultPoints());
    EXPECT_EQ(*dialog->resultPoints(), (Points{{0, 0}, {60, 0}, {50, 50}}));

    open({{0, 0}, {50, 0}, {50, 50}});
    type(QStringLiteral("60"));
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_FALSE(dialog->resultPoints());
}

// The validator's verdict does not undo the move: the point stays at 95, and Apply is barred while
// the message stands.
TEST_F(SegmentDimensionDialogTest, ARejectedChangeIsKeptAndBlocksApplying) {
    auto noLongSides = [](const Points& points) -> std::optional<QString> {
        return points[1].x() > 90 ? std::optional<QString>(QStringLiteral("Trop long"))
                                  : std::nullopt;
    };
    open({{0, 0}, {50, 0}, {50, 50}}, 7, noLongSides);
    EXPECT_EQ(dialog->selected(), 2);  // clamped
    // Point 1, the one the validator looks at, is the end of segment 0.
    dialog->selectSegment(0);
    type(QStringLiteral("95"));
    dialog->change(SegmentDirection::current);
    expectNear(point(1), QPointF(95, 0));
    EXPECT_EQ(dialog->statusLabel()->text(), QStringLiteral("Trop long"));
    EXPECT_FALSE(dialog->applyButton()->isEnabled());
    // Called directly because a disabled button ignores clicks; apply() has to refuse by itself.
    dialog->apply();
    EXPECT_TRUE(dialog->isVisible());
    type(QStringLiteral("80"));
    // Typing alone lifts the bar, before the new length has been checked.
    EXPECT_TRUE(dialog->applyButton()->isEnabled());
    QTest::mouseClick(dialog->undoButton(), Qt::LeftButton);
    EXPECT_EQ(dialog->statusLabel()->text(),
              QStringLiteral("Horizontal / Vertical conserve la longueur du segment."));
}

}  // namespace
}  // namespace quarv
