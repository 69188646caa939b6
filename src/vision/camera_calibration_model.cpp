/*
 * Runs the camera calibration screen: it opens a camera, stores chessboard photos, searches the
 * live picture for the board and starts the calibrator. Detection is a loop that schedules its own
 * next round, whether a round was skipped, succeeded or failed. Captures and detections share one
 * camera, so each holds back while the other is busy. Camera answers arrive by callback and are
 * matched by attempt number, which lets a late one be dropped. The calibration run and its last
 * outcome live outside the model, so a later model can take them up.
 */
#include "vision/camera_calibration_model.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFutureWatcher>

#include "utils/format_error.h"

namespace quarv {

using namespace calibration_capture;

namespace {

// The calibration under way, at most one in the program. A run outlives the
// visit that started it; whichever visit is open when it ends shows its
// result, and the record is then dropped.
struct CalibrationRun {
    // Tells this run from a later one when its end is reported.
    int id = 0;
    QString outputPath;
    QFuture<ProcessResult> future;
};

// A function-local static, so that the record belongs to no model and survives the one that
// started the run.
std::optional<CalibrationRun>& calibrationRun() {
    static std::optional<CalibrationRun> run;
    return run;
}

// How the last run ended, for the sessions after the one that showed it: its
// status line and the last file a run wrote.
struct RunOutcome {
    QString status;
    std::optional<QString> calibrationPath;
};

std::optional<RunOutcome>& lastRunOutcome() {
    static std::optional<RunOutcome> outcome;
    return outcome;
}

// Raised when the program quits: a calibrator still running is then killed
// with everything it started rather than holding the program's exit.
CancelFlag quitFlag() {
    // Set up once, at the first call. Without an application object at that moment the flag exists
    // but nothing raises it.
    static const CancelFlag flag = [] {
        auto raised = std::make_shared<std::atomic<bool>>(false);
        if (auto* app = QCoreApplication::instance()) {
            // The lambda holds its own share of the flag, which therefore lives as long as the
            // connection.
            QObject::connect(app, &QCoreApplication::aboutToQuit,
                             [raised] { raised->store(true); });
        }
        return raised;
    }();
    return flag;
}

}  // namespace

// The later initializers read `options_`, not the moved-from parameter, so `options_` has to be
// declared before them in the class.
CameraCalibrationModel::CameraCalibrationModel(CameraService& cameras, Options options,
                                               QObject* parent)
    : QObject(parent),
      cameraService_(cameras),
      options_(std::move(options)),
      detector_(options_.detectorOptions),
      log_(options_.clock),
      schedule_(options_.schedule ? options_.schedule : qtScheduler(this)) {
    captureDir_ = options_.captureFolder.isEmpty()
                      ? QDir::current().filePath(QString::fromLatin1(kCaptureFolderName))
                      : options_.captureFolder;
    // A run under way is followed first; only without one is the last outcome shown. Either way
    // the status is also kept in `takenUpRunStatus_`, because opening the camera writes
    // `statusText_` and would otherwise wipe it.
    if (calibrationRun()) {
        followCalibrationRun();
        takenUpRunStatus_ = statusText_;
    } else if (const std::optional<RunOutcome>& outcome = lastRunOutcome()) {
        statusText_ = outcome->status;
        takenUpRunStatus_ = statusText_;
        shownCalibrationPath_ = outcome->calibrationPath;
    }
    // Detection may be scheduled although the camera is not ready yet: a round without an
    // initialized camera only schedules the next.
    schedule_(0, [this] {
        loadCameras();
        refreshCaptureCount();
        scheduleDetection(0);
    });
}

CameraCalibrationModel::~CameraCalibrationModel() {
    // Released in the body, while the other members still exist, so that whatever the handle does
    // on its way out finds them intact.
    camera_.reset();
}

void CameraCalibrationModel::changed() {
    if (onChanged_) {
        onChanged_();
    }
}

QString CameraCalibrationModel::tr(const QString& french, const QString& english) const {
    return options_.tr ? options_.tr(french, english) : french;
}

// `at` throws for an index outside the list, so callers pass only an index taken from it.
QString CameraCalibrationModel::cameraLabel(std::size_t index) const {
    return quarv::cameraLabel(index, cameraList_.at(index).facing);
}

std::optional<std::size_t> CameraCalibrationModel::selectedCameraIndex() const {
    return indexOfCamera(cameraList_, selectedCamera_);
}

// Maps an image point to a canvas that shows the whole image centred. A 1280x720 image on a
// 640x480 canvas has scale 0.5 and offset (0, 60), so corner (320, 180) lands on (160, 150).
// Mirrored, x becomes 960 first and lands on 480. The image size must not be zero, as it divides.
QPointF CameraCalibrationModel::cornerPosition(QPointF corner, QSizeF imageSize, QSizeF canvas,
                                               bool mirrorX) {
    const double s =
        std::min(canvas.width() / imageSize.width(), canvas.height() / imageSize.height());
    const QPointF offset((canvas.width() - imageSize.width() * s) / 2,
                         (canvas.height() - imageSize.height() * s) / 2);
    const double x = mirrorX ? imageSize.width() - corner.x() : corner.x();
    return QPointF(x * s + offset.x(), corner.y() * s + offset.y());
}

// Zero stands for an unreadable field in the failure log; detection and calibration read the text
// themselves and refuse it.
int CameraCalibrationModel::columnsOrZero() const {
    return readWholeNumber(columnsText_).value_or(0);
}

int CameraCalibrationModel::rowsOrZero() const {
    return readWholeNumber(rowsText_).value_or(0);
}

QString CameraCalibrationModel::captureCountText() const {
    return QStringLiteral("%1 image(s) capturee(s)").arg(captureCount_);
}

QString CameraCalibrationModel::liveDetectionHint() const {
    return liveDetectionSuspended_ ? QStringLiteral("Suspendue apres une erreur de capture camera.")
                                   : QStringLiteral("Affiche les coins detectes avant la capture.");
}

QString CameraCalibrationModel::captureText() const {
    return boardFound_ ? QStringLiteral("\u2714 Capturer damier")
                       : QStringLiteral("Capturer damier");
}

// While the camera is being opened there is no placeholder, so a missing stream is not announced
// too early.
std::optional<QString> CameraCalibrationModel::previewPlaceholder() const {
    if (cameraBusy_) {
        return std::nullopt;
    }
    if (!camera_ || !camera_->isInitialized() || camera_->previewSize().isEmpty()) {
        return QStringLiteral("Aucun flux camera.");
    }
    return std::nullopt;
}

// A running search hides the previous result, so `boardFound_` is looked at second.
QString CameraCalibrationModel::badgeTitle() const {
    return previewDetecting_ ? QStringLiteral("Detection damier...")
           : boardFound_
               ? QStringLiteral("\u2714 Damier detecte (%1 coins)").arg(livePoints_.size())
               : QStringLiteral("\u26A0 Damier non detecte");
}

// The reason is given only beneath the "not detected" title; during a search the old message is
// held back.
QString CameraCalibrationModel::badgeDetail() const {
    return !previewDetecting_ && !boardFound_ && liveFailureMessage_ ? *liveFailureMessage_
                                                                     : QString();
}

// --- The user's actions -------------------------------------------------------

void CameraCalibrationModel::selectCamera(std::size_t index) {
    if (index >= cameraList_.size()) {
        return;
    }
    // Corners and messages of the previous camera would be wrong over the new picture. Choosing a
    // camera also turns live detection back on, even if it was switched off.
    livePoints_.clear();
    liveImageSize_ = QSizeF();
    boardFound_ = false;
    liveFailureMessage_.reset();
    liveDetection_ = true;
    liveDetectionSuspended_ = false;
    openCamera(cameraList_[index]);
}

// Stored as typed and not checked here: each detection round and each calibration reads the text
// again, so a half-typed number only makes a round pass idle.
void CameraCalibrationModel::setColumnsText(const QString& text) {
    columnsText_ = text;
}

void CameraCalibrationModel::setRowsText(const QString& text) {
    rowsText_ = text;
}

void CameraCalibrationModel::setSquareText(const QString& text) {
    squareText_ = text;
}

// Switching on also lifts a suspension left by a capture-path failure. Switching off does not stop
// the loop, whose rounds then do nothing but schedule the next.
void CameraCalibrationModel::setLiveDetection(bool on) {
    liveDetection_ = on;
    if (on) {
        liveDetectionSuspended_ = false;
        liveFailureMessage_.reset();
    }
    changed();
}

void CameraCalibrationModel::setMirrorLivePoints(bool on) {
    mirrorLivePoints_ = on;
    changed();
}

void CameraCalibrationModel::chooseFolder() {
    // No chooser or a cancelled choice leaves the folder as it was.
    const auto chosen = options_.chooseFolder ? options_.chooseFolder(captureDir_) : std::nullopt;
    if (chosen) {
        captureDir_ = *chosen;
        refreshCaptureCount();
    }
}

void CameraCalibrationModel::openFolder() {
    // When the folder cannot be opened, its path goes to the status line so the user can find it
    // by hand.
    if (!options_.openFolder || !options_.openFolder(captureDir_)) {
        statusText_ = captureDir_;
        changed();
    }
}

// --- Cameras ----------------------------------------------------------------

void CameraCalibrationModel::loadCameras() {
    cameraBusy_ = true;
    // Keeps the status of a run taken up by the constructor visible while the cameras are listed.
    statusText_ = takenUpRunStatus_.value_or(QString());
    changed();
    try {
        cameraList_ = cameraService_.listCameras();
    } catch (const std::exception& error) {
        statusText_ = QStringLiteral("Camera indisponible: ") + errorMessage(error);
        // The camera's problem replaces the run's status, which must not be put back later.
        takenUpRunStatus_.reset();
        cameraBusy_ = false;
        changed();
        return;
    }
    if (cameraList_.empty()) {
        statusText_ = QStringLiteral("Aucune camera detectee.");
        takenUpRunStatus_.reset();
        cameraBusy_ = false;
        changed();
        return;
    }
    // `cameraBusy_` stays raised here; the callback of `initialize` lowers it.
    openCamera(cameraList_.front());
}

void CameraCalibrationModel::openCamera(const CameraDescription& camera) {
    selectedCamera_ = camera;
    cameraBusy_ = true;
    liveDetectionSuspended_ = false;
    // The old handle goes before the new one is opened. Assigning directly would open the second
    // while the first still existed.
    camera_.reset();
    camera_ = cameraService_.open(camera);
    connect(camera_.get(), &CameraHandle::previewFrameChanged, this, [this] {
        if (onFrame_) {
            onFrame_();
        }
    });
    changed();
    // The camera released under a capture's picture never gives it.
    if (awaitingCapturePicture_) {
        // Lowered before the failure is reported, so that neither the picture callback nor the
        // time limit can end the same capture again.
        awaitingCapturePicture_ = false;
        failCapture(QStringLiteral("camera fermee"), false);
    }
    camera_->initialize([this](std::optional<CameraError> error) {
        // Initialization ends by restoring the run's status once; after that the status line
        // belongs to later events.
        statusText_ = error ? QStringLiteral("Initialisation camera impossible: ") + error->text()
                            : takenUpRunStatus_.value_or(QString());
        takenUpRunStatus_.reset();
        cameraBusy_ = false;
        changed();
    });
}

std::optional<QByteArray> CameraCalibrationModel::readPictureBytesAndDelete(const QString& path) {
    return readPictureAndDelete(path, QStringLiteral("[Quarv calibration camera]"));
}

// --- Captures ---------------------------------------------------------------

void CameraCalibrationModel::refreshCaptureCount() {
    if (captureDir_.isEmpty()) {
        return;
    }
    // Counted from the folder each time, so files added or removed outside the program are taken
    // into account.
    captureCount_ = countCaptureImages(captureDir_);
    changed();
}

void CameraCalibrationModel::captureChessboard() {
    // A press while a photo is being stored waits its turn, so that every
    // press stores a photo or says why not, and two captures never race for
    // one file name.
    if (capturing_) {
        ++queuedCaptures_;
        changed();
        return;
    }
    if (!camera_ || !camera_->isInitialized() || captureDir_.isEmpty()) {
        return;
    }
    capturing_ = true;
    changed();
    // 160 tries of 50 ms let a detection in progress finish for up to about 8 seconds.
    captureWhenIdle(160);
}

// The next press waiting, if any, takes its turn once the event loop has
// shown this one's outcome.
void CameraCalibrationModel::endCapture() {
    if (queuedCaptures_ == 0) {
        // Lowered only when no press is waiting. Between queued captures it stays raised, which
        // keeps live detection from taking the camera in the gap.
        capturing_ = false;
        return;
    }
    --queuedCaptures_;
    schedule_(0, [this] { captureWhenIdle(160); });
}

// Waits for the current detection to give up the camera, one scheduled step at a time so the event
// loop keeps running. When the tries run out, the capture goes ahead anyway.
void CameraCalibrationModel::captureWhenIdle(int triesLeft) {
    if (previewDetecting_ && triesLeft > 0) {
        schedule_(50, [this, triesLeft] { captureWhenIdle(triesLeft - 1); });
        return;
    }
    if (!QDir().mkpath(captureDir_)) {
        failCapture(QStringLiteral("Dossier impossible a creer: ") + captureDir_, false);
        return;
    }
    // Checked again because the camera may have been changed or closed during the wait.
    if (!camera_ || !camera_->isInitialized()) {
        failCapture(QStringLiteral("camera fermee"), false);
        return;
    }
    // The flag says a picture is still due and the number says for which capture. The picture and
    // the time limit both test the two, and the first to arrive lowers the flag, so a capture ends
    // once.
    awaitingCapturePicture_ = true;
    const int id = ++captureAttempt_;
    // A camera that never answers would hold the capture for good: it is
    // given up at the picture's time limit, and a late answer is ignored.
    schedule_(options_.pictureLimitMs, [this, id] {
        if (id == captureAttempt_ && awaitingCapturePicture_) {
            awaitingCapturePicture_ = false;
            // A limit of 2500 ms reads as "2.5".
            const QString seconds = QString::number(options_.pictureLimitMs / 1000.0);
            failCaptureWithMessage(
                tr(QStringLiteral("Capture camera impossible: la camera ne repond pas (aucune "
                                  "photo apres %1 s).")
                       .arg(seconds),
                   QStringLiteral("Camera capture failed: the camera does not answer (no picture "
                                  "after %1 s).")
                       .arg(seconds)),
                false);
        }
    });
    camera_->takePicture([this, id](CameraPicture picture) {
        if (id == captureAttempt_ && awaitingCapturePicture_) {
            awaitingCapturePicture_ = false;
            finishCapture(picture);
        }
    });
}

void CameraCalibrationModel::finishCapture(const CameraPicture& picture) {
    if (picture.error) {
        // A failure recognized as a capture-path error gets its own message and suspends live
        // detection.
        failCapture(picture.error->text(),
                    isCameraCapturePathError(picture.error->code(),
                                             picture.error->description().value_or(QString())));
        return;
    }
    // The camera's own file is only a carrier: its bytes are read here and stored under a name in
    // the capture folder.
    const std::optional<QByteArray> bytes = readPictureBytesAndDelete(picture.path);
    if (!bytes) {
        failCapture(QStringLiteral("photo illisible: ") + picture.path, false);
        return;
    }
    // Counted anew instead of taken from `captureCount_`, which may be out of date.
    const QString name = nextCaptureFileName(captureDir_, countCaptureImages(captureDir_));
    // The flush is part of the test that follows because a write may only fill the buffer; a full
    // disk then shows up before success is reported.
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
    // Called before `changed`, so that a listener already sees whether another capture is pending.
    endCapture();
    changed();
}

void CameraCalibrationModel::failCapture(const QString& errorText, bool capturePathError) {
    failCaptureWithMessage(cameraCaptureFailureMessage(capturePathError, errorText),
                           capturePathError);
}

void CameraCalibrationModel::failCaptureWithMessage(const QString& message, bool capturePathError) {
    statusText_ = message;
    if (capturePathError) {
        // Without a usable picture path every round would fail in the same way, so the loop is
        // suspended until the user turns detection on again or picks a camera.
        liveDetection_ = false;
        liveDetectionSuspended_ = true;
        liveFailureMessage_ =
            message + QStringLiteral(" Detection live suspendue automatiquement.");
    }
    endCapture();
    changed();
    // No image was examined, hence the empty result and the zero byte count.
    logFailure(message, ChessboardDetectionResult{}, 0, columnsOrZero(), rowsOrZero());
}

// --- Calibration run --------------------------------------------------------

void CameraCalibrationModel::runCalibration() {
    // `calibrating_` is also true for a run an earlier model started, since the constructor
    // follows it; this keeps a second one from starting beside it.
    if (captureDir_.isEmpty() || calibrating_) {
        return;
    }
    const auto columns = readWholeNumber(columnsText_);
    const auto rows = readWholeNumber(rowsText_);
    // A board needs at least two inner corners each way.
    if (!columns || !rows || *columns < 2 || *rows < 2) {
        statusText_ = QStringLiteral("Nombre de coins internes invalide.");
        changed();
        return;
    }
    const auto square = readSquareMm(squareText_);
    if (!square) {
        statusText_ = QStringLiteral("Taille de carre invalide.");
        changed();
        return;
    }
    // Recounted first, so the minimum is checked against what the folder holds now.
    refreshCaptureCount();
    if (captureCount_ < kMinimumImages) {
        statusText_ = QStringLiteral("Capture au moins 5 images du damier.");
        changed();
        return;
    }
    const auto program = chessboard_program::findChessboardHelperFile(options_.toolFolders);
    const auto script = chessboard_program::findToolFile(
        QString::fromLatin1(chessboard_program::kCalibrateScriptName), options_.toolFolders);
    // Either the helper program or the script is enough; only when both are missing does the run
    // stop, with every place searched listed in the message.
    if (!program && !script) {
        const QStringList tried = chessboard_program::helperCandidates(options_.toolFolders) +
                                  chessboard_program::toolCandidates(
                                      QString::fromLatin1(chessboard_program::kCalibrateScriptName),
                                      options_.toolFolders);
        statusText_ =
            QStringLiteral("Moteur OpenCV introuvable: ") + tried.join(QStringLiteral(" | "));
        changed();
        return;
    }
    const QStringList arguments =
        chessboard_program::calibrationArguments(captureDir_, *columns, *rows, *square);
    // Static, so numbers stay distinct across the models that start runs.
    static int lastRunId = 0;
    calibrationRun() = CalibrationRun{
        ++lastRunId,
        QDir(captureDir_).filePath(QString::fromLatin1(chessboard_program::kCalibrationFileName)),
        chessboard_program::runCalibrationAsync(program, script, arguments,
                                                options_.calibrationOptions, quitFlag())};
    // Reads the record just stored, so it has to come after the assignment.
    followCalibrationRun();
    changed();
}

// Shows the run under way, whether this visit or an earlier one started it,
// and its result when it ends.
void CameraCalibrationModel::followCalibrationRun() {
    const std::optional<CalibrationRun>& run = calibrationRun();
    if (!run) {
        return;
    }
    calibrating_ = true;
    statusText_ = QStringLiteral("Calibration OpenCV en cours...");
    // Owned by the model: closing the view drops the watcher, while the run and its record go on.
    auto* watcher = new QFutureWatcher<ProcessResult>(this);
    // The number and path are copied, because the shared record may be gone by the time the run
    // ends.
    connect(watcher, &QFutureWatcherBase::finished, this,
            [this, watcher, id = run->id, outputPath = run->outputPath] {
                watcher->deleteLater();
                finishCalibration(watcher->future(), id, outputPath);
            });
    // Set after the connection, so that a run which has already ended is still reported.
    watcher->setFuture(run->future);
}

void CameraCalibrationModel::finishCalibration(const QFuture<ProcessResult>& run, int runId,
                                               const QString& outputPath) {
    // The record is dropped only if it is still this run's; a newer run may have taken its place.
    if (calibrationRun() && calibrationRun()->id == runId) {
        calibrationRun().reset();
    }
    try {
        // An exception raised inside the run is thrown again here and ends in the catch below.
        const ProcessResult result = run.result();
        // Tested ahead of the general failure, which would show only the raw error output.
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
            // Set on success only, so a failed run leaves the path of an earlier good one in
            // place.
            calibrationPath_ = outputPath;
            statusText_ = chessboard_program::parseCalibrationSummary(result.standardOutput)
                              .value_or(QStringLiteral("Calibration terminee: ") + outputPath);
        }
    } catch (const std::exception& error) {
        statusText_ = QStringLiteral("Python/OpenCV indisponible: ") + errorMessage(error);
    }
    // The camera is still opening and will copy this text into the status line when done; left as
    // it was, it would bring back "en cours" after the end.
    if (takenUpRunStatus_) {
        takenUpRunStatus_ = statusText_;
    }
    if (calibrationPath_) {
        shownCalibrationPath_ = calibrationPath_;
    }
    // Saved for the next model, whose constructor shows it when no run is under way.
    lastRunOutcome() = RunOutcome{statusText_, shownCalibrationPath_};
    calibrating_ = false;
    changed();
}

// --- Live detection -----------------------------------------------------------

void CameraCalibrationModel::scheduleDetection(int delayMs) {
    schedule_(delayMs, [this] { detectChessboardPreview(); });
}

void CameraCalibrationModel::detectChessboardPreview() {
    const auto columns = readWholeNumber(columnsText_);
    const auto rows = readWholeNumber(rowsText_);
    // A round is skipped while a capture or a calibration runs, or while the typed pattern is
    // unusable. It still schedules the next, otherwise detection would never resume.
    if (!camera_ || !camera_->isInitialized() || !liveDetection_ || capturing_ ||
        previewDetecting_ || calibrating_ || !columns || !rows || *columns <= 1 || *rows <= 1) {
        scheduleDetection(options_.loopPauseMs);
        return;
    }
    previewDetecting_ = true;
    changed();
    const int id = ++attempt_;
    // Copied now, so that later edits of the fields do not change what this attempt searches and
    // reports.
    const int cols = *columns, rowCount = *rows;
    // True until this attempt has ended. Each ending lowers `previewDetecting_`, and the number
    // covers the case where a newer attempt has raised it again.
    auto current = [this, id] { return attempt_ == id && previewDetecting_; };
    // The picture gets its own limit, the detection another from the
    // picture on; a late answer of an abandoned attempt is ignored.
    auto pictureTaken = std::make_shared<bool>(false);
    // Does nothing once a picture has arrived; from then on the detection limit below takes over.
    schedule_(options_.pictureLimitMs, [this, current, pictureTaken, cols, rowCount] {
        if (current() && !*pictureTaken) {
            failDetection(QStringLiteral("delai de prise de vue depasse."), false, cols, rowCount);
        }
    });
    camera_->takePicture([this, current, pictureTaken, cols, rowCount](CameraPicture picture) {
        if (!current()) {
            return;
        }
        *pictureTaken = true;
        // Started before the picture is read, so that reading counts towards the detection's time.
        schedule_(options_.detectionLimitMs, [this, current, cols, rowCount] {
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
        // With `this` as context the continuation runs in the model's thread, and not at all once
        // the model is gone. It carries its own copy of the picture bytes for the log.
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
void CameraCalibrationModel::finishDetection(const QByteArray& bytes,
                                             const ChessboardDetectionResult& result, int columns,
                                             int rows) {
    boardFound_ = result.found;
    livePoints_ = result.points;
    liveImageSize_ = result.imageSize;
    liveFailureMessage_.reset();
    if (!result.found) {
        liveFailureMessage_ = buildDetectionFailureMessage(result, columns, rows);
    }
    // Ends the attempt: its pending time limit now finds `current()` false and does nothing.
    previewDetecting_ = false;
    changed();
    if (!result.found) {
        logFailure(*liveFailureMessage_, result, bytes.size(), columns, rows);
    }
    // The pause counts from the end of a round, so slow detections never pile up.
    scheduleDetection(options_.loopPauseMs);
}

// Ends an attempt that gave no detection result. Corners and image size are cleared so that old
// ones do not stay drawn over the live picture.
void CameraCalibrationModel::failDetection(const QString& errorText, bool capturePathError,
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
    changed();
    logFailure(message, ChessboardDetectionResult{}, 0, columns, rows);
    // Scheduled even when detection has just been suspended; the idle rounds are what notice that
    // it is switched on again.
    scheduleDetection(options_.loopPauseMs);
}

// Names the camera selected now. Without one the label is empty and the log writes "camera
// inconnue"; repeats are filtered by the log itself.
void CameraCalibrationModel::logFailure(const QString& message,
                                        const ChessboardDetectionResult& result, qint64 byteCount,
                                        int columns, int rows) {
    const std::optional<std::size_t> selected = selectedCameraIndex();
    const QString camera = selected ? cameraLabel(*selected) : QString();
    log_.log({message, camera, columns, rows, result.imageSize, byteCount}, captureDir_);
}

}  // namespace quarv
