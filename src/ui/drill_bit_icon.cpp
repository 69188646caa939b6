/*
 * Paints a small pictogram with QPainter and offers it as a QIcon. drillBitIcon gives the icon an
 * engine whose paint moves to the requested rectangle and calls paintDrillBit with the colour for
 * the icon's mode. That function draws the shape opaque into an image and then lays the image down
 * at the colour's alpha.
 */
#include "ui/drill_bit_icon.h"

#include "ui/painted_icon_engine.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace quarv {

namespace {

// The pictogram in one opaque colour, in the 24 x 24 design square.
void paintDrillBitShape(QPainter& painter, const QColor& color) {
    // Turns the square about its own centre, so the tip at (12, 22) lands near (19.1, 19.1).
    painter.translate(12, 12);
    painter.rotate(-45);
    painter.translate(-12, -12);

    QPen pen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QPointF body[] = {{9, 2}, {15, 2}, {15, 19}, {12, 22}, {9, 19}};
    painter.drawPolygon(body, 5);

    painter.fillRect(QRectF(QPointF(9, 2), QPointF(15, 8)), color);

    for (double y0 : {8.0, 11.5, 15.0}) {
        QPainterPath flute(QPointF(15, y0));
        flute.cubicTo(QPointF(13, y0 + 2), QPointF(11, y0 + 2), QPointF(9, y0 + 4));
        painter.drawPath(flute);
    }
}

}  // namespace

void paintDrillBit(QPainter& painter, const QSizeF& size, const QColor& color) {
    // Strokes and fill overlap: draw them opaque into one layer and lay the
    // layer down at the colour's alpha, so the icon is evenly transparent.
    const QSize layerSize = size.toSize().expandedTo(QSize(1, 1));
    QImage layer(layerSize, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing, true);
        // Maps the 24-unit design square onto the layer's pixels: a 48-pixel layer scales by 2.
        p.scale(layerSize.width() / 24.0, layerSize.height() / 24.0);
        QColor opaque = color;
        opaque.setAlpha(255);
        paintDrillBitShape(p, opaque);
    }
    painter.save();
    // Multiplies with the painter's own opacity instead of replacing it: 0.5 and an alpha of 0.87
    // give 0.435.
    painter.setOpacity(painter.opacity() * color.alphaF());
    painter.drawImage(QRectF(QPointF(0, 0), size), layer);
    painter.restore();
}

namespace {

class DrillBitIconEngine : public PaintedIconEngine {
  public:
    explicit DrillBitIconEngine(QColor color) : PaintedIconEngine(color) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        painter->save();
        painter->translate(rect.topLeft());
        paintDrillBit(*painter, rect.size(), colorFor(mode));
        painter->restore();
    }

    // The caller owns the copy, which keeps the same colour.
    QIconEngine* clone() const override { return new DrillBitIconEngine(color_); }
};

}  // namespace

QIcon drillBitIcon(const QColor& color) {
    return QIcon(new DrillBitIconEngine(color));
}

}  // namespace quarv
