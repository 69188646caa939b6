#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "shapes/shape_item.h"

namespace quarv::testing {

// What a shape's paint must leave as it found it.
struct PainterState {
    QTransform transform;
    QPen pen;
    QBrush brush;
    double opacity = 1;
    QPainter::RenderHints hints;
    QPainter::CompositionMode composition = QPainter::CompositionMode_SourceOver;

    static PainterState of(const QPainter& painter) {
        return {painter.worldTransform(), painter.pen(),         painter.brush(),
                painter.opacity(),        painter.renderHints(), painter.compositionMode()};
    }
};

inline void expectSameState(const PainterState& before, const PainterState& after) {
    EXPECT_EQ(after.transform, before.transform);
    EXPECT_EQ(after.pen, before.pen);
    EXPECT_EQ(after.brush, before.brush);
    EXPECT_EQ(after.opacity, before.opacity);
    EXPECT_EQ(after.hints, before.hints);
    EXPECT_EQ(after.composition, before.composition);
}

// Paints `shape` into a white image of `sizePx` pixels at `ppm` pixels per
// millimetre (world origin at the image's top-left) and checks that the
// painter's state is the same before and after.
inline QImage paintShape(const ShapeItem& shape, const ShapePaint& paint, QSize sizePx = {100, 100},
                         double ppm = 1) {
    QImage image(sizePx, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.scale(ppm, ppm);
    painter.setPen(QPen(Qt::green, 7));
    painter.setBrush(Qt::yellow);
    const PainterState before = PainterState::of(painter);
    shape.paint(painter, paint);
    expectSameState(before, PainterState::of(painter));
    painter.end();
    return image;
}

inline ShapePaint filled(QColor color) {
    return ShapePaint{color, true, 0};
}

// True when the pixel is clearly the given colour (antialiasing aside).
inline bool pixelIs(const QImage& image, int x, int y, QColor color, int tolerance = 40) {
    const QColor c = image.pixelColor(x, y);
    return std::abs(c.red() - color.red()) <= tolerance &&
           std::abs(c.green() - color.green()) <= tolerance &&
           std::abs(c.blue() - color.blue()) <= tolerance;
}

}  // namespace quarv::testing
