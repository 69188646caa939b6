#pragma once

#include "page/plateau_controls.h"

class QWidget;

namespace quarv {

// The plateau dialogs as modal windows over `parent`.
class QtPlateauDialogs : public PlateauDialogs {
  public:
    explicit QtPlateauDialogs(QWidget* parent) : parent_(parent) {}

    std::optional<FoamSetupResult> chooseFoam(
        const std::optional<FoamSetupResult>& initialFoam) override;

  private:
    QWidget* parent_;
};

}  // namespace quarv
