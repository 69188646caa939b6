/*
 * Locates the chessboard program and its scripts, runs a camera calibration with them and
 * interprets what comes back. A run takes one argument list, hands it to the program and, if that
 * fails, to the script, and accepts exit code 0 only after reading back the calibration file named
 * after --output. The functions keep no state between calls, so the argument list is the link
 * between building a command and checking its result.
 */
#include "vision/chessboard_program.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cmath>

#include "utils/format_error.h"
#include "utils/number_format.h"
#include "vision/calibration_file.h"
#include "vision/calibration_views.h"
#include "vision/chessboard_image_limits.h"
#include "vision/opencv_camera_calibration.h"

namespace quarv::chessboard_program {
namespace {

QStringList candidatesUnder(const ToolFolders& folders, const QString& relativePath) {
    QStringList candidates;
    for (const QString& folder : {folders.applicationFolder, folders.workingFolder}) {
        // An empty path would make QDir mean the current folder, so an unknown application folder
        // would put the working folder first without anyone noticing.
        if (!folder.isEmpty()) {
            candidates << QDir(folder).filePath(relativePath);
        }
    }
    return candidates;
}

std::optional<QString> firstExistingFile(const QStringList& candidates) {
    for (const QString& path : candidates) {
        if (QFileInfo(path).isFile()) {
            return path;
        }
    }
    return std::nullopt;
}

// An exit code 0 is believed only when the calibration file it promises is
// there and reads.
ProcessResult requireCalibrationFile(ProcessResult result, const QString& outputPath) {
    // A failure passes through untouched, so that its exit code can still be tested by
    // viewsTooSimilar.
    if (result.exitCode != 0) {
        return result;
    }
    // An empty path, which runCalibration passes when the arguments name no output, does not exist
    // either and fails here.
    if (!QFileInfo::exists(outputPath)) {
        result.exitCode = -1;
        result.standardError = QStringLiteral("Fichier de calibration absent: ") + outputPath;
        return result;
    }
    try {
        // The parsed calibration is dropped; the call serves only to raise FormatError for a file
        // that does not read.
        OpenCvCameraCalibration::fromJsonString(readCalibrationFileText(outputPath));
    } catch (const FormatError& error) {
        result.exitCode = -1;
        result.standardError = QStringLiteral("Fichier de calibration illisible: %1 (%2)")
                                   .arg(outputPath, error.message());
    }
    return result;
}

// The shortest decimal form of a number, without decimals when whole.
QString plainValue(const Json& value) {
    if (value.is_number()) {
        const double v = value.get<double>();
        // The bound keeps the cast within the range of long long, and NaN fails the comparison. So
        // 12.0 gives "12" and 12.5 stays "12.5".
        if (std::abs(v) < 1e15 && v == std::trunc(v)) {
            return QString::number(static_cast<long long>(v));
        }
        return QString::number(v, 'g', QLocale::FloatingPointShortest);
    }
    if (value.is_string()) {
        return QString::fromStdString(value.get<std::string>());
    }
    return QString::fromStdString(value.dump());
}

}  // namespace

ToolFolders ToolFolders::current() {
    // Qt knows the executable's folder only once an application object exists. Without one the
    // entry stays empty and candidatesUnder skips it.
    return {QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString(),
            QDir::currentPath()};
}

QStringList helperCandidates(const ToolFolders& folders) {
    return candidatesUnder(folders, QString::fromLatin1(kHelperRelativePath));
}

std::optional<QString> findChessboardHelperFile(const ToolFolders& folders) {
    return firstExistingFile(helperCandidates(folders));
}

QStringList toolCandidates(const QString& scriptName, const ToolFolders& folders) {
    return candidatesUnder(folders, QStringLiteral("tools/") + scriptName);
}

std::optional<QString> findToolFile(const QString& scriptName, const ToolFolders& folders) {
    return firstExistingFile(toolCandidates(scriptName, folders));
}

std::vector<std::pair<QString, QString>> helperEnvironment() {
    std::vector<std::pair<QString, QString>> environment;
    for (const auto& variable : chessboard_image_limits::kVariables) {
        environment.emplace_back(QString::fromLatin1(variable.name),
                                 QString::fromLatin1(variable.value));
    }
    return environment;
}

QString formatSquareMm(double squareMm) {
    return QString::fromStdString(formatJsonReal(squareMm));
}

// Both output files go into the capture folder under fixed names, so a repeated run uses the same
// paths. runCalibration looks for the word --output and takes the entry after it, so these two
// must stay next to each other.
QStringList calibrationArguments(const QString& captureFolder, int columns, int rows,
                                 double squareMm) {
    const QDir folder(captureFolder);
    return {captureFolder,
            QStringLiteral("--cols"),
            QString::number(columns),
            QStringLiteral("--rows"),
            QString::number(rows),
            QStringLiteral("--square-mm"),
            formatSquareMm(squareMm),
            QStringLiteral("--output"),
            folder.filePath(QString::fromLatin1(kCalibrationFileName)),
            QStringLiteral("--preview"),
            folder.filePath(QString::fromLatin1(kPreviewFileName))};
}

ProcessResult runCalibration(const std::optional<QString>& programPath,
                             const std::optional<QString>& scriptPath, const QStringList& arguments,
                             const CalibrationRunOptions& options, const CancelFlag& cancel) {
    // indexOf gives -1 when the word is absent, which becomes 0 and fails the test below. In the
    // list from calibrationArguments the word is at index 7, so the path is read from index 8.
    const int outputIndex = static_cast<int>(arguments.indexOf(QStringLiteral("--output"))) + 1;
    const QString outputPath =
        outputIndex > 0 && outputIndex < arguments.size() ? arguments.at(outputIndex) : QString();
    // Local 8-bit decoding does not throw on odd bytes, so a stray character in the output cannot
    // discard a long calibration.
    const ProcessLimits limits{options.timeoutMs, QStringLiteral("Calibration OpenCV trop longue."),
                               OutputEncoding::local8Bit};
    auto check = [&outputPath](ProcessResult result) {
        return requireCalibrationFile(std::move(result), outputPath);
    };
    std::optional<ProcessResult> result;
    if (programPath) {
        ProcessLimits programLimits = limits;
        programLimits.environment = helperEnvironment();
        result =
            check(runProcess(*programPath, QStringList{QStringLiteral("calibrate")} + arguments,
                             programLimits, cancel));
        // The program's failure is returned only when there is no script; otherwise the script's
        // outcome replaces it, exit code included. After a cancellation the flag is still raised,
        // so the script is started but killed on the first pass of the wait loop.
        if (result->exitCode == 0 || !scriptPath) {
            return *result;
        }
    }
    if (!scriptPath) {
        throw ProcessStartError(QStringLiteral("Aucun programme de calibration."));
    }
    // The check is passed on rather than applied to the final result, so that a first interpreter
    // that exits with 0 but leaves no readable file still gives the second one its turn.
    return runPythonScript(*scriptPath, arguments, options.interpreters, limits, check, cancel);
}

QFuture<ProcessResult> runCalibrationAsync(std::optional<QString> programPath,
                                           std::optional<QString> scriptPath, QStringList arguments,
                                           CalibrationRunOptions options, CancelFlag cancel) {
    // The task holds copies of its arguments. The copied cancel flag still points to the caller's
    // flag, so raising that one reaches the running calibrator.
    return runInBackground<ProcessResult>(
        [=] { return runCalibration(programPath, scriptPath, arguments, options, cancel); });
}

bool viewsTooSimilar(const ProcessResult& result) {
    return result.exitCode == kTooSimilarViewsExitCode;
}

std::optional<QString> parseCalibrationSummary(const QString& standardOutput) {
    // The trimming removes the carriage return of the last line break too.
    const QString last = standardOutput.trimmed().split(QLatin1Char('\n')).last();
    Json summary;
    try {
        summary = parseJsonText(last.toUtf8());
    } catch (const JsonTextError&) {
        return std::nullopt;
    }
    if (!summary.is_object()) {
        return std::nullopt;
    }
    // A missing member becomes a null value, so an incomplete summary still gives a text: without
    // "rms" it reads "RMS ?".
    auto member = [&summary](const char* key) {
        const auto it = summary.find(key);
        return it == summary.end() ? Json() : *it;
    };
    // Passing the values in one arg() call replaces the markers in a single pass, so a "%1" inside
    // a value is not expanded again.
    QString text = QStringLiteral("Calibration terminee: %1/%2 images | RMS %3")
                       .arg(plainValue(member("accepted")), plainValue(member("total")),
                            formatNumber(member("rms")));
    const Json samples = member("scale_samples");
    if (samples.is_number()) {
        text += QStringLiteral(" | %1 zones px/mm").arg(plainValue(samples));
    }
    return text;
}

QString formatNumber(const Json& value) {
    if (!value.is_number()) {
        return QStringLiteral("?");
    }
    return QString::fromStdString(formatFixed(value.get<double>(), 3));
}

}  // namespace quarv::chessboard_program
