#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "cam/tool_preset.h"
#include "config/machine_profile.h"
#include "document/document.h"
#include "document/view_state.h"
#include "foam/foam_plateau.h"
#include "foam/foam_stock.h"
#include "shapes/shape_item.h"
#include "utils/value_labels.h"

namespace quarv {

// The one observable object holding the open document (`document`) and the
// view of it (`view`), and the one place that edits them: the operations
// below, the project reader and the undo history, which restores snapshots
// through the reader. Shapes live in plateau-local millimetres; the canvas
// shows the active plateau's local frame: screen = pan + local * ppm.
// Listeners run synchronously inside the notifying call. Editing shapes in
// place never notifies: the editor calls `refresh` (or ends its history
// transaction).
class EditorController {
  public:
    using Listener = std::function<void()>;

    static constexpr std::uint32_t kDefaultCoreColor = 0xFFB01820u;
    static constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
    // The grid steps the canvas takes, wherever one is set or read.
    static constexpr double kMinGridStepMm = 1;
    static constexpr double kMaxGridStepMm = 200;

    // A new document: one empty plateau, "plateau_1", active.
    EditorController();
    EditorController(const EditorController&) = delete;
    EditorController& operator=(const EditorController&) = delete;

    // Listener registration; the returned handle removes it again.
    int addListener(Listener listener);
    void removeListener(int handle);
    void notifyListeners();

    // What the edits behind a notification changed. A caller that edited the
    // values of some shapes in place, and nothing else of the document or
    // its view (no shape added, removed or moved in a list, no selection,
    // no other value), notifies through `refreshShapes` with those shapes;
    // every other notification means that anything may have changed.
    //
    // `editedSince` gives a follow-up step the shapes it needs to look at
    // again: during a notification by `refreshShapes`, when the step last
    // ran (`syncedAt`) since the notification before, those shapes; else
    // none, and the step looks at everything. It notes the current
    // notification in `syncedAt`.
    void refreshShapes(const ShapeList& edited);
    const ShapeList* editedSince(std::uint64_t& syncedAt) const;
    // A caller that added shapes to the lists of the document, and changed
    // no value of a shape that was there before (other values of the
    // document and its view may have changed), notifies through
    // `refreshAdded` with the new shapes. For the steps that only look at
    // edited shapes this is a notification like any other; `changedSince`
    // gives a step that tells both kinds apart the named shapes, and in
    // `added` which kind they are.
    void refreshAdded(const ShapeList& added);
    const ShapeList* changedSince(std::uint64_t& syncedAt, bool& added) const;
    // A listener that changed more than the named shapes while handling a
    // notification drops the record, so that the steps after it look at
    // everything.
    void forgetEditedShapes() { edited_.reset(); }
    // Whether a notification came since a step noted `syncedAt` (through
    // `editedSince` or `changedSince`).
    bool notifiedSince(std::uint64_t syncedAt) const { return syncedAt != notifications_; }
    // The number of the last notification: a value made from the document
    // at this number stands until the next one, save for an edit made in
    // place that is still to notify.
    std::uint64_t notificationCount() const { return notifications_; }

    // Derived values.
    PlateauPtr activePlateau() const;
    QPointF activeOffset() const;
    ShapeList& shapes();
    const ShapeList& shapes() const;
    ShapeList allShapes() const;
    ShapePtr selected() const;
    bool canDraw() const;
    QSizeF workAreaMm() const;
    double plateThicknessMm() const;
    QPointF gcodeOriginMm() const;
    std::optional<FoamStock> foamStock() const;
    QRectF plateausBounds() const;
    std::optional<ToolPreset> toolPresetById(const std::optional<QString>& id) const;
    bool isSelected(const ShapePtr& shape) const;
    PlateauPtr plateauAt(QPointF layoutPoint) const;

    // Setters of the per-plateau values: the active plateau, else the values
    // kept while no plateau is left (a stock is then dropped). They do not
    // notify.
    void assignWorkAreaMm(QSizeF size);
    void assignPlateThicknessMm(double thickness);
    void assignGcodeOriginMm(QPointF origin);
    void assignFoamStock(std::optional<FoamStock> stock);

    // Operations; each notifies once at its end unless said otherwise. Those
    // that edit a list take their argument by value, since callers may pass
    // an element of that very list.
    void refresh();
    void select(ShapePtr shape);
    void setSelection(const ShapeList& shapes);
    void focusSelectedShape(ShapePtr shape);
    void deleteSelected();
    void addShape(const ShapePtr& shape);
    // Moves the selection into another plateau, re-expressed in its frame;
    // false, and nothing moves, when a shape would lie beyond the coordinate
    // bound there (or there is nothing to move).
    bool transferSelectionTo(const PlateauPtr& target);
    // The selected shapes that would lie beyond the coordinate bound in
    // `target`'s frame, named "rect_0003 (size)".
    QStringList selectionBeyondLimitsIn(const PlateauPtr& target, const Translate& tr = {}) const;
    void zoomAt(QPointF focal, double factor);
    void setPpm(QPointF focal, double value);
    void panBy(QPointF delta);
    void resetCamera(QSizeF canvasSize);
    void ensureInitialCamera(QSizeF canvasSize, bool notify = true);
    // Makes "plateau_1" from the no-plateau values and the default stock and
    // activates it, when there is no plateau; does not notify.
    void addFirstPlateau();
    PlateauPtr addPlateau(QSizeF size, std::optional<FoamStock> stock, double thickness);
    // Lays the plateaus out again and keeps the view still; does not notify.
    void arrangePlateaus();
    void removePlateau(PlateauPtr plateau);
    void activatePlateau(const PlateauPtr& plateau, bool notify = true);
    void setSettingGcodeOrigin(bool on);
    void setShowGrid(bool on);
    void setSnapToGrid(bool on);
    void setShowShapeNames(bool on);
    void setShowShapeDepths(bool on);
    void setContourFillColor(std::uint32_t color);
    void setGridStepMm(double step);
    void setPlateThicknessMm(double thickness);
    void setWorkArea(QSizeF size);
    void setGcodeOrigin(QPointF point);
    void applyMachineConfig(MachineProfile profile, QSizeF size, double maxSpeed);
    void upsertToolPreset(const ToolPreset& preset);
    void removeToolPreset(QString id);

    // The default stock made up where a plateau has none.
    static FoamStock defaultStock(std::uint32_t topColor = kWhite);

    Document document;
    ViewState view;

  private:
    void callListeners();
    // Notifies as `refreshAdded` naming no shape: for the operations that
    // move, select or remove shapes and change no value of a shape (select,
    // focusSelectedShape, deleteSelected). A shape the caller put in a list
    // before is new to the steps that look at the lists.
    void notifyValuesKept();
    // Calls the listeners with `shapes` named as edited (or added) by this
    // notification alone.
    void callListenersNaming(const ShapeList& shapes, bool added);
    void shiftPanForOffsetChange(QPointF oldOffset);
    void clampGcodeOriginIntoWorkArea();

    // What `shapes` gives while no plateau is active; nothing adds to it,
    // since every way of adding a shape needs an active plateau.
    ShapeList noPlateauShapes_;
    std::vector<std::pair<int, Listener>> listeners_;
    int nextListenerHandle_ = 1;
    // Counts the notifications from 1, so that a step's count 0 is "never
    // ran"; the shapes named by the running one, and whether they were added
    // rather than edited.
    std::uint64_t notifications_ = 1;
    std::optional<ShapeList> edited_;
    bool added_ = false;
};

}  // namespace quarv
