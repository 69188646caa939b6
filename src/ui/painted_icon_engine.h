#pragma once

#include <QColor>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>

namespace quarv {

// An icon drawn by code in one colour: subclasses paint, this class turns
// painting into pixmaps and dims the colour of disabled icons.
class PaintedIconEngine : public QIconEngine {
  public:
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

  protected:
    explicit PaintedIconEngine(QColor color) : color_(color) {}

    QColor colorFor(QIcon::Mode mode) const {
        QColor color = color_;
        if (mode == QIcon::Disabled) {
            color.setAlphaF(color.alphaF() * 0.38f);
        }
        return color;
    }

    QColor color_;
};

}  // namespace quarv
