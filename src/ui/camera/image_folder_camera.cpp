/*
 * Serves image files as cameras. Listing turns file paths into camera ids, and open wraps one id
 * and the service's fault in a handle. The handle decodes the file once during initialize and
 * keeps the result for the preview, while each picture is a fresh byte copy of the file in the
 * temporary directory. Answers are delivered from the event loop, so one must be running.
 */
#include "ui/camera/image_folder_camera.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryFile>
#include <QTimer>

namespace quarv {
namespace {

using Fault = ImageFolderCameraService::Fault;

class ImageFolderCamera : public CameraHandle {
  public:
    ImageFolderCamera(CameraDescription description, Fault fault)
        : description_(std::move(description)), fault_(fault) {}

    const CameraDescription& description() const override { return description_; }
    bool isInitialized() const override { return initialized_; }
    // Size and frame stay empty until initialize has succeeded.
    QSizeF previewSize() const override { return initialized_ ? QSizeF(frame_.size()) : QSizeF(); }
    QImage previewFrame() const override { return initialized_ ? frame_ : QImage(); }

    void initialize(InitializeDone done) override {
        // Answers later, as a real camera does.
        QTimer::singleShot(0, this, [this, done = std::move(done)] {
            if (fault_ == Fault::failInitialize) {
                done(CameraError(QStringLiteral("camera_error"),
                                 QStringLiteral("Camera de test indisponible.")));
                return;
            }
            QImageReader reader(description_.id);
            // Applies the orientation stored in the file, so a 4000x3000 photo tagged as turned by
            // 90 degrees previews as 3000x4000. Pictures keep the original bytes and their tag.
            reader.setAutoTransform(true);
            frame_ = reader.read();
            if (frame_.isNull()) {
                done(CameraError(QStringLiteral("camera_error"), reader.errorString()));
                return;
            }
            // Set before the callback runs, so that the callback can already read the preview size
            // and frame.
            initialized_ = true;
            done(std::nullopt);
            emit previewFrameChanged();
        });
    }

    void takePicture(PictureDone done) override {
        // The callback is dropped without being called, so a caller that must not wait forever
        // needs its own time limit.
        if (fault_ == Fault::hang) {
            return;
        }
        QTimer::singleShot(0, this, [this, done = std::move(done)] { done(copyPicture()); });
    }

  private:
    // The requested fault is tested first, so it is reported even when the camera was not
    // initialized.
    CameraPicture copyPicture() const {
        if (fault_ == Fault::failCapturePath) {
            return {QString(),
                    CameraError(QStringLiteral("system_error"),
                                QStringLiteral("Failed to get capture path for picture"))};
        }
        if (!initialized_) {
            return {QString(), CameraError(QStringLiteral("camera_not_initialized"))};
        }
        QFile source(description_.id);
        if (!source.open(QIODevice::ReadOnly)) {
            return {QString(), CameraError(QStringLiteral("capture_error"), source.errorString())};
        }
        const QByteArray bytes = source.readAll();
        // The X run is replaced with unique characters, and the source's suffix is kept because
        // the bytes are copied without re-encoding.
        QTemporaryFile target(QDir::temp().filePath(QStringLiteral("quarv_camera_XXXXXX.") +
                                                    QFileInfo(description_.id).suffix()));
        // The file must outlive this local object, as its path is the result; whoever receives the
        // path takes over the file.
        target.setAutoRemove(false);
        // A short write counts as a failure, and the flush brings out errors that buffering would
        // otherwise hide until the file is closed.
        if (!target.open() || target.write(bytes) != bytes.size() || !target.flush()) {
            target.remove();
            return {QString(), CameraError(QStringLiteral("capture_error"), target.errorString())};
        }
        return {target.fileName(), std::nullopt};
    }

    CameraDescription description_;
    Fault fault_;
    bool initialized_ = false;
    QImage frame_;
};

}  // namespace

ImageFolderCameraService::ImageFolderCameraService(QString folder, Fault fault)
    : folder_(std::move(folder)), fault_(fault) {}

ImageFolderCameraService::Fault ImageFolderCameraService::faultFromName(const QString& name) {
    // Case and outer blanks do not matter: " Hang " becomes "hang".
    const QString key = name.trimmed().toLower();
    if (key == QLatin1String("init")) {
        return Fault::failInitialize;
    }
    if (key == QLatin1String("capture-path")) {
        return Fault::failCapturePath;
    }
    if (key == QLatin1String("hang")) {
        return Fault::hang;
    }
    if (key == QLatin1String("empty")) {
        return Fault::listNothing;
    }
    return Fault::none;
}

std::vector<CameraDescription> ImageFolderCameraService::listCameras() {
    // Tested before the folder, so this fault gives an empty list even when the folder does not
    // exist.
    if (fault_ == Fault::listNothing) {
        return {};
    }
    const QDir dir(folder_);
    if (!dir.exists()) {
        throw CameraError(QStringLiteral("camera_error"),
                          QStringLiteral("Dossier introuvable: ") + folder_);
    }
    std::vector<CameraDescription> cameras;
    // QDir name filters ignore case by default, so IMG.JPG matches too. The sort also ignores
    // case, putting a.png before B.jpg.
    const QStringList names =
        dir.entryList({QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"), QStringLiteral("*.png")},
                      QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : names) {
        // The path serves as the id, which the handle later opens; the bare file name is the
        // label.
        cameras.push_back({dir.filePath(name), name, CameraFacing::external});
    }
    return cameras;
}

// The file is not checked here; one that is missing or unreadable is reported by initialize.
std::unique_ptr<CameraHandle> ImageFolderCameraService::open(const CameraDescription& camera) {
    return std::make_unique<ImageFolderCamera>(camera, fault_);
}

}  // namespace quarv
