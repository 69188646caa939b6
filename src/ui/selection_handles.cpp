/*
 * Places, hit-tests and paints the handles around a selection. Bounds and handle positions are in
 * world millimetres, while sizes and hit distances are in screen pixels, so positions go through
 * worldToScreen before they are compared with the pointer or drawn. Hit testing and painting share
 * handlePositions and rotateHandlePosition, which keeps what is seen and what can be grabbed at
 * the same spot.
 */
#include "ui/selection_handles.h"

#include <QPainter>
#include <cmath>

#include "ui/theme.h"
#include "utils/math.h"

namespace quarv {
namespace {

constexpr double kRotateHandleOffsetPx = 24;
// The hit areas are larger than the drawn marks: 12 px against 6 px of radius here, 6 px against 4
// px of half side for the squares.
constexpr double kRotateHitRadiusPx = 12;
constexpr double kResizeHitHalfPx = 6;
constexpr double kResizeDrawHalfPx = 4;
constexpr double kRotateDrawRadiusPx = 6;
// The hit squares of two opposite handles reach kResizeHitHalfPx into the
// body each; below this size on screen they leave less free body between
// them than one hit square.
constexpr double kCrowdedBodyPx = 4 * kResizeHitHalfPx;
// fromRgba keeps the alpha of the theme value, which the QColor constructor taking a QRgb would
// drop.
const QColor kAccent = QColor::fromRgba(theme::kAccent);

// The shape's bounds on screen are too narrow or too short for a press
// inside its body to stay clear of the handles' hit squares.
bool handlesCrowdBody(const ShapeItem& shape, double ppm) {
    if (shape.type() == ShapeType::line) {
        return false;
    }
    const QRectF bounds = shape.worldBounds();
    // One short side is enough. With a limit of 24 px, a shape 10 mm high is crowded at 2 px per
    // mm (20 px) and no longer at 3 (30 px), however wide it is.
    return bounds.width() * ppm < kCrowdedBodyPx || bounds.height() * ppm < kCrowdedBodyPx;
}

}  // namespace

std::array<std::pair<ResizeHandle, QPointF>, 8> handlePositions(const QRectF& b) {
    const double cx = (b.left() + b.right()) / 2;
    const double cy = (b.top() + b.bottom()) / 2;
    return {{
        {ResizeHandle::topLeft, QPointF(b.left(), b.top())},
        {ResizeHandle::top, QPointF(cx, b.top())},
        {ResizeHandle::topRight, QPointF(b.right(), b.top())},
        {ResizeHandle::right, QPointF(b.right(), cy)},
        {ResizeHandle::bottomRight, QPointF(b.right(), b.bottom())},
        {ResizeHandle::bottom, QPointF(cx, b.bottom())},
        {ResizeHandle::bottomLeft, QPointF(b.left(), b.bottom())},
        {ResizeHandle::left, QPointF(b.left(), cy)},
    }};
}

QPointF rotateHandlePosition(const QRectF& b, double ppm) {
    // Dividing by ppm turns the pixel offset into millimetres, so the handle stays equally far
    // from the edge at any zoom: 12 mm at 2 px per mm. ppm must not be zero.
    return QPointF((b.left() + b.right()) / 2, b.top() - kRotateHandleOffsetPx / ppm);
}

std::optional<HandleHit> hitTestHandleBounds(QPointF p, const QRectF& boundsMm, QPointF pan,
                                             double ppm, bool includeResizeHandles) {
    const QPointF rotate = worldToScreen(rotateHandlePosition(boundsMm, ppm), pan, ppm);
    // The circle ends 12 px above the top edge and the resize squares reach 6 px above it, so the
    // two never compete for a point.
    if (std::hypot(p.x() - rotate.x(), p.y() - rotate.y()) <= kRotateHitRadiusPx) {
        return HandleHit{HandleKind::rotate, std::nullopt};
    }
    if (!includeResizeHandles) {
        return std::nullopt;
    }
    for (const auto& [handle, world] : handlePositions(boundsMm)) {
        const QPointF s = worldToScreen(world, pan, ppm);
        // Where squares overlap on a small frame, the first in handlePositions order wins. A
        // square centred at 100 takes 94 up to, but not including, 106.
        if (s.x() - kResizeHitHalfPx <= p.x() && p.x() < s.x() + kResizeHitHalfPx &&
            s.y() - kResizeHitHalfPx <= p.y() && p.y() < s.y() + kResizeHitHalfPx) {
            return HandleHit{HandleKind::resize, handle};
        }
    }
    return std::nullopt;
}

std::optional<HandleHit> hitTestHandles(QPointF screenPx, const ShapeItem& shape, QPointF pan,
                                        double ppm) {
    std::optional<HandleHit> hit =
        hitTestHandleBounds(screenPx, shape.worldBounds(), pan, ppm, true);
    // The shape itself is asked last, once a handle is hit and the body is crowded.
    if (hit && handlesCrowdBody(shape, ppm) &&
        shape.containsPoint(screenToWorld(screenPx, pan, ppm))) {
        return std::nullopt;
    }
    return hit;
}

// The shape is neither copied nor owned, so it must outlive the painting.
SelectionHandlesPainter::SelectionHandlesPainter(const ShapeItem* shape,
                                                 std::optional<QRectF> selectionBoundsMm,
                                                 double ppm, QPointF pan, bool showResizeHandles)
    : shape_(shape),
      selectionBoundsMm_(selectionBoundsMm),
      ppm_(ppm),
      pan_(pan),
      showResizeHandles_(showResizeHandles) {}

void SelectionHandlesPainter::paint(QPainter& painter) const {
    // Given selection bounds win over the shape's own. With neither, nothing is drawn and the
    // painter is left untouched.
    std::optional<QRectF> frame = selectionBoundsMm_;
    if (!frame && shape_) {
        frame = shape_->worldBounds();
    }
    if (!frame) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPen stroke(kAccent, 1.5);
    painter.setPen(stroke);
    painter.setBrush(Qt::white);

    auto toScreen = [this](QPointF world) { return worldToScreen(world, pan_, ppm_); };
    if (showResizeHandles_) {
        for (const auto& entry : handlePositions(*frame)) {
            const QPointF s = toScreen(entry.second);
            painter.drawRect(QRectF(s.x() - kResizeDrawHalfPx, s.y() - kResizeDrawHalfPx,
                                    2 * kResizeDrawHalfPx, 2 * kResizeDrawHalfPx));
        }
    } else {
        // A white fill would hide the selected shapes inside the frame; the brush is set back
        // afterwards for the rotate handle.
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(toScreen(frame->topLeft()), toScreen(frame->bottomRight())));
        painter.setBrush(Qt::white);
    }
    const QPointF topMiddle = toScreen(QPointF((frame->left() + frame->right()) / 2, frame->top()));
    const QPointF rotate = toScreen(rotateHandlePosition(*frame, ppm_));
    // The stem goes first, so that the circle's white fill covers the end running to its centre.
    painter.drawLine(topMiddle, rotate);
    painter.drawEllipse(rotate, kRotateDrawRadiusPx, kRotateDrawRadiusPx);
    painter.restore();
}

}  // namespace quarv
