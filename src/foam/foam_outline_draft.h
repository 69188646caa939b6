#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "foam/foam_plateau.h"
#include "foam/foam_stock.h"

namespace quarv {

class PathItem;

// What the outline editor hands back on confirmation. `offsetMm` is the
// top-left corner of the new outline in the plateau's local frame before the
// edit: the caller moves the plateau's shapes and G-code origin by minus it so
// that the new outline starts again at the local origin.
struct FoamOutlineResult {
    FoamStock stock;  // always a path stock
    QSizeF sizeMm;
    QPointF offsetMm;
};

// The editable working copy of a plateau's stock outline, with an undo
// history of its own, separate from the document's. It never touches the
// document; the caller applies `result`.
//
// A gesture is bracketed by beginEdit/endEdit: the points at beginEdit become
// one undo step at endEdit unless the gesture changed nothing.
class FoamOutlineDraft {
  public:
    static constexpr int kMaxUndoSteps = 100;
    // The sides a plateau takes wherever one is set.
    static constexpr double kMinSideMm = plateau_limits::kMinSideMm;
    static constexpr double kMaxSideMm = plateau_limits::kMaxSideMm;

    FoamOutlineDraft(FoamStock stock, QSizeF plateauSizeMm);
    ~FoamOutlineDraft();
    FoamOutlineDraft(const FoamOutlineDraft&) = delete;
    FoamOutlineDraft& operator=(const FoamOutlineDraft&) = delete;

    // Plateau-local millimetres; a fresh list on every call.
    std::vector<QPointF> points() const;
    QRectF bounds() const;

    bool canUndo() const { return !undoStack_.empty(); }
    bool canRedo() const { return !redoStack_.empty(); }

    // Opens an edit unless one is open; returns the points the open edit
    // started from.
    std::vector<QPointF> beginEdit();
    void endEdit();

    // An index out of range or a non-finite point changes nothing.
    void movePoint(int index, QPointF point);
    // Inserts before `index` (clamped to 0..count); false once the outline
    // holds the most points a stock may have.
    bool insertPoint(int index, QPointF point);
    // False for an index out of range or when only three points remain.
    bool removePoint(int index);

    // Closes an open edit first, so the gesture under way is undone whole.
    void undo();
    // Leaves an open edit open.
    void redo();

    // Why the outline cannot be applied, in French, or nothing.
    std::optional<QString> error() const;
    // The same test for any point list (the segment dimension dialog's).
    static std::optional<QString> outlineError(const std::vector<QPointF>& points);
    bool changed() const;
    // Nothing while the outline is unchanged or not valid.
    std::optional<FoamOutlineResult> result() const;

  private:
    // Saves the current points on `to` and restores the newest snapshot of
    // `from`; nothing when `from` is empty. Undo and redo only move steps
    // between the stacks, so the limit kept by endEdit holds for both.
    void step(std::vector<std::vector<QPointF>>& from, std::vector<std::vector<QPointF>>& to);
    void restore(const std::vector<QPointF>& snapshot);

    FoamStock source_;
    std::vector<QPointF> startPoints_;
    std::shared_ptr<PathItem> outline_;
    std::vector<std::vector<QPointF>> undoStack_;  // newest last
    std::vector<std::vector<QPointF>> redoStack_;  // newest last
    std::optional<std::vector<QPointF>> pending_;
};

}  // namespace quarv
