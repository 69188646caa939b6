/*
 * Runs a contour capture session: it opens a camera, freezes a picture, detects contours in it,
 * scales them to millimetres and prepares the import. The raw picture is kept, and setCapture()
 * derives from it the photo, its size and its pixel mapper, which runDetection() and the watermark
 * both use. Changes to settings pass through updatePreviewSetting(), which applies them, notifies
 * the page and, when there is a photo, schedules a delayed detection. Timers and camera answers
 * carry a number and do nothing once a newer request has replaced theirs. Failures of cameras,
 * detection and calibration files end as text in status_.
 */
#include "vision/contour_detection_model.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <cmath>

#include "utils/format_error.h"
#include "vision/calibration_file.h"
#include "vision/image_decoding.h"

namespace quarv {

using namespace contour_capture;

namespace {

// The saved values are found by these exact strings, so a changed key no longer finds what was
// stored under the old one.
constexpr char kLastCameraKey[] = "contour_detection_last_camera_name";
constexpr char kLastAlgorithmKey[] = "contour_detection_last_algorithm";
constexpr char kCalibrationPathKey[] = "contour_detection_default_opencv_calibration_path";

std::optional<ContourDetectionAlgorithm> parseDetectionAlgorithm(const QString& text) {
    const QString name = text.trimmed();
    // Blank text means that nothing was stored; loadPreferences() then leaves the algorithm of the
    // settings as it is.
    if (name.isEmpty()) {
        return std::nullopt;
    }
    return contourDetectionAlgorithmFromString(name);
}

QString fixed(double value, int decimals) {
    return QString::number(value, 'f', decimals);
}

using Settings = ContourVectorizerSettings;
using Slider = ContourDetectionModel::Slider;

// A slider over a number of the settings, its value shown with one decimal
// unless `text` says otherwise.
Slider slider(QString label, QString otherLabel, double minimum, double maximum, int steps,
              bool otherPipelinesOnly, std::function<double(const Settings&)> read,
              std::function<void(Settings&, double)> write,
              std::function<QString(const Settings&)> text = {}) {
    // The default text copies `read` here, before the return below moves it into the slider.
    if (!text) {
        text = [read](const Settings& s) { return fixed(read(s), 1); };
    }
    // The two zeros are the separate range for the other pipelines. Zero steps there means that
    // the common range applies to them as well.
    return Slider{
        std::move(label), std::move(otherLabel), otherPipelinesOnly, minimum, maximum, steps, 0, 0,
        std::move(read),  std::move(write),      std::move(text)};
}

// A single arg() fills both places, so 5 reads "5x5".
QString kernelText(int kernel) {
    return QStringLiteral("%1x%1").arg(kernel);
}

// The sliders in the order they are shown; the retrieval mode and the closed
// contours switch follow the sixth.
std::vector<Slider> detectionSliders() {
    // The step counts fix the size of one step: 190 steps over 10 to 200 move the Canny threshold
    // by 1, 38 over 0.2 to 4 move sigma by 0.1, and 7 over 1 to 15 move the blur kernel by 2, so
    // that it stays odd. The position in this list is the index the slider methods take, and the
    // fifth entry is also changed by index below.
    std::vector<Slider> sliders{
        slider(
            QStringLiteral("Luminosite"), {}, -100, 100, 200, false,
            [](const Settings& s) { return s.brightness; },
            [](Settings& s, double v) { s.brightness = v; }),
        slider(
            QStringLiteral("Contraste"), {}, -100, 100, 200, false,
            [](const Settings& s) { return s.contrastPercent; },
            [](Settings& s, double v) { s.contrastPercent = v; }),
        slider(
            QStringLiteral("Seuil Canny"), QStringLiteral("Seuil Canny bas"), 10, 200, 190, false,
            [](const Settings& s) { return s.cannyLow; },
            [](Settings& s, double v) { s.cannyLow = v; }),
        slider(
            QStringLiteral("Ecart Canny haut"), {}, 20, 220, 200, true,
            [](const Settings& s) { return s.cannyHighGap; },
            [](Settings& s, double v) { s.cannyHighGap = v; },
            [](const Settings& s) {
                // Shows the gap and the high threshold it leads to: a low of 100 with a gap of 80
                // reads "+80 (180)". The clamp affects only this text, not the settings.
                return QStringLiteral("+%1 (%2)")
                    .arg(fixed(s.cannyHighGap, 0),
                         fixed(std::clamp(s.cannyLow + s.cannyHighGap, 1.0, 510.0), 0));
            }),
        slider(
            QStringLiteral("Objets a garder"), QStringLiteral("Contours maximum"), 1, 20, 19, false,
            [](const Settings& s) { return double(s.maxContours); },
            [](Settings& s, double v) { s.maxContours = int(std::lround(v)); },
            [](const Settings& s) { return QString::number(s.maxContours); }),
        slider(
            QStringLiteral("Lissage epsilon"), {}, 0, 10, 100, false,
            [](const Settings& s) { return s.simplifyEpsilon; },
            [](Settings& s, double v) { s.simplifyEpsilon = v; }),
        slider(
            QStringLiteral("Flou gaussien"), {}, 1, 15, 7, true,
            [](const Settings& s) { return double(s.blurKernel); },
            [](Settings& s, double v) { s.blurKernel = oddKernelFromSlider(v); },
            [](const Settings& s) { return kernelText(s.blurKernel); }),
        slider(
            QStringLiteral("Sigma flou"), {}, 0.2, 4, 38, true,
            [](const Settings& s) { return s.blurSigma; },
            [](Settings& s, double v) { s.blurSigma = v; }),
        slider(
            QStringLiteral("Fermeture morpho"), {}, 1, 25, 12, true,
            [](const Settings& s) { return double(s.closeKernel); },
            [](Settings& s, double v) { s.closeKernel = oddKernelFromSlider(v); },
            [](const Settings& s) { return kernelText(s.closeKernel); }),
        slider(
            QStringLiteral("Resolution analyse"), {}, 600, 3000, 24, true,
            [](const Settings& s) { return double(s.maxAnalysisSize); },
            [](Settings& s, double v) { s.maxAnalysisSize = int(std::lround(v)); },
            [](const Settings& s) { return QStringLiteral("%1px").arg(s.maxAnalysisSize); }),
        slider(
            QStringLiteral("Aire mini contour"), {}, 0, 500, 100, true,
            [](const Settings& s) { return s.minContourArea; },
            [](Settings& s, double v) { s.minContourArea = v; },
            [](const Settings& s) { return fixed(s.minContourArea, 0); }),
        slider(
            QStringLiteral("Marge ignoree"), {}, 0, 80, 80, true,
            [](const Settings& s) { return double(s.borderMargin); },
            [](Settings& s, double v) { s.borderMargin = int(std::lround(v)); },
            [](const Settings& s) { return QStringLiteral("%1px").arg(s.borderMargin); }),
    };
    // The other pipelines keep up to 50 contours.
    sliders[4].otherMaximum = 50;
    // 49 steps over 1 to 50 keep one contour per step, as 19 steps do over 1 to 20.
    sliders[4].otherSteps = 49;
    return sliders;
}

}  // namespace

ContourDetectionModel::ContourDetectionModel(CameraService& cameras, QSettings& preferences,
                                             ChooseFile chooseCalibrationFile,
                                             SessionScheduler schedule, QObject* parent)
    : QObject(parent),
      cameraService_(cameras),
      preferences_(preferences),
      chooseCalibrationFile_(std::move(chooseCalibrationFile)),
      schedule_(schedule ? std::move(schedule) : qtScheduler(this)),
      sliders_(detectionSliders()) {
    // Must come before the cameras are loaded, because loadCameras() picks the camera by the name
    // read here.
    loadPreferences();
    // The steps of the start-up follow one another: the cameras, then the
    // default calibration, whose status must not be overwritten by the
    // camera's opening.
    schedule_(0, [this] { loadCameras([this] { loadDefaultOpenCvCalibration(); }); });
}

ContourDetectionModel::~ContourDetectionModel() {
    // The camera goes first, while the members that its callbacks use still exist.
    camera_.reset();
}

void ContourDetectionModel::changed() {
    if (onChanged_) {
        onChanged_();
    }
}

// The lighter notification, sent for new camera frames and hover moves, while changed() announces
// a change of the session's state. Either callback may be unset.
void ContourDetectionModel::previewChanged() {
    if (onPreview_) {
        onPreview_();
    }
}

void ContourDetectionModel::rememberCalibrationPath(QSettings& preferences, const QString& path) {
    const QString trimmed = path.trimmed();
    // A blank path is ignored, so it cannot wipe the path that loadDefaultOpenCvCalibration()
    // reads at the next start.
    if (!trimmed.isEmpty()) {
        preferences.setValue(QLatin1String(kCalibrationPathKey), trimmed);
    }
}

QString ContourDetectionModel::cameraLabel(std::size_t index) const {
    // The qualification is needed because this method's own name hides the free function. An index
    // outside the list throws from at().
    return quarv::cameraLabel(index, cameraList_.at(index).facing);
}

std::optional<std::size_t> ContourDetectionModel::selectedCameraIndex() const {
    return indexOfCamera(cameraList_, selectedCamera_);
}

std::optional<QString> ContourDetectionModel::previewPlaceholder() const {
    // None means that no message is needed: a photo covers the preview, or the cameras are still
    // being loaded.
    if (hasPhoto() || loadingCameras_) {
        return std::nullopt;
    }
    if (!camera_ || !camera_->isInitialized()) {
        return QStringLiteral("Aucun flux camera.");
    }
    return std::nullopt;
}

// The live preview decides first, so that a photo is cropped to what the user saw. Without it the
// last detection's size keeps the ratio, and 16:9 is the last resort. setCapture() has to call
// this before it clears the detection.
double ContourDetectionModel::previewAspectRatio() const {
    if (camera_ && camera_->isInitialized()) {
        const QSizeF size = camera_->previewSize();
        if (size.width() > 0 && size.height() > 0) {
            return size.width() / size.height();
        }
    }
    if (detection_ && detection_->heightPx > 0) {
        return double(detection_->widthPx) / detection_->heightPx;
    }
    return 16.0 / 9.0;
}

PointMapper ContourDetectionModel::metricPixelMapper() const {
    // With the optical correction off there is no mapper whatever the mode, and the uniform
    // millimetres per pixel apply.
    if (!useOpenCvCalibration_ || !calibration_ || !capturePixelMapper_) {
        return nullptr;
    }
    // Without the namespace this would name the method itself, which hides the free function.
    return contour_capture::metricPixelMapper(*calibration_, mappingMode_, capturePixelMapper_,
                                              captureMirrored_);
}

std::function<double(QPointF)> ContourDetectionModel::localScaleHeatmapMapper() const {
    // The mapping mode plays no part here: the local scale can be shown while shapes are mapped by
    // homography or by hand.
    if (!useOpenCvCalibration_ || !calibration_) {
        return nullptr;
    }
    return localScaleMapper(*calibration_, capturePixelMapper_);
}

std::optional<ContourDetectionWatermark> ContourDetectionModel::buildWatermarkImport() const {
    if (!importPhotoAsWatermark_ || !imageBytes_ || !imageSize_) {
        return std::nullopt;
    }
    // Uses the same mapper as runDetection(), so the photo lies exactly under the shapes.
    const QRectF bounds =
        capturedImageBoundsMm(*imageSize_, metricPixelMapper(), settings_.mmPerPixel);
    // The strict comparisons refuse the empty rectangle returned for unusable corners, which keeps
    // the rule that a watermark's bounds are never empty.
    if (!(bounds.left() < bounds.right()) || !(bounds.top() < bounds.bottom())) {
        return std::nullopt;
    }
    return ContourDetectionWatermark{*imageBytes_, *imageSize_, bounds, kWatermarkOpacity};
}

QSizeF ContourDetectionModel::photoSize() const {
    QSizeF size = imageSize_.value_or(QSizeF());
    // A picture that could not be decoded is stored as 0x0, so the size found by the detection
    // stands in for it.
    if (size.isEmpty() && detection_) {
        size = QSizeF(detection_->widthPx, detection_->heightPx);
    }
    return size;
}

QString ContourDetectionModel::captureText() const {
    return hasPhoto() ? QStringLiteral("Liberer live view") : QStringLiteral("Prise de vue");
}

bool ContourDetectionModel::otherPipeline() const {
    return settings_.algorithm != ContourDetectionAlgorithm::quarv;
}

QString ContourDetectionModel::sliderName(std::size_t index) const {
    const Slider& s = sliders_.at(index);
    return otherPipeline() && !s.otherLabel.isEmpty() ? s.otherLabel : s.label;
}

bool ContourDetectionModel::sliderShown(std::size_t index) const {
    return !sliders_.at(index).otherPipelinesOnly || otherPipeline();
}

int ContourDetectionModel::sliderSteps(std::size_t index) const {
    const Slider& s = sliders_.at(index);
    return otherPipeline() && s.otherSteps > 0 ? s.otherSteps : s.steps;
}

int ContourDetectionModel::sliderPosition(std::size_t index) const {
    const Slider& s = sliders_.at(index);
    const int steps = sliderSteps(index);
    const double maximum = otherPipeline() && s.otherSteps > 0 ? s.otherMaximum : s.maximum;
    // The inverse of setSliderPosition(): a blur kernel of 5 gives (5 - 1) / 14 * 7 = 2. The clamp
    // puts a setting outside the slider's range at the nearest end without changing the setting.
    const double position = (s.read(settings_) - s.minimum) / (maximum - s.minimum) * steps;
    return int(std::lround(std::clamp(position, 0.0, double(steps))));
}

QString ContourDetectionModel::sliderText(std::size_t index) const {
    return sliders_.at(index).text(settings_);
}

QString ContourDetectionModel::pointCountText() const {
    return QStringLiteral("%1 / 2 point(s)").arg(calibrationPoints_.size());
}

QString ContourDetectionModel::opticalSummary() const {
    return calibration_ ? calibrationSummary(*calibration_)
                        : QStringLiteral("Aucune calibration chargee");
}

QString ContourDetectionModel::mappingLabel(MetricMappingMode mode) const {
    switch (mode) {
        case MetricMappingMode::manual:
            return QStringLiteral("Manuelle uniforme");
        case MetricMappingMode::homography:
            return QStringLiteral("Homographie");
        // Handled after the switch, so each path returns a value and the label can say when the
        // data is missing.
        case MetricMappingMode::localScale:
            break;
    }
    return mappingAvailable(MetricMappingMode::localScale)
               ? QStringLiteral("Zones px/mm")
               : QStringLiteral("Zones px/mm indisponible");
}

bool ContourDetectionModel::mappingAvailable(MetricMappingMode mode) const {
    switch (mode) {
        case MetricMappingMode::manual:
            return true;
        case MetricMappingMode::homography:
            return calibration_ && hasHomography(*calibration_);
        case MetricMappingMode::localScale:
            break;
    }
    return calibration_ && calibration_->hasLocalScaleField();
}

bool ContourDetectionModel::localScaleHintShown() const {
    // Without a calibration there is nothing to hint at; the hint is for one that is loaded but
    // has no local scale samples.
    return calibration_ && !calibration_->hasLocalScaleField();
}

bool ContourDetectionModel::heatmapAvailable() const {
    // Asks for the mapper itself, so the answer follows the same conditions as the heatmap.
    return hasPhoto() && localScaleHeatmapMapper() != nullptr;
}

// --- The user's actions -------------------------------------------------------

void ContourDetectionModel::loadCameras() {
    loadCameras({});
}

void ContourDetectionModel::selectCamera(std::size_t index) {
    // An index outside the list is ignored. A camera picked here is the user's choice, so it is
    // saved once it has opened.
    if (index < cameraList_.size()) {
        openCamera(cameraList_[index], true);
    }
}

void ContourDetectionModel::setAlgorithm(ContourDetectionAlgorithm algorithm) {
    // The new algorithm can also change the Canny threshold and the contour count, and a photo on
    // show is detected again.
    updatePreviewSetting([this, algorithm] { applyDetectionAlgorithm(settings_, algorithm); });
    preferences_.setValue(QLatin1String(kLastAlgorithmKey), toString(algorithm));
}

void ContourDetectionModel::setSliderPosition(std::size_t index, int step) {
    const Slider& s = sliders_.at(index);
    const int steps = sliderSteps(index);
    const double maximum = otherPipeline() && s.otherSteps > 0 ? s.otherMaximum : s.maximum;
    // Step 40 of 190 over 10 to 200 gives 10 + 190 * 40 / 190 = 50. The maximum and the steps must
    // come from the same pipeline's range, as in sliderPosition().
    const double value = s.minimum + (maximum - s.minimum) * step / steps;
    // The slider can be captured by reference because updatePreviewSetting() runs the change
    // before it returns.
    updatePreviewSetting([this, &s, value] { s.write(settings_, value); });
}

void ContourDetectionModel::setAllContours(bool all) {
    updatePreviewSetting([this, all] {
        settings_.retrievalMode =
            all ? ContourRetrievalMode::allContours : ContourRetrievalMode::externalOnly;
    });
}

void ContourDetectionModel::setImportClosed(bool on) {
    updatePreviewSetting([this, on] { settings_.importClosed = on; });
}

void ContourDetectionModel::setRejectBorderContours(bool on) {
    updatePreviewSetting([this, on] { settings_.rejectBorderContours = on; });
}

void ContourDetectionModel::setMmPerPixelText(const QString& text) {
    // The text is kept as typed even when it is not a number, and the last valid scale then stays
    // in force. Passing false below stops "0,1" from being rewritten as "0.1000" while the user is
    // typing.
    mmPerPixelText_ = text;
    if (const auto value = readPositiveDecimal(text)) {
        setMmPerPixel(*value, false);
    }
}

void ContourDetectionModel::setCalibrationMode(bool on) {
    calibrationMode_ = on;
    // Only the hover mark goes when the mode ends; the placed points stay until they are cleared
    // or the photo changes.
    if (!on) {
        calibrationHover_.reset();
    }
    status_ = on ? QStringLiteral("Clique deux points sur la photo capturee.") : QString();
    changed();
}

void ContourDetectionModel::setDistanceText(const QString& text) {
    distanceText_ = text;
    // The distance may be typed before or after the points are placed, so both this method and the
    // tap handler try to apply the scale.
    tryApplyCalibration();
}

void ContourDetectionModel::clearCalibrationPoints() {
    // The scale already applied to the settings stays; only the points are dropped.
    calibrationPoints_.clear();
    status_ = QStringLiteral("Points de calibration effaces.");
    changed();
}

void ContourDetectionModel::setOpticalCorrection(bool on) {
    useOpenCvCalibration_ = on;
    // Does nothing without a capture, so the changed() below is what shows the new switch in that
    // case. With a capture, the calibration points are lost because the photo's pixels move.
    renormalizeCurrentCapture();
    changed();
}

void ContourDetectionModel::setMappingMode(MetricMappingMode mode) {
    mappingMode_ = mode;
    // The pixels stay the same in another mode, but shapes already detected are in the old
    // millimetres, so the detection is dropped and scheduled again.
    renormalizeCurrentCapture();
    changed();
}

void ContourDetectionModel::setMirrorCorrection(bool on) {
    mirrorCorrection_ = on;
    renormalizeCurrentCapture();
    changed();
}

void ContourDetectionModel::setShowScaleHeatmap(bool on) {
    showScaleHeatmap_ = on;
    changed();
}

void ContourDetectionModel::setWatermark(bool on) {
    // Read when the import is built, so no new detection is needed.
    importPhotoAsWatermark_ = on;
}

// --- Cameras and photos ---------------------------------------------------

void ContourDetectionModel::loadPreferences() {
    const QString name = preferences_.value(QLatin1String(kLastCameraKey)).toString().trimmed();
    if (!name.isEmpty()) {
        preferredCameraName_ = name;
    }
    if (const auto algorithm = parseDetectionAlgorithm(
            preferences_.value(QLatin1String(kLastAlgorithmKey)).toString())) {
        // Applied directly rather than through setAlgorithm(), which would write the value just
        // read back to the preferences.
        applyDetectionAlgorithm(settings_, *algorithm);
    }
}

void ContourDetectionModel::loadCameras(std::function<void()> then) {
    // `then` is also called when the listing fails or finds no camera, so the start-up still
    // reaches the default calibration.
    loadingCameras_ = true;
    status_.clear();
    changed();
    try {
        cameraList_ = cameraService_.listCameras();
    } catch (const std::exception& error) {
        // If the listing throws, the assignment above has not happened and the earlier list stays.
        status_ = QStringLiteral("Camera indisponible: ") + errorMessage(error);
        loadingCameras_ = false;
        changed();
        // Called after the status is published, because `then` may set a status of its own.
        if (then) {
            then();
        }
        return;
    }
    if (cameraList_.empty()) {
        status_ = QStringLiteral("Aucune camera detectee.");
        loadingCameras_ = false;
        changed();
        if (then) {
            then();
        }
        return;
    }
    // The first camera is the fallback when no name is stored or the stored name is not in the
    // list.
    CameraDescription chosen = cameraList_.front();
    if (preferredCameraName_ && !preferredCameraName_->isEmpty()) {
        for (const CameraDescription& camera : cameraList_) {
            if (camera.name == *preferredCameraName_) {
                chosen = camera;
                break;
            }
        }
    }
    // An automatic choice is not saved, so a fallback used while the preferred camera is unplugged
    // does not replace it in the preferences.
    openCamera(chosen, false, std::move(then));
}

void ContourDetectionModel::openCamera(const CameraDescription& camera, bool remember,
                                       std::function<void()> then) {
    selectedCamera_ = camera;
    loadingCameras_ = true;
    // The old handle is released before the new one is opened. Assigning alone would destroy it
    // only after open() had returned, with both alive for a while.
    camera_.reset();
    camera_ = cameraService_.open(camera);
    connect(camera_.get(), &CameraHandle::previewFrameChanged, this, [this] { previewChanged(); });
    changed();
    // The handle belongs to the session: when either is gone, the answer never
    // comes.
    camera_->initialize(
        [this, camera, remember, then = std::move(then)](std::optional<CameraError> error) {
            if (error) {
                status_ = QStringLiteral("Initialisation camera impossible: ") + error->text();
            } else {
                // The name is taken over only after a successful start, so a camera that fails to
                // open does not become the preferred one.
                preferredCameraName_ = camera.name;
                status_.clear();
                if (remember) {
                    preferences_.setValue(QLatin1String(kLastCameraKey), camera.name);
                }
            }
            loadingCameras_ = false;
            changed();
            if (then) {
                then();
            }
        });
}

void ContourDetectionModel::toggleCaptureLiveView() {
    // The same test as in captureText(), so the button does what its text says.
    if (hasPhoto()) {
        releaseLiveView();
    } else {
        capture();
    }
}

void ContourDetectionModel::capture() {
    if (!camera_ || !camera_->isInitialized()) {
        return;
    }
    // A camera that never answers is given up at the picture's time limit,
    // and said to be; a late answer, or the answer to an earlier press, is
    // ignored.
    const int id = ++captureAttempt_;
    awaitingPicture_ = true;
    schedule_(kPictureLimitMs, [this, id] {
        // The timer is not cancelled by an answer, so it checks both values. If press 1 was
        // answered and press 2 is waiting, the timer of press 1 finds the flag raised but the
        // number 1 instead of 2, and leaves press 2 alone.
        if (id == captureAttempt_ && awaitingPicture_) {
            awaitingPicture_ = false;
            status_ = QStringLiteral(
                          "Capture impossible: la camera ne repond pas (aucune photo "
                          "apres %1 s).")
                          .arg(kPictureLimitMs / 1000);
            changed();
        }
    });
    camera_->takePicture([this, id](CameraPicture picture) {
        if (id != captureAttempt_ || !awaitingPicture_) {
            return;
        }
        // Lowered before the picture is examined, so a failed or unreadable picture also counts as
        // an answer and the timer stays silent.
        awaitingPicture_ = false;
        if (picture.error) {
            status_ = QStringLiteral("Capture impossible: ") + picture.error->text();
            changed();
            return;
        }
        const auto raw =
            readPictureAndDelete(picture.path, QStringLiteral("[Quarv detection camera]"));
        if (!raw) {
            status_ = QStringLiteral("Capture impossible: photo illisible ") + picture.path;
            changed();
            return;
        }
        // setCapture() neither notifies nor detects: the status and changed() follow here, and the
        // detection waits for the user or for a changed setting.
        setCapture(*raw);
        status_ = QStringLiteral("Photo capturee. Lance la detection.");
        changed();
    });
}

void ContourDetectionModel::setCapture(const QByteArray& raw) {
    // The ratio is read while the old detection still exists, since previewAspectRatio() may need
    // its size when no camera is running. The calibration is passed as a pointer, with null for no
    // correction.
    const NormalizedCapture capture = normalizeCapturedBytes(
        raw, useOpenCvCalibration_ && calibration_ ? &*calibration_ : nullptr, mirrorCorrection_,
        previewAspectRatio());
    rawCaptureBytes_ = raw;
    imageBytes_ = capture.bytes;
    // Decoded from the encoded bytes rather than from the raw picture, so the photo shown has the
    // same pixels as the one the detection receives.
    photo_ = decodeImageLimited(capture.bytes);
    capturePixelMapper_ = capture.pixelMapper;
    captureMirrored_ = capture.mirrored;
    // An undecodable picture gets the size 0x0 and not none, because none stands for no capture at
    // all.
    imageSize_ = capture.size.isEmpty() ? std::optional<QSizeF>(QSizeF(0, 0))
                                        : std::optional<QSizeF>(capture.size);
    // The old shapes and points belong to the previous photo's pixels and would not fit the new
    // one.
    detection_.reset();
    clearPhotoMarks();
}

void ContourDetectionModel::clearPhotoMarks() {
    calibrationPoints_.clear();
    calibrationHover_.reset();
}

void ContourDetectionModel::releaseLiveView() {
    // A timer that is still running finds this flag lowered and does not start a detection on the
    // photo that is gone.
    debouncePending_ = false;
    // Without the raw bytes renormalizeCurrentCapture() does nothing. The settings, including the
    // scale, survive for the next photo.
    rawCaptureBytes_.reset();
    imageBytes_.reset();
    photo_ = QImage();
    capturePixelMapper_ = nullptr;
    captureMirrored_ = false;
    imageSize_.reset();
    detection_.reset();
    clearPhotoMarks();
    status_ = QStringLiteral("Live view liberee.");
    changed();
}

void ContourDetectionModel::renormalizeCurrentCapture() {
    if (!rawCaptureBytes_) {
        return;
    }
    // Each pass starts from the camera's own bytes. Starting from the processed photo would stack
    // undistortion, flip and crop, and lose quality with each JPEG encoding. The copy stays valid
    // while setCapture() assigns the member anew.
    const QByteArray raw = *rawCaptureBytes_;
    updatePreviewSetting([this, raw] { setCapture(raw); });
}

// --- Detection --------------------------------------------------------------

void ContourDetectionModel::updatePreviewSetting(const std::function<void()>& change) {
    // The change comes first so that listeners already see the new value. Without a photo the
    // setting simply waits for the next one.
    change();
    changed();
    if (!hasPhoto()) {
        return;
    }
    startDebounce();
}

void ContourDetectionModel::startDebounce() {
    debouncePending_ = true;
    // Each request takes a new number, which makes the earlier timers stale: three quick slider
    // moves start three timers, but only the last one passes the test and detects.
    const int generation = ++debounceGeneration_;
    schedule_(kDebounceMs, [this, generation] {
        if (generation != debounceGeneration_ || !debouncePending_) {
            return;
        }
        debouncePending_ = false;
        // detecting_ is raised before runDetection() first notifies, so a timer that fires from
        // within that call cannot start a second run.
        if (!detecting_) {
            runDetection(false);
        }
    });
}

void ContourDetectionModel::runDetection(bool showProgress) {
    if (!imageBytes_) {
        return;
    }
    detecting_ = true;
    // Runs started by the debounce pass false, so the status does not flicker to the progress text
    // after each slider move.
    if (showProgress) {
        status_ = QStringLiteral("Detection en cours...");
    }
    changed();
    try {
        // A copy, so the mapper set below belongs to this run alone and settings_ never keeps one
        // from an earlier photo or calibration.
        ContourVectorizerSettings settings = settings_;
        // Without a mapper the field stays as copied, and the uniform scale of the settings
        // applies.
        if (const PointMapper mapper = metricPixelMapper()) {
            settings.pixelMapper = [mapper](QPointF p) -> std::optional<QPointF> {
                return mapper(p);
            };
        }
        ContourVectorizationResult result = vectorizer_.vectorizeBytes(*imageBytes_, settings);
        // The status is built before the result is moved away below.
        status_ = result.shapes.empty()
                      ? QStringLiteral("Aucun contour detecte.")
                      : QStringLiteral("%1 contour(s) detecte(s).").arg(result.shapes.size());
        // An exception skips this line, so the previous detection stays beside the error text.
        detection_ = std::move(result);
    } catch (const std::exception& error) {
        status_ = QStringLiteral("Detection impossible: ") + errorMessage(error);
    }
    // Reached after success and after a caught exception alike; if it stayed raised, the debounce
    // would never detect again.
    detecting_ = false;
    changed();
}

void ContourDetectionModel::setMmPerPixel(double value, bool updateText) {
    // Written as a negation so that NaN is refused together with zero and negative values.
    if (!(value > 0)) {
        return;
    }
    updatePreviewSetting([this, value, updateText] {
        settings_.mmPerPixel = value;
        if (updateText) {
            // The text is rounded to four decimals while the settings keep the full value: 1/12 is
            // shown as "0.0833".
            mmPerPixelText_ = fixed(value, 4);
        }
    });
}

// --- Two-point scale --------------------------------------------------------

void ContourDetectionModel::handleCalibrationTap(QPointF position, QSizeF boxSize) {
    if (!calibrationMode_) {
        return;
    }
    // The empty sizes are refused because they are divisors below; a photo that could not be
    // decoded has the size 0x0 and ends here too.
    if (!hasPhoto() || !imageSize_ || imageSize_->isEmpty() || boxSize.isEmpty()) {
        status_ = QStringLiteral("Prends une photo avant de calibrer.");
        changed();
        return;
    }
    const double w = imageSize_->width(), h = imageSize_->height();
    // Converts from the box on screen to photo pixels: a tap at 320 in a box 640 wide on a photo
    // 1920 wide gives 960. A tap outside the box lands on the photo's edge.
    const QPointF point(std::clamp(position.x() / boxSize.width() * w, 0.0, w),
                        std::clamp(position.y() / boxSize.height() * h, 0.0, h));
    // A third tap starts a new pair instead of moving one of the two points.
    if (calibrationPoints_.size() >= 2) {
        calibrationPoints_.clear();
    }
    calibrationPoints_.push_back(point);
    status_ = calibrationPoints_.size() == 1
                  ? QStringLiteral("Point 1 place. Clique le deuxieme point.")
                  : QStringLiteral("Deux points places. Entre la distance reelle en mm.");
    changed();
    // Comes last because, if the distance is already typed, it replaces the status asking for it.
    tryApplyCalibration();
}

void ContourDetectionModel::updateCalibrationHover(std::optional<QPointF> position,
                                                   QSizeF boxSize) {
    if (calibrationMode_ && hasPhoto()) {
        // The hover stays in box coordinates, unlike the calibration points, which are in photo
        // pixels.
        calibrationHover_ =
            position
                ? std::optional<QPointF>(QPointF(std::clamp(position->x(), 0.0, boxSize.width()),
                                                 std::clamp(position->y(), 0.0, boxSize.height())))
                : std::nullopt;
    } else if (calibrationHover_) {
        calibrationHover_.reset();
    } else {
        // Nothing was shown and nothing is to be shown, so mouse moves outside the mode cause no
        // redraw.
        return;
    }
    previewChanged();
}

void ContourDetectionModel::tryApplyCalibration() {
    // Missing points, an unreadable distance or two points on the same spot are not errors: the
    // method leaves the scale alone and is called again on the next input.
    if (calibrationPoints_.size() != 2) {
        return;
    }
    const auto distance = readPositiveDecimal(distanceText_);
    if (!distance) {
        return;
    }
    const double d = std::hypot(calibrationPoints_[1].x() - calibrationPoints_[0].x(),
                                calibrationPoints_[1].y() - calibrationPoints_[0].y());
    if (!(d > 0)) {
        return;
    }
    // Points 300 px apart across and 400 px down are 500 px apart, so a distance of 50 mm gives
    // 0.1 mm/px.
    const double scale = *distance / d;
    setMmPerPixel(scale);
    status_ = QStringLiteral("Calibration appliquee: %1 mm/px.").arg(fixed(scale, 4));
    changed();
}

// --- Calibration files ------------------------------------------------------

void ContourDetectionModel::loadDefaultOpenCvCalibration() {
    // The stored path is tried before the file in the working folder.
    const QString stored =
        preferences_.value(QLatin1String(kCalibrationPathKey)).toString().trimmed();
    QStringList candidates;
    if (!stored.isEmpty()) {
        candidates << stored;
    }
    const QString atDefaultPlace = QDir::current().filePath(
        QStringLiteral("calibration_capture/quarv_camera_calibration.json"));
    // Keeps the same file from being listed twice.
    if (atDefaultPlace != stored) {
        candidates << atDefaultPlace;
    }
    for (const QString& candidate : candidates) {
        if (!QFileInfo::exists(candidate)) {
            continue;
        }
        try {
            OpenCvCameraCalibration calibration =
                OpenCvCameraCalibration::fromJsonString(readCalibrationFileText(candidate));
            // Taken before the calibration is moved into the call below.
            const QString summary = calibration.summary();
            // This also stores the path, so a file found at the default place replaces a stored
            // path that no longer exists.
            applyOpenCvCalibration(std::move(calibration),
                                   QStringLiteral("Calibration par defaut chargee: ") + summary,
                                   candidate);
        } catch (const std::exception& error) {
            status_ = QStringLiteral("Calibration par defaut invalide: ") + errorMessage(error);
            changed();
        }
        // The first file that exists settles the matter: if it is invalid, its error is reported
        // and the next candidate is not tried.
        return;
    }
    // Reached when no candidate exists. A missing file at the default place is normal and stays
    // silent; a missing stored file is reported.
    if (!stored.isEmpty()) {
        status_ = QStringLiteral("Calibration par defaut introuvable: ") + stored;
        changed();
    }
}

void ContourDetectionModel::loadOpenCvCalibration() {
    const std::optional<QString> path =
        chooseCalibrationFile_ ? chooseCalibrationFile_() : std::nullopt;
    // The user cancelled or no chooser was given, so the current calibration and status stay.
    if (!path) {
        return;
    }
    // Reading and parsing come before any member is touched, so a file that fails there leaves the
    // calibration in use as it was.
    try {
        OpenCvCameraCalibration calibration =
            OpenCvCameraCalibration::fromJsonString(readCalibrationFileText(*path));
        const QString summary = calibration.summary();
        applyOpenCvCalibration(std::move(calibration),
                               QStringLiteral("Calibration chargee: ") + summary, *path);
    } catch (const std::exception& error) {
        status_ = QStringLiteral("Calibration OpenCV invalide: ") + errorMessage(error);
        changed();
    }
}

void ContourDetectionModel::applyOpenCvCalibration(OpenCvCameraCalibration calibration,
                                                   const QString& status, const QString& path) {
    // Read before the next line moves the calibration away.
    mappingMode_ = preferredMappingMode(calibration);
    calibration_ = std::move(calibration);
    // Set together with the calibration before the photo is rebuilt, because setCapture() reads
    // both.
    useOpenCvCalibration_ = true;
    status_ = status;
    rememberCalibrationPath(preferences_, path);
    renormalizeCurrentCapture();
    changed();
}

bool ContourDetectionModel::importContours() {
    // On refusal an earlier result is left as it is.
    if (!canImport()) {
        return false;
    }
    // The shapes are copied, so the detection stays on show. The import also succeeds without a
    // watermark when the photo is not wanted or has no usable bounds.
    result_ = ContourDetectionImportResult{detection_->shapes, buildWatermarkImport()};
    return true;
}

void ContourDetectionModel::refuseImport(const QString& reason) {
    // Only the prepared result is dropped; the photo and the detection stay, so the import can be
    // tried again.
    result_.reset();
    status_ = reason;
    changed();
}

}  // namespace quarv
