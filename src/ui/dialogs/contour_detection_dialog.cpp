/*
 * Shows the capture screen of a ContourDetectionModel and passes the user's actions to it. Control
 * runs in a loop: a widget signal calls a setter or command of the model, the model's change
 * callback runs refresh(), and refresh() rewrites the controls from the model, while a second
 * callback only repaints the preview. The flag refreshing_ breaks that loop for signals that also
 * fire on changes made by code. CapturePreview draws from the same model and sends it mouse
 * positions relative to the picture. The widgets must exist before the callbacks are set, and
 * importContours() is what closes the dialog with a result.
 */
#include "ui/dialogs/contour_detection_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QStandardItemModel>
#include <QToolButton>

#include "ui/dialogs/capture_overlays.h"
#include "ui/dialogs/dialog_header.h"
#include "ui/material_icon.h"

namespace quarv {

using namespace contour_capture;

namespace {

// The order must match the numeric values of the enum, counted from 0: the mapping box is filled
// in this order, and its row index is then cast to a MetricMappingMode and back.
constexpr MetricMappingMode kMappingModes[] = {
    MetricMappingMode::manual, MetricMappingMode::homography, MetricMappingMode::localScale};

// Returns a box without a parent; it gets its owner when the caller adds it to a layout that
// belongs to a widget.
QFrame* framedBox() {
    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("framedBox"));
    // The object name limits the style to this frame. A bare QFrame rule would also put a border
    // around the labels inside, since QLabel derives from QFrame.
    box->setStyleSheet(
        QStringLiteral("#framedBox { border: 1px solid #DADCE0; border-radius: 8px; }"));
    return box;
}

}  // namespace

// The live picture, or the photo with its layers, in a box of the preview's
// aspect ratio.
class CapturePreview : public QWidget {
  public:
    explicit CapturePreview(ContourDetectionModel& model) : model_(model) {
        // Without tracking, Qt sends move events only while a button is held, and the magnifier
        // and cursor could not follow a free pointer.
        setMouseTracking(true);
        setMinimumSize(320, 240);
    }

    // Largest rectangle of the preview's aspect ratio that fits the widget, centred. It tries the
    // full width first and falls back to the full height: with a ratio of 4:3 in a widget of 800
    // by 500, the first try is 800 by 600, which is too high, so the box becomes about 666.7 by
    // 500 with its left edge at about 66.7. Painting and mouse handling both use it, so a click
    // lands on what is drawn there. The ratio must not be zero.
    QRectF box() const {
        const double ratio = model_.previewAspectRatio();
        QSizeF size(width(), width() / ratio);
        if (size.height() > height()) {
            size = QSizeF(height() * ratio, height());
        }
        return QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    }

  protected:
    // The states are tested in order of precedence: loading hides everything, a placeholder text
    // replaces the picture, and without a photo the live frame is drawn. Only the last case paints
    // the photo with its layers.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const auto& s = model_.settings();
        if (model_.previewLoading()) {
            return;  // the loading indicator turns in the middle
        }
        if (const std::optional<QString> placeholder = model_.previewPlaceholder()) {
            painter.drawText(rect(), Qt::AlignCenter, *placeholder);
            return;
        }
        if (!model_.hasPhoto()) {
            // Reached only when the model gives no placeholder, so the model has to supply one
            // whenever there is neither a photo nor a camera.
            const CameraHandle* camera = model_.camera();
            paintFramed(painter, [&](QPainter& p, QSizeF size) {
                // The live picture gets the flip the photo will get, so that
                // what is framed here is what is imported.
                const QImage frame =
                    camera->previewFrame()
                        .mirrored(model_.mirrorCorrection(), false)
                        .scaled(size.toSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                // The filter runs on the frame already scaled to the box, so its cost follows the
                // size on screen and not the camera's resolution.
                p.drawImage(QPointF(0, 0),
                            capture_overlays::filtered(frame, s.brightness, s.contrastPercent));
            });
            return;
        }
        paintFramed(painter, [&](QPainter& p, QSizeF size) { paintPhotoStack(p, size); });
    }

    // Taps count only on the photo itself, not on the live picture or the empty margins. The model
    // gets the position relative to the box together with the box size, so that it can convert to
    // photo pixels at any window size: with the box starting at x = 66, a click at x = 366 arrives
    // as 300.
    void mousePressEvent(QMouseEvent* event) override {
        const QRectF b = box();
        if (model_.hasPhoto() && b.contains(event->position())) {
            model_.handleCalibrationTap(event->position() - b.topLeft(), b.size());
        }
    }
    // The hover position is reported even without calibration mode; paintPhotoStack() decides
    // whether a magnifier shows. Outside the box the hover is cleared, otherwise the magnifier
    // would stay at the last point.
    void mouseMoveEvent(QMouseEvent* event) override {
        const QRectF b = box();
        if (b.contains(event->position())) {
            model_.updateCalibrationHover(event->position() - b.topLeft(), b.size());
        } else {
            model_.updateCalibrationHover(std::nullopt, b.size());
        }
        setCursor(model_.calibrationMode() ? Qt::CrossCursor : Qt::ArrowCursor);
    }
    // A pointer that leaves the widget sends no further move event, so the hover has to be cleared
    // here too.
    void leaveEvent(QEvent*) override { model_.updateCalibrationHover(std::nullopt, box().size()); }

  private:
    // Runs `paint` with the origin moved to the box's top left corner and everything clipped to
    // its rounded outline, so the callers draw from (0, 0) up to the size they are given. The
    // black fill shows wherever they leave a gap. save() and restore() keep the clip and the shift
    // from leaking to later drawing.
    template <typename Paint>
    void paintFramed(QPainter& painter, Paint paint) {
        const QRectF b = box();
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(b, 8, 8);
        // The clip has to be set before the translation, because its path is in widget
        // coordinates.
        painter.setClipPath(clip);
        painter.fillRect(b, Qt::black);
        painter.translate(b.topLeft());
        paint(painter, b.size());
        painter.restore();
    }

    // Draws from bottom to top: photo, heatmap, contours, calibration points, magnifier. The order
    // matters, since each layer covers those before it and the points must stay visible over the
    // contours.
    void paintPhotoStack(QPainter& painter, QSizeF size) {
        const auto& s = model_.settings();
        const auto& detection = model_.detection();
        const QSizeF photoSize = model_.photoSize();
        const QImage& photo = model_.photo();
        if (!photo.isNull()) {
            const QImage shown =
                photo.scaled(size.toSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            painter.drawImage(QPointF(0, 0),
                              capture_overlays::filtered(shown, s.brightness, s.contrastPercent));
        }
        // A photo size of zero would leave the heatmap no scale from photo to box, so that layer
        // is skipped.
        if (model_.showScaleHeatmap() && photoSize.width() > 0 && photoSize.height() > 0) {
            capture_overlays::paintScaleHeatmap(painter, size, photoSize,
                                                model_.localScaleHeatmapMapper());
        }
        if (detection) {
            // The contours are in pixels of the image the detection ran on, so its own size is
            // passed as their reference and not photoSize.
            capture_overlays::paintContours(painter, size,
                                            QSizeF(detection->widthPx, detection->heightPx),
                                            detection->contoursPx, model_.importClosed());
        }
        capture_overlays::paintCalibrationPoints(
            painter, size, photoSize, model_.calibrationPoints(), model_.calibrationMode());
        if (model_.calibrationMode() && model_.calibrationHover() && !photo.isNull()) {
            // The magnifier gets the photo at full resolution and not the scaled copy, so that
            // enlarging it brings out real detail. It goes through the same filter, so its colours
            // match the picture around it.
            capture_overlays::paintMagnifier(
                painter, size, capture_overlays::filtered(photo, s.brightness, s.contrastPercent),
                *model_.calibrationHover());
        }
    }

    ContourDetectionModel& model_;
};

// The order of steps is fixed: buildLayout() reads labels and slider specs from the model, and
// both callbacks use widgets that buildLayout() creates. The final refresh() shows the model's
// starting state, as no callback was set to announce it.
ContourDetectionDialog::ContourDetectionDialog(CameraService& cameras, QSettings& preferences,
                                               ChooseFile chooseCalibrationFile, QWidget* parent)
    : QDialog(parent),
      model_(std::make_unique<ContourDetectionModel>(cameras, preferences,
                                                     std::move(chooseCalibrationFile))) {
    setWindowTitle(QStringLiteral("Detection de contour"));
    setModal(true);
    buildLayout();
    model_->setOnChanged([this] { refresh(); });
    model_->setOnPreview([this] { preview_->update(); });
    refresh();
}

ContourDetectionDialog::~ContourDetectionDialog() {
    // Ends the model while the widgets and members its callbacks reach are still alive. Left to
    // the default order it would go after the other members, since it is declared first. The child
    // widgets are deleted later still, by the base class.
    model_.reset();
}

void ContourDetectionDialog::rememberContourDetectionCalibrationPath(QSettings& preferences,
                                                                     const QString& path) {
    // Only forwards, so that callers can store the path without knowing the model's key for it.
    ContourDetectionModel::rememberCalibrationPath(preferences, path);
}

QWidget* ContourDetectionDialog::preview() const {
    return preview_;
}

// Looks the label up in the model's specs and takes the row of the same index, which works because
// sliders_ is filled in spec order. Either of a slider's two labels matches, whichever is on
// screen. An unknown label gives nullptr.
QSlider* ContourDetectionDialog::slider(const QString& label) const {
    const std::vector<ContourDetectionModel::Slider>& specs = model_->sliders();
    for (std::size_t i = 0; i < specs.size(); ++i) {
        if (specs[i].label == label || specs[i].otherLabel == label) {
            return sliders_[i].slider;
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
    // The preview keeps a reference to the model, so the model must exist before it and must not
    // be replaced during the dialog's life.
    preview_ = new CapturePreview(*model_);
    loadingIndicator_ = new BusyIndicator;
    (new QVBoxLayout(preview_))->addWidget(loadingIndicator_, 0, Qt::AlignCenter);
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
    // Caps the label at two lines of text, so that a long status cannot push the footer up: a line
    // spacing of 15 px gives 32 px.
    statusLabel_->setMaximumHeight(2 * statusLabel_->fontMetrics().lineSpacing() + 2);
    captureButton_ = new QPushButton;
    connect(captureButton_, &QPushButton::clicked, this,
            [this] { model_->toggleCaptureLiveView(); });
    detectButton_ = new BusyButton(QStringLiteral("Detecter"));
    detectButton_->setDefault(false);
    // Push buttons in a QDialog are auto-default, so Enter in a number field would press one of
    // them. It is switched off here and on the other push buttons, so that confirming a scale
    // value starts nothing.
    detectButton_->setAutoDefault(false);
    connect(detectButton_, &QPushButton::clicked, this, [this] { model_->runDetection(true); });
    watermarkBox_ = new QCheckBox(QStringLiteral("Image en filigrane"));
    connect(watermarkBox_, &QCheckBox::toggled, this, [this](bool on) {
        // toggled also fires when refresh() calls setChecked(), and without this test the model
        // would be written to in the middle of being read. The other check boxes and the sliders
        // use the same guard.
        if (!refreshing_) {
            model_->setWatermark(on);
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

// Must be called with rising indexes, without gaps, starting at 0: the row is appended to
// sliders_, and refresh() and slider() take sliders_[i] as the row of the model's spec i.
void ContourDetectionDialog::addSlider(QVBoxLayout* layout, std::size_t index) {
    SliderRow row;
    row.row = new QWidget;
    auto* column = new QVBoxLayout(row.row);
    column->setContentsMargins(0, 0, 0, 0);
    auto* line = new QHBoxLayout;
    row.name = new QLabel(model_->sliders()[index].label);
    row.value = new QLabel;
    line->addWidget(row.name);
    line->addStretch();
    line->addWidget(row.value);
    column->addLayout(line);
    row.slider = new QSlider(Qt::Horizontal);
    // The slider works in whole steps from 0; the model turns a step into a value and its text.
    // The range is set before the signal is connected, so building the row reports nothing to the
    // model.
    row.slider->setRange(0, model_->sliders()[index].steps);
    column->addWidget(row.slider);
    layout->addWidget(row.row);
    // The handler captures the index and not the row, because `row` is a local that is copied into
    // the vector below.
    connect(row.slider, &QSlider::valueChanged, this, [this, index](int step) {
        if (!refreshing_) {
            model_->setSliderPosition(index, step);
        }
    });
    sliders_.push_back(row);
}

// Builds the scrolled column from top to bottom. Several rows serve only some detection methods;
// they are all created once, and refresh() hides what does not apply.
QWidget* ContourDetectionDialog::buildControls() {
    auto* panel = new QWidget;
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 8, 0);

    layout->addWidget(new QLabel(QStringLiteral("Camera")));
    cameraBox_ = new QComboBox;
    // activated fires only on a choice by the user, not when refresh() clears and refills the
    // list, so this handler needs no refreshing_ guard. The same goes for the other combo boxes.
    connect(cameraBox_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0) {
            model_->selectCamera(std::size_t(index));
        }
    });
    layout->addWidget(cameraBox_);

    layout->addWidget(new QLabel(QStringLiteral("Methode detection")));
    algorithmBox_ = new QComboBox;
    // Each entry carries its enum value as item data, so the order of the entries is free: the
    // handler reads the data back, and refresh() finds the row with findData().
    algorithmBox_->addItem(QStringLiteral("Quarv actuel"), int(ContourDetectionAlgorithm::quarv));
    algorithmBox_->addItem(QStringLiteral("Python/OpenCV-like"),
                           int(ContourDetectionAlgorithm::pythonLike));
    algorithmBox_->addItem(QStringLiteral("OpenCV reel"), int(ContourDetectionAlgorithm::openCv));
    connect(algorithmBox_, &QComboBox::activated, this, [this](int index) {
        model_->setAlgorithm(
            static_cast<ContourDetectionAlgorithm>(algorithmBox_->itemData(index).toInt()));
    });
    layout->addWidget(algorithmBox_);

    // The first six sliders, the retrieval mode and the closed contours
    // switch, the other sliders, the border switch.
    for (std::size_t i = 0; i < 6; ++i) {
        addSlider(layout, i);
    }
    retrievalLabel_ = new QLabel(QStringLiteral("Type de contours"));
    layout->addWidget(retrievalLabel_);
    retrievalBox_ = new QComboBox;
    retrievalLabel_->setBuddy(retrievalBox_);
    retrievalBox_->addItem(QStringLiteral("Externes seulement"));
    retrievalBox_->addItem(QStringLiteral("Externes + internes / ilots"));
    // Row 1, the second entry, stands for all contours; refresh() maps the mode back to row 0 or
    // 1, so the order of these two entries is fixed.
    connect(retrievalBox_, &QComboBox::activated, this,
            [this](int index) { model_->setAllContours(index == 1); });
    layout->addWidget(retrievalBox_);
    closedSwitch_ = new QCheckBox(QStringLiteral("Importer en contours fermes"));
    connect(closedSwitch_, &QCheckBox::toggled, this, [this](bool on) {
        if (!refreshing_) {
            model_->setImportClosed(on);
        }
    });
    layout->addWidget(closedSwitch_);

    // Starts where the first loop ended, which keeps sliders_ in the same order as the model's
    // specs although other controls sit between the two groups.
    for (std::size_t i = 6; i < model_->sliders().size(); ++i) {
        addSlider(layout, i);
    }
    rejectBorderSwitch_ = new QCheckBox(QStringLiteral("Rejeter contours au bord"));
    connect(rejectBorderSwitch_, &QCheckBox::toggled, this, [this](bool on) {
        if (!refreshing_) {
            model_->setRejectBorderContours(on);
        }
    });
    layout->addWidget(rejectBorderSwitch_);

    layout->addWidget(new QLabel(QStringLiteral("Echelle mm / pixel")));
    auto* scaleRow = new QHBoxLayout;
    mmPerPixelField_ = new QLineEdit(model_->mmPerPixelText());
    mmPerPixelField_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // textEdited fires on typing but not on setText(), so the text refresh() writes does not come
    // back as an input.
    connect(mmPerPixelField_, &QLineEdit::textEdited, this,
            [this](const QString& text) { model_->setMmPerPixelText(text); });
    scaleRow->addWidget(mmPerPixelField_);
    scaleRow->addWidget(new QLabel(QStringLiteral("mm/px")));
    layout->addLayout(scaleRow);

    layout->addWidget(buildCalibrationBox());
    layout->addWidget(buildOpenCvBox());

    mirrorSwitch_ = new QCheckBox(QStringLiteral("Correction miroir photo"));
    connect(mirrorSwitch_, &QCheckBox::toggled, this, [this](bool on) {
        if (!refreshing_) {
            model_->setMirrorCorrection(on);
        }
    });
    layout->addWidget(mirrorSwitch_);
    heatmapSwitch_ = new QCheckBox(QStringLiteral("Visualiser zones px/mm"));
    heatmapSwitch_->setToolTip(QStringLiteral("Gradient selon l'echelle locale du damier"));
    connect(heatmapSwitch_, &QCheckBox::toggled, this, [this](bool on) {
        if (!refreshing_) {
            model_->setShowScaleHeatmap(on);
        }
    });
    layout->addWidget(heatmapSwitch_);
    layout->addWidget(new QLabel(QStringLiteral("Gradient selon l'echelle locale du damier")));

    auto* refreshCameras = new QPushButton(QStringLiteral("Rafraichir cameras"));
    refreshCameras->setAutoDefault(false);
    connect(refreshCameras, &QPushButton::clicked, this, [this] { model_->loadCameras(); });
    layout->addWidget(refreshCameras);
    layout->addStretch();
    return panel;
}

// The switch, the distance and the point count belong together: refresh() enables the distance
// field only in calibration mode, and the clear button only while points exist.
QWidget* ContourDetectionDialog::buildCalibrationBox() {
    auto* box = framedBox();
    auto* layout = new QVBoxLayout(box);
    calibrationModeSwitch_ = new QCheckBox(QStringLiteral("Calibration px/mm"));
    connect(calibrationModeSwitch_, &QCheckBox::toggled, this, [this](bool on) {
        if (!refreshing_) {
            model_->setCalibrationMode(on);
        }
    });
    layout->addWidget(calibrationModeSwitch_);
    auto* distanceRow = new QHBoxLayout;
    distanceRow->addWidget(new QLabel(QStringLiteral("Distance reelle")));
    distanceField_ = new QLineEdit;
    distanceField_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    connect(distanceField_, &QLineEdit::textEdited, this,
            [this](const QString& text) { model_->setDistanceText(text); });
    distanceRow->addWidget(distanceField_);
    distanceRow->addWidget(new QLabel(QStringLiteral("mm")));
    layout->addLayout(distanceRow);
    auto* pointsRow = new QHBoxLayout;
    pointCount_ = new QLabel;
    clearPointsButton_ = new QPushButton(QStringLiteral("Effacer"));
    clearPointsButton_->setFlat(true);
    clearPointsButton_->setAutoDefault(false);
    connect(clearPointsButton_, &QPushButton::clicked, this,
            [this] { model_->clearCalibrationPoints(); });
    pointsRow->addWidget(pointCount_);
    pointsRow->addStretch();
    pointsRow->addWidget(clearPointsButton_);
    layout->addLayout(pointsRow);
    return box;
}

// Groups the loaded calibration, its optical correction and the choice of px/mm conversion. What
// can be used depends on the calibration, so refresh() sets the availability of the switch and of
// each mapping entry.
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
            [this] { model_->loadOpenCvCalibration(); });
    title->addWidget(loadCalibrationButton_);
    layout->addLayout(title);
    opticalSwitch_ = new QCheckBox(QStringLiteral("Correction optique"));
    connect(opticalSwitch_, &QCheckBox::toggled, this, [this](bool on) {
        if (!refreshing_) {
            model_->setOpticalCorrection(on);
        }
    });
    layout->addWidget(opticalSwitch_);
    opticalSummary_ = new QLabel;
    opticalSummary_->setWordWrap(true);
    // Limits the summary to two lines, as for the status label.
    opticalSummary_->setMaximumHeight(2 * opticalSummary_->fontMetrics().lineSpacing() + 2);
    layout->addWidget(opticalSummary_);
    layout->addWidget(new QLabel(QStringLiteral("Conversion px/mm")));
    mappingBox_ = new QComboBox;
    for (const MetricMappingMode mode : kMappingModes) {
        mappingBox_->addItem(model_->mappingLabel(mode));
    }
    // Casts the row index straight to the enum, unlike the algorithm box, which goes through item
    // data. A new mode therefore has to keep the rows and the enum values aligned.
    connect(mappingBox_, &QComboBox::activated, this,
            [this](int index) { model_->setMappingMode(static_cast<MetricMappingMode>(index)); });
    layout->addWidget(mappingBox_);
    localScaleHint_ = new QLabel(
        QStringLiteral("Recalibre avec l\u2019assistant camera pour generer les zones px/mm."));
    localScaleHint_->setWordWrap(true);
    localScaleHint_->setStyleSheet(QStringLiteral("color: grey; font-size: 11px;"));
    layout->addWidget(localScaleHint_);
    return box;
}

// Brings every control in line with the model and redraws the preview.
void ContourDetectionDialog::refresh() {
    const ContourDetectionModel& m = *model_;
    // Set for the whole pass, because setChecked(), setValue() and even setRange() can emit
    // signals whose handlers would write half-updated state into the model. Any early return added
    // below would have to clear it again.
    refreshing_ = true;
    const bool other = m.otherPipeline();
    cameraBox_->clear();
    const std::optional<std::size_t> selected = m.selectedCameraIndex();
    for (std::size_t i = 0; i < m.cameras().size(); ++i) {
        cameraBox_->addItem(m.cameraLabel(i));
        // An empty `selected` never equals an index, so no row is picked in that case.
        if (selected == i) {
            cameraBox_->setCurrentIndex(int(i));
        }
    }
    if (!selected) {
        // A combo box selects its first entry by itself when it is filled, so having no camera
        // selected must be set explicitly.
        cameraBox_->setCurrentIndex(-1);
    }
    algorithmBox_->setCurrentIndex(algorithmBox_->findData(int(m.settings().algorithm)));
    for (std::size_t i = 0; i < sliders_.size(); ++i) {
        const SliderRow& row = sliders_[i];
        row.row->setVisible(m.sliderShown(i));
        row.name->setText(m.sliderName(i));
        // The range goes before the value, since setValue() clamps to the current range: with an
        // old maximum of 10 a position of 25 would end up as 10.
        row.slider->setRange(0, m.sliderSteps(i));
        row.slider->setValue(m.sliderPosition(i));
        row.value->setText(m.sliderText(i));
    }
    retrievalLabel_->setVisible(other);
    retrievalBox_->setVisible(other);
    // The comparison yields false or true, which becomes row 0 or 1.
    retrievalBox_->setCurrentIndex(m.settings().retrievalMode == ContourRetrievalMode::allContours);
    closedSwitch_->setVisible(other);
    closedSwitch_->setChecked(m.settings().importClosed);
    rejectBorderSwitch_->setVisible(other);
    rejectBorderSwitch_->setChecked(m.settings().rejectBorderContours);

    // The text is replaced only when it differs. The user's own typing comes back through this
    // refresh, and setText() would move the cursor to the end at each key.
    if (mmPerPixelField_->text() != m.mmPerPixelText()) {
        mmPerPixelField_->setText(m.mmPerPixelText());
    }
    calibrationModeSwitch_->setChecked(m.calibrationMode());
    distanceField_->setEnabled(m.calibrationMode());
    pointCount_->setText(m.pointCountText());
    clearPointsButton_->setEnabled(!m.calibrationPoints().empty());

    opticalSwitch_->setChecked(m.opticalCorrection());
    opticalSwitch_->setEnabled(m.calibrationLoaded());
    opticalSummary_->setText(m.opticalSummary());
    // QComboBox has no call to disable a single entry; its default item model has one, and the
    // cast relies on that default model being in place.
    auto* items = qobject_cast<QStandardItemModel*>(mappingBox_->model());
    for (const MetricMappingMode mode : kMappingModes) {
        items->item(int(mode))->setEnabled(m.mappingAvailable(mode));
        items->item(int(mode))->setText(m.mappingLabel(mode));
    }
    mappingBox_->setCurrentIndex(int(m.mappingMode()));
    localScaleHint_->setVisible(m.localScaleHintShown());
    mirrorSwitch_->setChecked(m.mirrorCorrection());
    heatmapSwitch_->setEnabled(m.heatmapAvailable());
    heatmapSwitch_->setChecked(m.showScaleHeatmap());

    statusLabel_->setText(m.status());
    captureButton_->setText(m.captureText());
    detectButton_->setEnabled(m.canDetect());
    detectButton_->setBusy(m.detecting());
    watermarkBox_->setEnabled(m.hasPhoto());
    watermarkBox_->setChecked(m.watermark());
    importButton_->setEnabled(m.canImport());
    loadingIndicator_->setVisible(m.previewLoading());
    refreshing_ = false;
    // The preview has no state of its own to compare, so a repaint is requested after every model
    // change.
    preview_->update();
}

// Closes the dialog only when the model produced a result and the optional check raised no
// objection. The model's import must come first, as result() is dereferenced right after it.
void ContourDetectionDialog::importContours() {
    if (!model_->importContours()) {
        return;
    }
    if (importCheck_) {
        if (const std::optional<QString> refusal = importCheck_(*model_->result())) {
            // The reason goes to the model and not to the label, because refresh() overwrites the
            // label with the model's status.
            model_->refuseImport(*refusal);
            return;
        }
    }
    accept();
}

}  // namespace quarv
