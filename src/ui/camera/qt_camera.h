#pragma once

#include "ui/camera/camera_service.h"

namespace quarv {

// The cameras of the computer through Qt Multimedia.
class QtCameraService : public CameraService {
  public:
    std::vector<CameraDescription> listCameras() override;
    std::unique_ptr<CameraHandle> open(const CameraDescription& camera) override;
};

}  // namespace quarv
