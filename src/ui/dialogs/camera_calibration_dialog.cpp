#include "ui/dialogs/camera_calibration_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/dialogs/dialog_header.h"
#include "utils/format_error.h"

namespace quarv {

using namespace calibration_capture;

namespace {

// The calibration under way, at most one in the program. A run outlives the
// visit that started it; whichever visit is open when it ends shows its
// result, and the record is then dropped.
struct CalibrationRun {
    int id = 0;
    QString outputPath;
    QFuture<ProcessResult> future;
};

std::optional<CalibrationRun>& calibrationRun() {
    static std::optional<CalibrationRun> run;
    return run;
}

// Raised when the program quits: a calibrator still running is then killed
// with everything it started rather than holding the program's exit.
CancelFlag quitFlag() {
    static const CancelFlag flag = [] {
        auto raised = std::make_shared<std::atomic<bool>>(false);
        if (auto* app = QCoreApplication::instance()) {
            QObject::connect(app, &QCoreApplication::aboutToQuit,
                             [raised] { raised->store(true); });
        }
        return raised;
    }();
    return flag;
}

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
    explicit CalibrationPreview(CameraCalibrationDialog& dialog) : dialog_(dialog) {
        setMinimumSize(320, 240);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const CameraHandle* camera = dialog_.camera();
        if (dialog_.cameraBusy()) {
            painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("..."));
            return;
        }
        if (!camera || !camera->isInitialized() || camera->previewSize().isEmpty()) {
            painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("Aucun flux camera."));
            return;
        }
        const QSizeF preview = camera->previewSize();
        const double ratio = preview.width() / preview.height();
        QSizeF size(width(), width() / ratio);
        if (size.height() > height()) {
            size = QSizeF(height() * ratio, height());
        }
        const QRectF box(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2),
                         size);
        QPainterPath clip;
        clip.addRoundedRect(box, 8, 8);
        painter.setClipPath(clip);
        painter.fillRect(box, Qt::black);
        painter.drawImage(box, camera->previewFrame());
        paintCorners(painter, box);
        paintBadge(painter, box);
    }

  private:
    void paintCorners(QPainter& painter, const QRectF& box) {
        const auto& corners = dialog_.livePoints();
        const QSizeF image = dialog_.liveImageSize();
        if (!dialog_.boardFound() || corners.empty() || !(image.width() > 0) ||
            !(image.height() > 0)) {
            return;
        }
        static const QColor kCycle[] = {QColor(0x00, 0xE6, 0x76), QColor(0x00, 0xB0, 0xFF),
                                        QColor(0xFF, 0xEA, 0x00), QColor(0xFF, 0x40, 0x81)};
        painter.setPen(Qt::NoPen);
        for (std::size_t i = 0; i < corners.size(); ++i) {
            const QPointF at =
                box.topLeft() + CameraCalibrationDialog::cornerPosition(
                                    corners[i], image, box.size(), dialog_.mirrorLivePoints());
            painter.setBrush(QColor(0, 0, 0, 166));
            painter.drawEllipse(at, 5.5, 5.5);
            painter.setBrush(kCycle[i % 4]);
            painter.drawEllipse(at, 3.8, 3.8);
        }
    }

    void paintBadge(QPainter& painter, const QRectF& box) {
        const bool found = dialog_.boardFound();
        const bool detecting = dialog_.previewDetecting();
        const QColor state = found ? QColor(0x00, 0xA8, 0x6B) : QColor(0xB2, 0x3B, 0x3B);
        QString first = detecting ? QStringLiteral("Detection damier...")
                        : found   ? QStringLiteral("\u2714 Damier detecte (%1 coins)")
                                      .arg(dialog_.livePoints().size())
                                : QStringLiteral("\u26A0 Damier non detecte");
        const QString second = !detecting && !found && dialog_.liveFailureMessage()
                                   ? *dialog_.liveFailureMessage()
                                   : QString();
        const double width = std::min(460.0, box.width() - 24);
        QFont font = painter.font();
        const QFontMetricsF metrics(font);
        const QRectF secondBounds =
            second.isEmpty()
                ? QRectF()
                : metrics.boundingRect(QRectF(0, 0, width - 20, 3 * metrics.lineSpacing()),
                                       Qt::TextWordWrap, second);
        const QRectF badge(
            box.left() + 12, box.top() + 12, width,
            metrics.lineSpacing() + 16 + (second.isEmpty() ? 0 : secondBounds.height() + 4));
        QColor border = state;
        border.setAlphaF(0.85);
        painter.setPen(QPen(border, 1));
        painter.setBrush(QColor(0, 0, 0, 184));
        painter.drawRoundedRect(badge, 8, 8);
        painter.setPen(Qt::white);
        painter.drawText(badge.adjusted(10, 8, -10, 0), Qt::AlignLeft | Qt::AlignTop,
                         metrics.elidedText(first, Qt::ElideRight, badge.width() - 20));
        if (!second.isEmpty()) {
            painter.setPen(QColor(255, 255, 255, 178));
            painter.drawText(QRectF(badge.left() + 10, badge.top() + 12 + metrics.lineSpacing(),
                                    width - 20, secondBounds.height()),
                             Qt::TextWordWrap, second);
        }
    }

    CameraCalibrationDialog& dialog_;
};

CameraCalibrationDialog::CameraCalibrationDialog(CameraService& cameras, Options options,
                                                 QWidget* parent)
    : QDialog(parent),
      cameraService_(cameras),
      options_(std::move(options)),
      detector_(options_.detectorOptions),
      log_(options_.clock) {
    setWindowTitle(QStringLiteral("Assistant calibration camera"));
    setModal(true);
    captureDir_ = options_.captureFolder.isEmpty()
                      ? QDir::current().filePath(QString::fromLatin1(kCaptureFolderName))
                      : options_.captureFolder;
    buildLayout();
    followCalibrationRun();
    refresh();
    QTimer::singleShot(0, this, [this] {
        loadCameras();
        refreshCaptureCount();
        scheduleDetection(0);
    });
}

CameraCalibrationDialog::~CameraCalibrationDialog() {
    camera_.reset();
}

QString CameraCalibrationDialog::tr(const QString& french, const QString& english) const {
    return options_.tr ? options_.tr(french, english) : french;
}

QString CameraCalibrationDialog::cameraLabel(std::size_t index) const {
    return quarv::cameraLabel(index, cameraList_.at(index).facing);
}

QPointF CameraCalibrationDialog::cornerPosition(QPointF corner, QSizeF imageSize, QSizeF canvas,
                                                bool mirrorX) {
    const double s =
        std::min(canvas.width() / imageSize.width(), canvas.height() / imageSize.height());
    const QPointF offset((canvas.width() - imageSize.width() * s) / 2,
                         (canvas.height() - imageSize.height() * s) / 2);
    const double x = mirrorX ? imageSize.width() - corner.x() : corner.x();
    return QPointF(x * s + offset.x(), corner.y() * s + offset.y());
}

int CameraCalibrationDialog::columnsOrZero() const {
    return readWholeNumber(columnsField_->text()).value_or(0);
}

int CameraCalibrationDialog::rowsOrZero() const {
    return readWholeNumber(rowsField_->text()).value_or(0);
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
    preview_ = new CalibrationPreview(*this);
    body->addWidget(preview_, 1);

    auto* panel = new QWidget;
    auto* column = new QVBoxLayout(panel);
    column->addWidget(new QLabel(QStringLiteral("Camera")));
    cameraBox_ = new QComboBox;
    connect(cameraBox_, &QComboBox::activated, this, [this](int index) {
        if (index < 0 || std::size_t(index) >= cameraList_.size()) {
            return;
        }
        livePoints_.clear();
        liveImageSize_ = QSizeF();
        boardFound_ = false;
        liveFailureMessage_.reset();
        liveDetection_ = true;
        liveDetectionSuspended_ = false;
        selectCamera(cameraList_[std::size_t(index)]);
    });
    column->addWidget(cameraBox_);
    auto* corners = new QHBoxLayout;
    auto field = [](const QString& text) {
        auto* edit = new QLineEdit(text);
        edit->setInputMethodHints(Qt::ImhDigitsOnly);
        return edit;
    };
    columnsField_ = field(QStringLiteral("9"));
    rowsField_ = field(QStringLiteral("6"));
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
    squareField_ = field(QStringLiteral("25"));
    squareField_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    squareRow->addWidget(squareField_);
    squareRow->addWidget(new QLabel(QStringLiteral("mm")));
    column->addLayout(squareRow);

    liveSwitch_ = new QCheckBox(QStringLiteral("Detection live du damier"));
    connect(liveSwitch_, &QCheckBox::toggled, this, [this](bool on) {
        if (refreshing_) {
            return;
        }
        liveDetection_ = on;
        if (on) {
            liveDetectionSuspended_ = false;
            liveFailureMessage_.reset();
        }
        refresh();
    });
    column->addWidget(liveSwitch_);
    liveSubtitle_ = small(QString());
    column->addWidget(liveSubtitle_);
    mirrorSwitch_ = new QCheckBox(QStringLiteral("Inverser points live"));
    connect(mirrorSwitch_, &QCheckBox::toggled, this, [this](bool on) {
        if (!refreshing_) {
            mirrorLivePoints_ = on;
            refresh();
        }
    });
    column->addWidget(mirrorSwitch_);
    column->addWidget(small(QStringLiteral("Aligne les coins OpenCV avec l\u2019image camera.")));

    auto* chooseFolder = new QPushButton(QStringLiteral("Dossier captures"));
    chooseFolder->setAutoDefault(false);
    connect(chooseFolder, &QPushButton::clicked, this, [this] {
        const auto chosen =
            options_.chooseFolder ? options_.chooseFolder(captureDir_) : std::nullopt;
        if (chosen) {
            captureDir_ = *chosen;
            refreshCaptureCount();
        }
    });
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
    connect(recount, &QToolButton::clicked, this, [this] { refreshCaptureCount(); });
    countRow->addWidget(recount);
    column->addLayout(countRow);
    auto* openFolder = new QPushButton(QStringLiteral("Ouvrir le dossier"));
    openFolder->setAutoDefault(false);
    connect(openFolder, &QPushButton::clicked, this, [this] {
        if (!options_.openFolder || !options_.openFolder(captureDir_)) {
            statusText_ = captureDir_;
            refresh();
        }
    });
    column->addWidget(openFolder);
    jsonLabel_ = new QLabel;
    jsonLabel_->setWordWrap(true);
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
    statusLabel_->setMaximumHeight(2 * statusLabel_->fontMetrics().lineSpacing() + 2);
    captureButton_ = new QPushButton(QStringLiteral("Capturer damier"));
    captureButton_->setAutoDefault(false);
    connect(captureButton_, &QPushButton::clicked, this, [this] { captureChessboard(); });
    calibrateButton_ = new QPushButton(QStringLiteral("Calculer calibration"));
    calibrateButton_->setAutoDefault(false);
    connect(calibrateButton_, &QPushButton::clicked, this, [this] { runCalibration(); });
    footer->addWidget(statusLabel_, 1);
    footer->addWidget(captureButton_);
    footer->addWidget(calibrateButton_);
    root->addLayout(footer);
    resize(1100, 760);
}

void CameraCalibrationDialog::refresh() {
    refreshing_ = true;
    cameraBox_->clear();
    for (std::size_t i = 0; i < cameraList_.size(); ++i) {
        cameraBox_->addItem(cameraLabel(i));
        if (selectedCamera_ && *selectedCamera_ == cameraList_[i]) {
            cameraBox_->setCurrentIndex(int(i));
        }
    }
    liveSwitch_->setChecked(liveDetection_);
    liveSubtitle_->setText(liveDetectionSuspended_
                               ? QStringLiteral("Suspendue apres une erreur de capture camera.")
                               : QStringLiteral("Affiche les coins detectes avant la capture."));
    mirrorSwitch_->setChecked(mirrorLivePoints_);
    folderLabel_->setText(captureDir_);
    countLabel_->setText(QStringLiteral("%1 image(s) capturee(s)").arg(captureCount_));
    jsonLabel_->setVisible(calibrationPath_.has_value());
    jsonLabel_->setText(QStringLiteral("JSON: ") + calibrationPath_.value_or(QString()));
    statusLabel_->setText(statusText_);
    captureButton_->setText(boardFound_ ? QStringLiteral("\u2714 Capturer damier")
                                        : QStringLiteral("Capturer damier"));
    calibrateButton_->setEnabled(!calibrating_);
    calibrateButton_->setText(calibrating_ ? QStringLiteral("... Calculer calibration")
                                           : QStringLiteral("Calculer calibration"));
    refreshing_ = false;
    preview_->update();
}

// --- Cameras ----------------------------------------------------------------

void CameraCalibrationDialog::loadCameras() {
    cameraBusy_ = true;
    statusText_.clear();
    refresh();
    try {
        cameraList_ = cameraService_.listCameras();
    } catch (const std::exception& error) {
        statusText_ = QStringLiteral("Camera indisponible: ") + errorMessage(error);
        cameraBusy_ = false;
        refresh();
        return;
    }
    if (cameraList_.empty()) {
        statusText_ = QStringLiteral("Aucune camera detectee.");
        cameraBusy_ = false;
        refresh();
        return;
    }
    selectCamera(cameraList_.front());
}

void CameraCalibrationDialog::selectCamera(const CameraDescription& camera) {
    selectedCamera_ = camera;
    cameraBusy_ = true;
    liveDetectionSuspended_ = false;
    camera_.reset();
    camera_ = cameraService_.open(camera);
    connect(camera_.get(), &CameraHandle::previewFrameChanged, preview_,
            qOverload<>(&QWidget::update));
    refresh();
    camera_->initialize([this](std::optional<CameraError> error) {
        statusText_ = error ? QStringLiteral("Initialisation camera impossible: ") + error->text()
                            : QString();
        cameraBusy_ = false;
        refresh();
    });
}

std::optional<QByteArray> CameraCalibrationDialog::readPictureBytesAndDelete(const QString& path) {
    return readPictureAndDelete(path, QStringLiteral("[Quarv calibration camera]"));
}

// --- Captures ---------------------------------------------------------------

void CameraCalibrationDialog::refreshCaptureCount() {
    if (captureDir_.isEmpty()) {
        return;
    }
    captureCount_ = countCaptureImages(captureDir_);
    refresh();
}

void CameraCalibrationDialog::captureChessboard() {
    // A second press while a capture runs is ignored, so that two captures
    // never race for one file name.
    if (!camera_ || !camera_->isInitialized() || captureDir_.isEmpty() || capturing_) {
        return;
    }
    capturing_ = true;
    captureWhenIdle(160);
}

void CameraCalibrationDialog::captureWhenIdle(int triesLeft) {
    if (previewDetecting_ && triesLeft > 0) {
        QTimer::singleShot(50, this, [this, triesLeft] { captureWhenIdle(triesLeft - 1); });
        return;
    }
    if (!QDir().mkpath(captureDir_)) {
        failCapture(QStringLiteral("Dossier impossible a creer: ") + captureDir_, false);
        return;
    }
    if (!camera_ || !camera_->isInitialized()) {
        failCapture(QStringLiteral("camera fermee"), false);
        return;
    }
    camera_->takePicture([this](CameraPicture picture) { finishCapture(picture); });
}

void CameraCalibrationDialog::finishCapture(const CameraPicture& picture) {
    if (picture.error) {
        failCapture(picture.error->text(),
                    isCameraCapturePathError(picture.error->code(),
                                             picture.error->description().value_or(QString())));
        return;
    }
    const std::optional<QByteArray> bytes = readPictureBytesAndDelete(picture.path);
    if (!bytes) {
        failCapture(QStringLiteral("photo illisible: ") + picture.path, false);
        return;
    }
    const QString name = nextCaptureFileName(captureDir_, countCaptureImages(captureDir_));
    QFile file(QDir(captureDir_).filePath(name));
    // NewOnly: a file that appeared meanwhile is refused, never replaced.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
        file.write(*bytes) != bytes->size() || !file.flush()) {
        failCapture(file.errorString(), false);
        return;
    }
    file.close();
    refreshCaptureCount();
    statusText_ = QStringLiteral("Image damier capturee: ") + name;
    capturing_ = false;
    refresh();
}

void CameraCalibrationDialog::failCapture(const QString& errorText, bool capturePathError) {
    const QString message = cameraCaptureFailureMessage(capturePathError, errorText);
    statusText_ = message;
    if (capturePathError) {
        liveDetection_ = false;
        liveDetectionSuspended_ = true;
        liveFailureMessage_ =
            message + QStringLiteral(" Detection live suspendue automatiquement.");
    }
    capturing_ = false;
    refresh();
    logFailure(message, ChessboardDetectionResult{}, 0, columnsOrZero(), rowsOrZero());
}

// --- Calibration run --------------------------------------------------------

void CameraCalibrationDialog::runCalibration() {
    if (captureDir_.isEmpty() || calibrating_) {
        return;
    }
    const auto columns = readWholeNumber(columnsField_->text());
    const auto rows = readWholeNumber(rowsField_->text());
    if (!columns || !rows || *columns < 2 || *rows < 2) {
        statusText_ = QStringLiteral("Nombre de coins internes invalide.");
        refresh();
        return;
    }
    const auto square = readSquareMm(squareField_->text());
    if (!square) {
        statusText_ = QStringLiteral("Taille de carre invalide.");
        refresh();
        return;
    }
    refreshCaptureCount();
    if (captureCount_ < kMinimumImages) {
        statusText_ = QStringLiteral("Capture au moins 5 images du damier.");
        refresh();
        return;
    }
    const auto program = chessboard_program::findChessboardHelperFile(options_.toolFolders);
    const auto script = chessboard_program::findToolFile(
        QString::fromLatin1(chessboard_program::kCalibrateScriptName), options_.toolFolders);
    if (!program && !script) {
        const QStringList tried = chessboard_program::helperCandidates(options_.toolFolders) +
                                  chessboard_program::toolCandidates(
                                      QString::fromLatin1(chessboard_program::kCalibrateScriptName),
                                      options_.toolFolders);
        statusText_ =
            QStringLiteral("Moteur OpenCV introuvable: ") + tried.join(QStringLiteral(" | "));
        refresh();
        return;
    }
    const QStringList arguments =
        chessboard_program::calibrationArguments(captureDir_, *columns, *rows, *square);
    static int lastRunId = 0;
    calibrationRun() = CalibrationRun{
        ++lastRunId,
        QDir(captureDir_).filePath(QString::fromLatin1(chessboard_program::kCalibrationFileName)),
        chessboard_program::runCalibrationAsync(program, script, arguments,
                                                options_.calibrationOptions, quitFlag())};
    followCalibrationRun();
    refresh();
}

// Shows the run under way, whether this visit or an earlier one started it,
// and its result when it ends.
void CameraCalibrationDialog::followCalibrationRun() {
    const std::optional<CalibrationRun>& run = calibrationRun();
    if (!run) {
        return;
    }
    calibrating_ = true;
    statusText_ = QStringLiteral("Calibration OpenCV en cours...");
    auto* watcher = new QFutureWatcher<ProcessResult>(this);
    connect(watcher, &QFutureWatcherBase::finished, this,
            [this, watcher, id = run->id, outputPath = run->outputPath] {
                watcher->deleteLater();
                finishCalibration(watcher->future(), id, outputPath);
            });
    watcher->setFuture(run->future);
}

void CameraCalibrationDialog::finishCalibration(const QFuture<ProcessResult>& run, int runId,
                                                const QString& outputPath) {
    if (calibrationRun() && calibrationRun()->id == runId) {
        calibrationRun().reset();
    }
    try {
        const ProcessResult result = run.result();
        if (chessboard_program::viewsTooSimilar(result)) {
            statusText_ =
                tr(QStringLiteral("Calibration refusee: le damier est presque a la meme pose sur "
                                  "toutes les photos. Capturer le damier sous des angles et a des "
                                  "positions varies."),
                   QStringLiteral("Calibration refused: the chessboard is at nearly the same pose "
                                  "on every photo. Capture the board from varied angles and "
                                  "positions."));
        } else if (result.exitCode != 0) {
            statusText_ =
                (QStringLiteral("Calibration echouee: ") + result.standardError).trimmed();
        } else {
            calibrationPath_ = outputPath;
            statusText_ = chessboard_program::parseCalibrationSummary(result.standardOutput)
                              .value_or(QStringLiteral("Calibration terminee: ") + outputPath);
        }
    } catch (const std::exception& error) {
        statusText_ = QStringLiteral("Python/OpenCV indisponible: ") + errorMessage(error);
    }
    calibrating_ = false;
    refresh();
}

// --- Live detection -----------------------------------------------------------

void CameraCalibrationDialog::scheduleDetection(int delayMs) {
    QTimer::singleShot(delayMs, this, [this] { detectChessboardPreview(); });
}

void CameraCalibrationDialog::detectChessboardPreview() {
    const auto columns = readWholeNumber(columnsField_->text());
    const auto rows = readWholeNumber(rowsField_->text());
    if (!camera_ || !camera_->isInitialized() || !liveDetection_ || capturing_ ||
        previewDetecting_ || calibrating_ || !columns || !rows || *columns <= 1 || *rows <= 1) {
        scheduleDetection(options_.loopPauseMs);
        return;
    }
    previewDetecting_ = true;
    refresh();
    const int id = ++attempt_;
    const int cols = *columns, rowCount = *rows;
    auto current = [this, id] { return attempt_ == id && previewDetecting_; };
    // The picture gets its own limit, the detection another from the
    // picture on; a late answer of an abandoned attempt is ignored.
    auto pictureTaken = std::make_shared<bool>(false);
    QTimer::singleShot(options_.pictureLimitMs, this,
                       [this, current, pictureTaken, cols, rowCount] {
                           if (current() && !*pictureTaken) {
                               failDetection(QStringLiteral("delai de prise de vue depasse."),
                                             false, cols, rowCount);
                           }
                       });
    camera_->takePicture([this, current, pictureTaken, cols, rowCount](CameraPicture picture) {
        if (!current()) {
            return;
        }
        *pictureTaken = true;
        QTimer::singleShot(options_.detectionLimitMs, this, [this, current, cols, rowCount] {
            if (current()) {
                failDetection(QStringLiteral("delai de detection depasse."), false, cols, rowCount);
            }
        });
        if (picture.error) {
            failDetection(
                picture.error->text(),
                isCameraCapturePathError(picture.error->code(),
                                         picture.error->description().value_or(QString())),
                cols, rowCount);
            return;
        }
        const std::optional<QByteArray> bytes = readPictureBytesAndDelete(picture.path);
        if (!bytes) {
            failDetection(QStringLiteral("photo illisible: ") + picture.path, false, cols,
                          rowCount);
            return;
        }
        const auto program = chessboard_program::findChessboardHelperFile(options_.toolFolders);
        const auto script = chessboard_program::findToolFile(
            QString::fromLatin1(chessboard_program::kDetectScriptName), options_.toolFolders);
        detector_.detectAsync(*bytes, cols, rowCount, program, script)
            .then(this, [this, current, bytes = *bytes, cols,
                         rowCount](ChessboardDetectionResult result) {
                if (current()) {
                    finishDetection(bytes, result, cols, rowCount);
                }
            });
    });
}

// The badge and the log name the pattern the attempt searched, whatever the
// fields hold by the time its answer comes back.
void CameraCalibrationDialog::finishDetection(const QByteArray& bytes,
                                              const ChessboardDetectionResult& result, int columns,
                                              int rows) {
    boardFound_ = result.found;
    livePoints_ = result.points;
    liveImageSize_ = result.imageSize;
    liveFailureMessage_.reset();
    if (!result.found) {
        liveFailureMessage_ = buildDetectionFailureMessage(result, columns, rows);
    }
    previewDetecting_ = false;
    refresh();
    if (!result.found) {
        logFailure(*liveFailureMessage_, result, bytes.size(), columns, rows);
    }
    scheduleDetection(options_.loopPauseMs);
}

void CameraCalibrationDialog::failDetection(const QString& errorText, bool capturePathError,
                                            int columns, int rows) {
    const QString message =
        capturePathError
            ? cameraCaptureFailureMessage(true, errorText) +
                  QStringLiteral(" Detection live suspendue automatiquement.")
            : QStringLiteral("Capture camera impossible pendant la detection: ") + errorText;
    boardFound_ = false;
    livePoints_.clear();
    liveImageSize_ = QSizeF();
    liveFailureMessage_ = message;
    if (capturePathError) {
        liveDetection_ = false;
        liveDetectionSuspended_ = true;
    }
    previewDetecting_ = false;
    refresh();
    logFailure(message, ChessboardDetectionResult{}, 0, columns, rows);
    scheduleDetection(options_.loopPauseMs);
}

void CameraCalibrationDialog::logFailure(const QString& message,
                                         const ChessboardDetectionResult& result, qint64 byteCount,
                                         int columns, int rows) {
    const QString camera = [this] {
        for (std::size_t i = 0; selectedCamera_ && i < cameraList_.size(); ++i) {
            if (cameraList_[i] == *selectedCamera_) {
                return cameraLabel(i);
            }
        }
        return QString();
    }();
    log_.log({message, camera, columns, rows, result.imageSize, byteCount}, captureDir_);
}

}  // namespace quarv
