/*
 * Opens three modal dialogs over the page widget and carries their outcome back. The contour
 * capture returns its result to the caller, while the camera calibration stores the path of its
 * file in the settings and announces it in a snack message. Those two share one camera service,
 * created when first needed; the squareness calibration does without it.
 */
#include "page/camera_flows.h"

#include <QDesktopServices>
#include <QPointer>
#include <QUrl>

#include "ui/dialogs/axis_orthogonality_dialog.h"
#include "ui/dialogs/camera_calibration_dialog.h"
#include "ui/dialogs/contour_detection_dialog.h"

namespace quarv {

CameraFlows::CameraFlows(const PageContext& context, QWidget& parent)
    : context_(context), parent_(parent), settings_(context.settings) {}

CameraFlows::~CameraFlows() = default;

CameraService& CameraFlows::cameraService() {
    // A service given through setCameraService() before the first use is kept, and the settings
    // are then not consulted to make one.
    if (!service_) {
        service_ = makeCameraService(&settings_);
    }
    return *service_;
}

std::optional<contour_capture::ContourDetectionImportResult> CameraFlows::openContourDetection(
    const ImportCheck& check) {
    ContourDetectionDialog dialog(
        cameraService(), settings_,
        [this] {
            return context_.fileDialogs.openFile({FileTypeGroup{
                QStringLiteral("OpenCV calibration JSON"), {QStringLiteral("json")}}});
        },
        &parent_);
    dialog.setImportCheck(check);
    dialog.exec();
    return dialog.result();
}

void CameraFlows::openCameraCalibration() {
    CameraCalibrationDialog::Options options;
    options.chooseFolder = [this](const QString& start) {
        return chooseFolderWithDialog(&parent_, start);
    };
    options.openFolder = [](const QString& folder) {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    };
    options.tr = context_.tr;
    // exec() runs a nested event loop, during which the page widget can be destroyed. The guarded
    // pointer then reads null, and the check below returns before the settings and the snack are
    // touched.
    const QPointer<QWidget> page(&parent_);
    std::optional<QString> path;
    {
        CameraCalibrationDialog dialog(cameraService(), std::move(options), &parent_);
        dialog.exec();
        path = dialog.calibrationPath();
    }
    if (!page || !path || path->trimmed().isEmpty()) {
        return;
    }
    ContourDetectionDialog::rememberContourDetectionCalibrationPath(settings_, *path);
    context_.showSnack(context_.tr(QStringLiteral("Calibration camera creee: ") + *path,
                                   QStringLiteral("Camera calibration created: ") + *path));
}

void CameraFlows::openAxisOrthogonalityCalibration(QSizeF workAreaMm) {
    AxisOrthogonalityCalibrationDialog dialog(context_.tr, workAreaMm, context_.showSnack,
                                              &parent_);
    dialog.exec();
}

}  // namespace quarv
