#include "page/camera_flows.h"

#include "ui/dialogs/contour_detection_dialog.h"

namespace quarv {

CameraFlows::CameraFlows(QWidget& parent, QSettings& settings, FileDialogs& fileDialogs)
    : parent_(parent), settings_(settings), fileDialogs_(fileDialogs) {}

CameraFlows::~CameraFlows() = default;

CameraService& CameraFlows::cameraService() {
    if (!service_) {
        service_ = makeCameraService(&settings_);
    }
    return *service_;
}

std::optional<contour_capture::ContourDetectionImportResult> CameraFlows::openContourDetection() {
    ContourDetectionDialog dialog(
        cameraService(), settings_,
        [this] {
            return fileDialogs_.openFile({FileTypeGroup{QStringLiteral("OpenCV calibration JSON"),
                                                        {QStringLiteral("json")}}});
        },
        &parent_);
    dialog.exec();
    return dialog.result();
}

}  // namespace quarv
