#pragma once

#include "shapes/shape_item.h"

namespace quarv {

// A straight segment between two local end points, at least 0.5 mm long.
// End-point edits move the ends and leave `position` alone, so the midpoint
// need not stay at the local origin.
class LineItem : public ShapeItem {
  public:
    LineItem(QString id, QPointF position, double lengthMm = 100, bool lengthLocked = false,
             double rotationDeg = 0);
    LineItem(QString id, QPointF position, QPointF startLocal, QPointF endLocal,
             bool lengthLocked = false, double rotationDeg = 0);
    static std::shared_ptr<LineItem> fromWorldPoints(QString id, QPointF start, QPointF end,
                                                     bool lengthLocked = false);

    ShapeType type() const override { return ShapeType::line; }
    QRectF localBounds() const override;
    void paint(QPainter& painter, const ShapePaint& paint) const override;
    bool hitTestOutline(QPointF worldPoint, double tolerance) const override;
    bool containsPoint(QPointF worldPoint) const override;
    void resize(ResizeHandle handle, QPointF worldDelta) override;
    Path2D outlinePathWorld() const override;

    double lengthMm() const;
    void setLengthMm(double length);
    // Index 0 moves the start, 1 the end; other indices are ignored.
    void setWorldPoint(int index, QPointF worldPoint);
    std::vector<QPointF> localPoints() const { return {startLocal_, endLocal_}; }
    std::vector<QPointF> worldPoints() const;
    QPointF startLocal() const { return startLocal_; }
    QPointF endLocal() const { return endLocal_; }

    bool lengthLocked = false;

  private:
    void moveLocalPoint(int index, QPointF localPoint);
    QPointF normalizedDirection(QPointF vector) const;
    void ensureMinimumLength();

    QPointF startLocal_;
    QPointF endLocal_;
};

}  // namespace quarv
