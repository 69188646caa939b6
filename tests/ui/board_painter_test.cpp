// The label boxes the board draws and hit-tests.

#include "ui/board_painter.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QGuiApplication>

#include "shapes/rect_item.h"

namespace quarv {
namespace {

// Label sizes are measured once per text and size; a new application font
// measures them again.
TEST(BoardPainterLabels, LabelBoxFollowsTheApplicationFont) {
    const RectItem shape(QStringLiteral("rect_7"), QPointF(40, 30), 30, 20, 0);
    const QRectF before = BoardPainter::nameLabelRect(shape, 2);
    ASSERT_GT(before.width(), 0);
    EXPECT_EQ(BoardPainter::nameLabelRect(shape, 2), before);

    const QFont original = QGuiApplication::font();
    QFont spaced = original;
    spaced.setLetterSpacing(QFont::PercentageSpacing, 200);
    QGuiApplication::setFont(spaced);
    const QRectF widened = BoardPainter::nameLabelRect(shape, 2);
    QGuiApplication::setFont(original);

    EXPECT_GT(widened.width(), before.width() + 1);
    EXPECT_EQ(BoardPainter::nameLabelRect(shape, 2), before);
}

}  // namespace
}  // namespace quarv
