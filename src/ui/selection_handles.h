#pragma once

#include <QPointF>
#include <QRectF>
#include <array>
#include <optional>
#include <utility>

#include "shapes/shape_item.h"

class QPainter;

namespace quarv {

enum class HandleKind { resize, rotate };

struct HandleHit {
    HandleKind kind = HandleKind::resize;
    std::optional<ResizeHandle> handle;  // set for resize hits
};

// World positions of the eight resize handles of a rectangle, in the order
// topLeft, top, topRight, right, bottomRight, bottom, bottomLeft, left.
std::array<std::pair<ResizeHandle, QPointF>, 8> handlePositions(const QRectF& boundsMm);
// The rotate handle: 24 screen pixels above the middle of the top edge.
QPointF rotateHandlePosition(const QRectF& boundsMm, double ppm);

// The handle under a screen point: the rotate handle (12 px radius) first,
// then the resize handles (12 px squares, half-open) in handle order.
std::optional<HandleHit> hitTestHandleBounds(QPointF screenPx, const QRectF& boundsMm, QPointF pan,
                                             double ppm, bool includeResizeHandles = true);
// The handle of one shape under a screen point. A shape that is small on
// screen has its handles' hit squares over most of its body: a press inside
// its body then means the body (it moves) and is no handle hit, while the
// parts of the handles that stand outside the body still hit. A line has no
// body of its own beyond its stroke, so its end handles always hit.
std::optional<HandleHit> hitTestHandles(QPointF screenPx, const ShapeItem& shape, QPointF pan,
                                        double ppm);

// Draws the handles of the selection in screen pixels over the board: the
// eight resize squares of one selected shape, or the frame of a multiple
// selection, and the rotate handle above either.
class SelectionHandlesPainter {
  public:
    SelectionHandlesPainter(const ShapeItem* shape, std::optional<QRectF> selectionBoundsMm,
                            double ppm, QPointF pan, bool showResizeHandles);

    void paint(QPainter& painter) const;

  private:
    const ShapeItem* shape_;
    std::optional<QRectF> selectionBoundsMm_;
    double ppm_;
    QPointF pan_;
    bool showResizeHandles_;
};

}  // namespace quarv
