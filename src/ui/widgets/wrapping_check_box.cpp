/*
 * Measures and paints a check box whose text wraps to the available width. Measuring takes off the
 * width the style adds for the box, wraps the text in the rest and hands the result back to the
 * style for the full size. Painting draws box, text and focus frame separately, with the flags and
 * first-line offset used for measuring, so the two must change together.
 */
#include "ui/widgets/wrapping_check_box.h"

#include <QRegularExpression>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <algorithm>

namespace quarv {
namespace {

constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextShowMnemonic;
// A height no wrapped text reaches: the bound of a text measured by width.
constexpr int kUnboundedHeight = 1 << 20;

}  // namespace

WrappingCheckBox::WrappingCheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) {
    // Preferred lets a layout shrink the widget below its one-line size hint, down to
    // minimumSizeHint(), which is what makes the text wrap.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int WrappingCheckBox::styleExtraWidth() const {
    QStyleOptionButton option;
    initStyleOption(&option);
    // With empty contents, the width that comes back is just what the style adds.
    return style()->sizeFromContents(QStyle::CT_CheckBox, &option, QSize(0, 0), this).width();
}

QSize WrappingCheckBox::sizeForWidth(int width) const {
    QStyleOptionButton option;
    initStyleOption(&option);
    // At width 200 with 24 added by the style, the text wraps in 176; the floor of 1 keeps the
    // rectangle valid at tiny widths.
    const int textWidth = std::max(1, width - styleExtraWidth());
    const QSize text =
        fontMetrics()
            .boundingRect(QRect(0, 0, textWidth, kUnboundedHeight), kTextFlags, this->text())
            .size();
    return style()->sizeFromContents(QStyle::CT_CheckBox, &option,
                                     text + QSize(0, firstLineOffset()), this);
}

int WrappingCheckBox::firstLineOffset() const {
    // A box taller than a line of text: the first line sits at its middle.
    QStyleOptionButton option;
    initStyleOption(&option);
    option.rect = QRect(0, 0, kUnboundedHeight, fontMetrics().height());
    const QRect box = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
    // A box 20 high beside a 16-high line gives 2; a line taller than the box gives 0.
    return std::max(0, (box.height() - fontMetrics().height()) / 2);
}

int WrappingCheckBox::heightForWidth(int width) const {
    return sizeForWidth(width).height();
}

QSize WrappingCheckBox::minimumSizeHint() const {
    int longestWord = 0;
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    for (const QString& word : text().split(blanks, Qt::SkipEmptyParts)) {
        longestWord = std::max(longestWord, fontMetrics().horizontalAdvance(word));
    }
    // Without words this is the style's extra width alone.
    const int width = styleExtraWidth() + longestWord;
    return {width, heightForWidth(width)};
}

void WrappingCheckBox::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // The box beside the first line rather than halfway down the text.
    QStyleOptionButton firstLine = option;
    // The style places the box by the height of this rectangle, so it is cut to one line's hint.
    firstLine.rect.setHeight(std::min(rect().height(), QCheckBox::sizeHint().height()));
    QStyleOptionButton box = option;
    box.rect = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &firstLine, this);
    painter.drawPrimitive(QStyle::PE_IndicatorCheckBox, box);

    QRect textRect = style()->subElementRect(QStyle::SE_CheckBoxContents, &option, this);
    textRect.setTop(textRect.top() + firstLineOffset());
    painter.drawItemText(textRect, kTextFlags, option.palette, isEnabled(), text(),
                         QPalette::WindowText);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = style()->subElementRect(QStyle::SE_CheckBoxFocusRect, &option, this);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

bool WrappingCheckBox::hitButton(const QPoint& pos) const {
    // Blank space beside short lines toggles too.
    return rect().contains(pos);
}

}  // namespace quarv
