/*
 * Holds a rectangle as sizes around its centre and works out bounds, drawing, outline and hit
 * tests from them on each call, so no cached geometry needs refreshing after an edit. Painting and
 * the outline share one local box and effective radius; the outline is then turned and moved to
 * the world for stroke hit tests. Resizing takes the pointer's world movement into the local
 * frame, changes the size and moves the centre.
 */
#include "shapes/rect_item.h"

#include <algorithm>
#include <cmath>

#include "utils/geo_utils.h"
#include "utils/math.h"

namespace quarv {
namespace {
constexpr double kMinSize = 1;
constexpr double kMaxSize = 100000;
}  // namespace

RectItem::RectItem(QString id, QPointF position, double widthMm, double heightMm,
                   double cornerRadiusMm, double rotationDeg)
    : ShapeItem(std::move(id), position, rotationDeg),
      widthMm(widthMm),
      heightMm(heightMm),
      cornerRadiusMm(cornerRadiusMm) {}

QRectF RectItem::localBounds() const {
    return QRectF(-widthMm / 2, -heightMm / 2, widthMm, heightMm);
}

double RectItem::effectiveCornerRadius() const {
    // A 30 by 10 rectangle with radius 8 gets 5. The negated tests below also turn a NaN radius
    // into 0.
    const double limit = std::min(widthMm, heightMm) / 2;
    // A negative size only comes from a damaged file: draw it sharp.
    if (!(limit > 0) || !(cornerRadiusMm > 0)) {
        return 0;
    }
    return std::min(cornerRadiusMm, limit);
}

Path2D RectItem::localOutline() const {
    Path2D path;
    const double radius = effectiveCornerRadius();
    if (radius > 0) {
        path.addRoundedRect(localBounds(), radius);
    } else {
        path.addRect(localBounds());
    }
    return path;
}

void RectItem::paint(QPainter& painter, const ShapePaint& paint) const {
    paintLocal(painter, [&] {
        paint.applyTo(painter);
        const double radius = effectiveCornerRadius();
        if (radius > 0) {
            painter.drawRoundedRect(localBounds(), radius, radius);
        } else {
            painter.drawRect(localBounds());
        }
    });
}

bool RectItem::hitTestOutline(QPointF worldPoint, double tolerance) const {
    return hitTestPathStroke(outlinePathWorld(), worldPoint, tolerance);
}

bool RectItem::containsPoint(QPointF worldPoint) const {
    const QPointF p = worldToLocal(worldPoint);
    const QRectF b = localBounds();
    // Half-open: a width of 10 includes local x = -5 but not 5, and a zero size contains nothing.
    return b.left() <= p.x() && p.x() < b.right() && b.top() <= p.y() && p.y() < b.bottom();
}

void RectItem::resize(ResizeHandle handle, QPointF worldDelta) {
    const HandleStep step = handleStep(handle, worldDelta);
    widthMm = clampDouble(widthMm + step.dW, kMinSize, kMaxSize);
    heightMm = clampDouble(heightMm + step.dH, kMinSize, kMaxSize);
    shiftLocal(step.shiftLocal);
}

void RectItem::resizeUniform(ResizeHandle handle, QPointF worldDelta) {
    if (!isCornerResizeHandle(handle)) {
        resize(handle, worldDelta);
        return;
    }
    const QPointF d = rotatePoint(worldDelta, -degToRad(rotationDeg));
    const QPointF sign = handleSign(handle);
    // At least 1, so the divisions below are defined and the range for the scale always includes
    // 1.
    const double w0 = clampDouble(std::abs(widthMm), kMinSize, kMaxSize);
    const double h0 = clampDouble(std::abs(heightMm), kMinSize, kMaxSize);
    const double fx = d.x() * sign.x() / w0;
    const double fy = d.y() * sign.y() / h0;
    // The axis with the larger relative change leads, sign kept: 100 by 50 dragged outward by (10,
    // 2) gives 0.1 against 0.04, hence 110 by 55.
    const double f = std::abs(fx) >= std::abs(fy) ? fx : fy;
    const double s = clampDouble(1 + f, std::max(kMinSize / w0, kMinSize / h0),
                                 std::min(kMaxSize / w0, kMaxSize / h0));
    // Taken from the limited scale, so the opposite corner stays put even at a size limit.
    const QPointF shift(sign.x() * (w0 * s - w0) / 2, sign.y() * (h0 * s - h0) / 2);
    widthMm = w0 * s;
    heightMm = h0 * s;
    shiftLocal(shift);
}

Path2D RectItem::outlinePathWorld() const {
    return transformPathRotateTranslate(localOutline(), position, degToRad(rotationDeg));
}

}  // namespace quarv
