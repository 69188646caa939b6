#pragma once

#include <QDialog>
#include <QFuture>
#include <QPointF>
#include <QSizeF>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "ui/camera/camera_service.h"
#include "vision/calibration_capture.h"
#include "vision/chessboard_detector.h"
#include "vision/chessboard_program.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace quarv {

class CalibrationPreview;

// The camera calibration assistant: a live camera picture on which the
// chessboard is looked for over and over, captures of chessboard photos into
// a folder, and the calibration run over that folder. French only. Its
// result is the calibration file written by a successful run during the
// visit.
//
// A calibration run belongs to the program, not to the visit: closing the
// dialog leaves the calibrator running to its end, or to its time limit, and
// it still writes its file. The next visit takes the run up, shows it as
// under way and then its result, as if it had started it. Quitting the
// program ends a calibrator still running, with everything it started.
class CameraCalibrationDialog : public QDialog {
    Q_OBJECT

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
        int loopPauseMs = 800;
        int pictureLimitMs = 5000;
        int detectionLimitMs = 10000;
        // The few texts shown in the user's language; French when unset.
        std::function<QString(const QString& french, const QString& english)> tr;
    };

    explicit CameraCalibrationDialog(CameraService& cameras, Options options,
                                     QWidget* parent = nullptr);
    ~CameraCalibrationDialog() override;

    // The calibration file of the last successful run during this visit.
    const std::optional<QString>& calibrationPath() const { return calibrationPath_; }

    // The state, read by the preview and by tests.
    const QString& statusText() const { return statusText_; }
    const QString& captureDir() const { return captureDir_; }
    int captureCount() const { return captureCount_; }
    bool cameraBusy() const { return cameraBusy_; }
    bool calibrating() const { return calibrating_; }
    bool capturing() const { return capturing_; }
    bool previewDetecting() const { return previewDetecting_; }
    bool boardFound() const { return boardFound_; }
    bool liveDetection() const { return liveDetection_; }
    bool liveDetectionSuspended() const { return liveDetectionSuspended_; }
    bool mirrorLivePoints() const { return mirrorLivePoints_; }
    const std::vector<QPointF>& livePoints() const { return livePoints_; }
    QSizeF liveImageSize() const { return liveImageSize_; }
    const std::optional<QString>& liveFailureMessage() const { return liveFailureMessage_; }
    const CameraHandle* camera() const { return camera_.get(); }
    QString cameraLabel(std::size_t index) const;

    QLineEdit* columnsField() const { return columnsField_; }
    QLineEdit* rowsField() const { return rowsField_; }
    QLineEdit* squareField() const { return squareField_; }
    QCheckBox* liveSwitch() const { return liveSwitch_; }
    QPushButton* captureButton() const { return captureButton_; }
    QPushButton* calibrateButton() const { return calibrateButton_; }

    // Where a corner of the live picture is drawn on an overlay of `canvas`.
    static QPointF cornerPosition(QPointF corner, QSizeF imageSize, QSizeF canvas, bool mirrorX);

  private:
    void buildLayout();
    void refresh();
    void loadCameras();
    void selectCamera(const CameraDescription& camera);
    void refreshCaptureCount();
    void captureChessboard();
    void captureWhenIdle(int triesLeft);
    void finishCapture(const CameraPicture& picture);
    void failCapture(const QString& errorText, bool capturePathError);
    void runCalibration();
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

    std::vector<CameraDescription> cameraList_;
    std::optional<CameraDescription> selectedCamera_;
    std::unique_ptr<CameraHandle> camera_;
    QString captureDir_;
    QString statusText_;
    std::optional<QString> calibrationPath_;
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
    std::vector<QPointF> livePoints_;
    QSizeF liveImageSize_;
    std::optional<QString> liveFailureMessage_;
    // Ids of the running detection attempt and capture: answers of an attempt
    // abandoned at its time limit are recognised and ignored.
    int attempt_ = 0;

    QComboBox* cameraBox_ = nullptr;
    QLineEdit* columnsField_ = nullptr;
    QLineEdit* rowsField_ = nullptr;
    QLineEdit* squareField_ = nullptr;
    QCheckBox* liveSwitch_ = nullptr;
    QLabel* liveSubtitle_ = nullptr;
    QCheckBox* mirrorSwitch_ = nullptr;
    QLabel* folderLabel_ = nullptr;
    QLabel* countLabel_ = nullptr;
    QLabel* jsonLabel_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    QPushButton* captureButton_ = nullptr;
    QPushButton* calibrateButton_ = nullptr;
    CalibrationPreview* preview_ = nullptr;
    bool refreshing_ = false;
};

}  // namespace quarv
