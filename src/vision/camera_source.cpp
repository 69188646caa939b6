/*
 * Turns camera data into display text, finds a camera's place in a list and consumes temporary
 * picture files, keeping no state between calls.
 */
#include "vision/camera_source.h"

#include <QDebug>
#include <QFile>

namespace quarv {

// The base class is initialised first, so the message is composed before code and description are
// moved into the members.
CameraError::CameraError(QString code, std::optional<QString> description)
    : std::runtime_error(
          (description ? code + QStringLiteral(": ") + *description : code).toStdString()),
      code_(std::move(code)),
      description_(std::move(description)) {}

QString CameraError::text() const {
    return QString::fromStdString(what());
}

QString cameraLabel(std::size_t index, CameraFacing facing) {
    const QString side = facing == CameraFacing::front  ? QStringLiteral("avant")
                         : facing == CameraFacing::back ? QStringLiteral("arriere")
                                                        : QStringLiteral("externe");
    return QStringLiteral("Camera %1 - %2").arg(index + 1).arg(side);
}

std::optional<std::size_t> indexOfCamera(const std::vector<CameraDescription>& cameras,
                                         const std::optional<CameraDescription>& camera) {
    // An empty camera stops the loop before its first pass; a match needs equal id, name and
    // facing.
    for (std::size_t i = 0; camera && i < cameras.size(); ++i) {
        if (cameras[i] == *camera) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<QByteArray> readPictureAndDelete(const QString& path, const QString& consolePrefix) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    // A file already gone counts as deleted. A failed removal is only logged, so the caller still
    // gets the bytes.
    if (!path.isEmpty() && file.exists() && !file.remove()) {
        qDebug().noquote() << consolePrefix +
                                  QStringLiteral(" Suppression capture temporaire impossible: ") +
                                  file.errorString();
    }
    return bytes;
}

}  // namespace quarv
