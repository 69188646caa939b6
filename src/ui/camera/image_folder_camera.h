#pragma once

#include "ui/camera/camera_service.h"

namespace quarv {

// A stand-in camera service for machines without a camera: every image file
// of a folder (.jpg, .jpeg, .png, by name) is one external camera whose live
// picture and still pictures are that image. Faults can be asked for so that
// the callers' failure paths can be exercised.
class ImageFolderCameraService : public CameraService {
  public:
    enum class Fault {
        none,
        failInitialize,   // initialisation reports an error
        failCapturePath,  // pictures fail with the capture-path error
        hang,             // pictures never answer
        listNothing,      // no camera is listed
    };

    explicit ImageFolderCameraService(QString folder, Fault fault = Fault::none);

    // "init", "capture-path", "hang", "empty"; anything else is none.
    static Fault faultFromName(const QString& name);

    std::vector<CameraDescription> listCameras() override;
    std::unique_ptr<CameraHandle> open(const CameraDescription& camera) override;

  private:
    QString folder_;
    Fault fault_;
};

}  // namespace quarv
