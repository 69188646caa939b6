#pragma once

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

#include "vision/chessboard_detector.h"

// The capture folder of the camera calibration: its chessboard photos, the
// names of new ones, the texts of failed detections and their log.
namespace quarv::calibration_capture {

inline constexpr char kCaptureFolderName[] = "calibration_capture";
inline constexpr char kDetectionLogName[] = "quarv_chessboard_detection.log";
inline constexpr int kMinimumImages = 5;

// A trimmed text of decimal digits ("9" and " 9 " read, "9.0" and "neuf" do not).
std::optional<int> readWholeNumber(const QString& text);
// A text with "," read as "." holding a number greater than 0.
std::optional<double> readSquareMm(const QString& text);

// Files of the folder (not of its sub-folders) ending in .jpg, .jpeg or .png
// in any case; 0 for a missing folder.
int countCaptureImages(const QString& folder);
// "calib_" + count + 1 on at least three digits + ".jpg", or the next number
// whose file does not exist yet, so that a capture never replaces one.
QString nextCaptureFileName(const QString& folder, int imageCount);

// The camera service's capture-path failure (it has no picture folder).
bool isCameraCapturePathError(const QString& code, const QString& description);
bool isCameraCapturePathError(const QString& errorText);
QString cameraCaptureFailureMessage(bool capturePathError, const QString& errorText);

// "Damier non detecte: <error>" or the hint with the pattern and image size.
QString buildDetectionFailureMessage(const ChessboardDetectionResult& result, int columns,
                                     int rows);

// The failure log of the detection: one line per failure, the same failure
// at most once in 10 seconds. The clock is injected for tests.
class DetectionLog {
  public:
    using Clock = std::function<QDateTime()>;
    explicit DetectionLog(Clock clock = &QDateTime::currentDateTime) : clock_(std::move(clock)) {}

    struct Entry {
        QString message;
        QString cameraLabel;  // empty for no camera
        int columns = 0;
        int rows = 0;
        QSizeF imageSize;
        qint64 byteCount = 0;
    };

    // The line written, or none when the same failure was written less than
    // 10 seconds ago. With a folder, the line is appended to the log file in
    // it (the folder is created); a write failure is printed to the debug
    // console only.
    std::optional<QString> log(const Entry& entry, const QString& folder);

    // "2026-12-14T19:45:01.250 | message | camera=... | pattern=9x6 | image=..x.. | bytes=N".
    static QString line(const QDateTime& time, const Entry& entry);
    static QString key(const Entry& entry);

  private:
    Clock clock_;
    std::optional<QString> lastKey_;
    std::optional<QDateTime> lastTime_;
};

}  // namespace quarv::calibration_capture
