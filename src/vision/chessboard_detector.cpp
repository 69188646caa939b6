/*
 * Finds a chessboard in one photo by trying an external helper, then a Python script, then OpenCV
 * in this process, and brings each outcome into the same result type. The two external routes
 * share one path: the photo goes into a temporary file, a child process runs on it, and its JSON
 * answer becomes a found flag, a size and points. Exceptions raised on that path are caught there
 * and become results with an error, which is what lets the search move on to the next detector.
 */
#include "vision/chessboard_detector.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "utils/format_error.h"
#include "utils/json_text.h"
#include "vision/chessboard_program.h"
#include "vision/chessboard_search.h"
#include "vision/image_decoding.h"

namespace quarv {
namespace {

ChessboardDetectionResult failure(const QString& error, QSizeF size = {}) {
    ChessboardDetectionResult result;
    result.imageSize = size;
    result.error = error;
    return result;
}

// A result without a board still counts as an answer when it carries no error. The test is whether
// an error is present, not what it says: a helper that exits with 1 and prints nothing gives an
// empty message, which is still an error, so the next detector gets its turn.
bool succeeded(const ChessboardDetectionResult& r) {
    return r.found || !r.error;
}

// The pointer form of dynamic_cast gives null on a mismatch, so each type is simply tried in turn.
// Other exceptions only offer what(), which is read as UTF-8.
QString errorText(const std::exception& error) {
    if (const auto* format = dynamic_cast<const FormatError*>(&error)) {
        return format->message();
    }
    if (const auto* start = dynamic_cast<const ProcessStartError*>(&error)) {
        return start->message();
    }
    return QString::fromUtf8(error.what());
}

}  // namespace

ChessboardDetector::ChessboardDetector(ChessboardDetectorOptions options)
    : options_(std::move(options)) {}

ChessboardDetectionResult ChessboardDetector::detect(
    const QByteArray& imageBytes, int columns, int rows, const std::optional<QString>& programPath,
    const std::optional<QString>& scriptPath) const {
    // Unusable input gives the default result, not found and without an error, so it looks like a
    // photo without a board. Bytes that are present but cannot be decoded do end in an error.
    if (columns <= 1 || rows <= 1 || imageBytes.isEmpty()) {
        return {};
    }
    std::optional<ChessboardDetectionResult> helper;
    if (programPath) {
        helper = detectWithHelper(imageBytes, columns, *programPath, rows);
        if (succeeded(*helper)) {
            return *helper;
        }
    }
    std::optional<ChessboardDetectionResult> script;
    if (scriptPath) {
        script = detectWithPython(imageBytes, columns, rows, *scriptPath);
        if (succeeded(*script)) {
            return *script;
        }
    }
    ChessboardDetectionResult inProcess = detectWithOpenCvInProcess(imageBytes, columns, rows);
    // External errors matter only when the in-process search found nothing, and then they also
    // replace its own error. The script is asked first, so its message wins when both external
    // detectors failed.
    if (!inProcess.found) {
        if (script && script->error) {
            return *script;
        }
        if (helper && helper->error) {
            return *helper;
        }
    }
    return inProcess;
}

QFuture<ChessboardDetectionResult> ChessboardDetector::detectAsync(
    const QByteArray& imageBytes, int columns, int rows, std::optional<QString> programPath,
    std::optional<QString> scriptPath) const {
    // The task works on a copy, so this detector may be destroyed before the task runs. The lambda
    // copies the remaining arguments for the same reason.
    const ChessboardDetector detector = *this;
    return runInBackground<ChessboardDetectionResult>(
        [=] { return detector.detect(imageBytes, columns, rows, programPath, scriptPath); });
}

template <typename Run>
ChessboardDetectionResult ChessboardDetector::detectExternally(const QByteArray& bytes,
                                                               const QString& path,
                                                               const QString& missingMessage,
                                                               Run run) const {
    // Checked before anything is written, so a wrong path costs no temporary folder and gets a
    // message naming it.
    if (!QFileInfo(path).isFile()) {
        return failure(missingMessage + path);
    }
    try {
        // Removed with its content when it goes out of scope.
        QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/quarv_chess_XXXXXX"));
        if (!folder.isValid()) {
            return failure(folder.errorString());
        }
        const QString imagePath = folder.filePath(QStringLiteral("preview.jpg"));
        QFile file(imagePath);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            return failure(file.errorString());
        }
        // Closing flushes the buffered bytes; the child opens the file by its path and could
        // otherwise read a truncated photo.
        file.close();
        // `run` returns only after the child has ended, so the folder outlives its use. Unparsable
        // output throws from here into the handler below.
        return resultFromProcessResult(run(imagePath));
    } catch (const std::exception& error) {
        return failure(errorText(error));
    }
}

ChessboardDetectionResult ChessboardDetector::detectWithHelper(const QByteArray& bytes, int columns,
                                                               const QString& programPath,
                                                               int rows) const {
    // With strict UTF-8, undecodable output throws in runProcess and ends as a failed result
    // instead of being parsed with replaced characters.
    const ProcessLimits limits{options_.timeoutMs, QStringLiteral("Detection OpenCV trop longue."),
                               OutputEncoding::utf8Strict, chessboard_program::helperEnvironment()};
    return detectExternally(
        bytes, programPath, QStringLiteral("Helper OpenCV introuvable: "),
        [&](const QString& imagePath) {
            return runProcess(
                programPath,
                {QStringLiteral("detect"), imagePath, QStringLiteral("--cols"),
                 QString::number(columns), QStringLiteral("--rows"), QString::number(rows)},
                limits);
        });
}

ChessboardDetectionResult ChessboardDetector::detectWithPython(const QByteArray& bytes, int columns,
                                                               int rows,
                                                               const QString& scriptPath) const {
    // No environment is given here, so the script simply inherits the one of this process.
    const ProcessLimits limits{options_.timeoutMs, QStringLiteral("Detection OpenCV trop longue."),
                               OutputEncoding::utf8Strict};
    return detectExternally(bytes, scriptPath, QStringLiteral("Script OpenCV introuvable: "),
                            [&](const QString& imagePath) {
                                return runPythonScript(
                                    scriptPath,
                                    {imagePath, QStringLiteral("--cols"), QString::number(columns),
                                     QStringLiteral("--rows"), QString::number(rows)},
                                    options_.interpreters, limits);
                            });
}

ChessboardDetectionResult ChessboardDetector::resultFromProcessResult(const ProcessResult& result) {
    // Time-outs and crashes arrive here too, since runProcess reports them with exit code -1; for
    // a time-out, standard error holds the time-out message.
    if (result.exitCode != 0) {
        return failure(result.standardError.trimmed());
    }
    Json root;
    try {
        root = parseJsonText(result.standardOutput.trimmed().toUtf8());
    } catch (const JsonTextError& error) {
        throw FormatError(error.message());
    }
    if (!root.is_object()) {
        return failure(QStringLiteral("Reponse OpenCV invalide."));
    }
    ChessboardDetectionResult answer;
    const auto found = root.find("found");
    // A missing or non-boolean value, such as 1 or "true", reads as not found. No error is set for
    // it, so detect() takes it as a clean answer.
    answer.found = found != root.end() && found->is_boolean() && found->get<bool>();
    const auto width = root.find("width");
    const auto height = root.find("height");
    // The size is taken only when both numbers are there; otherwise it keeps its default, which
    // counts as empty.
    if (width != root.end() && height != root.end() && width->is_number() && height->is_number()) {
        answer.imageSize = QSizeF(width->get<double>(), height->get<double>());
    }
    const auto points = root.find("points");
    if (points != root.end() && points->is_array()) {
        for (const Json& point : *points) {
            // Malformed entries are skipped and extra numbers ignored: [[1,2],[3],["a",4],[5,6,7]]
            // gives the points (1,2) and (5,6).
            if (point.is_array() && point.size() >= 2 && point[0].is_number() &&
                point[1].is_number()) {
                answer.points.emplace_back(point[0].get<double>(), point[1].get<double>());
            }
        }
    }
    return answer;
}

ChessboardDetectionResult ChessboardDetector::detectWithOpenCvInProcess(const QByteArray& bytes,
                                                                        int columns, int rows) {
    const cv::Mat decoded = toBgrMat(decodeImageLimited(bytes));
    if (decoded.empty()) {
        return failure(QStringLiteral("Image OpenCV illisible."));
    }
    const QSizeF size(decoded.cols, decoded.rows);
    try {
        const std::vector<cv::Point2f> corners =
            findChessboardCorners(decoded, cv::Size(columns, rows));
        ChessboardDetectionResult result;
        result.imageSize = size;
        result.found = !corners.empty();
        for (const cv::Point2f& p : corners) {
            result.points.emplace_back(p.x, p.y);
        }
        return result;
    } catch (const std::exception& error) {
        // Decoding has succeeded by now, so the size is known and is kept in the failure.
        return failure(QString::fromUtf8(error.what()), size);
    }
}

}  // namespace quarv
