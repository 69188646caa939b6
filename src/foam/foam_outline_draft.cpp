/*
 * Holds the outline being edited as a closed path and keeps its history as whole point lists.
 * Moves, insertions and removals act on the path at once; beginEdit and endEdit around them decide
 * what becomes an undo step. Undo and redo share one routine that swaps the current points for a
 * stored list and builds a new path from it. Validity and the final result are worked out from the
 * path's current points on request.
 */
#include "foam/foam_outline_draft.h"

#include <cmath>
#include <utility>

#include "shapes/path_item.h"
#include "utils/tolerances.h"

namespace quarv {
namespace {

const QString kOutlineId = QStringLiteral("foam_outline_draft");

// Compares by position in the list, so the same contour started from another vertex counts as
// different.
bool samePoints(const std::vector<QPointF>& a, const std::vector<QPointF>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Written as a negated "less than" so that a NaN distance counts as a difference.
        if (!(std::hypot(a[i].x() - b[i].x(), a[i].y() - b[i].y()) < kUnmovedPointMm)) {
            return false;
        }
    }
    return true;
}

std::shared_ptr<PathItem> closedOutline(const std::vector<QPointF>& points) {
    return PathItem::fromWorldPoints(kOutlineId, points, true);
}

}  // namespace

// The members are initialised in declaration order: the start points need source_, and the path
// needs the start points.
FoamOutlineDraft::FoamOutlineDraft(FoamStock stock, QSizeF plateauSizeMm)
    : source_(std::move(stock)),
      startPoints_(source_.outline(plateauSizeMm)),
      outline_(closedOutline(startPoints_)) {}

FoamOutlineDraft::~FoamOutlineDraft() = default;

std::vector<QPointF> FoamOutlineDraft::points() const {
    return outline_->worldPoints();
}

QRectF FoamOutlineDraft::bounds() const {
    return FoamStock::boundsOf(points());
}

std::vector<QPointF> FoamOutlineDraft::beginEdit() {
    if (!pending_) {
        pending_ = points();
    }
    return *pending_;
}

void FoamOutlineDraft::endEdit() {
    if (!pending_) {
        return;
    }
    std::vector<QPointF> snapshot = std::move(*pending_);
    // Moving the list out leaves the optional engaged, so it must be reset, also when the gesture
    // turns out to have changed nothing.
    pending_.reset();
    if (samePoints(snapshot, points())) {
        return;
    }
    undoStack_.push_back(std::move(snapshot));
    // At most one step is added per call, so dropping the oldest one is enough to keep the limit.
    if (undoStack_.size() > static_cast<std::size_t>(kMaxUndoSteps)) {
        undoStack_.erase(undoStack_.begin());
    }
    redoStack_.clear();
}

void FoamOutlineDraft::movePoint(int index, QPointF point) {
    outline_->setWorldPoint(index, point);
}

bool FoamOutlineDraft::insertPoint(int index, QPointF point) {
    if (outline_->pointCount() >= FoamStock::kMaxPoints) {
        return false;
    }
    // Success is read from the point count, so an insertion the path ignored returns false.
    const int before = outline_->pointCount();
    outline_->insertWorldPoint(index, point);
    return outline_->pointCount() > before;
}

bool FoamOutlineDraft::removePoint(int index) {
    return outline_->removePointAt(index);
}

void FoamOutlineDraft::undo() {
    endEdit();
    step(undoStack_, redoStack_);
}

void FoamOutlineDraft::redo() {
    step(redoStack_, undoStack_);
}

void FoamOutlineDraft::step(std::vector<std::vector<QPointF>>& from,
                            std::vector<std::vector<QPointF>>& to) {
    if (from.empty()) {
        return;
    }
    to.push_back(points());
    const std::vector<QPointF> snapshot = std::move(from.back());
    from.pop_back();
    restore(snapshot);
}

void FoamOutlineDraft::restore(const std::vector<QPointF>& snapshot) {
    outline_ = closedOutline(snapshot);
}

std::optional<QString> FoamOutlineDraft::error() const {
    return outlineError(points());
}

std::optional<QString> FoamOutlineDraft::outlineError(const std::vector<QPointF>& current) {
    if (std::optional<QString> message = FoamStock::contourError(current)) {
        return message;
    }
    const QRectF box = FoamStock::boundsOf(current);
    if (box.width() < kMinSideMm || box.width() > kMaxSideMm || box.height() < kMinSideMm ||
        box.height() > kMaxSideMm) {
        return QStringLiteral(
            "La largeur et la hauteur doivent être comprises entre 1 et 100 000 mm.");
    }
    return std::nullopt;
}

bool FoamOutlineDraft::changed() const {
    // Compares with the starting points, not the history: a point dragged away and back leaves the
    // draft unchanged although undo steps exist.
    return !samePoints(points(), startPoints_);
}

std::optional<FoamOutlineResult> FoamOutlineDraft::result() const {
    if (!changed() || error()) {
        return std::nullopt;
    }
    const std::vector<QPointF> current = points();
    const QRectF box = FoamStock::boundsOf(current);
    // With the box's top-left at (-10, 5), offsetMm is (-10, 5), so the caller shifts shapes by
    // (10, -5).
    return FoamOutlineResult{FoamStock(FoamStockShape::path, FoamStock::normalize(current),
                                       source_.topColor(), source_.coreColor()),
                             box.size(), box.topLeft()};
}

}  // namespace quarv
