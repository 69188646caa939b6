#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QSizeF>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace quarv {

// The cameras as the capture sessions see them. The program's cameras
// (Qt Multimedia, the image folder) implement these in src/ui/camera; tests
// give their own.

enum class CameraFacing { front, back, external };

// One camera as the service lists it; cameras are told apart by name.
struct CameraDescription {
    QString id;
    QString name;
    CameraFacing facing = CameraFacing::external;

    bool operator==(const CameraDescription&) const = default;
};

// An error of the camera service: a code and an optional description.
class CameraError : public std::runtime_error {
  public:
    CameraError(QString code, std::optional<QString> description = {});

    const QString& code() const { return code_; }
    const std::optional<QString>& description() const { return description_; }
    // "code: description", or the code alone.
    QString text() const;

  private:
    QString code_;
    std::optional<QString> description_;
};

// What a still picture left behind: a temporary file the caller reads and
// deletes, or the error.
struct CameraPicture {
    QString path;
    std::optional<CameraError> error;
};

// One opened camera. Destroying the handle releases the camera; callbacks
// still pending then are never called.
class CameraHandle : public QObject {
    Q_OBJECT

  public:
    using InitializeDone = std::function<void(std::optional<CameraError> error)>;
    using PictureDone = std::function<void(CameraPicture picture)>;

    virtual const CameraDescription& description() const = 0;
    // Starts the camera; `done` is called once, later, with no error on success.
    virtual void initialize(InitializeDone done) = 0;
    virtual bool isInitialized() const = 0;
    // Size of the live preview (its aspect ratio matters); empty before the
    // camera is initialised.
    virtual QSizeF previewSize() const = 0;
    // The latest live picture; null before the first one.
    virtual QImage previewFrame() const = 0;
    // Takes a still picture into a temporary file; `done` is called once,
    // later. Only valid once initialised.
    virtual void takePicture(PictureDone done) = 0;

  signals:
    void previewFrameChanged();
};

// "Camera 2 - externe": the position in the list counted from 1 and the
// facing ("avant", "arriere", "externe").
QString cameraLabel(std::size_t index, CameraFacing facing);

// Where `camera` stands in `cameras`; none when no camera is given or it is
// not in the list.
std::optional<std::size_t> indexOfCamera(const std::vector<CameraDescription>& cameras,
                                         const std::optional<CameraDescription>& camera);

// The bytes of a picture file, which is then deleted; none when it cannot be
// read. A failed deletion is printed to the debug console after
// `consolePrefix`.
std::optional<QByteArray> readPictureAndDelete(const QString& path, const QString& consolePrefix);

// The cameras attached to the computer.
class CameraService {
  public:
    virtual ~CameraService() = default;
    // Throws CameraError when the list cannot be read.
    virtual std::vector<CameraDescription> listCameras() = 0;
    // A handle on the camera at its highest resolution, without audio; not
    // yet initialised.
    virtual std::unique_ptr<CameraHandle> open(const CameraDescription& camera) = 0;
};

}  // namespace quarv
