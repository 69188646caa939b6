#pragma once

#include <QPointF>
#include <QRectF>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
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
    // Calls `visit` (box index) for the boxes boxesNear(box) lists, a box
    // possibly more than once and in no order, leaving out the cells that
    // boxesNear(*inner) looks at when `inner` is given: a search that widens
    // in rounds looks at each cell once.
    template <typename Visit>
    void everyBoxNear(const QRectF& box, const QRectF* inner, Visit&& visit) const {
        if (!isFiniteBox(box)) {
            for (std::size_t i = 0; i < boxes_.size(); ++i) {
                visit(i);
            }
            return;
        }
        for (const std::size_t i : large_) {
            if (!isFiniteBox(boxes_[i]) || boxesMeet(boxes_[i], box)) {
                visit(i);
            }
        }
        if (cellStart_.empty()) {
            return;
        }
        const int c0 = column(box.left()), c1 = column(box.right());
        const int r0 = row(box.top()), r1 = row(box.bottom());
        // The cells looked at before: none unless `inner` is given.
        int ic0 = 1, ic1 = 0, ir0 = 1, ir1 = 0;
        if (inner != nullptr && isFiniteBox(*inner)) {
            ic0 = column(inner->left()), ic1 = column(inner->right());
            ir0 = row(inner->top()), ir1 = row(inner->bottom());
        }
        for (int r = r0; r <= r1; ++r) {
            for (int c = c0; c <= c1; ++c) {
                if (r >= ir0 && r <= ir1 && c >= ic0 && c <= ic1) {
                    continue;
                }
                const std::size_t cell = static_cast<std::size_t>(r) * columns_ + c;
                for (std::size_t k = cellStart_[cell]; k < cellStart_[cell + 1]; ++k) {
                    visit(cellBoxes_[k]);
                }
            }
        }
    }
    // The boxes that may hold a point of the segment a..b (a == b: the
    // point), in increasing order, each once.
    void boxesAlong(QPointF a, QPointF b, std::vector<std::size_t>& out) const;
    // Calls `visit` (box index -> bool) for the boxes of boxesAlong: first
    // those kept on the short list, then those of the cells the segment
    // passes through, row by row and cell by cell from a's end towards b's,
    // a box possibly more than once; stops at the first false and returns
    // whether every call returned true. A test of a long move that fails
    // near its start looks at no more than the cells before it.
    template <typename Visit>
    bool everyBoxAlong(QPointF a, QPointF b, Visit&& visit) const {
        const QRectF box(QPointF(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                         QPointF(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
        if (!isFiniteBox(box)) {
            for (std::size_t i = 0; i < boxes_.size(); ++i) {
                if (!visit(i)) {
                    return false;
                }
            }
            return true;
        }
        for (const std::size_t i : large_) {
            if ((!isFiniteBox(boxes_[i]) || boxesMeet(boxes_[i], box)) && !visit(i)) {
                return false;
            }
        }
        if (cellStart_.empty()) {
            return true;
        }
        // Row by row, the columns the segment crosses within the row's
        // height, widened a little against rounding.
        const double pad = 1e-6 * (cellWidth_ + cellHeight_) +
                           1e-9 * std::max({std::abs(box.left()), std::abs(box.right()),
                                            std::abs(box.top()), std::abs(box.bottom())});
        const int r0 = row(box.top() - pad), r1 = row(box.bottom() + pad);
        const double dy = b.y() - a.y();
        const bool down = a.y() <= b.y();
        const bool rightwards = a.x() <= b.x();
        for (int step = 0; step <= r1 - r0; ++step) {
            const int r = down ? r0 + step : r1 - step;
            double left = box.left(), right = box.right();
            if (r0 != r1 && dy != 0) {
                // The part of the segment within the row (the outer rows reach
                // to every point clamped into them).
                const double top = r == 0 ? -std::numeric_limits<double>::infinity()
                                          : bounds_.top() + r * cellHeight_ - pad;
                const double bottom = r == rows_ - 1 ? std::numeric_limits<double>::infinity()
                                                     : bounds_.top() + (r + 1) * cellHeight_ + pad;
                double t0 = (top - a.y()) / dy, t1 = (bottom - a.y()) / dy;
                if (t0 > t1) {
                    std::swap(t0, t1);
                }
                t0 = std::clamp(t0, 0.0, 1.0);
                t1 = std::clamp(t1, 0.0, 1.0);
                const double x0 = a.x() + (b.x() - a.x()) * t0;
                const double x1 = a.x() + (b.x() - a.x()) * t1;
                left = std::max(box.left(), std::min(x0, x1) - pad);
                right = std::min(box.right(), std::max(x0, x1) + pad);
            }
            const int c0 = column(left - pad), c1 = column(right + pad);
            for (int across = 0; across <= c1 - c0; ++across) {
                const int c = rightwards ? c0 + across : c1 - across;
                const std::size_t cell = static_cast<std::size_t>(r) * columns_ + c;
                for (std::size_t k = cellStart_[cell]; k < cellStart_[cell + 1]; ++k) {
                    if (!visit(cellBoxes_[k])) {
                        return false;
                    }
                }
            }
        }
        return true;
    }

  private:
    static bool isFiniteBox(const QRectF& box) {
        return std::isfinite(box.left()) && std::isfinite(box.top()) &&
               std::isfinite(box.right()) && std::isfinite(box.bottom());
    }
    // Whether two boxes meet, edges included.
    static bool boxesMeet(const QRectF& a, const QRectF& b) {
        return a.left() <= b.right() && b.left() <= a.right() && a.top() <= b.bottom() &&
               b.top() <= a.bottom();
    }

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
