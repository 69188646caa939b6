/*
 * Paints a translucent accent wash, a framed edge and a centred message box, all measured afresh
 * from the widget's rectangle at each paint. The widget starts hidden and does not show, move or
 * size itself, so its owner has to do that.
 */
#include "ui/contour_bank_drop_highlight.h"

#include <QPainter>

#include "ui/theme.h"

namespace quarv {

const QString& ContourBankDropHighlight::text() {
    static const QString kText = QStringLiteral("Relacher pour inserer le trace");
    return kText;
}

ContourBankDropHighlight::ContourBankDropHighlight(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    hide();
}

void ContourBankDropHighlight::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = QColor::fromRgba(theme::kAccent);
    fill.setAlphaF(0.08f);
    QColor border = QColor::fromRgba(theme::kAccent);
    border.setAlphaF(0.45f);
    painter.fillRect(rect(), fill);
    painter.setPen(QPen(border, 2));
    painter.setBrush(Qt::NoBrush);
    // The 2 pixel pen is centred on the path, so insetting by 1 keeps the whole stroke inside the
    // widget.
    painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));

    QFont font = painter.font();
    font.setWeight(QFont::ExtraBold);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const QSize textSize = metrics.size(Qt::TextSingleLine, text());
    // The padding puts 14 pixels left and right of the text and 10 above and below.
    const QSizeF boxSize(textSize.width() + 28, textSize.height() + 20);
    const QRectF box(QPointF((width() - boxSize.width()) / 2, (height() - boxSize.height()) / 2),
                     boxSize);
    painter.setPen(QPen(border, 1));
    painter.setBrush(QColor(255, 255, 255, 242));
    painter.drawRoundedRect(box, 8, 8);
    painter.setPen(Qt::black);
    painter.drawText(box, Qt::AlignCenter, text());
}

}  // namespace quarv
