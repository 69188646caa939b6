#pragma once

#include <QImage>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "vision/camera_source.h"
#include "vision/contour_capture.h"
#include "vision/session_scheduler.h"

class QSettings;

namespace quarv {

// The session of the camera contour capture without its widgets: a live
// camera picture, a photo taken from it, the detection settings and the
// contours detected in the photo, the scale (typed, set by two points and a
// distance, or from an OpenCV calibration file) and the import in
// millimetres with the photo as an optional watermark. The change callback
// tells the view to redraw from the state; the preview callback that only
// the picture changed (a new live frame, the magnifier moved).
//
// The camera, the last detection method and the calibration file are kept
// in the preferences for the next session.
class ContourDetectionModel : public QObject {
  public:
    using ChooseFile = std::function<std::optional<QString>()>;

    // A setting changed on a photo is detected again once the changes have
    // stopped for this long.
    static constexpr int kDebounceMs = 260;

    // One slider of the detection settings.
    struct Slider {
        QString label;
        // The label under the other pipelines, when it differs.
        QString otherLabel;
        // Shown only under the other pipelines.
        bool otherPipelinesOnly = false;
        double minimum = 0;
        double maximum = 1;
        int steps = 1;
        // The range under the other pipelines, when it differs (steps > 0).
        double otherMaximum = 0;
        int otherSteps = 0;
        std::function<double(const ContourVectorizerSettings&)> read;
        std::function<void(ContourVectorizerSettings&, double)> write;
        std::function<QString(const ContourVectorizerSettings&)> text;
    };

    // `chooseCalibrationFile` asks for an OpenCV calibration JSON file. Lists
    // the cameras from the event loop on (or `schedule`), then loads the
    // default calibration.
    ContourDetectionModel(CameraService& cameras, QSettings& preferences,
                          ChooseFile chooseCalibrationFile, SessionScheduler schedule = {},
                          QObject* parent = nullptr);
    ~ContourDetectionModel() override;

    void setOnChanged(std::function<void()> onChanged) { onChanged_ = std::move(onChanged); }
    void setOnPreview(std::function<void()> onPreview) { onPreview_ = std::move(onPreview); }

    // Stores a calibration file as the one the next capture starts with.
    static void rememberCalibrationPath(QSettings& preferences, const QString& path);

    // What the import hands over; empty until the user imports.
    const std::optional<contour_capture::ContourDetectionImportResult>& result() const {
        return result_;
    }

    // Cameras and photo.
    const std::vector<CameraDescription>& cameras() const { return cameraList_; }
    // "Camera 2 - externe".
    QString cameraLabel(std::size_t index) const;
    std::optional<std::size_t> selectedCameraIndex() const;
    bool loadingCameras() const { return loadingCameras_; }
    const CameraHandle* camera() const { return camera_.get(); }
    // The live view waits for the cameras (the view shows a progress
    // indicator).
    bool previewLoading() const { return !hasPhoto() && loadingCameras_; }
    // What the preview shows instead of the live picture or the photo:
    // "Aucun flux camera." without a running camera; none while it loads.
    std::optional<QString> previewPlaceholder() const;
    double previewAspectRatio() const;
    bool hasPhoto() const { return imageBytes_.has_value(); }
    const QImage& photo() const { return photo_; }
    const std::optional<QSizeF>& imageSize() const { return imageSize_; }
    // The photo's size, or the detection's when the photo has none.
    QSizeF photoSize() const;
    QString captureText() const;
    const QString& status() const { return status_; }

    // Detection.
    const ContourVectorizerSettings& settings() const { return settings_; }
    bool otherPipeline() const;
    const std::vector<Slider>& sliders() const { return sliders_; }
    QString sliderName(std::size_t index) const;
    bool sliderShown(std::size_t index) const;
    int sliderSteps(std::size_t index) const;
    int sliderPosition(std::size_t index) const;
    QString sliderText(std::size_t index) const;
    bool debouncePending() const { return debouncePending_; }
    bool detecting() const { return detecting_; }
    bool canDetect() const { return hasPhoto() && !detecting_; }
    const std::optional<ContourVectorizationResult>& detection() const { return detection_; }
    bool importClosed() const { return settings_.importClosed; }

    // Scale.
    const QString& mmPerPixelText() const { return mmPerPixelText_; }
    bool calibrationMode() const { return calibrationMode_; }
    const QString& distanceText() const { return distanceText_; }
    const std::vector<QPointF>& calibrationPoints() const { return calibrationPoints_; }
    QString pointCountText() const;
    const std::optional<QPointF>& calibrationHover() const { return calibrationHover_; }

    // OpenCV calibration.
    bool calibrationLoaded() const { return calibration_.has_value(); }
    bool opticalCorrection() const { return useOpenCvCalibration_ && calibration_; }
    QString opticalSummary() const;
    contour_capture::MetricMappingMode mappingMode() const { return mappingMode_; }
    QString mappingLabel(contour_capture::MetricMappingMode mode) const;
    bool mappingAvailable(contour_capture::MetricMappingMode mode) const;
    // The local scale mode needs a calibration made again with the assistant.
    bool localScaleHintShown() const;
    contour_capture::PointMapper metricPixelMapper() const;
    std::function<double(QPointF)> localScaleHeatmapMapper() const;

    // Display and import.
    // The photo is flipped left-right ("Correction miroir photo"); the live
    // picture is shown flipped alike.
    bool mirrorCorrection() const { return mirrorCorrection_; }
    bool heatmapAvailable() const;
    bool showScaleHeatmap() const { return showScaleHeatmap_ && heatmapAvailable(); }
    bool watermark() const { return importPhotoAsWatermark_; }
    std::optional<contour_capture::ContourDetectionWatermark> buildWatermarkImport() const;
    bool canImport() const { return detection_ && !detection_->shapes.empty(); }

    // The user's actions.
    void loadCameras();
    void selectCamera(std::size_t index);
    // Takes a photo, or with a photo goes back to the live view.
    void toggleCaptureLiveView();
    void setAlgorithm(ContourDetectionAlgorithm algorithm);
    void setSliderPosition(std::size_t index, int step);
    void setAllContours(bool all);
    void setImportClosed(bool on);
    void setRejectBorderContours(bool on);
    void setMmPerPixelText(const QString& text);
    void setCalibrationMode(bool on);
    void setDistanceText(const QString& text);
    void clearCalibrationPoints();
    void loadOpenCvCalibration();
    void setOpticalCorrection(bool on);
    void setMappingMode(contour_capture::MetricMappingMode mode);
    void setMirrorCorrection(bool on);
    void setShowScaleHeatmap(bool on);
    void setWatermark(bool on);
    // Pointer input on the photo, in preview-box coordinates.
    void handleCalibrationTap(QPointF position, QSizeF boxSize);
    void updateCalibrationHover(std::optional<QPointF> position, QSizeF boxSize);
    void runDetection(bool showProgress);
    // True when `result` now holds the contours.
    bool importContours();
    // The import just made is not taken (its contours would lie beyond the
    // bound): `result` is emptied and `reason` shown as the status; the
    // photo and its contours stay for another try.
    void refuseImport(const QString& reason);

  private:
    void changed();
    void previewChanged();
    void loadPreferences();
    void loadCameras(std::function<void()> then);
    void openCamera(const CameraDescription& camera, bool remember,
                    std::function<void()> then = {});
    void capture();
    void releaseLiveView();
    void setCapture(const QByteArray& raw);
    void renormalizeCurrentCapture();
    void clearPhotoMarks();
    void updatePreviewSetting(const std::function<void()>& change);
    void startDebounce();
    void setMmPerPixel(double value, bool updateText = true);
    void tryApplyCalibration();
    void loadDefaultOpenCvCalibration();
    void applyOpenCvCalibration(OpenCvCameraCalibration calibration, const QString& status,
                                const QString& path);

    CameraService& cameraService_;
    QSettings& preferences_;
    ChooseFile chooseCalibrationFile_;
    SessionScheduler schedule_;
    std::function<void()> onChanged_;
    std::function<void()> onPreview_;

    ContourVectorizer vectorizer_;
    ContourVectorizerSettings settings_;
    std::vector<Slider> sliders_;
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
    QString mmPerPixelText_ = QStringLiteral("0.178");
    QString distanceText_;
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
    // The capture waiting for its picture, by the number of its press.
    static constexpr int kPictureLimitMs = 5000;
    int captureAttempt_ = 0;
    bool awaitingPicture_ = false;
    // The debounce: only the latest scheduled wake-up runs the detection.
    bool debouncePending_ = false;
    int debounceGeneration_ = 0;
    std::optional<contour_capture::ContourDetectionImportResult> result_;
};

}  // namespace quarv
