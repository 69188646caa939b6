#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "ui/widgets/busy_indicator.h"
#include "vision/contour_detection_model.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSettings;
class QSlider;
class QToolButton;
class QVBoxLayout;

namespace quarv {

class CapturePreview;

// The camera contour capture: draws a ContourDetectionModel (the live
// picture or the photo with its contours, the settings, the scale) and hands
// it the user's actions. French only. Closing it any other way than by the
// import leaves `result()` empty.
class ContourDetectionDialog : public QDialog {
    Q_OBJECT

  public:
    using ChooseFile = ContourDetectionModel::ChooseFile;
    // Why an import cannot be taken as it is (its contours would lie beyond
    // the bound), or none.
    using ImportCheck =
        std::function<std::optional<QString>(const contour_capture::ContourDetectionImportResult&)>;

    // `chooseCalibrationFile` asks for an OpenCV calibration JSON file.
    ContourDetectionDialog(CameraService& cameras, QSettings& preferences,
                           ChooseFile chooseCalibrationFile, QWidget* parent = nullptr);
    ~ContourDetectionDialog() override;

    ContourDetectionModel& model() const { return *model_; }
    // An import the check refuses leaves the dialog open with its capture
    // and the reason in its status line, so that the scale can be changed.
    void setImportCheck(ImportCheck check) { importCheck_ = std::move(check); }
    const std::optional<contour_capture::ContourDetectionImportResult>& result() const {
        return model_->result();
    }

    // Stores a calibration file as the one the next capture starts with.
    static void rememberContourDetectionCalibrationPath(QSettings& preferences,
                                                        const QString& path);

    // The controls, for tests.
    QComboBox* cameraBox() const { return cameraBox_; }
    QComboBox* algorithmBox() const { return algorithmBox_; }
    QComboBox* retrievalBox() const { return retrievalBox_; }
    QLabel* retrievalLabel() const { return retrievalLabel_; }
    QComboBox* mappingBox() const { return mappingBox_; }
    QLineEdit* mmPerPixelField() const { return mmPerPixelField_; }
    QLineEdit* distanceField() const { return distanceField_; }
    QCheckBox* calibrationModeSwitch() const { return calibrationModeSwitch_; }
    QCheckBox* mirrorSwitch() const { return mirrorSwitch_; }
    QCheckBox* opticalSwitch() const { return opticalSwitch_; }
    QCheckBox* heatmapSwitch() const { return heatmapSwitch_; }
    QCheckBox* watermarkBox() const { return watermarkBox_; }
    QLabel* statusLabel() const { return statusLabel_; }
    QLabel* pointCountLabel() const { return pointCount_; }
    QPushButton* captureButton() const { return captureButton_; }
    BusyButton* detectButton() const { return detectButton_; }
    QPushButton* importButton() const { return importButton_; }
    QPushButton* clearPointsButton() const { return clearPointsButton_; }
    QToolButton* loadCalibrationButton() const { return loadCalibrationButton_; }
    // The slider shown under a label (or its other pipelines' label).
    QSlider* slider(const QString& label) const;
    QWidget* preview() const;
    // Turns in the preview while the cameras load.
    BusyIndicator* loadingIndicator() const { return loadingIndicator_; }

  private:
    struct SliderRow {
        QWidget* row = nullptr;
        QLabel* name = nullptr;
        QLabel* value = nullptr;
        QSlider* slider = nullptr;
    };

    void buildLayout();
    QWidget* buildControls();
    QWidget* buildCalibrationBox();
    QWidget* buildOpenCvBox();
    void addSlider(QVBoxLayout* layout, std::size_t index);
    void refresh();
    void importContours();

    std::unique_ptr<ContourDetectionModel> model_;
    std::vector<SliderRow> sliders_;
    QComboBox* cameraBox_ = nullptr;
    QComboBox* algorithmBox_ = nullptr;
    QLabel* retrievalLabel_ = nullptr;
    QComboBox* retrievalBox_ = nullptr;
    QCheckBox* closedSwitch_ = nullptr;
    QCheckBox* rejectBorderSwitch_ = nullptr;
    QLineEdit* mmPerPixelField_ = nullptr;
    QCheckBox* calibrationModeSwitch_ = nullptr;
    QLineEdit* distanceField_ = nullptr;
    QLabel* pointCount_ = nullptr;
    QPushButton* clearPointsButton_ = nullptr;
    QToolButton* loadCalibrationButton_ = nullptr;
    QCheckBox* opticalSwitch_ = nullptr;
    QLabel* opticalSummary_ = nullptr;
    QComboBox* mappingBox_ = nullptr;
    QLabel* localScaleHint_ = nullptr;
    QCheckBox* mirrorSwitch_ = nullptr;
    QCheckBox* heatmapSwitch_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    QPushButton* captureButton_ = nullptr;
    BusyButton* detectButton_ = nullptr;
    QCheckBox* watermarkBox_ = nullptr;
    QPushButton* importButton_ = nullptr;
    ImportCheck importCheck_;
    CapturePreview* preview_ = nullptr;
    BusyIndicator* loadingIndicator_ = nullptr;
    bool refreshing_ = false;
};

}  // namespace quarv
