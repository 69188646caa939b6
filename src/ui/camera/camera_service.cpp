/*
 * Chooses the camera backend at the moment of the call; later changes to the environment or
 * settings do not affect a service already made.
 */
#include "ui/camera/camera_service.h"

#include <QSettings>

#include "ui/camera/image_folder_camera.h"
#include "ui/camera/qt_camera.h"

namespace quarv {

std::unique_ptr<CameraService> makeCameraService(const QSettings* settings) {
    QString folder = qEnvironmentVariable(kCameraFolderVariable).trimmed();
    // Blank text counts as unset, and null settings are simply skipped.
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
