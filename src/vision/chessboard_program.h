#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>
#include <optional>

#include "utils/json_text.h"
#include "vision/child_process.h"

// Finding the external chessboard program and its scripts, and running the
// camera calibration with them.
namespace quarv::chessboard_program {

inline constexpr char kHelperRelativePath[] =
    "tools/runtime/quarv_chessboard_helper/quarv_chessboard_helper";
inline constexpr char kDetectScriptName[] = "quarv_chessboard_detect.py";
inline constexpr char kCalibrateScriptName[] = "quarv_chessboard_calibrate.py";
inline constexpr char kCalibrationFileName[] = "quarv_camera_calibration.json";
inline constexpr char kPreviewFileName[] = "undistorted_preview.jpg";

// Where the program and the scripts are looked for, in this order: the
// folder of the running executable first (what the installation ships), then
// the working folder (a development setup). Looking in the working folder
// first would run whatever program lies in the folder the user happens to be
// in.
struct ToolFolders {
    QString applicationFolder;
    QString workingFolder;

    static ToolFolders current();
};

QStringList helperCandidates(const ToolFolders& folders = ToolFolders::current());
// The first candidate that exists as a file; looked up afresh at every call.
std::optional<QString> findChessboardHelperFile(
    const ToolFolders& folders = ToolFolders::current());
QStringList toolCandidates(const QString& scriptName,
                           const ToolFolders& folders = ToolFolders::current());
std::optional<QString> findToolFile(const QString& scriptName,
                                    const ToolFolders& folders = ToolFolders::current());

// The environment the program is started with: its image decoding limits,
// which spare it from starting itself a second time to set them.
std::vector<std::pair<QString, QString>> helperEnvironment();

// The square side as the shortest text that reads back as the same number,
// with ".0" added to whole numbers (25 gives "25.0").
QString formatSquareMm(double squareMm);

// The eleven arguments after "calibrate": folder, --cols C, --rows R,
// --square-mm S, --output file, --preview picture.
QStringList calibrationArguments(const QString& captureFolder, int columns, int rows,
                                 double squareMm);

struct CalibrationRunOptions {
    // A calibration of many photos takes minutes; a calibrator that hangs
    // must still not hold the single calibration slot forever.
    std::optional<int> timeoutMs = 30 * 60 * 1000;
    QStringList interpreters{QStringLiteral("python3"), QStringLiteral("python")};
};

// Runs the program's `calibrate` command, and the calibration script when the
// program is missing or fails. An exit code 0 counts only when the
// calibration file exists at the output path and reads as a calibration;
// otherwise the result is turned into a failure (exit code -1) naming the
// file. Throws ProcessStartError when the program, or both interpreters,
// cannot be started.
// Raising `cancel` kills the calibrator; the run then ends as a failure.
ProcessResult runCalibration(const std::optional<QString>& programPath,
                             const std::optional<QString>& scriptPath, const QStringList& arguments,
                             const CalibrationRunOptions& options = {},
                             const CancelFlag& cancel = nullptr);
QFuture<ProcessResult> runCalibrationAsync(std::optional<QString> programPath,
                                           std::optional<QString> scriptPath, QStringList arguments,
                                           CalibrationRunOptions options = {},
                                           CancelFlag cancel = nullptr);

// Whether the calibrator refused photos that show the board at nearly the
// same pose (too alike to calibrate).
bool viewsTooSimilar(const ProcessResult& result);

// "Calibration terminee: 12/15 images | RMS 0.421 | 24 zones px/mm" from the
// last line of the calibrator's output; none when that line is not a JSON
// object.
std::optional<QString> parseCalibrationSummary(const QString& standardOutput);

// A number with exactly three decimals, anything else "?".
QString formatNumber(const Json& value);

}  // namespace quarv::chessboard_program
