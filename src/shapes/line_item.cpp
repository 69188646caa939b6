/*
 * Keeps a straight segment as two end points in local coordinates, placed in the world by the
 * position and rotation of the base shape. Painting, hit testing and the outline all start from
 * worldPoints(). Handle drags and setWorldPoint both end in moveLocalPoint, which respects the
 * length lock. The constructors and moveLocalPoint finish with ensureMinimumLength, which repairs
 * a line that is too short through setLengthMm.
 */
#include "shapes/line_item.h"

#include <cmath>

#include "utils/geo_utils.h"
#include "utils/math.h"
#include "utils/vector2d.h"

namespace quarv {
namespace {

constexpr double kMinLength = 0.5;
// Applied only where a length is given as a number; dragging an end of an unlocked line can go
// beyond it.
constexpr double kMaxLength = 100000;
constexpr double kContainsDistance = 3;

}  // namespace

// Centres the line on its position along the local x axis. The sign of the length is ignored: -20
// gives ends at (-10,0) and (10,0).
LineItem::LineItem(QString id, QPointF position, double lengthMm, bool lengthLocked,
                   double rotationDeg)
    : ShapeItem(std::move(id), position, rotationDeg), lengthLocked(lengthLocked) {
    const double length = clampDouble(std::abs(lengthMm), kMinLength, kMaxLength);
    startLocal_ = QPointF(-length / 2, 0);
    endLocal_ = QPointF(length / 2, 0);
    ensureMinimumLength();
}

LineItem::LineItem(QString id, QPointF position, QPointF startLocal, QPointF endLocal,
                   bool lengthLocked, double rotationDeg)
    : ShapeItem(std::move(id), position, rotationDeg),
      lengthLocked(lengthLocked),
      startLocal_(startLocal),
      endLocal_(endLocal) {
    ensureMinimumLength();
}

// The midpoint becomes the position and the rotation is 0, so (0,0) and (10,4) give position (5,2)
// and local ends (-5,-2) and (5,2).
std::shared_ptr<LineItem> LineItem::fromWorldPoints(QString id, QPointF start, QPointF end,
                                                    bool lengthLocked) {
    const QPointF mid = (start + end) / 2;
    return std::make_shared<LineItem>(std::move(id), mid, start - mid, end - mid, lengthLocked, 0);
}

QRectF LineItem::localBounds() const {
    // The margin keeps a horizontal or vertical line from having bounds of zero height or width.
    return boundsOfPoints({startLocal_, endLocal_}).adjusted(-0.001, -0.001, 0.001, 0.001);
}

std::vector<QPointF> LineItem::worldPoints() const {
    return {localToWorld(startLocal_), localToWorld(endLocal_)};
}

void LineItem::paint(QPainter& painter, const ShapePaint& paint) const {
    painter.save();
    paint.applyTo(painter);
    const auto points = worldPoints();
    painter.drawLine(points[0], points[1]);
    painter.restore();
}

bool LineItem::hitTestOutline(QPointF worldPoint, double tolerance) const {
    return hitTestPathStroke(outlinePathWorld(), worldPoint, tolerance);
}

bool LineItem::containsPoint(QPointF worldPoint) const {
    const auto points = worldPoints();
    return distancePointToSegment(worldPoint, points[0], points[1]) <= kContainsDistance;
}

void LineItem::resize(ResizeHandle handle, QPointF worldDelta) {
    // A displacement only needs the rotation undone; worldToLocal is for points.
    const QPointF local = rotatePoint(worldDelta, -degToRad(rotationDeg));
    switch (handle) {
        case ResizeHandle::top:
        case ResizeHandle::bottom:
            // The position is in world coordinates, so it takes the unrotated delta and the whole
            // line moves.
            position += worldDelta;
            break;
        case ResizeHandle::topRight:
        case ResizeHandle::right:
        case ResizeHandle::bottomRight:
            moveLocalPoint(1, endLocal_ + local);
            break;
        case ResizeHandle::topLeft:
        case ResizeHandle::left:
        case ResizeHandle::bottomLeft:
            moveLocalPoint(0, startLocal_ + local);
            break;
    }
}

Path2D LineItem::outlinePathWorld() const {
    Path2D path;
    path.addPolygon(worldPoints(), false);
    return path;
}

double LineItem::lengthMm() const {
    return norm(endLocal_ - startLocal_);
}

// Resizes about the midpoint and ignores the length lock: ends at 0 and 10 set to length 4 become
// 3 and 7.
void LineItem::setLengthMm(double length) {
    // A length that is not a number would destroy both end points.
    if (std::isnan(length)) {
        return;
    }
    const double l = clampDouble(std::abs(length), kMinLength, kMaxLength);
    QPointF mid = (startLocal_ + endLocal_) / 2;
    // End points that are not numbers (a damaged file) leave no midpoint to
    // keep: rebuild the line about the local origin.
    if (!std::isfinite(mid.x()) || !std::isfinite(mid.y())) {
        mid = QPointF(0, 0);
    }
    // Must be read before either end is overwritten. Coinciding ends give the local x axis.
    const QPointF dir = normalizedDirection(endLocal_ - startLocal_);
    startLocal_ = mid - dir * (l / 2);
    endLocal_ = mid + dir * (l / 2);
}

void LineItem::setWorldPoint(int index, QPointF worldPoint) {
    if (index != 0 && index != 1) {
        return;
    }
    moveLocalPoint(index, worldToLocal(worldPoint));
}

void LineItem::moveLocalPoint(int index, QPointF localPoint) {
    if (index != 0 && index != 1) {
        return;
    }
    QPointF& moved = index == 0 ? startLocal_ : endLocal_;
    const QPointF other = index == 0 ? endLocal_ : startLocal_;
    // A locked line only turns about its other end. With that end at (0,0) and length 10, a
    // request for (3,4) puts the moved end at (6,8).
    if (lengthLocked) {
        const double length = lengthMm();
        moved = other + normalizedDirection(localPoint - other) * length;
    } else {
        moved = localPoint;
    }
    ensureMinimumLength();
}

// A vector too short to divide by falls back to the line's current direction from start to end,
// then to the x axis.
QPointF LineItem::normalizedDirection(QPointF vector) const {
    const double length = norm(vector);
    if (length > 1e-6) {
        return vector / length;
    }
    const QPointF current = endLocal_ - startLocal_;
    const double currentLength = norm(current);
    if (currentLength > 1e-6) {
        return current / currentLength;
    }
    return QPointF(1, 0);
}

void LineItem::ensureMinimumLength() {
    const double length = lengthMm();
    // The negated test also catches a length that is not a number. Stretching moves both ends: 0
    // and 0.2 become -0.15 and 0.35.
    if (!(length >= kMinLength)) {
        setLengthMm(kMinLength);
    }
}

}  // namespace quarv
