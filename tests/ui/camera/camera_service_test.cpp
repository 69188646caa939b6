/*
 * Exercises the folder-backed camera service on a real temporary folder, and the factory that
 * chooses between it and the Qt service. A service lists the folder and opens a handle, which then
 * answers initialisation and capture through callbacks. The fixture's helpers run the event loop
 * until such a callback arrives and hand its value back, so the tests read as straight sequences.
 * The Fault given to the service decides which step fails, stays silent or lists nothing.
 */
#include "ui/camera/camera_service.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "ui/camera/image_folder_camera.h"
#include "ui/camera/qt_camera.h"

namespace quarv {
namespace {

using Fault = ImageFolderCameraService::Fault;

class ImageFolderCameraTest : public ::testing::Test {
  protected:
    ImageFolderCameraTest() {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::white);
        image.save(dir.filePath(QStringLiteral("b.png")));
        // Written after b.png and with an upper-case extension, so the listing test shows both
        // sorting by name and a suffix match that ignores case. notes.txt must be left out.
        image.save(dir.filePath(QStringLiteral("a.JPG")));
        QFile note(dir.filePath(QStringLiteral("notes.txt")));
        note.open(QIODevice::WriteOnly);
    }

    std::unique_ptr<CameraHandle> openFirst(Fault fault) {
        // The service is gone when this returns, so the handle has to work without it.
        ImageFolderCameraService service(dir.path(), fault);
        return service.open(service.listCameras().at(0));
    }
    static std::optional<CameraError> initialize(CameraHandle& camera) {
        // The outer optional tells whether the callback ran, the inner one carries its error,
        // empty on success. After a timeout the result looks like success, but the expectation
        // above it has already failed the test.
        std::optional<std::optional<CameraError>> answer;
        camera.initialize([&](std::optional<CameraError> error) { answer = error; });
        EXPECT_FALSE(answer) << "answers later, not inside the call";
        EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 2000));
        return answer.value_or(std::nullopt);
    }
    // Running out of time is no failure here: it yields an empty optional, which the hang test
    // relies on.
    static std::optional<CameraPicture> picture(CameraHandle& camera, int waitMs = 2000) {
        std::optional<CameraPicture> answer;
        camera.takePicture([&](CameraPicture p) { answer = std::move(p); });
        (void)QTest::qWaitFor([&] { return answer.has_value(); }, waitMs);
        return answer;
    }

    QTemporaryDir dir;
};

TEST_F(ImageFolderCameraTest, ListsTheImagesOfTheFolderByNameAsExternalCameras) {
    const auto cameras = ImageFolderCameraService(dir.path()).listCameras();
    ASSERT_EQ(cameras.size(), 2u);
    EXPECT_EQ(cameras[0].name, "a.JPG");
    EXPECT_EQ(cameras[1].name, "b.png");
    EXPECT_EQ(cameras[0].facing, CameraFacing::external);
    EXPECT_TRUE(ImageFolderCameraService(dir.path(), Fault::listNothing).listCameras().empty());
    // A missing folder throws, whereas listNothing gives an empty list.
    EXPECT_THROW(ImageFolderCameraService(dir.filePath("missing")).listCameras(), CameraError);
}

TEST_F(ImageFolderCameraTest, ACaptureCopiesTheImageIntoATemporaryFile) {
    auto camera = openFirst(Fault::none);
    EXPECT_FALSE(camera->isInitialized());
    EXPECT_FALSE(initialize(*camera));
    EXPECT_TRUE(camera->isInitialized());
    EXPECT_EQ(camera->previewSize(), QSizeF(40, 30));
    const auto taken = picture(*camera);
    ASSERT_TRUE(taken && !taken->error);
    QFile copy(taken->path), source(dir.filePath("a.JPG"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly) && source.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), source.readAll());
    EXPECT_NE(taken->path, source.fileName());
    QFile::remove(taken->path);
}

TEST_F(ImageFolderCameraTest, FaultsFailTheInitialisationOrTheCapturePathOrHang) {
    auto failing = openFirst(Fault::failInitialize);
    EXPECT_TRUE(initialize(*failing));
    EXPECT_FALSE(failing->isInitialized());

    // This fault lets initialisation pass; the capture still answers, with an error inside the
    // picture.
    auto pathless = openFirst(Fault::failCapturePath);
    EXPECT_FALSE(initialize(*pathless));
    const auto refused = picture(*pathless);
    ASSERT_TRUE(refused && refused->error);
    EXPECT_EQ(refused->error->code(), "system_error");
    EXPECT_EQ(refused->error->description(), "Failed to get capture path for picture");

    auto hanging = openFirst(Fault::hang);
    EXPECT_FALSE(initialize(*hanging));
    // The whole wait is always spent here, hence 200 ms instead of the default 2000.
    EXPECT_FALSE(picture(*hanging, 200));
}

TEST_F(ImageFolderCameraTest, TheVariableOrThePreferenceChoosesTheFolderCamera) {
    QSettings settings(dir.filePath("prefs.ini"), QSettings::IniFormat);
    qunsetenv(kCameraFolderVariable);
    EXPECT_TRUE(dynamic_cast<QtCameraService*>(makeCameraService(&settings).get()));
    settings.setValue(kCameraFolderPreference, dir.path());
    EXPECT_EQ(makeCameraService(&settings)->listCameras().size(), 2u);
    qputenv(kCameraFolderVariable, dir.filePath("missing").toUtf8());
    qputenv(kCameraFolderFaultVariable, "empty");
    // The folder is missing, so an empty list instead of a CameraError shows that the fault
    // variable was read as well.
    EXPECT_TRUE(makeCameraService(&settings)->listCameras().empty());
    // Environment variables belong to the process and would otherwise carry over into later tests.
    qunsetenv(kCameraFolderVariable);
    qunsetenv(kCameraFolderFaultVariable);
}

}  // namespace
}  // namespace quarv
