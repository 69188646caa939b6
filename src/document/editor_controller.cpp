/*
 * Holds a document together with its view and tells listeners when either changes. Most operations
 * look up the active plateau from the id in the view, edit through it and end in one notification,
 * while the assign functions leave notifying to their caller. A notification raises a counter and
 * may carry a record of the shapes concerned, which a listener reads through `changedSince` or
 * `editedSince` to avoid looking at everything. Plateaus have offsets in a common layout, so an
 * operation that changes the active offset also shifts the pan to keep the picture still.
 */
#include "document/editor_controller.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "document/shape_json.h"
#include "shapes/shape_limits.h"
#include "utils/math.h"

namespace quarv {

namespace {

// `shape` is a copy: callers often pass an element of the list itself.
void removeByIdentity(ShapeList& list, ShapePtr shape) {
    // Shapes match by pointer, not by value or id, and each occurrence goes. std::remove moves
    // later elements forward, so a reference into the list could come to mean another shape
    // halfway through.
    list.erase(std::remove(list.begin(), list.end(), shape), list.end());
}

// Typed values that are not finite would poison the document (and its saved
// and undo forms); the setters ignore them like any unreadable input.
bool finite(double value) {
    return std::isfinite(value);
}
bool finite(QPointF point) {
    return std::isfinite(point.x()) && std::isfinite(point.y());
}
bool finite(QSizeF size) {
    return std::isfinite(size.width()) && std::isfinite(size.height());
}

// Halves away from zero, as the grid snap wants.
double roundHalfAway(double value) {
    return std::round(value);
}

}  // namespace

// No listener can be registered yet, so nothing is notified. The plateau takes the defaults of
// `Document`: 420 by 650 mm, 18 mm thick, origin at (0, 650).
EditorController::EditorController() {
    addFirstPlateau();
}

int EditorController::addListener(Listener listener) {
    // Handles count up and are not given out again after a removal, so an old handle cannot remove
    // a later listener.
    const int handle = nextListenerHandle_++;
    listeners_.emplace_back(handle, std::move(listener));
    return handle;
}

void EditorController::removeListener(int handle) {
    listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(),
                                    [handle](const auto& entry) { return entry.first == handle; }),
                     listeners_.end());
}

void EditorController::notifyListeners() {
    // Without a record, `changedSince` answers null and listeners look at everything. This also
    // holds for the rest of an outer notification when a listener calls this from within one.
    edited_.reset();
    callListeners();
}

void EditorController::refreshShapes(const ShapeList& edited) {
    callListenersNaming(edited, false);
}

void EditorController::refreshAdded(const ShapeList& added) {
    callListenersNaming(added, true);
}

void EditorController::notifyValuesKept() {
    // Shapes new to the lists are told apart from those of the last
    // notification by the steps themselves.
    static const ShapeList none;
    // An empty list is not the same as no list: `changedSince` returns a pointer to it, meaning
    // that no shape's values changed, while `editedSince` returns null because `added` is set.
    callListenersNaming(none, true);
}

void EditorController::callListenersNaming(const ShapeList& shapes, bool added) {
    // Copied, so listeners may change the caller's list while they run. A nested notification
    // replaces this record and clears it at its end, after which the remaining outer listeners get
    // null and look at everything.
    edited_ = shapes;
    added_ = added;
    // The record holds for this notification only, even when a listener
    // throws: a later look must not take it for its own.
    struct ForgetRecord {
        std::optional<ShapeList>& record;
        ~ForgetRecord() { record.reset(); }
    } forget{edited_};
    callListeners();
}

void EditorController::callListeners() {
    // Raised before the calls, so that a listener noting the count during this round notes this
    // notification and not the one before.
    ++notifications_;
    // A copy, so a listener may add or remove listeners while being called.
    const auto current = listeners_;
    // A listener removed during the round is still called in it, so whatever it captured must last
    // until the round ends; one added during the round waits for the next notification.
    for (const auto& entry : current) {
        entry.second();
    }
}

// `syncedAt` moves on even when the answer is null for added shapes, so a caller has to act on
// that null by looking at everything: the same notification will not show as new to it again.
const ShapeList* EditorController::editedSince(std::uint64_t& syncedAt) const {
    bool added = false;
    const ShapeList* changed = changedSince(syncedAt, added);
    return added ? nullptr : changed;
}

const ShapeList* EditorController::changedSince(std::uint64_t& syncedAt, bool& added) const {
    // A record covers one notification only, so it is enough only for a step that missed none
    // before it. At count 8, a step synced at 7 or 8 may use it; one at 6 has not seen what 7
    // changed and gets null. A step at 0 gets null too, since the first notification is already
    // number 2.
    const bool continues = syncedAt + 1 >= notifications_;
    syncedAt = notifications_;
    added = added_;
    // The pointer leads into the controller's own record and is good only until the running
    // notification ends or a nested one begins.
    return continues && edited_ ? &*edited_ : nullptr;
}

PlateauPtr EditorController::activePlateau() const {
    // Looked up by id on each call, so no second pointer has to be kept in step with the list; an
    // id that no longer names a plateau gives null.
    return document.plateauById(view.activePlateauId);
}

QPointF EditorController::activeOffset() const {
    const PlateauPtr plateau = activePlateau();
    return plateau ? plateau->offset : QPointF(0, 0);
}

// The reference outlives the local pointer because the document's list also holds the plateau; it
// must not be kept past the removal of that plateau.
ShapeList& EditorController::shapes() {
    const PlateauPtr plateau = activePlateau();
    return plateau ? plateau->shapes : noPlateauShapes_;
}

const ShapeList& EditorController::shapes() const {
    const PlateauPtr plateau = activePlateau();
    return plateau ? plateau->shapes : noPlateauShapes_;
}

// The list is new but the shapes are shared: editing one through it edits the document, while
// adding or removing entries does not.
ShapeList EditorController::allShapes() const {
    ShapeList result;
    for (const PlateauPtr& plateau : document.foamPlateaus) {
        result.insert(result.end(), plateau->shapes.begin(), plateau->shapes.end());
    }
    return result;
}

// The last shape of the selection is the main one, which is why `focusSelectedShape` moves its
// shape to the end.
ShapePtr EditorController::selected() const {
    return view.selection.empty() ? nullptr : view.selection.back();
}

bool EditorController::canDraw() const {
    return activePlateau() != nullptr;
}

QSizeF EditorController::workAreaMm() const {
    const PlateauPtr plateau = activePlateau();
    return plateau ? plateau->size : document.noPlateauWorkAreaMm;
}

double EditorController::plateThicknessMm() const {
    const PlateauPtr plateau = activePlateau();
    return plateau ? plateau->thickness : document.noPlateauThicknessMm;
}

QPointF EditorController::gcodeOriginMm() const {
    const PlateauPtr plateau = activePlateau();
    return plateau ? plateau->gcodeOriginMm : document.noPlateauGcodeOriginMm;
}

std::optional<FoamStock> EditorController::foamStock() const {
    const PlateauPtr plateau = activePlateau();
    return plateau ? plateau->stock : std::nullopt;
}

// The rectangle is in layout coordinates, not in the frame of a plateau; without plateaus it is
// the kept work area placed at the layout origin.
QRectF EditorController::plateausBounds() const {
    if (document.foamPlateaus.empty()) {
        return QRectF(QPointF(0, 0), document.noPlateauWorkAreaMm);
    }
    QRectF result = document.foamPlateaus.front()->bounds();
    for (const PlateauPtr& plateau : document.foamPlateaus) {
        result = result.united(plateau->bounds());
    }
    return result;
}

std::optional<ToolPreset> EditorController::toolPresetById(const std::optional<QString>& id) const {
    return document.toolPresetById(id);
}

bool EditorController::isSelected(const ShapePtr& shape) const {
    return std::find(view.selection.begin(), view.selection.end(), shape) != view.selection.end();
}

PlateauPtr EditorController::plateauAt(QPointF layoutPoint) const {
    // Searched from the back, so where outlines overlap the later plateau in the list wins.
    for (auto it = document.foamPlateaus.rbegin(); it != document.foamPlateaus.rend(); ++it) {
        const FoamPlateau& plateau = **it;
        const FoamStock stock = plateau.stock.value_or(FoamStock());
        const QPointF local = layoutPoint - plateau.offset;
        // The outline is in the plateau's own frame, hence the offset taken off first. Testing it
        // instead of the bounds leaves out points of the bounding rectangle that lie off the
        // plate.
        if (stock.outlinePath(plateau.size).toPainterPath().contains(local)) {
            return *it;
        }
    }
    return nullptr;
}

void EditorController::assignWorkAreaMm(QSizeF size) {
    if (const PlateauPtr plateau = activePlateau()) {
        plateau->size = size;
        // A new size can change where the plateaus lie, so the layout is redone at once, with the
        // pan corrected for the active one.
        arrangePlateaus();
    } else {
        document.noPlateauWorkAreaMm = size;
    }
}

void EditorController::assignPlateThicknessMm(double thickness) {
    if (const PlateauPtr plateau = activePlateau()) {
        plateau->thickness = thickness;
    } else {
        document.noPlateauThicknessMm = thickness;
    }
}

void EditorController::assignGcodeOriginMm(QPointF origin) {
    if (const PlateauPtr plateau = activePlateau()) {
        plateau->gcodeOriginMm = origin;
    } else {
        document.noPlateauGcodeOriginMm = origin;
    }
}

void EditorController::assignFoamStock(std::optional<FoamStock> stock) {
    if (const PlateauPtr plateau = activePlateau()) {
        plateau->stock = std::move(stock);
    }
}

void EditorController::refresh() {
    notifyListeners();
}

void EditorController::select(ShapePtr shape) {
    view.selection = {shape};
    // Taking the shape out and appending it puts it last in the active list, and also inserts one
    // that was not there. The shape must therefore be a real one that belongs to the active
    // plateau.
    ShapeList& list = shapes();
    removeByIdentity(list, shape);
    list.push_back(shape);
    notifyValuesKept();
}

void EditorController::setSelection(const ShapeList& chosen) {
    ShapeList result;
    std::set<QString> seen;
    for (const ShapePtr& shape : chosen) {
        // Drops nulls and repeated ids, keeping the first of each: a, b, a becomes a, b, with b as
        // the main shape. The order of the plateau's list is left alone.
        if (shape && seen.insert(shape->id()).second) {
            result.push_back(shape);
        }
    }
    view.selection = std::move(result);
    notifyListeners();
}

void EditorController::focusSelectedShape(ShapePtr shape) {
    if (!isSelected(shape)) {
        return;
    }
    // The shape goes last in both lists and the others stay selected: a selection a, b, c focused
    // on a becomes b, c, a.
    ShapeList& list = shapes();
    removeByIdentity(list, shape);
    list.push_back(shape);
    removeByIdentity(view.selection, shape);
    view.selection.push_back(shape);
    notifyValuesKept();
}

void EditorController::deleteSelected() {
    if (view.selection.empty()) {
        return;
    }
    ShapeList& list = shapes();
    // Only the active plateau's list is searched, which is enough because activating another
    // plateau clears the selection.
    for (const ShapePtr& shape : view.selection) {
        removeByIdentity(list, shape);
    }
    view.selection.clear();
    notifyValuesKept();
}

void EditorController::addShape(const ShapePtr& shape) {
    if (!canDraw()) {
        return;
    }
    // `select` takes this entry out and appends it again, so the shape ends up listed once, and it
    // also sends the single notification.
    shapes().push_back(shape);
    select(shape);
}

bool EditorController::transferSelectionTo(const PlateauPtr& target) {
    const PlateauPtr active = activePlateau();
    if (!active || !target || target == active || view.selection.empty() ||
        std::find(document.foamPlateaus.begin(), document.foamPlateaus.end(), target) ==
            document.foamPlateaus.end()) {
        return false;
    }
    // Checked for the whole selection before anything moves, so a refusal leaves both plateaus as
    // they were.
    if (!selectionBeyondLimitsIn(target).isEmpty()) {
        return false;
    }
    // A copy is needed because `activatePlateau` below clears the selection, which is then set
    // again from it.
    const ShapeList moved = view.selection;
    // A layout point is the local point plus the offset. From offset (500, 0) to (0, 0), a local
    // (10, 20) becomes (510, 20) and stays at the same place in the layout.
    const QPointF delta = active->offset - target->offset;
    for (const ShapePtr& shape : moved) {
        removeByIdentity(active->shapes, shape);
        shape->translate(delta);
        target->shapes.push_back(shape);
    }
    // Silent, as the moved shapes must be selected again before listeners look; `refreshAdded`
    // then notifies once for the whole move.
    activatePlateau(target, false);
    view.selection = moved;
    // Of the shapes' values, only those of the moved shapes changed.
    refreshAdded(moved);
    return true;
}

QStringList EditorController::selectionBeyondLimitsIn(const PlateauPtr& target,
                                                      const Translate& tr) const {
    const PlateauPtr active = activePlateau();
    QStringList named;
    if (!active || !target || target == active) {
        return named;
    }
    const QPointF delta = active->offset - target->offset;
    for (const ShapePtr& shape : view.selection) {
        // Only a shape near the bound is tried on a copy.
        if (translationWithinLimits({shape.get()}, delta) == delta) {
            continue;
        }
        const ShapePtr copy = documentCopyOfShape(*shape);
        if (copy) {
            copy->translate(delta);
        }
        // When no copy could be made the move cannot be tried, and the shape is reported under
        // "position" instead of being let through.
        const std::optional<QString> key =
            copy ? shapePlaceBeyondLimits(*copy) : QStringLiteral("position");
        if (key) {
            named.push_back(shapeBeyondLimitsName(*shape, *key, tr));
        }
    }
    return named;
}

void EditorController::zoomAt(QPointF focal, double factor) {
    setPpm(focal, view.ppm * factor);
}

void EditorController::setPpm(QPointF focal, double value) {
    if (!(finite(focal) && finite(value))) {
        return;
    }
    // The scale stays between 0.005 and 20 pixels per millimetre; the lower bound also keeps the
    // division by `view.ppm` below valid on the next call.
    const double clamped = clampDouble(value, 0.005, 20);
    // The point under `focal` must be worked out with the old scale, before it is replaced, to
    // stay in place. With pan 100, scale 2 and focal 300 it is 100; at scale 4 the pan becomes 300
    // - 400 = -100.
    const QPointF world = (focal - view.pan) / view.ppm;
    view.ppm = clamped;
    view.pan = focal - world * view.ppm;
    notifyListeners();
}

void EditorController::panBy(QPointF delta) {
    if (!(finite(delta))) {
        return;
    }
    view.pan += delta;
    notifyListeners();
}

void EditorController::resetCamera(QSizeF canvasSize) {
    // The flag has to be cleared or the fit would return at once. If the canvas has no usable
    // size, the old camera stays and the flag remains off, so a later call tries again.
    view.cameraInitialized = false;
    ensureInitialCamera(canvasSize);
}

void EditorController::ensureInitialCamera(QSizeF canvasSize, bool notify) {
    if (view.cameraInitialized) {
        return;
    }
    const QRectF target = plateausBounds();
    const double reservedWidth = 48;
    const double reservedHeight = 160;
    const double w = canvasSize.width() - reservedWidth;
    // Only the height is raised to 1, so a short canvas still gets a small zoom; a width without
    // room stays at zero or below and is turned away by the test below.
    const double h = std::max(1.0, canvasSize.height() - reservedHeight);
    // A canvas not laid out yet (no room beside the reserved margins) or an
    // empty target gives no usable zoom: fit later, when there is a size.
    const double fit = 0.9 * std::min(w / target.width(), h / target.height());
    if (!(w > 0) || !(canvasSize.height() > 0) || !std::isfinite(fit) || !(fit > 0)) {
        return;
    }
    view.ppm = clampDouble(fit, 0.005, 20);
    // Centred across the full width, and down in the band that starts at 100 and ends 60 above the
    // bottom. A 1000 by 800 canvas and a 420 by 650 target give h = 640, a scale of 0.9 * 640 /
    // 650, about 0.886, a drawn height of 576 and a top at 100 + 64 / 2 = 132.
    const QPointF topLeftScreen((canvasSize.width() - target.width() * view.ppm) / 2,
                                100 + (h - target.height() * view.ppm) / 2);
    // The pan places the active plateau's local origin, not the corner of the whole layout, so the
    // distance between the two is added in pixels.
    view.pan = topLeftScreen + (activeOffset() - target.topLeft()) * view.ppm;
    view.cameraInitialized = true;
    if (notify) {
        notifyListeners();
    }
}

void EditorController::addFirstPlateau() {
    if (!document.foamPlateaus.empty()) {
        return;
    }
    auto plateau = std::make_shared<FoamPlateau>(
        QStringLiteral("plateau_1"), QStringLiteral("Plateau 1"), document.noPlateauWorkAreaMm,
        document.noPlateauThicknessMm, defaultStock(), document.noPlateauGcodeOriginMm);
    document.foamPlateaus.push_back(plateau);
    view.activePlateauId = plateau->id;
}

PlateauPtr EditorController::addPlateau(QSizeF size, std::optional<FoamStock> stock,
                                        double thickness) {
    // At the maximum nothing changes and nobody is notified; callers must expect null.
    if (document.foamPlateaus.size() >= static_cast<std::size_t>(FoamPlateau::kMaxPlateaus)) {
        return nullptr;
    }
    std::set<QString> ids;
    for (const PlateauPtr& plateau : document.foamPlateaus) {
        ids.insert(plateau->id);
    }
    int n = 1;
    // Takes the lowest free number: with plateau_1 and plateau_3 present, the new one is
    // plateau_2. A removed plateau's id can thus come back for a different plateau.
    while (ids.count(QStringLiteral("plateau_%1").arg(n)) != 0) {
        ++n;
    }
    auto plateau = std::make_shared<FoamPlateau>(QStringLiteral("plateau_%1").arg(n),
                                                 QStringLiteral("Plateau %1").arg(n), size,
                                                 thickness, std::move(stock));
    document.foamPlateaus.push_back(plateau);
    arrangePlateaus();
    // Silent because the notification follows; it clears the selection, which belonged to the
    // plateau active until now.
    activatePlateau(plateau, false);
    notifyListeners();
    return plateau;
}

void EditorController::shiftPanForOffsetChange(QPointF oldOffset) {
    // On screen a layout point p lies at pan + (p - offset) * ppm, so a larger offset needs an
    // equally larger pan. An offset going from 0 to 430 at scale 2 adds 860. Callers must read the
    // old offset before they change the layout or the active id.
    view.pan += (activeOffset() - oldOffset) * view.ppm;
}

void EditorController::arrangePlateaus() {
    const QPointF old = activeOffset();
    FoamPlateau::arrange(document.foamPlateaus);
    shiftPanForOffsetChange(old);
}

void EditorController::removePlateau(PlateauPtr plateau) {
    const auto it = std::find(document.foamPlateaus.begin(), document.foamPlateaus.end(), plateau);
    if (it == document.foamPlateaus.end()) {
        return;
    }
    const auto index = static_cast<std::size_t>(it - document.foamPlateaus.begin());
    // Both values are read before the erase, since the active plateau is looked up in the list and
    // could no longer be found after it.
    const QPointF old = activeOffset();
    const bool wasActive = activePlateau() == plateau;
    document.foamPlateaus.erase(it);
    if (wasActive) {
        if (document.foamPlateaus.empty()) {
            view.activePlateauId.reset();
        } else {
            // The plateau that moves into the freed place becomes active, or the new last one if
            // the end was removed: from A, B, C, removing B activates C, and removing C activates
            // B.
            view.activePlateauId =
                document.foamPlateaus[std::min(index, document.foamPlateaus.size() - 1)]->id;
        }
        // Cleared only with the active plateau, whose shapes the selection holds; removing another
        // one keeps it.
        view.selection.clear();
    }
    FoamPlateau::arrange(document.foamPlateaus);
    // Without a plateau the old offset maps to the layout origin.
    shiftPanForOffsetChange(old);
    notifyListeners();
}

void EditorController::activatePlateau(const PlateauPtr& plateau, bool notify) {
    // Activating the plateau that is already active stops here, so its selection is kept and no
    // notification is sent.
    if (!plateau ||
        std::find(document.foamPlateaus.begin(), document.foamPlateaus.end(), plateau) ==
            document.foamPlateaus.end() ||
        activePlateau() == plateau) {
        return;
    }
    const QPointF old = activeOffset();
    view.activePlateauId = plateau->id;
    shiftPanForOffsetChange(old);
    view.selection.clear();
    // No shape changes: the steps that look at the shapes follow the
    // lists instead of every shape's values.
    if (notify) {
        notifyValuesKept();
    }
}

// This setter and the four view switches below notify even when the value stays the same, and as a
// general change, so listeners look at everything.
void EditorController::setSettingGcodeOrigin(bool on) {
    view.settingGcodeOrigin = on;
    notifyListeners();
}

void EditorController::setShowGrid(bool on) {
    view.showGrid = on;
    notifyListeners();
}

void EditorController::setSnapToGrid(bool on) {
    view.snapToGrid = on;
    notifyListeners();
}

void EditorController::setShowShapeNames(bool on) {
    view.showShapeNames = on;
    notifyListeners();
}

void EditorController::setShowShapeDepths(bool on) {
    view.showShapeDepths = on;
    notifyListeners();
}

void EditorController::setContourFillColor(std::uint32_t color) {
    document.contourFillColor = color;
    notifyListeners();
}

void EditorController::setGridStepMm(double step) {
    if (!(finite(step))) {
        return;
    }
    // The lower bound keeps the step above zero, which `setGcodeOrigin` relies on when it divides
    // by it.
    view.gridStepMm = clampDouble(step, kMinGridStepMm, kMaxGridStepMm);
    notifyListeners();
}

void EditorController::setPlateThicknessMm(double thickness) {
    if (!(finite(thickness))) {
        return;
    }
    assignPlateThicknessMm(
        clampDouble(thickness, plateau_limits::kMinThicknessMm, plateau_limits::kMaxThicknessMm));
    notifyListeners();
}

// Reads the current work area, so it must run after a new size is assigned: an origin at (0, 650)
// on a plate cut to 400 high moves to (0, 400). It leaves notifying to its callers.
void EditorController::clampGcodeOriginIntoWorkArea() {
    const QSizeF area = workAreaMm();
    const QPointF origin = gcodeOriginMm();
    assignGcodeOriginMm(QPointF(clampDouble(origin.x(), 0, area.width()),
                                clampDouble(origin.y(), 0, area.height())));
}

void EditorController::setWorkArea(QSizeF size) {
    if (!(finite(size))) {
        return;
    }
    double width =
        clampDouble(size.width(), plateau_limits::kMinSideMm, plateau_limits::kMaxSideMm);
    double height =
        clampDouble(size.height(), plateau_limits::kMinSideMm, plateau_limits::kMaxSideMm);
    const std::optional<FoamStock> stock = foamStock();
    if (stock && stock->shape() == FoamStockShape::round) {
        // A round plate keeps equal sides and follows the one that changed, compared after
        // clamping. On a 300 plate, 300 by 200 gives 200 and 250 by 300 gives 250; if both
        // changed, the width wins.
        const double side = width == workAreaMm().width() ? height : width;
        width = side;
        height = side;
    }
    assignWorkAreaMm(QSizeF(width, height));
    clampGcodeOriginIntoWorkArea();
    notifyListeners();
}

void EditorController::setGcodeOrigin(QPointF point) {
    if (!(finite(point))) {
        return;
    }
    const QSizeF area = workAreaMm();
    // Snaps to the grid step whatever `view.snapToGrid` says, then clamps, so the plate's edge can
    // win over the grid: with step 10, 47 becomes 50, while 425 on a plate 425 wide rounds to 430
    // and is brought back to 425.
    const double x = roundHalfAway(point.x() / view.gridStepMm) * view.gridStepMm;
    const double y = roundHalfAway(point.y() / view.gridStepMm) * view.gridStepMm;
    assignGcodeOriginMm(QPointF(clampDouble(x, 0, area.width()), clampDouble(y, 0, area.height())));
    notifyListeners();
}

void EditorController::applyMachineConfig(MachineProfile profile, QSizeF size, double maxSpeed) {
    // One value that is not finite turns the whole call away, so the profile is not changed
    // without its size and speed.
    if (!(finite(size) && finite(maxSpeed))) {
        return;
    }
    document.machineProfile = profile;
    // Held to the plateau range as the reader holds a stored size: a machine
    // larger than any plateau would stretch the active one past what a
    // project opens.
    assignWorkAreaMm(
        QSizeF(clampDouble(size.width(), plateau_limits::kMinSideMm, plateau_limits::kMaxSideMm),
               clampDouble(size.height(), plateau_limits::kMinSideMm, plateau_limits::kMaxSideMm)));
    document.maxTravelSpeedMmMin =
        clampDouble(maxSpeed, kMinTravelSpeedMmMin, kMaxTravelSpeedMmMin);
    clampGcodeOriginIntoWorkArea();
    notifyListeners();
}

void EditorController::upsertToolPreset(const ToolPreset& preset) {
    for (ToolPreset& entry : document.toolLibrary) {
        if (entry.id == preset.id) {
            // Replaced in place, so the entry keeps its position in the library, and shapes that
            // refer to it by id find the new values.
            entry = preset;
            notifyListeners();
            return;
        }
    }
    document.toolLibrary.push_back(preset);
    notifyListeners();
}

void EditorController::removeToolPreset(QString id) {
    document.toolLibrary.erase(
        std::remove_if(document.toolLibrary.begin(), document.toolLibrary.end(),
                       [&id](const ToolPreset& preset) { return preset.id == id; }),
        document.toolLibrary.end());
    // Shapes on all plateaus are released from the tool, not just those of the active one.
    // `document.defaultToolPresetId` is left alone; an id without an entry is looked up as none.
    for (const ShapePtr& shape : allShapes()) {
        if (shape->machining.toolPresetId == id) {
            shape->machining.toolPresetId.reset();
        }
    }
    // A general notification, since shapes may have lost their tool and the call does not record
    // which.
    notifyListeners();
}

FoamStock EditorController::defaultStock(std::uint32_t topColor) {
    return FoamStock(FoamStockShape::rectangle, {}, topColor, kDefaultCoreColor);
}

}  // namespace quarv
