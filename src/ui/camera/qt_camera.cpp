/*
 * Drives real cameras through Qt Multimedia. Listing gives descriptions whose ids open matches
 * against the devices present at that time. A handle wires camera, still capture and video sink
 * into one session; frames from the sink feed the preview, while capture signals are matched by id
 * to the callbacks waiting in a map. Starting the camera and saving a picture are both
 * asynchronous, so results come through callbacks.
 */
#include "ui/camera/qt_camera.h"

#include <QCamera>
#include <QCameraDevice>
#include <QDir>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QUuid>
#include <QVideoFrame>
#include <QVideoSink>
#include <map>

namespace quarv {
namespace {

// Devices that report no position fall into the default and count as external.
CameraFacing facingOf(const QCameraDevice& device) {
    switch (device.position()) {
        case QCameraDevice::FrontFace:
            return CameraFacing::front;
        case QCameraDevice::BackFace:
            return CameraFacing::back;
        default:
            return CameraFacing::external;
    }
}

// The format with the most pixels, then the highest frame rate.
std::optional<QCameraFormat> highestResolution(const QCameraDevice& device) {
    std::optional<QCameraFormat> best;
    for (const QCameraFormat& format : device.videoFormats()) {
        const auto pixels = [](const QCameraFormat& f) {
            // Widened before multiplying, so the product is computed in 64 bits.
            return qint64(f.resolution().width()) * f.resolution().height();
        };
        // 1920x1080 at 60 fps replaces 1920x1080 at 30, but 1280x720 at 120 does not, having
        // 921600 pixels against 2073600. On a full tie the earlier format stays.
        if (!best || pixels(format) > pixels(*best) ||
            (pixels(format) == pixels(*best) && format.maxFrameRate() > best->maxFrameRate())) {
            best = format;
        }
    }
    return best;
}

// A capture session with the camera, a still-image capture and a video sink
// for the live picture; no audio input is attached.
class QtCamera : public CameraHandle {
  public:
    QtCamera(CameraDescription description, const QCameraDevice& device)
        : description_(std::move(description)), camera_(device) {
        // A device without formats, such as a null one, leaves the camera's format untouched.
        if (const auto format = highestResolution(device)) {
            camera_.setCameraFormat(*format);
        }
        capture_.setQuality(QImageCapture::VeryHighQuality);
        capture_.setFileFormat(QImageCapture::JPEG);
        session_.setCamera(&camera_);
        session_.setImageCapture(&capture_);
        session_.setVideoSink(&sink_);
        connect(&sink_, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
            frame_ = frame.toImage();
            emit previewFrameChanged();
        });
        // imageSaved is used because it comes once the file has been written, so the path can be
        // read straight away.
        connect(&capture_, &QImageCapture::imageSaved, this, [this](int id, const QString& path) {
            finishPicture(id, CameraPicture{path, std::nullopt});
        });
        connect(&capture_, &QImageCapture::errorOccurred, this,
                [this](int id, QImageCapture::Error, const QString& text) {
                    finishPicture(id,
                                  CameraPicture{QString(),
                                                CameraError(QStringLiteral("system_error"), text)});
                });
    }

    const CameraDescription& description() const override { return description_; }
    bool isInitialized() const override { return initialized_; }
    QSizeF previewSize() const override {
        if (!initialized_) {
            return QSizeF();
        }
        // The size of a received frame is preferred; the chosen format only stands in until the
        // first one arrives.
        if (!frame_.isNull()) {
            return QSizeF(frame_.size());
        }
        return QSizeF(camera_.cameraFormat().resolution());
    }
    QImage previewFrame() const override { return frame_; }

    void initialize(InitializeDone done) override {
        // Shared by both signal handlers below, so that whichever fires first uses up the one
        // callback.
        auto pending = std::make_shared<InitializeDone>(std::move(done));
        auto answer = [this, pending](std::optional<CameraError> error) {
            // Already answered: later signals change neither the flag nor the caller's result.
            if (!*pending) {
                return;
            }
            initialized_ = !error;
            // Emptied before the call, so a signal raised from inside the callback cannot answer a
            // second time.
            const InitializeDone callback = std::exchange(*pending, nullptr);
            callback(std::move(error));
        };
        connect(&camera_, &QCamera::activeChanged, this, [answer](bool active) {
            if (active) {
                answer(std::nullopt);
            }
        });
        connect(&camera_, &QCamera::errorOccurred, this,
                [answer](QCamera::Error, const QString& text) {
                    answer(CameraError(QStringLiteral("camera_error"), text));
                });
        // Started only after both connections exist, so a signal raised during the call is not
        // missed.
        camera_.start();
    }

    void takePicture(PictureDone done) override {
        const QString path =
            QDir::temp().filePath(QStringLiteral("quarv_camera_%1.jpg")
                                      .arg(QUuid::createUuid().toString(QUuid::WithoutBraces)));
        const int id = capture_.captureToFile(path);
        // A negative id means the capture could not begin, so no entry is made in the map. The
        // error is queued so that the callback does not run inside takePicture, and the text is
        // copied now, before it can change.
        if (id < 0) {
            QMetaObject::invokeMethod(
                this,
                [done, text = capture_.errorString()] {
                    done(CameraPicture{QString(),
                                       CameraError(QStringLiteral("system_error"), text)});
                },
                Qt::QueuedConnection);
            return;
        }
        pending_[id] = std::move(done);
    }

  private:
    // Delivers the result for one capture id, whether success or error. Ids without a waiting
    // callback are ignored, so each callback runs at most once.
    void finishPicture(int id, CameraPicture picture) {
        const auto it = pending_.find(id);
        if (it == pending_.end()) {
            return;
        }
        // Taken out of the map before the call, so the callback may start another picture and
        // change the map freely.
        const PictureDone done = std::move(it->second);
        pending_.erase(it);
        done(std::move(picture));
    }

    CameraDescription description_;
    QCamera camera_;
    QImageCapture capture_;
    QVideoSink sink_;
    // Declared after the camera, capture and sink it points to: members are destroyed in reverse
    // order, so the session goes first.
    QMediaCaptureSession session_;
    bool initialized_ = false;
    QImage frame_;
    std::map<int, PictureDone> pending_;
};

}  // namespace

std::vector<CameraDescription> QtCameraService::listCameras() {
    std::vector<CameraDescription> cameras;
    for (const QCameraDevice& device : QMediaDevices::videoInputs()) {
        // Latin-1 maps each byte of the id to one character, so no id is altered; open must
        // convert the same way for the comparison to match.
        cameras.push_back(
            {QString::fromLatin1(device.id()), device.description(), facingOf(device)});
    }
    return cameras;
}

std::unique_ptr<CameraHandle> QtCameraService::open(const CameraDescription& camera) {
    // The devices are enumerated afresh, because a description holds only the id and not the
    // device.
    for (const QCameraDevice& device : QMediaDevices::videoInputs()) {
        if (QString::fromLatin1(device.id()) == camera.id) {
            return std::make_unique<QtCamera>(camera, device);
        }
    }
    // A camera unplugged since the listing: a handle whose start fails.
    return std::make_unique<QtCamera>(camera, QCameraDevice());
}

}  // namespace quarv
