#include "page/camera_flows.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QPointer>
#include <QUrl>

#include "ui/dialogs/axis_orthogonality_dialog.h"
#include "ui/dialogs/camera_calibration_dialog.h"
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

void CameraFlows::openCameraCalibration() {
    CameraCalibrationDialog::Options options;
    options.chooseFolder = [this](const QString& start) -> std::optional<QString> {
        const QString folder = QFileDialog::getExistingDirectory(&parent_, QString(), start);
        return folder.isEmpty() ? std::nullopt : std::optional<QString>(folder);
    };
    options.openFolder = [](const QString& folder) {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    };
    options.tr = [this](const QString& french, const QString& english) {
        return tr ? tr(french, english) : french;
    };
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
    if (showSnack) {
        const QString french = QStringLiteral("Calibration camera creee: ") + *path;
        showSnack(tr ? tr(french, QStringLiteral("Camera calibration created: ") + *path) : french);
    }
}

void CameraFlows::openAxisOrthogonalityCalibration(QSizeF workAreaMm) {
    AxisOrthogonalityCalibrationDialog dialog(
        [this](const QString& french, const QString& english) {
            return tr ? tr(french, english) : french;
        },
        workAreaMm, showSnack, &parent_);
    dialog.exec();
}

}  // namespace quarv
