#pragma once

#include <QSettings>
#include <QSizeF>
#include <functional>
#include <memory>
#include <optional>

#include "page/file_dialogs.h"
#include "page/page_context.h"
#include "ui/camera/camera_service.h"
#include "vision/contour_capture.h"

class QWidget;

namespace quarv {

// The camera dialogs of the page: the contour capture, the camera
// calibration assistant and the XY squareness calibration. Owns the camera
// service, made on first use from the preferences (see makeCameraService).
class CameraFlows {
  public:
    // `parent` carries the dialogs.
    CameraFlows(const PageContext& context, QWidget& parent);
    ~CameraFlows();

    // Why an import cannot be taken as it is, or none.
    using ImportCheck =
        std::function<std::optional<QString>(const contour_capture::ContourDetectionImportResult&)>;
    // Shows the contour capture; its result, or nothing when closed. An
    // import `check` refuses keeps the capture open.
    std::optional<contour_capture::ContourDetectionImportResult> openContourDetection(
        const ImportCheck& check = {});

    // The camera calibration assistant; a calibration file it made becomes
    // the contour capture's default and is reported.
    void openCameraCalibration();

    // The XY squareness calibration over a plate of the given size.
    void openAxisOrthogonalityCalibration(QSizeF workAreaMm);

    CameraService& cameraService();
    // Tests give their own camera.
    void setCameraService(std::unique_ptr<CameraService> service) { service_ = std::move(service); }

  private:
    PageContext context_;
    QWidget& parent_;
    QSettings& settings_;
    std::unique_ptr<CameraService> service_;
};

}  // namespace quarv
