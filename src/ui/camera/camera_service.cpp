#include "ui/camera/camera_service.h"

#include <QDebug>
#include <QFile>
#include <QSettings>

#include "ui/camera/image_folder_camera.h"
#include "ui/camera/qt_camera.h"

namespace quarv {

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

std::optional<QByteArray> readPictureAndDelete(const QString& path, const QString& consolePrefix) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    if (!path.isEmpty() && file.exists() && !file.remove()) {
        qDebug().noquote() << consolePrefix +
                                  QStringLiteral(" Suppression capture temporaire impossible: ") +
                                  file.errorString();
    }
    return bytes;
}

std::unique_ptr<CameraService> makeCameraService(const QSettings* settings) {
    QString folder = qEnvironmentVariable(kCameraFolderVariable).trimmed();
    if (folder.isEmpty() && settings) {
        folder = settings->value(QLatin1String(kCameraFolderPreference)).toString().trimmed();
    }
    if (folder.isEmpty()) {
        return std::make_unique<QtCameraService>();
    }
    return std::make_unique<ImageFolderCameraService>(
        folder,
        ImageFolderCameraService::faultFromName(qEnvironmentVariable(kCameraFolderFaultVariable)));
}

}  // namespace quarv
