#pragma once

#include "page/plateau_controls.h"

class QWidget;

namespace quarv {

class FileDialogs;

// The plateau dialogs as modal windows over `parent`; the foam stock dialog
// asks for its drawings through `fileDialogs`.
class QtPlateauDialogs : public PlateauDialogs {
  public:
    QtPlateauDialogs(QWidget* parent, FileDialogs& fileDialogs)
        : parent_(parent), fileDialogs_(fileDialogs) {}

    std::optional<FoamSetupResult> chooseFoam(
        const std::optional<FoamSetupResult>& initialFoam) override;
    std::optional<FoamOutlineResult> editFoamOutline(
        const FoamOutlineEditorArguments& arguments) override;

  private:
    QWidget* parent_;
    FileDialogs& fileDialogs_;
};

}  // namespace quarv
