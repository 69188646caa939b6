#pragma once

#include <QDialog>
#include <memory>
#include <optional>

#include "ui/widgets/busy_indicator.h"
#include "vision/camera_calibration_model.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace quarv {

class CalibrationPreview;

// The camera calibration assistant: draws a CameraCalibrationModel (the live
// picture with the corners found on it, the fields, the capture folder and
// the status) and hands it the user's actions. French only. Its result is the
// calibration file written by a successful run during the visit.
class CameraCalibrationDialog : public QDialog {
    Q_OBJECT

  public:
    using Options = CameraCalibrationModel::Options;

    explicit CameraCalibrationDialog(CameraService& cameras, Options options,
                                     QWidget* parent = nullptr);
    ~CameraCalibrationDialog() override;

    CameraCalibrationModel& model() const { return *model_; }
    // The calibration file of the last successful run during this visit.
    const std::optional<QString>& calibrationPath() const { return model_->calibrationPath(); }

    QComboBox* cameraBox() const { return cameraBox_; }
    QLineEdit* columnsField() const { return columnsField_; }
    QLineEdit* rowsField() const { return rowsField_; }
    QLineEdit* squareField() const { return squareField_; }
    QCheckBox* liveSwitch() const { return liveSwitch_; }
    QLabel* statusLabel() const { return statusLabel_; }
    BusyButton* captureButton() const { return captureButton_; }
    BusyButton* calibrateButton() const { return calibrateButton_; }
    // Turns in the preview while the camera opens.
    BusyIndicator* loadingIndicator() const { return loadingIndicator_; }

  private:
    void buildLayout();
    void refresh();

    std::unique_ptr<CameraCalibrationModel> model_;
    QComboBox* cameraBox_ = nullptr;
    QLineEdit* columnsField_ = nullptr;
    QLineEdit* rowsField_ = nullptr;
    QLineEdit* squareField_ = nullptr;
    QCheckBox* liveSwitch_ = nullptr;
    QLabel* liveSubtitle_ = nullptr;
    QCheckBox* mirrorSwitch_ = nullptr;
    QLabel* folderLabel_ = nullptr;
    QLabel* countLabel_ = nullptr;
    QLabel* jsonLabel_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    BusyButton* captureButton_ = nullptr;
    BusyButton* calibrateButton_ = nullptr;
    CalibrationPreview* preview_ = nullptr;
    BusyIndicator* loadingIndicator_ = nullptr;
    bool refreshing_ = false;
};

}  // namespace quarv
