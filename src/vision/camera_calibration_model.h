#pragma once

#include <QFuture>
#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "vision/calibration_capture.h"
#include "vision/camera_source.h"
#include "vision/chessboard_detector.h"
#include "vision/chessboard_program.h"
#include "vision/session_scheduler.h"

namespace quarv {

// The session of the camera calibration assistant without its widgets: the
// cameras, the live chessboard detection looped over the camera's pictures,
// the captures into a folder, and the calibration run over that folder. The
// change callback tells the view to redraw from the state; the frame callback
// that the camera has a new live picture.
//
// A calibration run belongs to the program, not to the session: ending the
// session leaves the calibrator running to its end, or to its time limit, and
// it still writes its file. The next session takes the run up, shows it as
// under way and then its result, as if it had started it. Quitting the
// program ends a calibrator still running, with everything it started.
class CameraCalibrationModel : public QObject {
  public:
    struct Options {
        // The capture folder; "calibration_capture" in the working folder
        // when empty.
        QString captureFolder;
        chessboard_program::ToolFolders toolFolders = chessboard_program::ToolFolders::current();
        chessboard_program::CalibrationRunOptions calibrationOptions;
        ChessboardDetectorOptions detectorOptions;
        calibration_capture::DetectionLog::Clock clock = &QDateTime::currentDateTime;
        std::function<std::optional<QString>(const QString& start)> chooseFolder;
        // Shows a folder in the system's file browser; false when it cannot.
        std::function<bool(const QString& folder)> openFolder;
        // How the session waits (the live loop's pause, the time limits);
        // Qt timers when unset.
        SessionScheduler schedule;
        int loopPauseMs = 800;
        int pictureLimitMs = 5000;
        int detectionLimitMs = 10000;
        // The few texts shown in the user's language; French when unset.
        std::function<QString(const QString& french, const QString& english)> tr;
    };

    // Takes up a run under way at once; lists the cameras, counts the
    // captures and starts the live loop from the event loop on.
    CameraCalibrationModel(CameraService& cameras, Options options, QObject* parent = nullptr);
    ~CameraCalibrationModel() override;

    void setOnChanged(std::function<void()> onChanged) { onChanged_ = std::move(onChanged); }
    void setOnFrame(std::function<void()> onFrame) { onFrame_ = std::move(onFrame); }

    // The calibration file of the last successful run during this session.
    const std::optional<QString>& calibrationPath() const { return calibrationPath_; }
    // The file of the last successful run the program made, this session's
    // or one an earlier session showed: a session opens on the outcome of
    // the last run, its status line and its file, until it runs another.
    const std::optional<QString>& lastCalibrationPath() const { return shownCalibrationPath_; }

    // The state.
    const std::vector<CameraDescription>& cameras() const { return cameraList_; }
    // "Camera 2 - externe".
    QString cameraLabel(std::size_t index) const;
    std::optional<std::size_t> selectedCameraIndex() const;
    const CameraHandle* camera() const { return camera_.get(); }
    const QString& columnsText() const { return columnsText_; }
    const QString& rowsText() const { return rowsText_; }
    const QString& squareText() const { return squareText_; }
    const QString& statusText() const { return statusText_; }
    const QString& captureDir() const { return captureDir_; }
    int captureCount() const { return captureCount_; }
    QString captureCountText() const;
    bool cameraBusy() const { return cameraBusy_; }
    bool calibrating() const { return calibrating_; }
    bool capturing() const { return capturing_; }
    bool previewDetecting() const { return previewDetecting_; }
    bool boardFound() const { return boardFound_; }
    bool liveDetection() const { return liveDetection_; }
    bool liveDetectionSuspended() const { return liveDetectionSuspended_; }
    QString liveDetectionHint() const;
    bool mirrorLivePoints() const { return mirrorLivePoints_; }
    const std::vector<QPointF>& livePoints() const { return livePoints_; }
    QSizeF liveImageSize() const { return liveImageSize_; }
    const std::optional<QString>& liveFailureMessage() const { return liveFailureMessage_; }
    // Photos asked for while one was being stored, each waiting its turn.
    int queuedCaptures() const { return queuedCaptures_; }
    QString captureText() const;
    // The preview waits for the camera (the view shows a progress indicator).
    bool previewLoading() const { return cameraBusy_; }
    // What the preview shows instead of the live picture: "Aucun flux
    // camera." without a running camera; none while it loads.
    std::optional<QString> previewPlaceholder() const;
    // The two lines of the detection badge on the live picture; the second
    // is empty unless the last attempt failed.
    QString badgeTitle() const;
    QString badgeDetail() const;

    // Where a corner of the live picture is drawn on a canvas showing it.
    static QPointF cornerPosition(QPointF corner, QSizeF imageSize, QSizeF canvas, bool mirrorX);

    // The user's actions.
    void selectCamera(std::size_t index);
    void setColumnsText(const QString& text);
    void setRowsText(const QString& text);
    void setSquareText(const QString& text);
    void setLiveDetection(bool on);
    void setMirrorLivePoints(bool on);
    void chooseFolder();
    void openFolder();
    void refreshCaptureCount();
    void captureChessboard();
    void runCalibration();

  private:
    void changed();
    void loadCameras();
    void openCamera(const CameraDescription& camera);
    void captureWhenIdle(int triesLeft);
    void finishCapture(const CameraPicture& picture);
    void failCapture(const QString& errorText, bool capturePathError);
    void failCaptureWithMessage(const QString& message, bool capturePathError);
    void endCapture();
    void followCalibrationRun();
    void finishCalibration(const QFuture<ProcessResult>& run, int runId, const QString& outputPath);
    QString tr(const QString& french, const QString& english) const;
    void scheduleDetection(int delayMs);
    void detectChessboardPreview();
    void finishDetection(const QByteArray& bytes, const ChessboardDetectionResult& result,
                         int columns, int rows);
    void failDetection(const QString& errorText, bool capturePathError, int columns, int rows);
    void logFailure(const QString& message, const ChessboardDetectionResult& result,
                    qint64 byteCount, int columns, int rows);
    std::optional<QByteArray> readPictureBytesAndDelete(const QString& path);
    int columnsOrZero() const;
    int rowsOrZero() const;

    CameraService& cameraService_;
    Options options_;
    ChessboardDetector detector_;
    calibration_capture::DetectionLog log_;
    SessionScheduler schedule_;
    std::function<void()> onChanged_;
    std::function<void()> onFrame_;

    std::vector<CameraDescription> cameraList_;
    std::optional<CameraDescription> selectedCamera_;
    std::unique_ptr<CameraHandle> camera_;
    QString columnsText_ = QStringLiteral("9");
    QString rowsText_ = QStringLiteral("6");
    QString squareText_ = QStringLiteral("25");
    QString captureDir_;
    QString statusText_;
    std::optional<QString> calibrationPath_;
    std::optional<QString> shownCalibrationPath_;
    bool cameraBusy_ = true;
    bool calibrating_ = false;
    bool previewDetecting_ = false;
    bool boardFound_ = false;
    // "Inverser points live": the corners are drawn mirrored, for a camera
    // whose live picture is the mirror image of its stills. Ours show the
    // stills' orientation live, so the corners start unmirrored, on the board.
    bool mirrorLivePoints_ = false;
    int captureCount_ = 0;
    bool liveDetection_ = true;
    bool liveDetectionSuspended_ = false;
    bool capturing_ = false;
    int queuedCaptures_ = 0;
    // A capture's picture is being taken: a camera released meanwhile never
    // answers, so the capture fails then.
    bool awaitingCapturePicture_ = false;
    // The status of a run taken up from an earlier visit, under way or ended;
    // the start-up listing and opening of the camera leave it in place.
    std::optional<QString> takenUpRunStatus_;
    std::vector<QPointF> livePoints_;
    QSizeF liveImageSize_;
    std::optional<QString> liveFailureMessage_;
    // Ids of the running detection attempt and capture: answers of an attempt
    // abandoned at its time limit, or of a capture given up, are recognised
    // and ignored.
    int attempt_ = 0;
    int captureAttempt_ = 0;
};

}  // namespace quarv
