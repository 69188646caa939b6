/*
 * Places, draws, hit-tests and resizes an image on the workspace. Two rectangles are kept in step:
 * the size in millimetres, centred on `position`, and `cropRectPx_`, the part of the image shown
 * there, in pixels. The constructor and `setCropRectPx` both pass the crop through
 * `validCropRect`, so painting and resizing start from a checked one. `localBounds` is the common
 * base of painting, hit tests and the outline, which differ only in how they get between world and
 * local axes.
 */
#include "shapes/watermark_item.h"

#include <cmath>

#include "utils/geo_utils.h"
#include "utils/math.h"

namespace quarv {

// Nothing here decodes `imageBytes`: the pixels drawn come from `image` alone, and an item built
// without it paints nothing but can still be hit and resized.
WatermarkItem::WatermarkItem(QByteArray imageBytes, QString id, QSizeF imageSizePx,
                             QPointF position, double widthMm, double heightMm, double opacity,
                             std::optional<QRectF> cropRectPx, std::optional<QImage> image,
                             std::optional<QString> name, double rotationDeg)
    : ShapeItem(std::move(id), position, rotationDeg, std::move(name), false),
      imageBytes(std::move(imageBytes)),
      imageSizePx(imageSizePx),
      widthMm(widthMm),
      heightMm(heightMm),
      opacity(opacity),
      image(std::move(image)),
      cropRectPx_(validCropRect(cropRectPx, imageSizePx)) {}

// The rectangle's centre becomes the position because local bounds are centred on the origin. With
// no crop given, the whole image is stretched over the rectangle.
std::shared_ptr<WatermarkItem> WatermarkItem::fromBounds(const QRectF& worldRect,
                                                         QByteArray imageBytes, QString id,
                                                         QSizeF imageSizePx, double opacity,
                                                         std::optional<QImage> image) {
    return std::make_shared<WatermarkItem>(std::move(imageBytes), std::move(id), imageSizePx,
                                           worldRect.center(), worldRect.width(),
                                           worldRect.height(), opacity, std::nullopt,
                                           std::move(image), QStringLiteral("Image filigrane"), 0);
}

QRectF WatermarkItem::validCropRect(std::optional<QRectF> crop, QSizeF imageSize) {
    const QRectF full(0, 0, imageSize.width(), imageSize.height());
    // The comparisons are negated so that a NaN edge or size fails them and takes the full image
    // too.
    if (!crop || !(crop->left() < crop->right()) || !(crop->top() < crop->bottom()) ||
        !(imageSize.width() > 0) || !(imageSize.height() > 0)) {
        return full;
    }
    // Cuts the crop to the image: (-10, 20) to (50, 80) in a 100 x 60 image becomes (0, 20) to
    // (50, 60).
    const double l = std::max(crop->left(), 0.0);
    const double t = std::max(crop->top(), 0.0);
    const double r = std::min(crop->right(), full.right());
    const double b = std::min(crop->bottom(), full.bottom());
    // A crop wholly beside the image comes out of the cut inverted or empty.
    if (!(l < r) || !(t < b)) {
        return full;
    }
    return QRectF(QPointF(l, t), QPointF(r, b));
}

// Checked against `imageSizePx` as it stands now, so a new image size must be set first. The size
// in millimetres is left alone: another crop is stretched over the same area.
void WatermarkItem::setCropRectPx(std::optional<QRectF> crop) {
    cropRectPx_ = validCropRect(crop, imageSizePx);
}

QRectF WatermarkItem::localBounds() const {
    return QRectF(-widthMm / 2, -heightMm / 2, widthMm, heightMm);
}

void WatermarkItem::paint(QPainter& painter, const ShapePaint&) const {
    if (!image || image->isNull()) {
        return;
    }
    paintLocal(painter, [&] {
        // Multiplies the painter's own opacity, so that a fade set by the caller still counts.
        painter.setOpacity(painter.opacity() * clampDouble(opacity, 0, 1));
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(localBounds(), *image, cropRectPx_);
    });
}

bool WatermarkItem::hitTestOutline(QPointF worldPoint, double tolerance) const {
    return containsPoint(worldPoint) ||
           hitTestPathStroke(outlinePathWorld(), worldPoint, tolerance);
}

// The test is made in local axes, where the rotated item is an upright rectangle. Left and top
// edges belong to it, right and bottom ones do not.
bool WatermarkItem::containsPoint(QPointF worldPoint) const {
    const QPointF p = worldToLocal(worldPoint);
    const QRectF b = localBounds();
    return b.left() <= p.x() && p.x() < b.right() && b.top() <= p.y() && p.y() < b.bottom();
}

void WatermarkItem::resize(ResizeHandle handle, QPointF worldDelta) {
    // The drag is turned back by the item's rotation, so that its x and y run along the item's own
    // sides.
    const QPointF d = rotatePoint(worldDelta, -degToRad(rotationDeg));
    // Millimetres per image pixel on each axis, taken before anything moves; 1 stands in for an
    // empty crop, which would divide by zero.
    const double kx = cropRectPx_.width() > 1e-9 ? widthMm / cropRectPx_.width() : 1;
    const double ky = cropRectPx_.height() > 1e-9 ? heightMm / cropRectPx_.height() : 1;
    double left = cropRectPx_.left(), top = cropRectPx_.top();
    double right = cropRectPx_.right(), bottom = cropRectPx_.bottom();
    double width = widthMm, height = heightMm;
    QPointF shift(0, 0);

    enum class Edge { left, right, top, bottom };
    auto moveEdge = [&](Edge edge, double v) {
        if (std::abs(v) <= 1e-9) {
            return;
        }
        double c = 0;
        switch (edge) {
            case Edge::left: {
                // At 0.5 mm per pixel, a 10 mm drag inwards moves the left edge 20 px. The clamp
                // keeps it inside the image and at least one pixel from the right edge.
                const double next = clampDouble(left + v / kx, 0, right - 1);
                // Worked back from the clamped edge, so the width changes only by what the crop
                // really gained or lost.
                c = (next - left) * kx;
                if (std::abs(c) <= 1e-9)
                    return;
                left = next;
                width -= c;
                // Half the change moves the centre, which holds the opposite edge still: 200 mm
                // cut by 10 gives a half-width of 95 about a centre moved by 5, and the right edge
                // stays at 100.
                shift.rx() += c / 2;
                break;
            }
            case Edge::right: {
                const double next = clampDouble(right + v / kx, left + 1, imageSizePx.width());
                c = (next - right) * kx;
                if (std::abs(c) <= 1e-9)
                    return;
                right = next;
                width += c;
                shift.rx() += c / 2;
                break;
            }
            case Edge::top: {
                const double next = clampDouble(top + v / ky, 0, bottom - 1);
                c = (next - top) * ky;
                if (std::abs(c) <= 1e-9)
                    return;
                top = next;
                height -= c;
                shift.ry() += c / 2;
                break;
            }
            case Edge::bottom: {
                const double next = clampDouble(bottom + v / ky, top + 1, imageSizePx.height());
                c = (next - bottom) * ky;
                if (std::abs(c) <= 1e-9)
                    return;
                bottom = next;
                height += c;
                shift.ry() += c / 2;
                break;
            }
        }
    };

    switch (handle) {
        case ResizeHandle::topLeft:
            moveEdge(Edge::left, d.x());
            moveEdge(Edge::top, d.y());
            break;
        case ResizeHandle::top:
            moveEdge(Edge::top, d.y());
            break;
        case ResizeHandle::topRight:
            moveEdge(Edge::right, d.x());
            moveEdge(Edge::top, d.y());
            break;
        case ResizeHandle::right:
            moveEdge(Edge::right, d.x());
            break;
        case ResizeHandle::bottomRight:
            moveEdge(Edge::right, d.x());
            moveEdge(Edge::bottom, d.y());
            break;
        case ResizeHandle::bottom:
            moveEdge(Edge::bottom, d.y());
            break;
        case ResizeHandle::bottomLeft:
            moveEdge(Edge::left, d.x());
            moveEdge(Edge::bottom, d.y());
            break;
        case ResizeHandle::left:
            moveEdge(Edge::left, d.x());
            break;
    }

    setCropRectPx(QRectF(QPointF(left, top), QPointF(right, bottom)));
    widthMm = clampDouble(width, 1, 100000);
    heightMm = clampDouble(height, 1, 100000);
    shiftLocal(shift);
}

Path2D WatermarkItem::outlinePathWorld() const {
    Path2D local;
    local.addRect(localBounds());
    return transformPathRotateTranslate(local, position, degToRad(rotationDeg));
}

}  // namespace quarv
