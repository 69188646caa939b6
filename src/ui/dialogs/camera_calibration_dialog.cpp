/*
 * Shows a live camera picture beside the controls for capturing a chessboard and computing a
 * camera calibration. The dialog owns a CameraCalibrationModel, and the widgets hold no
 * calibration state of their own: user actions call the model, and its change callback makes
 * refresh() copy the state back into the controls. A second callback, for frames, only repaints
 * the preview, which reads the model directly while painting. The refreshing_ flag keeps the
 * checkboxes from reporting those copies as user input.
 */
#include "ui/dialogs/camera_calibration_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/dialogs/dialog_header.h"

namespace quarv {

namespace {

// Wraps because these hints sit in a side panel of fixed width.
QLabel* small(const QString& text) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: #5F6368; font-size: 11px;"));
    return label;
}

}  // namespace

// The live camera picture with the corners of the last detection and the
// detection badge, in a box of the camera's aspect ratio.
class CalibrationPreview : public QWidget {
  public:
    // Holds only a reference to the model, which the dialog owns. Painting reads from it and
    // changes nothing.
    explicit CalibrationPreview(const CameraCalibrationModel& model) : model_(model) {
        setMinimumSize(320, 240);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (model_.previewLoading()) {
            return;  // the loading indicator turns in the middle
        }
        // A placeholder text replaces the whole picture, so neither corners nor badge are drawn
        // with it. The camera is dereferenced only past this point.
        if (const std::optional<QString> placeholder = model_.previewPlaceholder()) {
            painter.drawText(rect(), Qt::AlignCenter, *placeholder);
            return;
        }
        const CameraHandle* camera = model_.camera();
        const QSizeF preview = camera->previewSize();
        // Finds the largest box with the camera's aspect ratio, by width first and then by height.
        // In a widget 800 x 400, a 640 x 480 preview would need a height of 600, so it is cut to
        // 533 x 400 and centred with about 133 free on each side.
        const double ratio = preview.width() / preview.height();
        QSizeF size(width(), width() / ratio);
        if (size.height() > height()) {
            size = QSizeF(height() * ratio, height());
        }
        const QRectF box(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2),
                         size);
        QPainterPath clip;
        clip.addRoundedRect(box, 8, 8);
        // The clip stays on for the rest of the paint, so the corners and the badge are also cut
        // to the rounded box.
        painter.setClipPath(clip);
        painter.fillRect(box, Qt::black);
        painter.drawImage(box, camera->previewFrame());
        paintCorners(painter, box);
        paintBadge(painter, box);
    }

  private:
    void paintCorners(QPainter& painter, const QRectF& box) {
        const auto& corners = model_.livePoints();
        const QSizeF image = model_.liveImageSize();
        // The image size is needed to scale corner coordinates to the box, so without a positive
        // size nothing is drawn. The negated tests refuse NaN as well.
        if (!model_.boardFound() || corners.empty() || !(image.width() > 0) ||
            !(image.height() > 0)) {
            return;
        }
        static const QColor kCycle[] = {QColor(0x00, 0xE6, 0x76), QColor(0x00, 0xB0, 0xFF),
                                        QColor(0xFF, 0xEA, 0x00), QColor(0xFF, 0x40, 0x81)};
        painter.setPen(Qt::NoPen);
        for (std::size_t i = 0; i < corners.size(); ++i) {
            // cornerPosition() is given only the size of the box, so its top left is added here to
            // reach widget coordinates.
            const QPointF at =
                box.topLeft() + CameraCalibrationModel::cornerPosition(
                                    corners[i], image, box.size(), model_.mirrorLivePoints());
            // A larger translucent black disc under the coloured one keeps the corner visible on
            // both light and dark parts of the picture.
            painter.setBrush(QColor(0, 0, 0, 166));
            painter.drawEllipse(at, 5.5, 5.5);
            // Colours repeat every four corners in list order, so consecutive corners differ:
            // corner 4 takes the first colour again, corner 5 the second.
            painter.setBrush(kCycle[i % 4]);
            painter.drawEllipse(at, 3.8, 3.8);
        }
    }

    void paintBadge(QPainter& painter, const QRectF& box) {
        const QColor state =
            model_.boardFound() ? QColor(0x00, 0xA8, 0x6B) : QColor(0xB2, 0x3B, 0x3B);
        const QString first = model_.badgeTitle();
        const QString second = model_.badgeDetail();
        // Leaves 12 pixels on each side of the box, up to 460 wide: a box of 400 gives 376, one of
        // 640 gives 460. The 20 subtracted for text below is 10 of padding on each side.
        const double width = std::min(460.0, box.width() - 24);
        QFont font = painter.font();
        const QFontMetricsF metrics(font);
        // The detail is measured before anything is drawn, because its wrapped height decides how
        // tall the badge must be.
        const QRectF secondBounds =
            second.isEmpty()
                ? QRectF()
                : metrics.boundingRect(QRectF(0, 0, width - 20, 3 * metrics.lineSpacing()),
                                       Qt::TextWordWrap, second);
        // The height is 8 above, the title line, 8 below and, when there is a detail, its height
        // plus a gap of 4. With a line spacing of 16 and a detail 32 high that makes 68, the
        // detail starting 28 below the top.
        const QRectF badge(
            box.left() + 12, box.top() + 12, width,
            metrics.lineSpacing() + 16 + (second.isEmpty() ? 0 : secondBounds.height() + 4));
        QColor border = state;
        border.setAlphaF(0.85);
        painter.setPen(QPen(border, 1));
        painter.setBrush(QColor(0, 0, 0, 184));
        painter.drawRoundedRect(badge, 8, 8);
        painter.setPen(Qt::white);
        // The title stays on one line and is shortened with an ellipsis, unlike the detail, which
        // wraps.
        painter.drawText(badge.adjusted(10, 8, -10, 0), Qt::AlignLeft | Qt::AlignTop,
                         metrics.elidedText(first, Qt::ElideRight, badge.width() - 20));
        if (!second.isEmpty()) {
            painter.setPen(QColor(255, 255, 255, 178));
            painter.drawText(QRectF(badge.left() + 10, badge.top() + 12 + metrics.lineSpacing(),
                                    width - 20, secondBounds.height()),
                             Qt::TextWordWrap, second);
        }
    }

    const CameraCalibrationModel& model_;
};

// The order matters. The model exists first because buildLayout() reads its texts and hands it to
// the preview; the callbacks are set only once the widgets they touch exist; the last refresh()
// fills the controls with the starting state.
CameraCalibrationDialog::CameraCalibrationDialog(CameraService& cameras, Options options,
                                                 QWidget* parent)
    : QDialog(parent),
      model_(std::make_unique<CameraCalibrationModel>(cameras, std::move(options))) {
    setWindowTitle(QStringLiteral("Assistant calibration camera"));
    setModal(true);
    buildLayout();
    model_->setOnChanged([this] { refresh(); });
    // A new frame repaints the picture only. Going through refresh() would empty and refill the
    // camera list on each frame.
    model_->setOnFrame([this] { preview_->update(); });
    refresh();
}

CameraCalibrationDialog::~CameraCalibrationDialog() {
    // Ends the model here, ahead of the child widgets, which the base class destructor deletes
    // later.
    model_.reset();
}

// --- Layout ---------------------------------------------------------------

void CameraCalibrationDialog::buildLayout() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(18, 18, 18, 18);
    root->addLayout(buildDialogHeader(*this, QStringLiteral("\u25A6"),
                                      QStringLiteral("Assistant calibration camera"),
                                      &QDialog::accept));

    auto* body = new QHBoxLayout;
    body->setSpacing(18);
    preview_ = new CalibrationPreview(*model_);
    loadingIndicator_ = new BusyIndicator;
    (new QVBoxLayout(preview_))->addWidget(loadingIndicator_, 0, Qt::AlignCenter);
    body->addWidget(preview_, 1);

    auto* panel = new QWidget;
    auto* column = new QVBoxLayout(panel);
    column->addWidget(new QLabel(QStringLiteral("Camera")));
    cameraBox_ = new QComboBox;
    // activated fires only when the user picks an entry, not when refresh() refills the list, so
    // this handler needs no refreshing_ check.
    connect(cameraBox_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0) {
            model_->selectCamera(std::size_t(index));
        }
    });
    column->addWidget(cameraBox_);
    auto* corners = new QHBoxLayout;
    // The text is set at construction, before textChanged is connected, so the starting value is
    // not sent back to the model. The input hint only guides on-screen keyboards; it does not
    // restrict what can be typed.
    auto field = [](const QString& text) {
        auto* edit = new QLineEdit(text);
        edit->setInputMethodHints(Qt::ImhDigitsOnly);
        return edit;
    };
    columnsField_ = field(model_->columnsText());
    rowsField_ = field(model_->rowsText());
    // Raw text goes to the model on each keystroke. refresh() does not write to the column, row
    // and square fields, so an update cannot disturb text being typed.
    connect(columnsField_, &QLineEdit::textChanged, this,
            [this](const QString& text) { model_->setColumnsText(text); });
    connect(rowsField_, &QLineEdit::textChanged, this,
            [this](const QString& text) { model_->setRowsText(text); });
    auto* columnsBox = new QVBoxLayout;
    columnsBox->addWidget(new QLabel(QStringLiteral("Coins colonnes")));
    columnsBox->addWidget(columnsField_);
    auto* rowsBox = new QVBoxLayout;
    rowsBox->addWidget(new QLabel(QStringLiteral("Coins lignes")));
    rowsBox->addWidget(rowsField_);
    corners->addLayout(columnsBox);
    corners->addLayout(rowsBox);
    column->addLayout(corners);
    column->addWidget(new QLabel(QStringLiteral("Taille carre")));
    auto* squareRow = new QHBoxLayout;
    squareField_ = field(model_->squareText());
    connect(squareField_, &QLineEdit::textChanged, this,
            [this](const QString& text) { model_->setSquareText(text); });
    // Replaces the digits-only hint from the helper, since a square size in millimetres may need a
    // decimal separator.
    squareField_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    squareRow->addWidget(squareField_);
    squareRow->addWidget(new QLabel(QStringLiteral("mm")));
    column->addLayout(squareRow);

    liveSwitch_ = new QCheckBox(QStringLiteral("Detection live du damier"));
    connect(liveSwitch_, &QCheckBox::toggled, this, [this](bool on) {
        // setChecked() in refresh() also emits toggled. Without this check, showing the model's
        // state would call back into the model as if the user had clicked.
        if (!refreshing_) {
            model_->setLiveDetection(on);
        }
    });
    column->addWidget(liveSwitch_);
    liveSubtitle_ = small(QString());
    column->addWidget(liveSubtitle_);
    mirrorSwitch_ = new QCheckBox(QStringLiteral("Inverser points live"));
    connect(mirrorSwitch_, &QCheckBox::toggled, this, [this](bool on) {
        if (!refreshing_) {
            model_->setMirrorLivePoints(on);
        }
    });
    column->addWidget(mirrorSwitch_);
    column->addWidget(small(QStringLiteral("Aligne les coins OpenCV avec l\u2019image camera.")));

    auto* chooseFolder = new QPushButton(QStringLiteral("Dossier captures"));
    chooseFolder->setAutoDefault(false);
    connect(chooseFolder, &QPushButton::clicked, this, [this] { model_->chooseFolder(); });
    column->addWidget(chooseFolder);
    folderLabel_ = small(QString());
    column->addWidget(folderLabel_);
    auto* countRow = new QHBoxLayout;
    auto* countText = new QVBoxLayout;
    countLabel_ = new QLabel;
    countText->addWidget(countLabel_);
    countText->addWidget(small(QStringLiteral("Minimum 5, idealement 10 a 20 angles varies.")));
    countRow->addLayout(countText, 1);
    auto* recount = new QToolButton;
    recount->setText(QStringLiteral("\u21BB"));
    recount->setToolTip(QStringLiteral("Rafraichir"));
    connect(recount, &QToolButton::clicked, this, [this] { model_->refreshCaptureCount(); });
    countRow->addWidget(recount);
    column->addLayout(countRow);
    auto* openFolder = new QPushButton(QStringLiteral("Ouvrir le dossier"));
    openFolder->setAutoDefault(false);
    connect(openFolder, &QPushButton::clicked, this, [this] { model_->openFolder(); });
    column->addWidget(openFolder);
    jsonLabel_ = new QLabel;
    jsonLabel_->setWordWrap(true);
    // Lets the user select and copy the calibration path.
    jsonLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(jsonLabel_);
    column->addStretch();
    auto* scroll = new QScrollArea;
    scroll->setFixedWidth(340);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(panel);
    body->addWidget(scroll);
    root->addLayout(body, 1);

    auto* footer = new QHBoxLayout;
    statusLabel_ = new QLabel;
    statusLabel_->setWordWrap(true);
    // Room for two lines of text, so a long status message cannot push the preview up.
    statusLabel_->setMaximumHeight(2 * statusLabel_->fontMetrics().lineSpacing() + 2);
    captureButton_ = new BusyButton(QStringLiteral("Capturer damier"));
    // Keeps Enter in one of the number fields from starting a capture; the calibrate button is
    // treated likewise.
    captureButton_->setAutoDefault(false);
    connect(captureButton_, &QPushButton::clicked, this, [this] { model_->captureChessboard(); });
    calibrateButton_ = new BusyButton(QStringLiteral("Calculer calibration"));
    calibrateButton_->setAutoDefault(false);
    connect(calibrateButton_, &QPushButton::clicked, this, [this] { model_->runCalibration(); });
    footer->addWidget(statusLabel_, 1);
    footer->addWidget(captureButton_);
    footer->addWidget(calibrateButton_);
    root->addLayout(footer);
    resize(1100, 760);
}

// Copies the whole model state into the controls rather than tracking what changed, so it can be
// called after any change. It needs buildLayout() to have run.
void CameraCalibrationDialog::refresh() {
    const CameraCalibrationModel& m = *model_;
    // Raised before the first control is touched and lowered after the last, covering both
    // setChecked() calls.
    refreshing_ = true;
    cameraBox_->clear();
    const std::optional<std::size_t> selected = m.selectedCameraIndex();
    for (std::size_t i = 0; i < m.cameras().size(); ++i) {
        cameraBox_->addItem(m.cameraLabel(i));
        // Compares an optional with an index: an empty selection equals none of them, so no entry
        // is set as current here.
        if (selected == i) {
            cameraBox_->setCurrentIndex(int(i));
        }
    }
    liveSwitch_->setChecked(m.liveDetection());
    liveSubtitle_->setText(m.liveDetectionHint());
    mirrorSwitch_->setChecked(m.mirrorLivePoints());
    folderLabel_->setText(m.captureDir());
    countLabel_->setText(m.captureCountText());
    // The label appears only once there is a calibration path; value_or() keeps the text line
    // below valid when there is none.
    jsonLabel_->setVisible(m.lastCalibrationPath().has_value());
    jsonLabel_->setText(QStringLiteral("JSON: ") + m.lastCalibrationPath().value_or(QString()));
    statusLabel_->setText(m.statusText());
    captureButton_->setText(m.captureText());
    captureButton_->setBusy(m.capturing());
    calibrateButton_->setEnabled(!m.calibrating());
    calibrateButton_->setBusy(m.calibrating());
    loadingIndicator_->setVisible(m.previewLoading());
    refreshing_ = false;
    // The badge and corners are painted from the model, so they need a repaint when it changes,
    // even if no new frame arrives.
    preview_->update();
}

}  // namespace quarv
