#pragma once

#include "shapes/shape_item.h"

namespace quarv {

// A rectangle centred on its position, optionally with rounded corners.
class RectItem : public ShapeItem {
  public:
    RectItem(QString id, QPointF position, double widthMm, double heightMm,
             double cornerRadiusMm = 0, double rotationDeg = 0);

    ShapeType type() const override { return ShapeType::rect; }
    QRectF localBounds() const override;
    void paint(QPainter& painter, const ShapePaint& paint) const override;
    bool hitTestOutline(QPointF worldPoint, double tolerance) const override;
    bool containsPoint(QPointF worldPoint) const override;
    void resize(ResizeHandle handle, QPointF worldDelta) override;
    void resizeUniform(ResizeHandle handle, QPointF worldDelta) override;
    Path2D outlinePathWorld() const override;

    // The corner radius in use: `cornerRadiusMm` limited to half the shorter
    // side; 0 for sharp corners (and for a damaged negative size).
    double effectiveCornerRadius() const;
    Path2D localOutline() const;

    double widthMm;
    double heightMm;
    double cornerRadiusMm;
};

}  // namespace quarv
