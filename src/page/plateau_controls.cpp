/*
 * Turns plateau commands into changes of the document, asking the user through the dialogs first
 * where a foam is to be chosen or redrawn. The commands that change the document open a history
 * transaction only after the dialog has returned, then drop the transient interface state before
 * they touch the model. Both ways of editing the foam end in applyFoam, which writes the values
 * but neither notifies nor records.
 */
#include "page/plateau_controls.h"

#include <algorithm>

#include "document/editor_controller.h"
#include "document/undo_history.h"
#include "page/plateau_dialogs.h"

namespace quarv {
PlateauControls::PlateauControls(const PageContext& context, QWidget* dialogParent, Hooks hooks)
    : context_(context),
      ownDialogs_(std::make_unique<QtPlateauDialogs>(dialogParent, context.fileDialogs)),
      dialogs_(ownDialogs_.get()),
      hooks_(std::move(hooks)) {}

PlateauControls::~PlateauControls() = default;

void PlateauControls::setDialogs(PlateauDialogs* dialogs) {
    // A null pointer brings back the built-in dialogs, which stay owned here all along.
    dialogs_ = dialogs ? dialogs : ownDialogs_.get();
}

QString PlateauControls::removedMessage(const QString& name) {
    return name + QStringLiteral(" supprimé. Ctrl+Z pour annuler.");
}

void PlateauControls::activatePlateau(const PlateauPtr& plateau) {
    EditorController& c = context_.controller;
    if (!plateau || (c.view.activePlateauId && *c.view.activePlateauId == plateau->id)) {
        return;
    }
    hooks_.resetTransientUiState();
    c.activatePlateau(plateau);
    hooks_.focusCanvas();
}

void PlateauControls::addPlateau() {
    EditorController& c = context_.controller;
    if (c.document.foamPlateaus.size() >= static_cast<std::size_t>(FoamPlateau::kMaxPlateaus)) {
        return;
    }
    // Expires when the controls are destroyed while the dialog is open; it is tested before any
    // member is used again.
    const std::weak_ptr<int> alive = alive_;
    const std::optional<FoamSetupResult> result = chooseFoam(std::nullopt);
    if (alive.expired() || !result) {
        return;
    }
    {
        // The inner scope closes the transaction before the focus moves to the canvas.
        const HistoryTransaction transaction(context_.history);
        hooks_.resetTransientUiState();
        c.addPlateau(result->sizeMm, result->stock, result->thicknessMm);
        c.resetCamera(hooks_.canvasSize());
    }
    hooks_.focusCanvas();
}

void PlateauControls::removePlateau(const PlateauPtr& plateau) {
    if (!plateau) {
        return;
    }
    // Copied first, because the message is shown after the plateau has been removed.
    const QString name = plateau->name;
    {
        const HistoryTransaction transaction(context_.history);
        hooks_.resetTransientUiState();
        context_.controller.removePlateau(plateau);
    }
    context_.showSnack(removedMessage(name));
    hooks_.focusCanvas();
}

std::optional<FoamSetupResult> PlateauControls::chooseFoam(
    const std::optional<FoamSetupResult>& initialFoam) {
    return dialogs_->chooseFoam(initialFoam);
}

FoamSetupResult PlateauControls::currentFoam() const {
    const EditorController& c = context_.controller;
    return FoamSetupResult{c.foamStock().value_or(EditorController::defaultStock()), c.workAreaMm(),
                           c.plateThicknessMm()};
}

void PlateauControls::editFoam() {
    EditorController& c = context_.controller;
    if (!c.activePlateau()) {
        return;
    }
    const std::weak_ptr<int> alive = alive_;
    const std::optional<FoamSetupResult> result = chooseFoam(currentFoam());
    if (alive.expired() || !result) {
        return;
    }
    // Lives to the end of the method, so the listeners are notified while the transaction is still
    // open.
    const HistoryTransaction transaction(context_.history);
    hooks_.resetTransientUiState();
    applyFoam(*result);
    c.notifyListeners();
}

void PlateauControls::applyFoam(const FoamSetupResult& result) {
    EditorController& c = context_.controller;
    c.assignFoamStock(result.stock);
    c.assignWorkAreaMm(result.sizeMm);
    c.assignPlateThicknessMm(result.thicknessMm);
    // Comes after the new size: an origin at (0, 400) on a plate now 300 high moves to (0, 300).
    // std::clamp needs a lower bound no greater than the upper one, so the size must not be
    // negative.
    const QPointF origin = c.gcodeOriginMm();
    c.assignGcodeOriginMm(QPointF(std::clamp(origin.x(), 0.0, result.sizeMm.width()),
                                  std::clamp(origin.y(), 0.0, result.sizeMm.height())));
    c.view.cameraInitialized = false;
}

void PlateauControls::editFoamOutline() {
    EditorController& c = context_.controller;
    const PlateauPtr plateau = c.activePlateau();
    if (!plateau) {
        return;
    }
    const FoamOutlineEditorArguments arguments{
        c.foamStock().value_or(EditorController::defaultStock()),
        c.workAreaMm(),
        c.shapes(),
        plateau->name,
        c.view.gridStepMm,
        c.view.snapToGrid};
    const std::weak_ptr<int> alive = alive_;
    const std::optional<FoamOutlineResult> result = dialogs_->editFoamOutline(arguments);
    if (alive.expired()) {
        return;
    }
    if (result) {
        const QPointF d = result->offsetMm;
        const HistoryTransaction transaction(context_.history);
        hooks_.resetTransientUiState();
        // The offset is the new top-left corner in the old coordinates, so it is subtracted: with
        // an offset of (10, 5), a shape point at (30, 20) becomes (20, 15) and keeps its place on
        // the foam.
        for (const ShapePtr& shape : c.shapes()) {
            shape->translate(-d);
        }
        // Shifted before applyFoam, which clamps the origin into the new size. In the other order
        // the clamp would judge the old coordinates, and the shift could then push the origin
        // outside.
        c.assignGcodeOriginMm(c.gcodeOriginMm() - d);
        applyFoam(FoamSetupResult{result->stock, result->sizeMm, c.plateThicknessMm()});
        c.notifyListeners();
    }
    hooks_.focusCanvas();
}

}  // namespace quarv
