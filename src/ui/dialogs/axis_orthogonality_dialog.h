#pragma once

#include <QDialog>
#include <QSizeF>
#include <array>
#include <functional>
#include <optional>

#include "vision/axis_orthogonality.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace quarv {

// The XY squareness calibration: four probed points of a square bracket in,
// the angle error and the controller's compensation command out, with a
// drawing of the plate. French or English through `tr`; nothing is stored.
class AxisOrthogonalityCalibrationDialog : public QDialog {
  public:
    using Translate = std::function<QString(const QString& french, const QString& english)>;

    AxisOrthogonalityCalibrationDialog(Translate tr, QSizeF workAreaMm,
                                       std::function<void(const QString&)> showSnack = {},
                                       QWidget* parent = nullptr);

    const std::optional<axis_orthogonality::CalibrationResult>& result() const { return result_; }
    // P1..P4 as far as their fields read.
    std::array<std::optional<QPointF>, 4> probePoints() const;
    QSizeF workAreaMm() const { return workAreaMm_; }
    QString tr(const QString& french, const QString& english) const { return tr_(french, english); }

    // The eleven fields: P1 X, P1 Y, P2 X, P2 Y, P3 X, P3 Y, P4 X, P4 Y, S,
    // X side, Y side.
    QLineEdit* field(int index) const { return fields_[std::size_t(index)]; }
    QCheckBox* invertSwitch() const { return invert_; }
    QPushButton* copyButton() const { return copy_; }
    QLabel* resultText() const { return resultText_; }

  private:
    void recompute();

    Translate tr_;
    QSizeF workAreaMm_;
    std::function<void(const QString&)> showSnack_;
    std::array<QLineEdit*, 11> fields_{};
    QCheckBox* invert_ = nullptr;
    QPushButton* copy_ = nullptr;
    QLabel* resultText_ = nullptr;
    QWidget* drawing_ = nullptr;
    std::optional<axis_orthogonality::CalibrationResult> result_;
};

}  // namespace quarv
