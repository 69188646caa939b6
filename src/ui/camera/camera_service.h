#pragma once

#include <memory>

#include "vision/camera_source.h"

class QSettings;

namespace quarv {

// The camera service the program uses: the image-folder camera when the
// environment variable QUARV_CAMERA_FOLDER or the preference
// "camera_image_folder" names a folder (the variable wins), else the real
// cameras through Qt Multimedia. QUARV_CAMERA_FOLDER_FAULT may hold one of
// "init", "capture-path", "hang" or "empty" to make the folder camera fail.
std::unique_ptr<CameraService> makeCameraService(const QSettings* settings);

inline constexpr char kCameraFolderVariable[] = "QUARV_CAMERA_FOLDER";
inline constexpr char kCameraFolderFaultVariable[] = "QUARV_CAMERA_FOLDER_FAULT";
inline constexpr char kCameraFolderPreference[] = "camera_image_folder";

}  // namespace quarv
