#pragma once

#include "shapes/shape_item.h"

namespace quarv {

// A circle centred on its position. Its rotation is stored and applied like
// any other shape's although it has no visible effect.
class CircleItem : public ShapeItem {
  public:
    CircleItem(QString id, QPointF position, double radiusMm, double rotationDeg = 0);

    ShapeType type() const override { return ShapeType::circle; }
    QRectF localBounds() const override;
    void paint(QPainter& painter, const ShapePaint& paint) const override;
    bool hitTestOutline(QPointF worldPoint, double tolerance) const override;
    bool containsPoint(QPointF worldPoint) const override;
    void resize(ResizeHandle handle, QPointF worldDelta) override;
    Path2D outlinePathWorld() const override;

    double radiusMm;
};

}  // namespace quarv
