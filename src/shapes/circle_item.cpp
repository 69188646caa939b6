/*
 * Implements a circle in local coordinates around the origin, with position and rotation applied
 * on the way to or from the world. Containment brings the world point into local space, while
 * outline hits are tested against the world path.
 */
#include "shapes/circle_item.h"

#include <cmath>

#include "utils/geo_utils.h"
#include "utils/math.h"

namespace quarv {

CircleItem::CircleItem(QString id, QPointF position, double radiusMm, double rotationDeg)
    : ShapeItem(std::move(id), position, rotationDeg), radiusMm(radiusMm) {}

QRectF CircleItem::localBounds() const {
    return QRectF(-radiusMm, -radiusMm, 2 * radiusMm, 2 * radiusMm);
}

void CircleItem::paint(QPainter& painter, const ShapePaint& paint) const {
    paintLocal(painter, [&] {
        paint.applyTo(painter);
        painter.drawEllipse(QPointF(0, 0), radiusMm, radiusMm);
    });
}

bool CircleItem::hitTestOutline(QPointF worldPoint, double tolerance) const {
    return hitTestPathStroke(outlinePathWorld(), worldPoint, tolerance);
}

bool CircleItem::containsPoint(QPointF worldPoint) const {
    const QPointF p = worldToLocal(worldPoint);
    return std::hypot(p.x(), p.y()) <= radiusMm;
}

// The new diameter is the mean of the stepped width and height, so dragging one side counts half.
// With radius 10, dW 4 and dH 0, w is 24, h is 20 and the radius becomes 44 / 4 = 11.
void CircleItem::resize(ResizeHandle handle, QPointF worldDelta) {
    const HandleStep step = handleStep(handle, worldDelta);
    const double w = clampDouble(2 * radiusMm + step.dW, 1, 100000);
    const double h = clampDouble(2 * radiusMm + step.dH, 1, 100000);
    radiusMm = clampDouble((w + h) / 4, 0.5, 100000);
    shiftLocal(step.shiftLocal);
}

Path2D CircleItem::outlinePathWorld() const {
    Path2D local;
    local.addCircle(QPointF(0, 0), radiusMm);
    return transformPathRotateTranslate(local, position, degToRad(rotationDeg));
}

}  // namespace quarv
