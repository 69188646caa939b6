#pragma once

#include <QPointF>
#include <QRectF>
#include <cstddef>
#include <vector>

namespace quarv {

// A uniform grid over a set of boxes, each listed in the cells it reaches:
// which boxes a box or a segment may meet, found by looking at the cells it
// passes through instead of at every box. The answers are candidates: every
// box that meets the query is among them, perhaps with a few that do not.
// A box reaching many cells (a pocket's own outline around its islands) is
// kept on a short list of its own, looked at by every query; a box that is
// not finite is on it too.
class BoxGrid {
  public:
    BoxGrid() = default;
    explicit BoxGrid(const std::vector<QRectF>& boxes);

    // The bounds of the finite boxes.
    const QRectF& bounds() const { return bounds_; }

    // The boxes that may meet `box`, in increasing order, each once.
    void boxesNear(const QRectF& box, std::vector<std::size_t>& out) const;
    // The boxes that may hold a point of the segment a..b (a == b: the
    // point), in increasing order, each once.
    void boxesAlong(QPointF a, QPointF b, std::vector<std::size_t>& out) const;

  private:
    int column(double x) const;
    int row(double y) const;
    void addLarge(const QRectF& box, std::vector<std::size_t>& out) const;
    void addCell(int r, int c, std::vector<std::size_t>& out) const;
    void addEverything(std::vector<std::size_t>& out) const;

    std::vector<QRectF> boxes_;
    QRectF bounds_;
    int columns_ = 0;
    int rows_ = 0;
    double cellWidth_ = 1;
    double cellHeight_ = 1;
    // Cell k lists cellBoxes_[cellStart_[k] .. cellStart_[k + 1]).
    std::vector<std::size_t> cellStart_;
    std::vector<std::size_t> cellBoxes_;
    std::vector<std::size_t> large_;
};

}  // namespace quarv
