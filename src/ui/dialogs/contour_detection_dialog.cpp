#include "ui/dialogs/contour_detection_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QSlider>
#include <QStandardItemModel>
#include <QToolButton>
#include <cmath>

#include "ui/dialogs/capture_overlays.h"
#include "ui/dialogs/dialog_header.h"
#include "ui/material_icon.h"
#include "utils/format_error.h"
#include "vision/image_decoding.h"

namespace quarv {

using namespace contour_capture;

namespace {

constexpr char kLastCameraKey[] = "contour_detection_last_camera_name";
constexpr char kLastAlgorithmKey[] = "contour_detection_last_algorithm";
constexpr char kCalibrationPathKey[] = "contour_detection_default_opencv_calibration_path";

std::optional<ContourDetectionAlgorithm> parseDetectionAlgorithm(const QString& text) {
    const QString name = text.trimmed();
    if (name.isEmpty()) {
        return std::nullopt;
    }
    return contourDetectionAlgorithmFromString(name);
}

QString fixed(double value, int decimals) {
    return QString::number(value, 'f', decimals);
}

QFrame* framedBox() {
    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("framedBox"));
    box->setStyleSheet(
        QStringLiteral("#framedBox { border: 1px solid #DADCE0; border-radius: 8px; }"));
    return box;
}

// The readable text of a file, or FormatError.
QString readUtf8File(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw FormatError(file.errorString());
    }
    return QString::fromUtf8(file.readAll());
}

}  // namespace

// The live picture, or the photo with its layers, in a box of the preview's
// aspect ratio.
class CapturePreview : public QWidget {
  public:
    explicit CapturePreview(ContourDetectionDialog& dialog) : dialog_(dialog) {
        setMouseTracking(true);
        setMinimumSize(320, 240);
    }

    QRectF box() const {
        const double ratio = dialog_.previewAspectRatio();
        QSizeF size(width(), width() / ratio);
        if (size.height() > height()) {
            size = QSizeF(height() * ratio, height());
        }
        return QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const auto& s = dialog_.settings();
        if (!dialog_.hasPhoto()) {
            const CameraHandle* camera = dialog_.camera();
            if (dialog_.loadingCameras()) {
                painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("..."));
                return;
            }
            if (!camera || !camera->isInitialized()) {
                painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("Aucun flux camera."));
                return;
            }
            paintFramed(painter, [&](QPainter& p, QSizeF size) {
                // The live picture gets the flip the photo will get, so that
                // what is framed here is what is imported.
                const QImage frame =
                    camera->previewFrame()
                        .mirrored(dialog_.mirrorCorrection(), false)
                        .scaled(size.toSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                p.drawImage(QPointF(0, 0),
                            capture_overlays::filtered(frame, s.brightness, s.contrastPercent));
            });
            return;
        }
        paintFramed(painter, [&](QPainter& p, QSizeF size) { paintPhotoStack(p, size); });
    }

    void mousePressEvent(QMouseEvent* event) override {
        const QRectF b = box();
        if (dialog_.hasPhoto() && b.contains(event->position())) {
            dialog_.handleCalibrationTap(event->position() - b.topLeft(), b.size());
        }
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        const QRectF b = box();
        if (b.contains(event->position())) {
            dialog_.updateCalibrationHover(event->position() - b.topLeft(), b.size());
        } else {
            dialog_.updateCalibrationHover(std::nullopt, b.size());
        }
        setCursor(dialog_.calibrationMode() ? Qt::CrossCursor : Qt::ArrowCursor);
    }
    void leaveEvent(QEvent*) override {
        dialog_.updateCalibrationHover(std::nullopt, box().size());
    }

  private:
    template <typename Paint>
    void paintFramed(QPainter& painter, Paint paint) {
        const QRectF b = box();
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(b, 8, 8);
        painter.setClipPath(clip);
        painter.fillRect(b, Qt::black);
        painter.translate(b.topLeft());
        paint(painter, b.size());
        painter.restore();
    }

    void paintPhotoStack(QPainter& painter, QSizeF size) {
        const auto& s = dialog_.settings();
        const auto& detection = dialog_.detection();
        QSizeF photoSize = dialog_.imageSize().value_or(QSizeF());
        if (photoSize.isEmpty() && detection) {
            photoSize = QSizeF(detection->widthPx, detection->heightPx);
        }
        const QImage& photo = dialog_.photo();
        if (!photo.isNull()) {
            const QImage shown =
                photo.scaled(size.toSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            painter.drawImage(QPointF(0, 0),
                              capture_overlays::filtered(shown, s.brightness, s.contrastPercent));
        }
        const auto heatmap = dialog_.localScaleHeatmapMapper();
        if (dialog_.showScaleHeatmap() && heatmap && photoSize.width() > 0 &&
            photoSize.height() > 0) {
            capture_overlays::paintScaleHeatmap(painter, size, photoSize, heatmap);
        }
        if (detection) {
            capture_overlays::paintContours(painter, size,
                                            QSizeF(detection->widthPx, detection->heightPx),
                                            detection->contoursPx, dialog_.importClosed());
        }
        capture_overlays::paintCalibrationPoints(
            painter, size, photoSize, dialog_.calibrationPoints(), dialog_.calibrationMode());
        if (dialog_.calibrationMode() && dialog_.calibrationHover() && !photo.isNull()) {
            capture_overlays::paintMagnifier(
                painter, size, capture_overlays::filtered(photo, s.brightness, s.contrastPercent),
                *dialog_.calibrationHover());
        }
    }

    ContourDetectionDialog& dialog_;
};

struct ContourDetectionDialog::SliderRow {
    QString label;
    QString otherLabel;
    bool otherPipelinesOnly = false;
    double minimum = 0;
    double maximum = 1;
    int steps = 1;
    std::function<double()> read;
    std::function<void(double)> write;
    std::function<QString()> text;
    QWidget* row = nullptr;
    QLabel* name = nullptr;
    QLabel* value = nullptr;
    QSlider* slider = nullptr;
};

ContourDetectionDialog::ContourDetectionDialog(CameraService& cameras, QSettings& preferences,
                                               ChooseFile chooseCalibrationFile, QWidget* parent)
    : QDialog(parent),
      cameraService_(cameras),
      preferences_(preferences),
      chooseCalibrationFile_(std::move(chooseCalibrationFile)) {
    setWindowTitle(QStringLiteral("Detection de contour"));
    setModal(true);
    debounce_.setSingleShot(true);
    debounce_.setInterval(kDebounceMs);
    connect(&debounce_, &QTimer::timeout, this, [this] {
        if (!detecting_) {
            runDetection(false);
        }
    });
    buildLayout();
    loadPreferences();
    refresh();
    // The steps of the start-up follow one another: the cameras, then the
    // default calibration, whose status must not be overwritten by the
    // camera's opening.
    QTimer::singleShot(0, this,
                       [this] { loadCameras([this] { loadDefaultOpenCvCalibration(); }); });
}

ContourDetectionDialog::~ContourDetectionDialog() {
    debounce_.stop();
    camera_.reset();
}

void ContourDetectionDialog::rememberContourDetectionCalibrationPath(QSettings& preferences,
                                                                     const QString& path) {
    const QString trimmed = path.trimmed();
    if (!trimmed.isEmpty()) {
        preferences.setValue(QLatin1String(kCalibrationPathKey), trimmed);
    }
}

QString ContourDetectionDialog::cameraLabel(std::size_t index) const {
    return quarv::cameraLabel(index, cameraList_.at(index).facing);
}

double ContourDetectionDialog::previewAspectRatio() const {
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

PointMapper ContourDetectionDialog::metricPixelMapper() const {
    if (!useOpenCvCalibration_ || !calibration_ || !capturePixelMapper_) {
        return nullptr;
    }
    return contour_capture::metricPixelMapper(*calibration_, mappingMode_, capturePixelMapper_,
                                              captureMirrored_);
}

std::function<double(QPointF)> ContourDetectionDialog::localScaleHeatmapMapper() const {
    if (!useOpenCvCalibration_ || !calibration_) {
        return nullptr;
    }
    return localScaleMapper(*calibration_, capturePixelMapper_);
}

std::optional<ContourDetectionWatermark> ContourDetectionDialog::buildWatermarkImport() const {
    if (!importPhotoAsWatermark_ || !imageBytes_ || !imageSize_) {
        return std::nullopt;
    }
    const QRectF bounds =
        capturedImageBoundsMm(*imageSize_, metricPixelMapper(), settings_.mmPerPixel);
    if (!(bounds.left() < bounds.right()) || !(bounds.top() < bounds.bottom())) {
        return std::nullopt;
    }
    return ContourDetectionWatermark{*imageBytes_, *imageSize_, bounds, kWatermarkOpacity};
}

QWidget* ContourDetectionDialog::preview() const {
    return preview_;
}

QSlider* ContourDetectionDialog::slider(const QString& label) const {
    for (const auto& row : sliders_) {
        if (row->label == label || row->otherLabel == label) {
            return row->slider;
        }
    }
    return nullptr;
}

// --- Layout ---------------------------------------------------------------

void ContourDetectionDialog::buildLayout() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(18, 18, 18, 18);

    root->addLayout(buildDialogHeader(*this, QStringLiteral("\u25CE"),
                                      QStringLiteral("Detection de contour"), &QDialog::reject));

    auto* body = new QHBoxLayout;
    body->setSpacing(18);
    preview_ = new CapturePreview(*this);
    body->addWidget(preview_, 1);
    auto* scroll = new QScrollArea;
    scroll->setFixedWidth(330);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(buildControls());
    body->addWidget(scroll);
    root->addLayout(body, 1);

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(0, 12, 0, 0);
    statusLabel_ = new QLabel;
    statusLabel_->setWordWrap(true);
    statusLabel_->setMaximumHeight(2 * statusLabel_->fontMetrics().lineSpacing() + 2);
    captureButton_ = new QPushButton;
    connect(captureButton_, &QPushButton::clicked, this, [this] { toggleCaptureLiveView(); });
    detectButton_ = new QPushButton(QStringLiteral("Detecter"));
    detectButton_->setDefault(false);
    detectButton_->setAutoDefault(false);
    connect(detectButton_, &QPushButton::clicked, this, [this] { runDetection(true); });
    watermarkBox_ = new QCheckBox(QStringLiteral("Image en filigrane"));
    connect(watermarkBox_, &QCheckBox::toggled, this, [this](bool on) {
        if (!refreshing_) {
            importPhotoAsWatermark_ = on;
        }
    });
    importButton_ = new QPushButton(QStringLiteral("Importer dans Quarv"));
    importButton_->setAutoDefault(false);
    connect(importButton_, &QPushButton::clicked, this, [this] { importContours(); });
    captureButton_->setAutoDefault(false);
    footer->addWidget(statusLabel_, 1);
    footer->addWidget(captureButton_);
    footer->addWidget(detectButton_);
    footer->addWidget(watermarkBox_);
    footer->addWidget(importButton_);
    root->addLayout(footer);

    resize(1180, 760);
}

void ContourDetectionDialog::addSlider(QVBoxLayout* layout, const QString& label,
                                       const QString& otherLabel, double minimum, double maximum,
                                       int steps, bool otherPipelinesOnly,
                                       std::function<double()> read,
                                       std::function<void(double)> write,
                                       std::function<QString()> text) {
    auto row = std::make_unique<SliderRow>();
    row->label = label;
    row->otherLabel = otherLabel;
    row->otherPipelinesOnly = otherPipelinesOnly;
    row->minimum = minimum;
    row->maximum = maximum;
    row->steps = steps;
    row->read = std::move(read);
    row->write = std::move(write);
    row->text = text ? std::move(text) : [r = row.get()] { return fixed(r->read(), 1); };
    row->row = new QWidget;
    auto* column = new QVBoxLayout(row->row);
    column->setContentsMargins(0, 0, 0, 0);
    auto* line = new QHBoxLayout;
    row->name = new QLabel(label);
    row->value = new QLabel;
    line->addWidget(row->name);
    line->addStretch();
    line->addWidget(row->value);
    column->addLayout(line);
    row->slider = new QSlider(Qt::Horizontal);
    row->slider->setRange(0, steps);
    column->addWidget(row->slider);
    layout->addWidget(row->row);
    SliderRow* r = row.get();
    connect(row->slider, &QSlider::valueChanged, this, [this, r](int step) {
        if (refreshing_) {
            return;
        }
        const double value = r->minimum + (r->maximum - r->minimum) * step / r->steps;
        updatePreviewSetting([r, value] { r->write(value); });
    });
    sliders_.push_back(std::move(row));
}

QWidget* ContourDetectionDialog::buildControls() {
    auto* panel = new QWidget;
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 8, 0);

    layout->addWidget(new QLabel(QStringLiteral("Camera")));
    cameraBox_ = new QComboBox;
    connect(cameraBox_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && std::size_t(index) < cameraList_.size()) {
            selectCamera(cameraList_[std::size_t(index)], true);
        }
    });
    layout->addWidget(cameraBox_);

    layout->addWidget(new QLabel(QStringLiteral("Methode detection")));
    algorithmBox_ = new QComboBox;
    algorithmBox_->addItem(QStringLiteral("Quarv actuel"), int(ContourDetectionAlgorithm::quarv));
    algorithmBox_->addItem(QStringLiteral("Python/OpenCV-like"),
                           int(ContourDetectionAlgorithm::pythonLike));
    algorithmBox_->addItem(QStringLiteral("OpenCV reel"), int(ContourDetectionAlgorithm::openCv));
    connect(algorithmBox_, &QComboBox::activated, this, [this](int index) {
        const auto algorithm =
            static_cast<ContourDetectionAlgorithm>(algorithmBox_->itemData(index).toInt());
        updatePreviewSetting([this, algorithm] { applyDetectionAlgorithm(settings_, algorithm); });
        preferences_.setValue(QLatin1String(kLastAlgorithmKey), toString(algorithm));
    });
    layout->addWidget(algorithmBox_);

    auto& s = settings_;
    addSlider(
        layout, QStringLiteral("Luminosite"), {}, -100, 100, 200, false,
        [&s] { return s.brightness; }, [&s](double v) { s.brightness = v; }, {});
    addSlider(
        layout, QStringLiteral("Contraste"), {}, -100, 100, 200, false,
        [&s] { return s.contrastPercent; }, [&s](double v) { s.contrastPercent = v; }, {});
    addSlider(
        layout, QStringLiteral("Seuil Canny"), QStringLiteral("Seuil Canny bas"), 10, 200, 190,
        false, [&s] { return s.cannyLow; }, [&s](double v) { s.cannyLow = v; }, {});
    addSlider(
        layout, QStringLiteral("Ecart Canny haut"), {}, 20, 220, 200, true,
        [&s] { return s.cannyHighGap; }, [&s](double v) { s.cannyHighGap = v; },
        [&s] {
            return QStringLiteral("+%1 (%2)")
                .arg(fixed(s.cannyHighGap, 0),
                     fixed(std::clamp(s.cannyLow + s.cannyHighGap, 1.0, 510.0), 0));
        });
    addSlider(
        layout, QStringLiteral("Objets a garder"), QStringLiteral("Contours maximum"), 1, 20, 19,
        false, [&s] { return double(s.maxContours); },
        [&s](double v) { s.maxContours = int(std::lround(v)); },
        [&s] { return QString::number(s.maxContours); });
    addSlider(
        layout, QStringLiteral("Lissage epsilon"), {}, 0, 10, 100, false,
        [&s] { return s.simplifyEpsilon; }, [&s](double v) { s.simplifyEpsilon = v; }, {});

    retrievalBox_ = new QComboBox;
    retrievalBox_->addItem(QStringLiteral("Externes seulement"));
    retrievalBox_->addItem(QStringLiteral("Externes + internes / ilots"));
    connect(retrievalBox_, &QComboBox::activated, this, [this](int index) {
        updatePreviewSetting([this, index] {
            settings_.retrievalMode =
                index == 1 ? ContourRetrievalMode::allContours : ContourRetrievalMode::externalOnly;
        });
    });
    layout->addWidget(retrievalBox_);
    closedSwitch_ = new QCheckBox(QStringLiteral("Importer en contours fermes"));
    connect(closedSwitch_, &QCheckBox::toggled, this, [this](bool on) {
        if (!refreshing_) {
            updatePreviewSetting([this, on] { settings_.importClosed = on; });
        }
    });
    layout->addWidget(closedSwitch_);

    const auto kernelText = [](const int& k) {
        return [&k] { return QStringLiteral("%1x%1").arg(k); };
    };
    addSlider(
        layout, QStringLiteral("Flou gaussien"), {}, 1, 15, 7, true,
        [&s] { return double(s.blurKernel); },
        [&s](double v) { s.blurKernel = oddKernelFromSlider(v); }, kernelText(s.blurKernel));
    addSlider(
        layout, QStringLiteral("Sigma flou"), {}, 0.2, 4, 38, true, [&s] { return s.blurSigma; },
        [&s](double v) { s.blurSigma = v; }, {});
    addSlider(
        layout, QStringLiteral("Fermeture morpho"), {}, 1, 25, 12, true,
        [&s] { return double(s.closeKernel); },
        [&s](double v) { s.closeKernel = oddKernelFromSlider(v); }, kernelText(s.closeKernel));
    addSlider(
        layout, QStringLiteral("Resolution analyse"), {}, 600, 3000, 24, true,
        [&s] { return double(s.maxAnalysisSize); },
        [&s](double v) { s.maxAnalysisSize = int(std::lround(v)); },
        [&s] { return QStringLiteral("%1px").arg(s.maxAnalysisSize); });
    addSlider(
        layout, QStringLiteral("Aire mini contour"), {}, 0, 500, 100, true,
        [&s] { return s.minContourArea; }, [&s](double v) { s.minContourArea = v; },
        [&s] { return fixed(s.minContourArea, 0); });
    addSlider(
        layout, QStringLiteral("Marge ignoree"), {}, 0, 80, 80, true,
        [&s] { return double(s.borderMargin); },
        [&s](double v) { s.borderMargin = int(std::lround(v)); },
        [&s] { return QStringLiteral("%1px").arg(s.borderMargin); });
    rejectBorderSwitch_ = new QCheckBox(QStringLiteral("Rejeter contours au bord"));
    connect(rejectBorderSwitch_, &QCheckBox::toggled, this, [this](bool on) {
        if (!refreshing_) {
            updatePreviewSetting([this, on] { settings_.rejectBorderContours = on; });
        }
    });
    layout->addWidget(rejectBorderSwitch_);
    // The switches sit after the sliders they belong with.
    layout->insertWidget(layout->indexOf(sliders_[5]->row) + 1, retrievalBox_);
    layout->insertWidget(layout->indexOf(retrievalBox_) + 1, closedSwitch_);

    layout->addWidget(new QLabel(QStringLiteral("Echelle mm / pixel")));
    auto* scaleRow = new QHBoxLayout;
    mmPerPixelField_ = new QLineEdit(QStringLiteral("0.178"));
    mmPerPixelField_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    connect(mmPerPixelField_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (const auto value = readPositiveDecimal(text)) {
            setMmPerPixel(*value, false);
        }
    });
    scaleRow->addWidget(mmPerPixelField_);
    scaleRow->addWidget(new QLabel(QStringLiteral("mm/px")));
    layout->addLayout(scaleRow);

    layout->addWidget(buildCalibrationBox());
    layout->addWidget(buildOpenCvBox());

    mirrorSwitch_ = new QCheckBox(QStringLiteral("Correction miroir photo"));
    connect(mirrorSwitch_, &QCheckBox::toggled, this, [this](bool on) {
        if (!refreshing_) {
            mirrorCorrection_ = on;
            renormalizeCurrentCapture();
            refresh();
        }
    });
    layout->addWidget(mirrorSwitch_);
    heatmapSwitch_ = new QCheckBox(QStringLiteral("Visualiser zones px/mm"));
    heatmapSwitch_->setToolTip(QStringLiteral("Gradient selon l'echelle locale du damier"));
    connect(heatmapSwitch_, &QCheckBox::toggled, this, [this](bool on) {
        if (!refreshing_) {
            showScaleHeatmap_ = on;
            refresh();
        }
    });
    layout->addWidget(heatmapSwitch_);
    layout->addWidget(new QLabel(QStringLiteral("Gradient selon l'echelle locale du damier")));

    auto* refreshCameras = new QPushButton(QStringLiteral("Rafraichir cameras"));
    refreshCameras->setAutoDefault(false);
    connect(refreshCameras, &QPushButton::clicked, this, [this] { loadCameras(); });
    layout->addWidget(refreshCameras);
    layout->addStretch();
    return panel;
}

QWidget* ContourDetectionDialog::buildCalibrationBox() {
    auto* box = framedBox();
    auto* layout = new QVBoxLayout(box);
    calibrationModeSwitch_ = new QCheckBox(QStringLiteral("Calibration px/mm"));
    connect(calibrationModeSwitch_, &QCheckBox::toggled, this, [this](bool on) {
        if (refreshing_) {
            return;
        }
        calibrationMode_ = on;
        if (!on) {
            calibrationHover_.reset();
        }
        status_ = on ? QStringLiteral("Clique deux points sur la photo capturee.") : QString();
        refresh();
    });
    layout->addWidget(calibrationModeSwitch_);
    auto* distanceRow = new QHBoxLayout;
    distanceRow->addWidget(new QLabel(QStringLiteral("Distance reelle")));
    distanceField_ = new QLineEdit;
    distanceField_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    connect(distanceField_, &QLineEdit::textEdited, this, [this] { tryApplyCalibration(); });
    distanceRow->addWidget(distanceField_);
    distanceRow->addWidget(new QLabel(QStringLiteral("mm")));
    layout->addLayout(distanceRow);
    auto* pointsRow = new QHBoxLayout;
    pointCount_ = new QLabel;
    clearPointsButton_ = new QPushButton(QStringLiteral("Effacer"));
    clearPointsButton_->setFlat(true);
    clearPointsButton_->setAutoDefault(false);
    connect(clearPointsButton_, &QPushButton::clicked, this, [this] {
        calibrationPoints_.clear();
        status_ = QStringLiteral("Points de calibration effaces.");
        refresh();
    });
    pointsRow->addWidget(pointCount_);
    pointsRow->addStretch();
    pointsRow->addWidget(clearPointsButton_);
    layout->addLayout(pointsRow);
    return box;
}

QWidget* ContourDetectionDialog::buildOpenCvBox() {
    auto* box = framedBox();
    auto* layout = new QVBoxLayout(box);
    auto* title = new QHBoxLayout;
    title->addWidget(new QLabel(QStringLiteral("Calibration OpenCV")));
    title->addStretch();
    loadCalibrationButton_ = new QToolButton;
    loadCalibrationButton_->setIcon(materialIcon(QStringLiteral("folder_open")));
    loadCalibrationButton_->setToolTip(QStringLiteral("Charger calibration"));
    connect(loadCalibrationButton_, &QToolButton::clicked, this,
            [this] { loadOpenCvCalibration(); });
    title->addWidget(loadCalibrationButton_);
    layout->addLayout(title);
    opticalSwitch_ = new QCheckBox(QStringLiteral("Correction optique"));
    connect(opticalSwitch_, &QCheckBox::toggled, this, [this](bool on) {
        if (!refreshing_) {
            useOpenCvCalibration_ = on;
            renormalizeCurrentCapture();
            refresh();
        }
    });
    layout->addWidget(opticalSwitch_);
    opticalSummary_ = new QLabel;
    opticalSummary_->setWordWrap(true);
    opticalSummary_->setMaximumHeight(2 * opticalSummary_->fontMetrics().lineSpacing() + 2);
    layout->addWidget(opticalSummary_);
    layout->addWidget(new QLabel(QStringLiteral("Conversion px/mm")));
    mappingBox_ = new QComboBox;
    mappingBox_->addItem(QStringLiteral("Manuelle uniforme"));
    mappingBox_->addItem(QStringLiteral("Homographie"));
    mappingBox_->addItem(QStringLiteral("Zones px/mm"));
    connect(mappingBox_, &QComboBox::activated, this, [this](int index) {
        mappingMode_ = static_cast<MetricMappingMode>(index);
        renormalizeCurrentCapture();
        refresh();
    });
    layout->addWidget(mappingBox_);
    localScaleHint_ = new QLabel(
        QStringLiteral("Recalibre avec l\u2019assistant camera pour generer les zones px/mm."));
    localScaleHint_->setWordWrap(true);
    localScaleHint_->setStyleSheet(QStringLiteral("color: grey; font-size: 11px;"));
    layout->addWidget(localScaleHint_);
    return box;
}

// Brings every control in line with the state and redraws the preview.
void ContourDetectionDialog::refresh() {
    refreshing_ = true;
    const bool other = settings_.algorithm != ContourDetectionAlgorithm::quarv;
    cameraBox_->clear();
    for (std::size_t i = 0; i < cameraList_.size(); ++i) {
        cameraBox_->addItem(cameraLabel(i));
        if (selectedCamera_ && cameraList_[i] == *selectedCamera_) {
            cameraBox_->setCurrentIndex(int(i));
        }
    }
    if (!selectedCamera_) {
        cameraBox_->setCurrentIndex(-1);
    }
    algorithmBox_->setCurrentIndex(algorithmBox_->findData(int(settings_.algorithm)));
    for (const auto& row : sliders_) {
        row->row->setVisible(!row->otherPipelinesOnly || other);
        row->name->setText(other && !row->otherLabel.isEmpty() ? row->otherLabel : row->label);
        if (row->label == QLatin1String("Objets a garder")) {
            row->maximum = other ? 50 : 20;
            row->steps = other ? 49 : 19;
            row->slider->setRange(0, row->steps);
        }
        const double position =
            (row->read() - row->minimum) / (row->maximum - row->minimum) * row->steps;
        row->slider->setValue(int(std::lround(std::clamp(position, 0.0, double(row->steps)))));
        row->value->setText(row->text());
    }
    retrievalBox_->setVisible(other);
    retrievalBox_->setCurrentIndex(settings_.retrievalMode == ContourRetrievalMode::allContours);
    closedSwitch_->setVisible(other);
    closedSwitch_->setChecked(settings_.importClosed);
    rejectBorderSwitch_->setVisible(other);
    rejectBorderSwitch_->setChecked(settings_.rejectBorderContours);

    calibrationModeSwitch_->setChecked(calibrationMode_);
    distanceField_->setEnabled(calibrationMode_);
    pointCount_->setText(QStringLiteral("%1 / 2 point(s)").arg(calibrationPoints_.size()));
    clearPointsButton_->setEnabled(!calibrationPoints_.empty());

    const bool loaded = calibration_.has_value();
    opticalSwitch_->setChecked(useOpenCvCalibration_ && loaded);
    opticalSwitch_->setEnabled(loaded);
    opticalSummary_->setText(loaded ? calibrationSummary(*calibration_)
                                    : QStringLiteral("Aucune calibration chargee"));
    auto* model = qobject_cast<QStandardItemModel*>(mappingBox_->model());
    model->item(1)->setEnabled(loaded && hasHomography(*calibration_));
    const bool local = loaded && calibration_->hasLocalScaleField();
    model->item(2)->setEnabled(local);
    model->item(2)->setText(local ? QStringLiteral("Zones px/mm")
                                  : QStringLiteral("Zones px/mm indisponible"));
    mappingBox_->setCurrentIndex(int(mappingMode_));
    localScaleHint_->setVisible(loaded && !local);
    mirrorSwitch_->setChecked(mirrorCorrection_);
    const bool heatmapAvailable = hasPhoto() && localScaleHeatmapMapper() != nullptr;
    heatmapSwitch_->setEnabled(heatmapAvailable);
    heatmapSwitch_->setChecked(showScaleHeatmap_ && heatmapAvailable);

    statusLabel_->setText(status_);
    captureButton_->setText(hasPhoto() ? QStringLiteral("Liberer live view")
                                       : QStringLiteral("Prise de vue"));
    detectButton_->setEnabled(hasPhoto() && !detecting_);
    detectButton_->setText(detecting_ ? QStringLiteral("...") : QStringLiteral("Detecter"));
    watermarkBox_->setEnabled(hasPhoto());
    watermarkBox_->setChecked(importPhotoAsWatermark_);
    importButton_->setEnabled(detection_ && !detection_->shapes.empty());
    refreshing_ = false;
    preview_->update();
}

// --- Cameras and photos ---------------------------------------------------

void ContourDetectionDialog::loadPreferences() {
    const QString name = preferences_.value(QLatin1String(kLastCameraKey)).toString().trimmed();
    if (!name.isEmpty()) {
        preferredCameraName_ = name;
    }
    if (const auto algorithm = parseDetectionAlgorithm(
            preferences_.value(QLatin1String(kLastAlgorithmKey)).toString())) {
        applyDetectionAlgorithm(settings_, *algorithm);
    }
}

void ContourDetectionDialog::loadCameras(std::function<void()> then) {
    loadingCameras_ = true;
    status_.clear();
    refresh();
    try {
        cameraList_ = cameraService_.listCameras();
    } catch (const std::exception& error) {
        status_ = QStringLiteral("Camera indisponible: ") + errorMessage(error);
        loadingCameras_ = false;
        refresh();
        if (then) {
            then();
        }
        return;
    }
    if (cameraList_.empty()) {
        status_ = QStringLiteral("Aucune camera detectee.");
        loadingCameras_ = false;
        refresh();
        if (then) {
            then();
        }
        return;
    }
    CameraDescription chosen = cameraList_.front();
    if (preferredCameraName_ && !preferredCameraName_->isEmpty()) {
        for (const CameraDescription& camera : cameraList_) {
            if (camera.name == *preferredCameraName_) {
                chosen = camera;
                break;
            }
        }
    }
    selectCamera(chosen, false, std::move(then));
}

void ContourDetectionDialog::selectCamera(const CameraDescription& camera, bool remember,
                                          std::function<void()> then) {
    selectedCamera_ = camera;
    loadingCameras_ = true;
    camera_.reset();
    camera_ = cameraService_.open(camera);
    connect(camera_.get(), &CameraHandle::previewFrameChanged, preview_,
            qOverload<>(&QWidget::update));
    refresh();
    // The handle belongs to the dialog: when either is gone, the answer never
    // comes.
    camera_->initialize(
        [this, camera, remember, then = std::move(then)](std::optional<CameraError> error) {
            if (error) {
                status_ = QStringLiteral("Initialisation camera impossible: ") + error->text();
            } else {
                preferredCameraName_ = camera.name;
                status_.clear();
                if (remember) {
                    preferences_.setValue(QLatin1String(kLastCameraKey), camera.name);
                }
            }
            loadingCameras_ = false;
            refresh();
            if (then) {
                then();
            }
        });
}

void ContourDetectionDialog::toggleCaptureLiveView() {
    if (hasPhoto()) {
        releaseLiveView();
    } else {
        capture();
    }
}

void ContourDetectionDialog::capture() {
    if (!camera_ || !camera_->isInitialized()) {
        return;
    }
    camera_->takePicture([this](CameraPicture picture) {
        if (picture.error) {
            status_ = QStringLiteral("Capture impossible: ") + picture.error->text();
            refresh();
            return;
        }
        const auto raw =
            readPictureAndDelete(picture.path, QStringLiteral("[Quarv detection camera]"));
        if (!raw) {
            status_ = QStringLiteral("Capture impossible: photo illisible ") + picture.path;
            refresh();
            return;
        }
        setCapture(*raw);
        status_ = QStringLiteral("Photo capturee. Lance la detection.");
        refresh();
    });
}

void ContourDetectionDialog::setCapture(const QByteArray& raw) {
    const NormalizedCapture capture = normalizeCapturedBytes(
        raw, useOpenCvCalibration_ && calibration_ ? &*calibration_ : nullptr, mirrorCorrection_,
        previewAspectRatio());
    rawCaptureBytes_ = raw;
    imageBytes_ = capture.bytes;
    photo_ = decodeImageLimited(capture.bytes);
    capturePixelMapper_ = capture.pixelMapper;
    captureMirrored_ = capture.mirrored;
    imageSize_ = capture.size.isEmpty() ? std::optional<QSizeF>(QSizeF(0, 0))
                                        : std::optional<QSizeF>(capture.size);
    detection_.reset();
    clearPhotoMarks();
}

void ContourDetectionDialog::clearPhotoMarks() {
    calibrationPoints_.clear();
    calibrationHover_.reset();
}

void ContourDetectionDialog::releaseLiveView() {
    debounce_.stop();
    rawCaptureBytes_.reset();
    imageBytes_.reset();
    photo_ = QImage();
    capturePixelMapper_ = nullptr;
    captureMirrored_ = false;
    imageSize_.reset();
    detection_.reset();
    clearPhotoMarks();
    status_ = QStringLiteral("Live view liberee.");
    refresh();
}

void ContourDetectionDialog::renormalizeCurrentCapture() {
    if (!rawCaptureBytes_) {
        return;
    }
    const QByteArray raw = *rawCaptureBytes_;
    updatePreviewSetting([this, raw] { setCapture(raw); });
}

// --- Detection --------------------------------------------------------------

void ContourDetectionDialog::updatePreviewSetting(const std::function<void()>& change) {
    change();
    refresh();
    if (!hasPhoto()) {
        return;
    }
    debounce_.start();
}

void ContourDetectionDialog::runDetection(bool showProgress) {
    if (!imageBytes_) {
        return;
    }
    detecting_ = true;
    if (showProgress) {
        status_ = QStringLiteral("Detection en cours...");
    }
    refresh();
    try {
        ContourVectorizerSettings settings = settings_;
        if (const PointMapper mapper = metricPixelMapper()) {
            settings.pixelMapper = [mapper](QPointF p) -> std::optional<QPointF> {
                return mapper(p);
            };
        }
        ContourVectorizationResult result = vectorizer_.vectorizeBytes(*imageBytes_, settings);
        status_ = result.shapes.empty()
                      ? QStringLiteral("Aucun contour detecte.")
                      : QStringLiteral("%1 contour(s) detecte(s).").arg(result.shapes.size());
        detection_ = std::move(result);
    } catch (const std::exception& error) {
        status_ = QStringLiteral("Detection impossible: ") + errorMessage(error);
    }
    detecting_ = false;
    refresh();
}

void ContourDetectionDialog::setMmPerPixel(double value, bool updateTextField) {
    if (!(value > 0)) {
        return;
    }
    updatePreviewSetting([this, value, updateTextField] {
        settings_.mmPerPixel = value;
        if (updateTextField) {
            mmPerPixelField_->setText(fixed(value, 4));
            mmPerPixelField_->setCursorPosition(int(mmPerPixelField_->text().size()));
        }
    });
}

// --- Two-point scale --------------------------------------------------------

void ContourDetectionDialog::handleCalibrationTap(QPointF position, QSizeF boxSize) {
    if (!calibrationMode_) {
        return;
    }
    if (!hasPhoto() || !imageSize_ || imageSize_->isEmpty() || boxSize.isEmpty()) {
        status_ = QStringLiteral("Prends une photo avant de calibrer.");
        refresh();
        return;
    }
    const double w = imageSize_->width(), h = imageSize_->height();
    const QPointF point(std::clamp(position.x() / boxSize.width() * w, 0.0, w),
                        std::clamp(position.y() / boxSize.height() * h, 0.0, h));
    if (calibrationPoints_.size() >= 2) {
        calibrationPoints_.clear();
    }
    calibrationPoints_.push_back(point);
    status_ = calibrationPoints_.size() == 1
                  ? QStringLiteral("Point 1 place. Clique le deuxieme point.")
                  : QStringLiteral("Deux points places. Entre la distance reelle en mm.");
    refresh();
    tryApplyCalibration();
}

void ContourDetectionDialog::updateCalibrationHover(std::optional<QPointF> position,
                                                    QSizeF boxSize) {
    if (calibrationMode_ && hasPhoto()) {
        calibrationHover_ =
            position
                ? std::optional<QPointF>(QPointF(std::clamp(position->x(), 0.0, boxSize.width()),
                                                 std::clamp(position->y(), 0.0, boxSize.height())))
                : std::nullopt;
    } else if (calibrationHover_) {
        calibrationHover_.reset();
    } else {
        return;
    }
    preview_->update();
}

void ContourDetectionDialog::tryApplyCalibration() {
    if (calibrationPoints_.size() != 2) {
        return;
    }
    const auto distance = readPositiveDecimal(distanceField_->text());
    if (!distance) {
        return;
    }
    const double d = std::hypot(calibrationPoints_[1].x() - calibrationPoints_[0].x(),
                                calibrationPoints_[1].y() - calibrationPoints_[0].y());
    if (!(d > 0)) {
        return;
    }
    const double scale = *distance / d;
    setMmPerPixel(scale);
    status_ = QStringLiteral("Calibration appliquee: %1 mm/px.").arg(fixed(scale, 4));
    refresh();
}

// --- Calibration files ------------------------------------------------------

void ContourDetectionDialog::loadDefaultOpenCvCalibration() {
    const QString stored =
        preferences_.value(QLatin1String(kCalibrationPathKey)).toString().trimmed();
    QStringList candidates;
    if (!stored.isEmpty()) {
        candidates << stored;
    }
    const QString atDefaultPlace = QDir::current().filePath(
        QStringLiteral("calibration_capture/quarv_camera_calibration.json"));
    if (atDefaultPlace != stored) {
        candidates << atDefaultPlace;
    }
    for (const QString& candidate : candidates) {
        if (!QFileInfo::exists(candidate)) {
            continue;
        }
        try {
            OpenCvCameraCalibration calibration =
                OpenCvCameraCalibration::fromJsonString(readUtf8File(candidate));
            const QString summary = calibration.summary();
            applyOpenCvCalibration(std::move(calibration),
                                   QStringLiteral("Calibration par defaut chargee: ") + summary,
                                   candidate);
        } catch (const std::exception& error) {
            status_ = QStringLiteral("Calibration par defaut invalide: ") + errorMessage(error);
            refresh();
        }
        return;
    }
    if (!stored.isEmpty()) {
        status_ = QStringLiteral("Calibration par defaut introuvable: ") + stored;
        refresh();
    }
}

void ContourDetectionDialog::loadOpenCvCalibration() {
    const std::optional<QString> path =
        chooseCalibrationFile_ ? chooseCalibrationFile_() : std::nullopt;
    if (!path) {
        return;
    }
    try {
        OpenCvCameraCalibration calibration =
            OpenCvCameraCalibration::fromJsonString(readUtf8File(*path));
        const QString summary = calibration.summary();
        applyOpenCvCalibration(std::move(calibration),
                               QStringLiteral("Calibration chargee: ") + summary, *path);
    } catch (const std::exception& error) {
        status_ = QStringLiteral("Calibration OpenCV invalide: ") + errorMessage(error);
        refresh();
    }
}

void ContourDetectionDialog::applyOpenCvCalibration(OpenCvCameraCalibration calibration,
                                                    const QString& status, const QString& path) {
    mappingMode_ = preferredMappingMode(calibration);
    calibration_ = std::move(calibration);
    useOpenCvCalibration_ = true;
    status_ = status;
    rememberContourDetectionCalibrationPath(preferences_, path);
    renormalizeCurrentCapture();
    refresh();
}

void ContourDetectionDialog::importContours() {
    if (!detection_ || detection_->shapes.empty()) {
        return;
    }
    result_ = ContourDetectionImportResult{detection_->shapes, buildWatermarkImport()};
    accept();
}

}  // namespace quarv
