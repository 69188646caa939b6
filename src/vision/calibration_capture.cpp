/*
 * Holds the parts of the camera calibration that need no camera: reading the typed numbers,
 * counting and naming the photos, wording failures and logging them. The functions keep no state
 * and look at the folder anew at each call. Only `DetectionLog` remembers something, the last
 * failure it wrote and when, so that a failure repeated by a detection loop does not flood the
 * log.
 */
#include "vision/calibration_capture.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>

#include "utils/number_format.h"

namespace quarv::calibration_capture {
namespace {

// Searched for inside the camera's error texts, so it must match their wording exactly and is not
// a text to translate.
const QString kCapturePathText = QStringLiteral("Failed to get capture path for picture");

// A size with either side at zero or below counts as unknown.
QString imageText(QSizeF size) {
    if (size.width() > 0 && size.height() > 0) {
        return QString::fromStdString(formatIntegerPart(size.width()) + "x" +
                                      formatIntegerPart(size.height()));
    }
    return QStringLiteral("unknown");
}

QString cameraText(const QString& label) {
    return label.isEmpty() ? QStringLiteral("camera inconnue") : label;
}

}  // namespace

// Digits are checked one by one because `toInt` alone would also take a sign, as in "+9" or "-9".
// A number too large for an int passes that check, then fails in `toInt` and gives none.
std::optional<int> readWholeNumber(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        return std::nullopt;
    }
    for (const QChar c : t) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return std::nullopt;
        }
    }
    bool ok = false;
    const int value = t.toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

std::optional<double> readSquareMm(const QString& text) {
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = t.toDouble(&ok);
    if (!ok || !std::isfinite(value) || value <= 0) {
        return std::nullopt;
    }
    return value;
}

int countCaptureImages(const QString& folder) {
    const QDir dir(folder);
    if (!dir.exists()) {
        return 0;
    }
    int count = 0;
    // Hidden files are listed too, so the count does not miss a photo that is merely hidden.
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Files | QDir::Hidden)) {
        const QString name = entry.fileName().toLower();
        if (name.endsWith(QLatin1String(".jpg")) || name.endsWith(QLatin1String(".jpeg")) ||
            name.endsWith(QLatin1String(".png"))) {
            ++count;
        }
    }
    return count;
}

// The count is only a starting point, since photos may have been deleted or renamed. With two
// photos left, calib_001.jpg and calib_003.jpg, the search starts at 003, finds it taken and
// returns calib_004.jpg. Three digits are a minimum: number 1000 gives calib_1000.jpg.
QString nextCaptureFileName(const QString& folder, int imageCount) {
    const QDir dir(folder);
    for (int number = imageCount + 1;; ++number) {
        const QString name = QStringLiteral("calib_%1.jpg").arg(number, 3, 10, QLatin1Char('0'));
        if (!QFileInfo::exists(dir.filePath(name))) {
            return name;
        }
    }
}

// With a separate code, both the code and the text must match; the overload below has only the
// text to go by.
bool isCameraCapturePathError(const QString& code, const QString& description) {
    return code == QLatin1String("system_error") && description.contains(kCapturePathText);
}

bool isCameraCapturePathError(const QString& errorText) {
    return errorText.contains(kCapturePathText);
}

// For a capture-path failure the advice replaces `errorText`, which is not shown.
QString cameraCaptureFailureMessage(bool capturePathError, const QString& errorText) {
    if (capturePathError) {
        return QStringLiteral(
            "Capture camera impossible: Windows ne fournit pas de dossier Images utilisable. "
            "Quarv utilise un chemin temporaire de secours; si ce message continue, verifier "
            "les droits des dossiers Images et Temp.");
    }
    return QStringLiteral("Capture camera impossible: ") + errorText;
}

// An error reported by the detector takes precedence. Without one the board was simply not found,
// and the message names the pattern searched and the image size, the values the user can check.
QString buildDetectionFailureMessage(const ChessboardDetectionResult& result, int columns,
                                     int rows) {
    const QString error = result.error.value_or(QString()).trimmed();
    if (!error.isEmpty()) {
        return QStringLiteral("Damier non detecte: ") + error;
    }
    const QSizeF size = result.imageSize;
    const QString sizeText = size.width() > 0 && size.height() > 0
                                 ? imageText(size) + QStringLiteral(" px")
                                 : QStringLiteral("taille image inconnue");
    return QStringLiteral(
               "Damier non detecte (%1 x %2 coins internes, %3). Verifier lumiere, nettete, "
               "damier entier visible et valeurs colonnes/lignes.")
        .arg(columns)
        .arg(rows)
        .arg(sizeText);
}

QString DetectionLog::line(const QDateTime& time, const Entry& entry) {
    // Qt keeps milliseconds only, so the microsecond digits are always zero
    // and never written.
    return QStringList{time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")),
                       entry.message,
                       QStringLiteral("camera=") + cameraText(entry.cameraLabel),
                       QStringLiteral("pattern=%1x%2").arg(entry.columns).arg(entry.rows),
                       QStringLiteral("image=") + imageText(entry.imageSize),
                       QStringLiteral("bytes=%1").arg(entry.byteCount)}
        .join(QStringLiteral(" | "));
}

// The same fields as `line` without the time, so that two occurrences of one failure compare
// equal.
QString DetectionLog::key(const Entry& entry) {
    return QStringList{entry.message, QStringLiteral("camera=") + cameraText(entry.cameraLabel),
                       QStringLiteral("pattern=%1x%2").arg(entry.columns).arg(entry.rows),
                       QStringLiteral("image=") + imageText(entry.imageSize),
                       QStringLiteral("bytes=%1").arg(entry.byteCount)}
        .join(QLatin1Char('|'));
}

// Only the latest key is kept, so two failures that alternate are both written each time.
std::optional<QString> DetectionLog::log(const Entry& entry, const QString& folder) {
    const QDateTime now = clock_();
    const QString entryKey = key(entry);
    // A skipped repeat leaves `lastTime_` alone, so a lasting failure is still written now and
    // then: occurrences at 0, 4, 9 and 10 seconds give lines at 0 and 10.
    if (lastKey_ == entryKey && lastTime_ && lastTime_->msecsTo(now) < 10000) {
        return std::nullopt;
    }
    // Recorded before the file is touched, so a line that cannot be written is not retried within
    // the 10 seconds either.
    lastKey_ = entryKey;
    lastTime_ = now;
    const QString text = line(now, entry);
    qDebug().noquote() << "[Quarv calibration camera] " + text;
    if (!folder.isEmpty()) {
        QFile file(QDir(folder).filePath(QString::fromLatin1(kDetectionLogName)));
        const QByteArray bytes = (text + QLatin1Char('\n')).toUtf8();
        // The folder must exist before the open, which creates a missing file but not its folder.
        if (!QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly | QIODevice::Append) ||
            file.write(bytes) != bytes.size()) {
            qDebug().noquote() << "[Quarv calibration camera] Ecriture log impossible: " +
                                      file.errorString();
        }
    }
    // Returned even when the file could not be written, as the console has the line.
    return text;
}

}  // namespace quarv::calibration_capture
