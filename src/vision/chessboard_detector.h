#pragma once

#include <QByteArray>
#include <QFuture>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "vision/child_process.h"

namespace quarv {

struct ChessboardDetectionResult {
    bool found = false;
    QSizeF imageSize;             // of the analysed photo; empty when unknown
    std::vector<QPointF> points;  // inner corners in photo pixels
    // Why the detector failed; none for a plain "board not in the photo".
    std::optional<QString> error;
};

struct ChessboardDetectorOptions {
    // Each external run is killed after this long.
    int timeoutMs = 7000;
    // Interpreters for the detection script, tried in this order.
    QStringList interpreters{QStringLiteral("python3"), QStringLiteral("python")};
};

// Finds the inner corners of a calibration chessboard in one encoded photo.
// Three detectors are tried in order: the external helper program (`detect`
// command), the detection script, and OpenCV in this process. An external
// detector that runs cleanly and answers "not found" ends the search; one
// that fails lets the next try; when the in-process search finds nothing,
// the last external error is handed back instead. Holds no state; every call
// is independent and may run on any thread.
class ChessboardDetector {
  public:
    explicit ChessboardDetector(ChessboardDetectorOptions options = {});

    // `columns` and `rows` count the inner corners along a row and along a
    // column. Never throws: failures come back as results with an error.
    ChessboardDetectionResult detect(const QByteArray& imageBytes, int columns, int rows,
                                     const std::optional<QString>& programPath,
                                     const std::optional<QString>& scriptPath) const;
    // The same on the global thread pool.
    QFuture<ChessboardDetectionResult> detectAsync(const QByteArray& imageBytes, int columns,
                                                   int rows, std::optional<QString> programPath,
                                                   std::optional<QString> scriptPath) const;

    // The answer of an external detector: exit code 0 with a JSON object on
    // standard output, else the trimmed standard error. Throws FormatError
    // for output that is not JSON.
    static ChessboardDetectionResult resultFromProcessResult(const ProcessResult& result);

  private:
    ChessboardDetectionResult detectWithHelper(const QByteArray& bytes, int columns,
                                               const QString& programPath, int rows) const;
    ChessboardDetectionResult detectWithPython(const QByteArray& bytes, int columns, int rows,
                                               const QString& scriptPath) const;
    // Writes the photo into a fresh temporary folder and runs `run` with its
    // path; the folder is removed afterwards on every path.
    template <typename Run>
    ChessboardDetectionResult detectExternally(const QByteArray& bytes, const QString& path,
                                               const QString& missingMessage, Run run) const;
    static ChessboardDetectionResult detectWithOpenCvInProcess(const QByteArray& bytes, int columns,
                                                               int rows);

    ChessboardDetectorOptions options_;
};

}  // namespace quarv
