/*
 * Sorts a fixed set of boxes into the cells of a uniform grid, so that a query looks at a few
 * cells instead of at every box. The constructor does all the building; the queries only read its
 * result. Finite boxes of modest reach go into the cell lists, the rest into `large_`. Building
 * and querying turn coordinates into cells through the same `column` and `row`, so a gridded box
 * that meets a query box shares at least one cell with it. A box can turn up in several cells,
 * which is why the collected answers are sorted and stripped of repeats.
 */
#include "cam/box_grid.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quarv {
namespace {

// A box reaching more cells than this is looked at by every query instead.
constexpr double kMaxCellsPerBox = 64;
// About two cells per box, at most 2^20 cells.
constexpr double kCellsPerBox = 2;
constexpr double kMaxCells = 1 << 20;

void sortUnique(std::vector<std::size_t>& out) {
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

}  // namespace

BoxGrid::BoxGrid(const std::vector<QRectF>& boxes) : boxes_(boxes) {
    std::vector<std::size_t> gridded;
    double left = 0, top = 0, right = 0, bottom = 0;
    for (std::size_t i = 0; i < boxes_.size(); ++i) {
        const QRectF& box = boxes_[i];
        if (!isFiniteBox(box)) {
            large_.push_back(i);
            continue;
        }
        // The first finite box seeds the bounds; starting from the zeros would stretch them to the
        // origin.
        if (gridded.empty()) {
            left = box.left(), top = box.top(), right = box.right(), bottom = box.bottom();
        }
        left = std::min(left, box.left());
        top = std::min(top, box.top());
        right = std::max(right, box.right());
        bottom = std::max(bottom, box.bottom());
        gridded.push_back(i);
    }
    bounds_ = QRectF(QPointF(left, top), QPointF(right, bottom));
    // Finite edges can still lie so far apart that the width overflows. Then every box goes on
    // `large_`, cleared first so none is listed twice, and the empty `cellStart_` tells queries
    // there is no grid.
    if (gridded.empty() || !isFiniteBox(bounds_) || !std::isfinite(bounds_.width()) ||
        !std::isfinite(bounds_.height())) {
        large_.clear();
        for (std::size_t i = 0; i < boxes_.size(); ++i) {
            large_.push_back(i);
        }
        return;
    }
    const double width = std::max(bounds_.width(), 0.0), height = std::max(bounds_.height(), 0.0);
    const double cells =
        std::clamp(kCellsPerBox * static_cast<double>(gridded.size()), 1.0, kMaxCells);
    // Columns to rows follow the aspect, keeping cells roughly square: 50 boxes over 400 x 100
    // give 100 cells, aspect 4, 20 columns and 5 rows, each cell 20 x 20.
    const double aspect = width > 0 && height > 0 ? width / height : 1;
    columns_ = static_cast<int>(std::clamp(std::round(std::sqrt(cells * aspect)), 1.0, 4096.0));
    rows_ = static_cast<int>(std::clamp(std::round(cells / columns_), 1.0, 4096.0));
    // The floor keeps `column` and `row` from dividing by zero when the bounds are flat.
    cellWidth_ = std::max(width / columns_, 1e-9);
    cellHeight_ = std::max(height / rows_, 1e-9);
    const std::size_t cellCount = static_cast<std::size_t>(columns_) * rows_;
    cellStart_.assign(cellCount + 1, 0);
    // Two passes: count each cell's boxes, then place them.
    auto forEachPlace = [&](auto&& place) {
        for (const std::size_t i : gridded) {
            const QRectF& box = boxes_[i];
            const int c0 = column(box.left()), c1 = column(box.right());
            const int r0 = row(box.top()), r1 = row(box.bottom());
            if (static_cast<double>(c1 - c0 + 1) * (r1 - r0 + 1) > kMaxCellsPerBox) {
                continue;
            }
            for (int r = r0; r <= r1; ++r) {
                for (int c = c0; c <= c1; ++c) {
                    place(static_cast<std::size_t>(r) * columns_ + c, i);
                }
            }
        }
    };
    // Counts go one place up so that the running sum yields starts: counts 2, 0, 3 are stored as
    // 0, 2, 0, 3 and become 0, 2, 2, 5.
    forEachPlace([&](std::size_t cell, std::size_t) { ++cellStart_[cell + 1]; });
    for (std::size_t k = 0; k < cellCount; ++k) {
        cellStart_[k + 1] += cellStart_[k];
    }
    cellBoxes_.resize(cellStart_[cellCount]);
    // The next free slot of each cell, a copy because `cellStart_` must keep the starts.
    std::vector<std::size_t> fill(cellStart_.begin(), cellStart_.end() - 1);
    forEachPlace([&](std::size_t cell, std::size_t i) { cellBoxes_[fill[cell]++] = i; });
    // This test must match the one in `forEachPlace`, or a box would be lost or listed twice.
    for (const std::size_t i : gridded) {
        const QRectF& box = boxes_[i];
        if (static_cast<double>(column(box.right()) - column(box.left()) + 1) *
                (row(box.bottom()) - row(box.top()) + 1) >
            kMaxCellsPerBox) {
            large_.push_back(i);
        }
    }
    std::sort(large_.begin(), large_.end());
}

// Coordinates outside the bounds land in the border cells. Clamping comes before the cast, since
// converting an out-of-range double to int is undefined.
int BoxGrid::column(double x) const {
    const double cell = std::floor((x - bounds_.left()) / cellWidth_);
    return static_cast<int>(std::clamp(cell, 0.0, static_cast<double>(columns_ - 1)));
}

int BoxGrid::row(double y) const {
    const double cell = std::floor((y - bounds_.top()) / cellHeight_);
    return static_cast<int>(std::clamp(cell, 0.0, static_cast<double>(rows_ - 1)));
}

void BoxGrid::addEverything(std::vector<std::size_t>& out) const {
    for (std::size_t i = 0; i < boxes_.size(); ++i) {
        out.push_back(i);
    }
}

// Comparisons with NaN are false, so a box that is not finite is reported without asking
// `boxesMeet`.
void BoxGrid::addLarge(const QRectF& box, std::vector<std::size_t>& out) const {
    for (const std::size_t i : large_) {
        if (!isFiniteBox(boxes_[i]) || boxesMeet(boxes_[i], box)) {
            out.push_back(i);
        }
    }
}

void BoxGrid::addCell(int r, int c, std::vector<std::size_t>& out) const {
    const std::size_t cell = static_cast<std::size_t>(r) * columns_ + c;
    out.insert(out.end(), cellBoxes_.begin() + static_cast<std::ptrdiff_t>(cellStart_[cell]),
               cellBoxes_.begin() + static_cast<std::ptrdiff_t>(cellStart_[cell + 1]));
}

void BoxGrid::boxesNear(const QRectF& box, std::vector<std::size_t>& out) const {
    out.clear();
    if (!isFiniteBox(box)) {
        addEverything(out);
        return;
    }
    addLarge(box, out);
    if (!cellStart_.empty()) {
        const int c0 = column(box.left()), c1 = column(box.right());
        const int r0 = row(box.top()), r1 = row(box.bottom());
        for (int r = r0; r <= r1; ++r) {
            for (int c = c0; c <= c1; ++c) {
                addCell(r, c, out);
            }
        }
    }
    sortUnique(out);
}

void BoxGrid::boxesAlong(QPointF a, QPointF b, std::vector<std::size_t>& out) const {
    out.clear();
    everyBoxAlong(a, b, [&out](std::size_t i) {
        out.push_back(i);
        return true;
    });
    sortUnique(out);
}

}  // namespace quarv
