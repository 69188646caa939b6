/*
 * Drives the contour detection model without a window, from listing cameras to importing contours.
 * The fixture serves image files from a temporary folder as cameras, keeps the settings in an INI
 * file beside them and answers the file chooser from a variable. Two things move a test forward:
 * the stepped clock runs timers such as the debounce and the capture limit, while waiting in Qt's
 * event loop lets the camera's answers arrive. Photos, settings and default calibrations have to
 * be in place before open(), because the model reads them at start.
 */
#include "vision/contour_detection_model.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "support/fifo_watch.h"
#include "ui/camera/image_folder_camera.h"
#include "vision/stepped_time.h"

namespace quarv {
namespace {

using Fault = ImageFolderCameraService::Fault;
using contour_capture::MetricMappingMode;
using testing::FifoWatch;

// A light bed with a dark rectangle.
void writePhoto(const QString& path, QSize size, QRect rectangle) {
    // ASSERT needs a void function and on failure leaves just this helper; the calling test runs
    // on.
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(235, 235, 230));
    QPainter(&image).fillRect(rectangle, QColor(20, 20, 20));
    ASSERT_TRUE(image.save(path));
}

// The identity homography with 4 px/mm is enough for homography mode; there is no local scale
// data, so that mode stays unavailable.
const QByteArray kHomographyCalibration =
    R"({"camera_matrix": [[1,0,0],[0,1,0],[0,0,1]], "dist_coeffs": [0],
        "homography": [[1,0,0],[0,1,0],[0,0,1]], "px_per_mm": 4})";

// Makes the temporary directory the current one, so that the file from writeDefaultCalibration is
// found with no path in the settings. The destructor's body runs before the members are destroyed,
// so the process has left the directory by the time QTemporaryDir removes it.
class ContourDetectionModelTest : public ::testing::Test {
  protected:
    ContourDetectionModelTest() : settings(dir.filePath("prefs.ini"), QSettings::IniFormat) {
        QDir().mkpath(photos());
        QDir::setCurrent(dir.path());
    }
    ~ContourDetectionModelTest() override { QDir::setCurrent(QDir::tempPath()); }

    QString photos() const { return dir.filePath("photos"); }

    std::unique_ptr<ContourDetectionModel> open(Fault fault = Fault::none) {
        camera = std::make_unique<ImageFolderCameraService>(photos(), fault);
        auto session = std::make_unique<ContourDetectionModel>(
            *camera, settings, [this] { return chosenFile; }, time.scheduler());
        // Until the cameras are listed the view shows a progress indicator.
        EXPECT_TRUE(session->previewLoading());
        EXPECT_EQ(session->previewPlaceholder(), std::nullopt);
        // The camera list arrives through the event loop, so both the clock and the loop are
        // driven before the model is handed out. A camera that fails to start also ends the
        // loading state.
        time.advance(0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !session->loadingCameras(); }, 3000));
        return session;
    }
    // Needs a session in live view: the same call with a photo held would release it.
    static void takePhoto(ContourDetectionModel& session) {
        session.toggleCaptureLiveView();
        ASSERT_TRUE(QTest::qWaitFor([&] { return session.hasPhoto(); }, 3000))
            << session.status().toStdString();
    }
    // Opening for writing truncates, so a second call replaces the JSON; the file is closed when
    // the helper returns, before open() reads it.
    void writeDefaultCalibration(const QByteArray& json) {
        QDir().mkpath(dir.filePath("calibration_capture"));
        QFile file(dir.filePath("calibration_capture/quarv_camera_calibration.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json);
    }

    // dir comes first since settings takes its path from it. Members are destroyed in reverse, so
    // settings is written out before the directory is removed.
    QTemporaryDir dir;
    QSettings settings;
    test::SteppedTime time;
    std::unique_ptr<CameraService> camera;
    // The file chooser's answer, read at the moment the model asks, so a test can change it after
    // open(); nullopt stands for a cancelled dialog.
    std::optional<QString> chosenFile;
};

TEST_F(ContourDetectionModelTest, ListsCamerasAndOpensTheRememberedOne) {
    writePhoto(photos() + "/a.png", {160, 120}, {10, 10, 40, 20});
    writePhoto(photos() + "/b.png", {160, 90}, {10, 10, 40, 20});
    settings.setValue("contour_detection_last_camera_name", "b.png");
    auto session = open();
    ASSERT_EQ(session->cameras().size(), 2u);
    EXPECT_EQ(session->cameraLabel(1), "Camera 2 - externe");
    EXPECT_EQ(session->selectedCameraIndex(), 1u);
    EXPECT_NEAR(session->previewAspectRatio(), 16.0 / 9.0, 1e-9);
    EXPECT_EQ(session->status(), "");
    EXPECT_FALSE(session->previewLoading());
    EXPECT_EQ(session->previewPlaceholder(), std::nullopt);
    EXPECT_EQ(session->captureText(), "Prise de vue");

    // A name that matches nothing opens the first camera without storing it.
    settings.setValue("contour_detection_last_camera_name", "gone.png");
    session = open();
    EXPECT_EQ(session->selectedCameraIndex(), 0u);
    EXPECT_EQ(settings.value("contour_detection_last_camera_name").toString(), "gone.png");
    session->selectCamera(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !session->loadingCameras(); }, 3000));
    EXPECT_EQ(settings.value("contour_detection_last_camera_name").toString(), "b.png");
}

TEST_F(ContourDetectionModelTest, CameraFailuresShowInTheStatusLine) {
    // An empty folder is not an error: listing ends with no cameras and a text of its own. The
    // photo written below is seen by the next open().
    auto none = open();
    EXPECT_EQ(none->status(), "Aucune camera detectee.");
    EXPECT_EQ(none->previewPlaceholder(), "Aucun flux camera.");
    writePhoto(photos() + "/a.png", {160, 120}, {10, 10, 40, 20});
    auto failing = open(Fault::failInitialize);
    EXPECT_EQ(failing->status(),
              "Initialisation camera impossible: camera_error: Camera de test indisponible.");
    failing->toggleCaptureLiveView();  // the camera is not initialised: nothing happens
    QTest::qWait(50);
    EXPECT_FALSE(failing->hasPhoto());
}

// A camera that takes no picture left the press without an answer.
TEST_F(ContourDetectionModelTest, ACaptureWhoseCameraDoesNotAnswerIsReportedAtItsLimit) {
    writePhoto(photos() + "/a.png", {160, 120}, {10, 10, 40, 20});
    auto session = open(Fault::hang);
    session->toggleCaptureLiveView();
    // The clock is stepped to 1 ms before the 5 s limit and then onto it, which pins the exact
    // moment without a real wait.
    time.advance(4999);
    EXPECT_EQ(session->status(), "");
    time.advance(1);
    EXPECT_EQ(session->status(),
              "Capture impossible: la camera ne repond pas (aucune photo apres 5 s).");
    EXPECT_FALSE(session->hasPhoto());
}

TEST_F(ContourDetectionModelTest, TheAlgorithmSwitchCarriesItsDefaultsAndIsRemembered) {
    auto session = open();
    // Positions in sliders(), which hold for both algorithms while name, range and visibility
    // change.
    const std::size_t sigma = 7, canny = 2, kept = 4;
    EXPECT_FALSE(session->sliderShown(sigma));
    EXPECT_EQ(session->sliderName(canny), "Seuil Canny");
    // 19 steps make 20 positions, for 1 to 20 contours; with openCv 49 steps reach 50.
    EXPECT_EQ(session->sliderSteps(kept), 19);

    session->setAlgorithm(ContourDetectionAlgorithm::openCv);
    EXPECT_EQ(session->settings().cannyLow, 100);
    EXPECT_EQ(session->settings().maxContours, 50);
    EXPECT_EQ(settings.value("contour_detection_last_algorithm").toString(), "openCv");
    EXPECT_TRUE(session->sliderShown(sigma));
    EXPECT_EQ(session->sliderName(canny), "Seuil Canny bas");
    EXPECT_EQ(session->sliderName(kept), "Contours maximum");
    EXPECT_EQ(session->sliderSteps(kept), 49);
    EXPECT_EQ(session->sliderPosition(kept), 49);

    session->setAlgorithm(ContourDetectionAlgorithm::quarv);
    EXPECT_EQ(session->settings().cannyLow, 50);
    EXPECT_EQ(session->settings().maxContours, 3);

    // The stored name alone must bring openCv's defaults: a new session starts at Canny 100, not
    // at quarv's 50.
    settings.setValue("contour_detection_last_algorithm", "openCv");
    EXPECT_EQ(open()->settings().cannyLow, 100);
}

TEST_F(ContourDetectionModelTest, SlidersMapTheirStepsToTheSettings) {
    struct Case {
        const char* label;
        int step;
        const char* text;
    };
    // The kernel sliders give odd sizes, 2 * step + 1: step 2 is 5x5 and step 3 is 7x7. The Canny
    // gap shows the resulting high threshold in brackets, 50 + 50 = 100, which holds because no
    // case here moves the low one.
    const Case cases[] = {
        {"Contraste", 120, "20.0"},
        {"Ecart Canny haut", 30, "+50 (100)"},  // with Canny low at 50
        {"Objets a garder", 4, "5"},
        {"Lissage epsilon", 25, "2.5"},
        {"Flou gaussien", 2, "5x5"},
        {"Fermeture morpho", 3, "7x7"},
        {"Resolution analyse", 5, "1100px"},
        {"Marge ignoree", 12, "12px"},
    };
    auto session = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto& sliders = session->sliders();
        const auto at = std::find_if(sliders.begin(), sliders.end(),
                                     [&](const auto& s) { return s.label == c.label; });
        ASSERT_NE(at, sliders.end());
        const std::size_t index = std::size_t(at - sliders.begin());
        session->setSliderPosition(index, c.step);
        EXPECT_EQ(session->sliderText(index), c.text);
        EXPECT_EQ(session->sliderPosition(index), c.step);
    }
    // The cases share one session, so these early changes must have survived the later ones.
    EXPECT_EQ(session->settings().contrastPercent, 20);
    EXPECT_EQ(session->settings().maxContours, 5);
}

TEST_F(ContourDetectionModelTest, TheScaleFieldReadsACommaAndIgnoresWhatIsNotAPositiveNumber) {
    auto session = open();
    EXPECT_EQ(session->mmPerPixelText(), "0.178");
    session->setMmPerPixelText("0,25");
    EXPECT_EQ(session->settings().mmPerPixel, 0.25);
    EXPECT_EQ(session->mmPerPixelText(), "0,25");
    // Rejected text stays in the field as typed while the scale keeps the last good value, so a
    // "0" on the way to "0,3" neither vanishes nor sets a scale of zero.
    for (const char* text : {"0", "abc", "-1"}) {
        session->setMmPerPixelText(text);
        EXPECT_EQ(session->settings().mmPerPixel, 0.25);
        EXPECT_EQ(session->mmPerPixelText(), text);
    }
}

TEST_F(ContourDetectionModelTest, SettingChangesDetectOnlyOnAPhotoAndOnceAfterTheBurst) {
    writePhoto(photos() + "/a.png", {400, 300}, {100, 100, 150, 80});
    auto session = open();
    const std::size_t contrast = 1;
    session->setSliderPosition(contrast, 120);
    EXPECT_FALSE(session->debouncePending());
    EXPECT_EQ(session->settings().contrastPercent, 20);
    takePhoto(*session);
    EXPECT_EQ(session->status(), "Photo capturee. Lance la detection.");
    EXPECT_EQ(session->captureText(), "Liberer live view");
    EXPECT_TRUE(session->canDetect());
    EXPECT_FALSE(session->canImport());

    // The first change comes at 0 ms, the second at 100 ms. The next step ends 1 ms before the
    // second wait is over and 99 ms after the first: a wake-up that ignored the second change
    // would detect too early. The last millisecond runs the detection inside advance(), with no
    // event loop needed.
    session->setSliderPosition(contrast, 110);
    time.advance(100);
    session->setSliderPosition(contrast, 100);
    EXPECT_TRUE(session->debouncePending());
    time.advance(ContourDetectionModel::kDebounceMs - 1);  // the first change's wake-up
    EXPECT_FALSE(session->detection());
    time.advance(1);
    ASSERT_TRUE(session->detection());
    EXPECT_FALSE(session->debouncePending());
    EXPECT_EQ(session->status(), "1 contour(s) detecte(s).");
    EXPECT_TRUE(session->canImport());

    session->setSliderPosition(contrast, 130);
    // Releasing the photo cancels the pending change and drops the old contours, so nothing stale
    // can be imported and no late detection runs.
    session->toggleCaptureLiveView();  // back to live view
    EXPECT_FALSE(session->debouncePending());
    EXPECT_EQ(session->status(), "Live view liberee.");
    time.advance(1000);
    EXPECT_FALSE(session->detection());
    EXPECT_FALSE(session->canImport());
    EXPECT_FALSE(session->canDetect());
}

TEST_F(ContourDetectionModelTest, TwoPointsAndADistanceSetTheScale) {
    writePhoto(photos() + "/a.png", {1000, 500}, {100, 100, 150, 80});
    auto session = open();
    const QSizeF box(500, 250);                     // half the photo's size
    session->handleCalibrationTap({50, 100}, box);  // not calibrating: ignored
    EXPECT_TRUE(session->calibrationPoints().empty());
    session->setCalibrationMode(true);
    session->handleCalibrationTap({50, 100}, box);
    EXPECT_EQ(session->status(), "Prends une photo avant de calibrer.");

    takePhoto(*session);
    session->setCalibrationMode(true);
    EXPECT_EQ(session->status(), "Clique deux points sur la photo capturee.");
    // Taps are scaled by photo size over box size, here 2: (50, 100) is photo pixel (100, 200) and
    // (175, 100) is (350, 200).
    session->handleCalibrationTap({50, 100}, box);
    EXPECT_EQ(session->status(), "Point 1 place. Clique le deuxieme point.");
    session->handleCalibrationTap({175, 100}, box);  // 250 photo pixels further
    EXPECT_EQ(session->status(), "Deux points places. Entre la distance reelle en mm.");
    EXPECT_EQ(session->pointCountText(), "2 / 2 point(s)");
    // With both points placed a valid distance applies at once: 50 mm / 250 px = 0.2 mm/px.
    session->setDistanceText("50");
    EXPECT_EQ(session->status(), "Calibration appliquee: 0.2000 mm/px.");
    EXPECT_EQ(session->mmPerPixelText(), "0.2000");
    EXPECT_DOUBLE_EQ(session->settings().mmPerPixel, 0.2);

    session->handleCalibrationTap({500, 300}, box);  // a third tap starts a new pair
    ASSERT_EQ(session->calibrationPoints().size(), 1u);
    EXPECT_EQ(session->calibrationPoints()[0], QPointF(1000, 500));  // clamped to the photo
    // The hover stays in box coordinates, unlike the stored points: (600, -5) is clamped to (500,
    // 0) in the box and not scaled to the photo.
    session->updateCalibrationHover(QPointF(600, -5), box);
    EXPECT_EQ(session->calibrationHover(), QPointF(500, 0));
    // Leaving the mode drops the hover but keeps the points; clearing them is a separate call.
    session->setCalibrationMode(false);
    EXPECT_EQ(session->status(), "");
    EXPECT_FALSE(session->calibrationHover());
    EXPECT_EQ(session->calibrationPoints().size(), 1u);
    session->clearCalibrationPoints();
    EXPECT_EQ(session->status(), "Points de calibration effaces.");
    EXPECT_EQ(session->pointCountText(), "0 / 2 point(s)");
}

TEST_F(ContourDetectionModelTest, TheWatermarkCoversThePhotoAtTheUniformScale) {
    writePhoto(photos() + "/a.png", {1400, 1050}, {300, 300, 400, 200});
    auto session = open();
    takePhoto(*session);
    // The photo alone is not enough: the watermark has to be switched on as well.
    EXPECT_FALSE(session->buildWatermarkImport());
    session->setWatermark(true);
    const auto watermark = session->buildWatermarkImport();
    ASSERT_TRUE(watermark);
    EXPECT_EQ(watermark->boundsMm.topLeft(), QPointF(0, 0));
    EXPECT_NEAR(watermark->boundsMm.right(), 249.2, 1e-9);
    EXPECT_NEAR(watermark->boundsMm.bottom(), 186.9, 1e-9);
    EXPECT_EQ(watermark->opacity, 0.28);
    EXPECT_EQ(watermark->imageSizePx, QSizeF(1400, 1050));

    EXPECT_FALSE(session->importContours());  // nothing detected yet
    // Detects at once, without the debounce that slider changes go through.
    session->runDetection(true);
    ASSERT_TRUE(session->importContours());
    ASSERT_TRUE(session->result());
    EXPECT_EQ(session->result()->shapes.size(), 1u);
    EXPECT_TRUE(session->result()->watermark);
}

TEST_F(ContourDetectionModelTest, CalibrationFilesAtStartAndFromTheFolderButton) {
    {
        auto session = open();
        EXPECT_FALSE(session->calibrationLoaded());
        EXPECT_EQ(session->opticalSummary(), "Aucune calibration chargee");
        EXPECT_FALSE(session->mappingAvailable(MetricMappingMode::homography));
        EXPECT_EQ(session->mappingLabel(MetricMappingMode::localScale), "Zones px/mm indisponible");
        EXPECT_FALSE(session->localScaleHintShown());
    }
    settings.setValue("contour_detection_default_opencv_calibration_path",
                      dir.filePath("none.json"));
    EXPECT_EQ(open()->status(), "Calibration par defaut introuvable: " + dir.filePath("none.json"));

    // The stored path still names the missing file; the model falls back to the default place and,
    // after a good load, stores that path instead.
    writeDefaultCalibration(kHomographyCalibration);
    auto session = open();
    EXPECT_EQ(session->status(), "Calibration par defaut chargee: OpenCV calibration");
    EXPECT_EQ(session->mappingMode(), MetricMappingMode::homography);
    EXPECT_TRUE(session->opticalCorrection());
    EXPECT_TRUE(session->mappingAvailable(MetricMappingMode::homography));
    EXPECT_FALSE(session->mappingAvailable(MetricMappingMode::localScale));
    // The hint belongs to a loaded calibration without local scale data; with no calibration at
    // all it was hidden above.
    EXPECT_TRUE(session->localScaleHintShown());
    EXPECT_EQ(settings.value("contour_detection_default_opencv_calibration_path").toString(),
              dir.filePath("calibration_capture/quarv_camera_calibration.json"));
    session->setOpticalCorrection(false);
    EXPECT_FALSE(session->opticalCorrection());

    // The INI settings file is no calibration JSON: a failed load must leave the calibration in
    // force and its mode.
    chosenFile = dir.filePath("prefs.ini");
    session->loadOpenCvCalibration();
    EXPECT_TRUE(session->status().startsWith("Calibration OpenCV invalide: "));
    EXPECT_EQ(session->mappingMode(), MetricMappingMode::homography);
    chosenFile.reset();
    session->loadOpenCvCalibration();  // cancelled: nothing changes
    EXPECT_TRUE(session->status().startsWith("Calibration OpenCV invalide: "));
}

// A pipe would hold the dialog until someone writes into it, /dev/zero would
// be read until memory runs out: the default and the chosen calibration are
// refused unopened, and the calibration in force stays.
TEST_F(ContourDetectionModelTest, CalibrationThatIsNoRegularFileIsRefusedUnopened) {
    // Tells whether something opened the pipe. It is asked at the very end, after the stored path
    // and the chooser have both led there.
    const FifoWatch watch(dir.filePath("pipe.json"));
    ASSERT_TRUE(watch.made());
    // The name is a link to a device, so the check has to judge the target and not the link.
    ASSERT_TRUE(QFile::link("/dev/zero", dir.filePath("zero.json")));
    settings.setValue("contour_detection_default_opencv_calibration_path",
                      dir.filePath("pipe.json"));
    EXPECT_EQ(open()->status(), "Calibration par defaut invalide: Not a regular file");

    writeDefaultCalibration(kHomographyCalibration);
    // With the pipe's path gone the model loads the default file, which gives a calibration that a
    // refused choice could wrongly replace.
    settings.remove("contour_detection_default_opencv_calibration_path");
    auto session = open();
    ASSERT_EQ(session->mappingMode(), MetricMappingMode::homography);
    for (const char* name : {"pipe.json", "zero.json"}) {
        chosenFile = dir.filePath(name);
        session->loadOpenCvCalibration();
        EXPECT_EQ(session->status(), "Calibration OpenCV invalide: Not a regular file") << name;
        EXPECT_EQ(session->mappingMode(), MetricMappingMode::homography) << name;
    }
    EXPECT_FALSE(watch.touched());
}

TEST_F(ContourDetectionModelTest, DeeplyNestedDefaultCalibrationIsReportedAtEveryStart) {
    // 200 KB whose distortion list is nested 100000 deep.
    writeDefaultCalibration(R"({"camera_matrix": [1,0,0,0,1,0,0,0,1], "dist_coeffs": )" +
                            QByteArray(100000, '[') + "0" + QByteArray(100000, ']') + "}");
    // Two starts, because a refusal must change nothing: the file stays, no path is stored and the
    // second start gives the same message.
    for (int start = 0; start < 2; ++start) {
        EXPECT_EQ(open()->status(),
                  "Calibration par defaut invalide: JSON nested deeper than 256 levels.");
    }
    EXPECT_TRUE(QFile::exists(dir.filePath("calibration_capture/quarv_camera_calibration.json")));
    EXPECT_FALSE(settings.contains("contour_detection_default_opencv_calibration_path"));
}

TEST_F(ContourDetectionModelTest, DefaultCalibrationThatCannotCalibrateIsReported) {
    // A scale of 1e-320 made every mapped point infinite.
    writeDefaultCalibration(R"({"camera_matrix": [1,0,0,0,1,0,0,0,1], "dist_coeffs": [0],
        "homography": [1,0,0,0,1,0,0,0,1], "px_per_mm": 1e-320})");
    // 1e-320 is above zero, so a plain sign check would let it through, yet 1 / 1e-320 is beyond
    // the largest double, about 1.8e308.
    EXPECT_EQ(open()->status(), "Calibration par defaut invalide: Echelle OpenCV invalide.");
    writeDefaultCalibration(R"({"camera_matrix": [1,0,0,0,1,0,0,0,1], "dist_coeffs": [0],
        "image_size": [1e300, 1e300], "rms": 0.4})");
    EXPECT_EQ(open()->status(), "Calibration par defaut invalide: Taille d'image OpenCV invalide.");
    // Every pixel mapped to (0, 0).
    writeDefaultCalibration(R"({"camera_matrix": [1,0,0,0,1,0,0,0,1], "dist_coeffs": [0],
        "homography": [0,0,0,0,0,0,0,0,1], "px_per_mm": 4, "image_size": [1920, 1080]})");
    // The zeros in the upper two rows make the determinant 0, so the matrix has no inverse
    // although its numbers are finite.
    EXPECT_EQ(open()->status(), "Calibration par defaut invalide: Homographie OpenCV invalide.");
    // A path is stored after a good load, so none of the refused files may leave one behind.
    EXPECT_FALSE(settings.contains("contour_detection_default_opencv_calibration_path"));
}

}  // namespace
}  // namespace quarv
