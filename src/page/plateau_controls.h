#pragma once

#include <QSizeF>
#include <functional>
#include <memory>
#include <optional>

#include "foam/foam_outline_draft.h"
#include "foam/foam_plateau.h"
#include "foam/foam_setup_result.h"
#include "page/page_context.h"
#include "ui/dialogs/foam_outline_editor.h"

class QWidget;

namespace quarv {

// The modal dialogs of plateau handling, behind an interface so that tests
// can answer them; each returns nothing when the user cancels.
class PlateauDialogs {
  public:
    virtual ~PlateauDialogs() = default;
    // The foam stock dialog: "create" without a starting value, "modify"
    // with one.
    virtual std::optional<FoamSetupResult> chooseFoam(
        const std::optional<FoamSetupResult>& initialFoam) = 0;
    // The full-window foam outline editor: the new outline, or nothing when
    // cancelled or unchanged.
    virtual std::optional<FoamOutlineResult> editFoamOutline(
        const FoamOutlineEditorArguments& arguments) = 0;
};

// The editor page's share of plateau handling: switching, adding and
// removing plateaus, choosing and applying the foam stock, and the choice
// between the 3D foam preview and the toolpath viewer. Every change to the
// document is one undo step; activating a plateau is view state only.
class PlateauControls {
  public:
    struct Hooks {
        std::function<void()> resetTransientUiState;
        std::function<void()> focusCanvas;
        std::function<QSizeF()> canvasSize;
    };

    // The dialogs open over `dialogParent` until tests give their own.
    PlateauControls(const PageContext& context, QWidget* dialogParent, Hooks hooks);
    ~PlateauControls();

    // Replaces the dialogs (tests); the caller keeps ownership.
    void setDialogs(PlateauDialogs* dialogs);

    // Nothing when the plateau is already the active one.
    void activatePlateau(const PlateauPtr& plateau);
    // Refused at 25 plateaus.
    void addPlateau();
    void removePlateau(const PlateauPtr& plateau);
    std::optional<FoamSetupResult> chooseFoam(const std::optional<FoamSetupResult>& initialFoam);
    void editFoam();
    // Writes a stock result into the active plateau (or the base values)
    // without notifying and outside any transaction: the caller brings both.
    // The G-code origin is clamped into the new size; the shapes stay.
    void applyFoam(const FoamSetupResult& result);
    // Opens the outline editor on the active plateau and applies its result
    // in one undo step: the shapes and the G-code origin move with the
    // outline's new top-left corner, so they keep their place on the foam.
    void editFoamOutline();

    // The foam a stock dialog starts from when editing the active plateau.
    FoamSetupResult currentFoam() const;

    static QString removedMessage(const QString& name);

  private:
    PageContext context_;
    std::unique_ptr<PlateauDialogs> ownDialogs_;
    PlateauDialogs* dialogs_;
    Hooks hooks_;
    // Dropped with the page: a dialog that returns after it sees it gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace quarv
