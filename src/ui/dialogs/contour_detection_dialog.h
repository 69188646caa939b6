#pragma once

#include <QDialog>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "ui/camera/camera_service.h"
#include "vision/contour_capture.h"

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

// The camera contour capture: a live camera picture, a photo taken from it,
// the contours detected in the photo, and their import in millimetres with
// the photo as an optional watermark. French only. Closing it any other way
// than by the import leaves `result()` empty.
class ContourDetectionDialog : public QDialog {
    Q_OBJECT

  public:
    using ChooseFile = std::function<std::optional<QString>()>;

    // `chooseCalibrationFile` asks for an OpenCV calibration JSON file.
    ContourDetectionDialog(CameraService& cameras, QSettings& preferences,
                           ChooseFile chooseCalibrationFile, QWidget* parent = nullptr);
    ~ContourDetectionDialog() override;

    const std::optional<contour_capture::ContourDetectionImportResult>& result() const {
        return result_;
    }

    // Stores a calibration file as the one the next capture starts with.
    static void rememberContourDetectionCalibrationPath(QSettings& preferences,
                                                        const QString& path);

    static constexpr int kDebounceMs = 260;

    // The state, read by the preview and by tests.
    const QString& status() const { return status_; }
    bool hasPhoto() const { return imageBytes_.has_value(); }
    const std::optional<QSizeF>& imageSize() const { return imageSize_; }
    const std::optional<ContourVectorizationResult>& detection() const { return detection_; }
    const ContourVectorizerSettings& settings() const { return settings_; }
    bool loadingCameras() const { return loadingCameras_; }
    const CameraHandle* camera() const { return camera_.get(); }
    const std::vector<CameraDescription>& cameras() const { return cameraList_; }
    const std::vector<QPointF>& calibrationPoints() const { return calibrationPoints_; }
    contour_capture::MetricMappingMode mappingMode() const { return mappingMode_; }
    bool debouncePending() const { return debounce_.isActive(); }
    double previewAspectRatio() const;
    contour_capture::PointMapper metricPixelMapper() const;
    std::function<double(QPointF)> localScaleHeatmapMapper() const;
    std::optional<contour_capture::ContourDetectionWatermark> buildWatermarkImport() const;
    // "Camera 2 - externe".
    QString cameraLabel(std::size_t index) const;

    // The controls, for tests.
    QComboBox* cameraBox() const { return cameraBox_; }
    QComboBox* algorithmBox() const { return algorithmBox_; }
    QLineEdit* mmPerPixelField() const { return mmPerPixelField_; }
    QLineEdit* distanceField() const { return distanceField_; }
    QCheckBox* calibrationModeSwitch() const { return calibrationModeSwitch_; }
    QCheckBox* mirrorSwitch() const { return mirrorSwitch_; }
    QCheckBox* opticalSwitch() const { return opticalSwitch_; }
    QCheckBox* heatmapSwitch() const { return heatmapSwitch_; }
    QComboBox* mappingBox() const { return mappingBox_; }
    QCheckBox* watermarkBox() const { return watermarkBox_; }
    QPushButton* captureButton() const { return captureButton_; }
    QPushButton* detectButton() const { return detectButton_; }
    QPushButton* importButton() const { return importButton_; }
    QPushButton* clearPointsButton() const { return clearPointsButton_; }
    QToolButton* loadCalibrationButton() const { return loadCalibrationButton_; }
    QSlider* slider(const QString& label) const;
    QWidget* preview() const;

    // Pointer input on the photo, in preview-box coordinates (also driven by
    // tests).
    void handleCalibrationTap(QPointF position, QSizeF boxSize);
    void updateCalibrationHover(std::optional<QPointF> position, QSizeF boxSize);
    const std::optional<QPointF>& calibrationHover() const { return calibrationHover_; }
    bool calibrationMode() const { return calibrationMode_; }
    bool showScaleHeatmap() const { return showScaleHeatmap_; }
    // The photo is flipped left-right ("Correction miroir photo"); the live
    // picture is shown flipped alike.
    bool mirrorCorrection() const { return mirrorCorrection_; }
    bool importClosed() const { return settings_.importClosed; }
    const QImage& photo() const { return photo_; }

  private:
    struct SliderRow;

    void buildLayout();
    QWidget* buildControls();
    QWidget* buildCalibrationBox();
    QWidget* buildOpenCvBox();
    void addSlider(QVBoxLayout* layout, const QString& label, const QString& otherLabel,
                   double minimum, double maximum, int steps, bool otherPipelinesOnly,
                   std::function<double()> read, std::function<void(double)> write,
                   std::function<QString()> text);
    void refresh();

    void loadPreferences();
    void loadCameras(std::function<void()> then = {});
    void selectCamera(const CameraDescription& camera, bool remember,
                      std::function<void()> then = {});
    void toggleCaptureLiveView();
    void capture();
    void releaseLiveView();
    void setCapture(const QByteArray& raw);
    void renormalizeCurrentCapture();
    void clearPhotoMarks();

    void updatePreviewSetting(const std::function<void()>& change);
    void runDetection(bool showProgress);
    void setMmPerPixel(double value, bool updateTextField = true);
    void tryApplyCalibration();
    void loadDefaultOpenCvCalibration();
    void loadOpenCvCalibration();
    void applyOpenCvCalibration(OpenCvCameraCalibration calibration, const QString& status,
                                const QString& path);
    void importContours();

    CameraService& cameraService_;
    QSettings& preferences_;
    ChooseFile chooseCalibrationFile_;

    ContourVectorizer vectorizer_;
    ContourVectorizerSettings settings_;
    std::vector<CameraDescription> cameraList_;
    std::unique_ptr<CameraHandle> camera_;
    std::optional<CameraDescription> selectedCamera_;
    std::optional<QString> preferredCameraName_;
    std::optional<OpenCvCameraCalibration> calibration_;
    std::optional<QByteArray> rawCaptureBytes_;
    std::optional<QByteArray> imageBytes_;
    QImage photo_;
    contour_capture::PointMapper capturePixelMapper_;
    bool captureMirrored_ = false;
    std::optional<QSizeF> imageSize_;
    std::optional<ContourVectorizationResult> detection_;
    QString status_;
    bool loadingCameras_ = true;
    bool detecting_ = false;
    bool mirrorCorrection_ = true;
    bool useOpenCvCalibration_ = true;
    bool showScaleHeatmap_ = false;
    bool importPhotoAsWatermark_ = false;
    contour_capture::MetricMappingMode mappingMode_ = contour_capture::MetricMappingMode::manual;
    bool calibrationMode_ = false;
    std::vector<QPointF> calibrationPoints_;
    std::optional<QPointF> calibrationHover_;
    QTimer debounce_;
    std::optional<contour_capture::ContourDetectionImportResult> result_;

    std::vector<std::unique_ptr<SliderRow>> sliders_;
    QComboBox* cameraBox_ = nullptr;
    QComboBox* algorithmBox_ = nullptr;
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
    QPushButton* detectButton_ = nullptr;
    QCheckBox* watermarkBox_ = nullptr;
    QPushButton* importButton_ = nullptr;
    CapturePreview* preview_ = nullptr;
    bool refreshing_ = false;
};

}  // namespace quarv
