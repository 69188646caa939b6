#include "ui/dialogs/contour_detection_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "ui/camera/image_folder_camera.h"

namespace quarv {
namespace {

using Fault = ImageFolderCameraService::Fault;

// A light bed with a dark rectangle.
void writePhoto(const QString& path, QSize size, QRect rectangle) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(235, 235, 230));
    QPainter(&image).fillRect(rectangle, QColor(20, 20, 20));
    ASSERT_TRUE(image.save(path));
}

class ContourDetectionDialogTest : public ::testing::Test {
  protected:
    ContourDetectionDialogTest() : settings(dir.filePath("prefs.ini"), QSettings::IniFormat) {
        QDir().mkpath(photos());
        QDir::setCurrent(dir.path());
    }
    ~ContourDetectionDialogTest() override { QDir::setCurrent(QDir::tempPath()); }

    QString photos() const { return dir.filePath("photos"); }

    std::unique_ptr<ContourDetectionDialog> open(Fault fault = Fault::none) {
        camera = std::make_unique<ImageFolderCameraService>(photos(), fault);
        auto dialog = std::make_unique<ContourDetectionDialog>(*camera, settings,
                                                               [this] { return chosenFile; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog->loadingCameras(); }, 3000));
        return dialog;
    }
    static void takePhoto(ContourDetectionDialog& dialog) {
        dialog.captureButton()->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.hasPhoto(); }, 3000))
            << dialog.status().toStdString();
    }

    QTemporaryDir dir;
    QSettings settings;
    std::unique_ptr<CameraService> camera;
    std::optional<QString> chosenFile;
};

TEST_F(ContourDetectionDialogTest, ListsCamerasAndOpensTheRememberedOne) {
    writePhoto(photos() + "/a.png", {160, 120}, {10, 10, 40, 20});
    writePhoto(photos() + "/b.png", {160, 90}, {10, 10, 40, 20});
    settings.setValue("contour_detection_last_camera_name", "b.png");
    auto dialog = open();
    ASSERT_EQ(dialog->cameraBox()->count(), 2);
    EXPECT_EQ(dialog->cameraBox()->itemText(1), "Camera 2 - externe");
    EXPECT_EQ(dialog->cameraBox()->currentIndex(), 1);
    EXPECT_NEAR(dialog->previewAspectRatio(), 16.0 / 9.0, 1e-9);
    EXPECT_EQ(dialog->status(), "");

    // A name that matches nothing opens the first camera without storing it.
    settings.setValue("contour_detection_last_camera_name", "gone.png");
    dialog = open();
    EXPECT_EQ(dialog->cameraBox()->currentIndex(), 0);
    EXPECT_EQ(settings.value("contour_detection_last_camera_name").toString(), "gone.png");
    dialog->cameraBox()->activated(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->loadingCameras(); }, 3000));
    EXPECT_EQ(settings.value("contour_detection_last_camera_name").toString(), "b.png");
}

TEST_F(ContourDetectionDialogTest, CameraFailuresShowInTheStatusLine) {
    EXPECT_EQ(open()->status(), "Aucune camera detectee.");
    writePhoto(photos() + "/a.png", {160, 120}, {10, 10, 40, 20});
    auto failing = open(Fault::failInitialize);
    EXPECT_TRUE(failing->status().startsWith("Initialisation camera impossible: "));
    failing->captureButton()->click();  // the camera is not initialised: nothing happens
    QTest::qWait(50);
    EXPECT_FALSE(failing->hasPhoto());
}

TEST_F(ContourDetectionDialogTest, TheAlgorithmSwitchCarriesItsDefaultsAndIsRemembered) {
    auto dialog = open();
    dialog->algorithmBox()->activated(2);
    EXPECT_EQ(dialog->settings().cannyLow, 100);
    EXPECT_EQ(dialog->settings().maxContours, 50);
    EXPECT_EQ(settings.value("contour_detection_last_algorithm").toString(), "openCv");
    EXPECT_TRUE(dialog->slider("Sigma flou")->isVisibleTo(dialog.get()));
    dialog->algorithmBox()->activated(0);
    EXPECT_EQ(dialog->settings().cannyLow, 50);
    EXPECT_EQ(dialog->settings().maxContours, 3);
    EXPECT_FALSE(dialog->slider("Sigma flou")->isVisibleTo(dialog.get()));

    settings.setValue("contour_detection_last_algorithm", "openCv");
    EXPECT_EQ(open()->settings().cannyLow, 100);
}

TEST_F(ContourDetectionDialogTest, TheScaleFieldReadsACommaAndIgnoresWhatIsNotAPositiveNumber) {
    auto dialog = open();
    QLineEdit* field = dialog->mmPerPixelField();
    field->selectAll();
    QTest::keyClicks(field, "0,25");
    EXPECT_EQ(dialog->settings().mmPerPixel, 0.25);
    EXPECT_EQ(field->text(), "0,25");
    for (const char* text : {"0", "abc"}) {
        field->selectAll();
        QTest::keyClicks(field, text);
        EXPECT_EQ(dialog->settings().mmPerPixel, 0.25);
    }
}

TEST_F(ContourDetectionDialogTest, SettingChangesDetectOnlyOnAPhotoAndOnceAfterTheBurst) {
    writePhoto(photos() + "/a.png", {400, 300}, {100, 100, 150, 80});
    auto dialog = open();
    dialog->slider("Contraste")->setValue(120);
    EXPECT_FALSE(dialog->debouncePending());
    EXPECT_EQ(dialog->settings().contrastPercent, 20);
    takePhoto(*dialog);
    EXPECT_EQ(dialog->status(), "Photo capturee. Lance la detection.");
    EXPECT_FALSE(dialog->importButton()->isEnabled());
    dialog->slider("Contraste")->setValue(110);
    dialog->slider("Contraste")->setValue(100);
    EXPECT_TRUE(dialog->debouncePending());
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->detection().has_value(); }, 2000));
    EXPECT_EQ(dialog->status(), "1 contour(s) detecte(s).");
    EXPECT_TRUE(dialog->importButton()->isEnabled());

    dialog->slider("Contraste")->setValue(130);
    dialog->captureButton()->click();  // back to live view
    EXPECT_FALSE(dialog->debouncePending());
    EXPECT_EQ(dialog->status(), "Live view liberee.");
    EXPECT_FALSE(dialog->importButton()->isEnabled());
}

TEST_F(ContourDetectionDialogTest, TwoPointsAndADistanceSetTheScale) {
    writePhoto(photos() + "/a.png", {1000, 500}, {100, 100, 150, 80});
    auto dialog = open();
    takePhoto(*dialog);
    dialog->calibrationModeSwitch()->click();
    EXPECT_EQ(dialog->status(), "Clique deux points sur la photo capturee.");
    const QSizeF box(500, 250);  // half the photo's size
    dialog->handleCalibrationTap({50, 100}, box);
    EXPECT_EQ(dialog->status(), "Point 1 place. Clique le deuxieme point.");
    dialog->handleCalibrationTap({175, 100}, box);  // 250 photo pixels further
    EXPECT_EQ(dialog->status(), "Deux points places. Entre la distance reelle en mm.");
    QTest::keyClicks(dialog->distanceField(), "50");
    EXPECT_EQ(dialog->status(), "Calibration appliquee: 0.2000 mm/px.");
    EXPECT_EQ(dialog->mmPerPixelField()->text(), "0.2000");
    EXPECT_DOUBLE_EQ(dialog->settings().mmPerPixel, 0.2);

    dialog->handleCalibrationTap({500, 300}, box);  // a third tap starts a new pair
    ASSERT_EQ(dialog->calibrationPoints().size(), 1u);
    EXPECT_EQ(dialog->calibrationPoints()[0], QPointF(1000, 500));  // clamped to the photo
    dialog->calibrationModeSwitch()->click();
    EXPECT_EQ(dialog->calibrationPoints().size(), 1u);
    EXPECT_TRUE(dialog->clearPointsButton()->isEnabled());
}

TEST_F(ContourDetectionDialogTest, TheWatermarkCoversThePhotoAtTheUniformScale) {
    writePhoto(photos() + "/a.png", {1400, 1050}, {300, 300, 400, 200});
    auto dialog = open();
    takePhoto(*dialog);
    EXPECT_FALSE(dialog->buildWatermarkImport());
    dialog->watermarkBox()->click();
    const auto watermark = dialog->buildWatermarkImport();
    ASSERT_TRUE(watermark);
    EXPECT_EQ(watermark->boundsMm.topLeft(), QPointF(0, 0));
    EXPECT_NEAR(watermark->boundsMm.right(), 249.2, 1e-9);
    EXPECT_NEAR(watermark->boundsMm.bottom(), 186.9, 1e-9);
    EXPECT_EQ(watermark->opacity, 0.28);
    EXPECT_EQ(watermark->imageSizePx, QSizeF(1400, 1050));
}

// Which way an L-shaped template faces: its bar on the left ("L") or on the
// right (its mirror image), told by whether the top-left or the top-right of
// its bounds is covered.
template <typename Covered>
char facing(QRectF bounds, Covered covered) {
    const QPointF inset(0.15 * bounds.width(), 0.15 * bounds.height());
    const QPointF topLeft = bounds.topLeft() + inset;
    const QPointF topRight = bounds.topRight() + QPointF(-inset.x(), inset.y());
    EXPECT_NE(covered(topLeft), covered(topRight));
    return covered(topLeft) ? 'L' : 'J';
}

// How the live view shows the template: the dark pixels of the preview.
char liveViewFacing(QWidget& preview) {
    const QImage view = preview.grab().toImage();
    const auto dark = [&](QPointF p) { return qGray(view.pixel(p.toPoint())) < 100; };
    QRect bounds;
    for (int y = 0; y < view.height(); ++y) {
        for (int x = 0; x < view.width(); ++x) {
            if (dark(QPointF(x, y))) {
                bounds |= QRect(x, y, 1, 1);
            }
        }
    }
    return facing(bounds, dark);
}

TEST_F(ContourDetectionDialogTest, TheImportFacesTheWayTheLiveViewShowedTheTemplate) {
    // An L: a bar on the left and a foot to the right along the bottom.
    QImage photo(400, 300, QImage::Format_RGB32);
    photo.fill(QColor(235, 235, 230));
    QPainter painter(&photo);
    painter.fillRect(100, 60, 50, 180, QColor(20, 20, 20));
    painter.fillRect(100, 190, 160, 50, QColor(20, 20, 20));
    painter.end();
    ASSERT_TRUE(photo.save(photos() + "/a.png"));

    // At the uniform scale, then through a calibration's homography.
    for (const bool calibrated : {false, true}) {
        if (calibrated) {
            QDir().mkpath(dir.filePath("calibration_capture"));
            QFile file(dir.filePath("calibration_capture/quarv_camera_calibration.json"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(R"({"camera_matrix": [[1,0,0],[0,1,0],[0,0,1]], "dist_coeffs": [0],
                           "homography": [[1,0,0],[0,1,0],[0,0,1]], "px_per_mm": 4})");
        }
        for (const bool mirror : {true, false}) {
            SCOPED_TRACE(QString("calibrated %1, mirror correction %2")
                             .arg(calibrated)
                             .arg(mirror)
                             .toStdString());
            auto dialog = open();
            ASSERT_EQ(dialog->mappingMode() == contour_capture::MetricMappingMode::homography,
                      calibrated);
            dialog->show();
            if (dialog->mirrorSwitch()->isChecked() != mirror) {
                dialog->mirrorSwitch()->click();
            }
            const char seen = liveViewFacing(*dialog->preview());
            EXPECT_EQ(seen, mirror ? 'J' : 'L');
            takePhoto(*dialog);
            dialog->detectButton()->click();
            dialog->importButton()->click();
            ASSERT_TRUE(dialog->result());
            ASSERT_EQ(dialog->result()->shapes.size(), 1u);
            const ShapeItem& contour = *dialog->result()->shapes.front();
            EXPECT_EQ(
                facing(contour.worldBounds(), [&](QPointF p) { return contour.containsPoint(p); }),
                seen);
        }
    }
}

TEST_F(ContourDetectionDialogTest, ClosingReturnsNothingEvenAfterADetection) {
    writePhoto(photos() + "/a.png", {400, 300}, {100, 100, 150, 80});
    auto dialog = open();
    takePhoto(*dialog);
    dialog->detectButton()->click();
    ASSERT_TRUE(dialog->detection());
    dialog->reject();
    EXPECT_FALSE(dialog->result());
}

TEST_F(ContourDetectionDialogTest, CalibrationFilesAtStartAndFromTheFolderButton) {
    settings.setValue("contour_detection_default_opencv_calibration_path",
                      dir.filePath("none.json"));
    EXPECT_EQ(open()->status(), "Calibration par defaut introuvable: " + dir.filePath("none.json"));

    QDir().mkpath(dir.filePath("calibration_capture"));
    QFile file(dir.filePath("calibration_capture/quarv_camera_calibration.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"camera_matrix": [[1,0,0],[0,1,0],[0,0,1]], "dist_coeffs": [0],
                   "homography": [[1,0,0],[0,1,0],[0,0,1]], "px_per_mm": 4})");
    file.close();
    auto dialog = open();
    EXPECT_EQ(dialog->status(), "Calibration par defaut chargee: OpenCV calibration");
    EXPECT_EQ(dialog->mappingMode(), contour_capture::MetricMappingMode::homography);
    EXPECT_EQ(settings.value("contour_detection_default_opencv_calibration_path").toString(),
              file.fileName());

    chosenFile = dir.filePath("prefs.ini");
    dialog->loadCalibrationButton()->click();
    EXPECT_TRUE(dialog->status().startsWith("Calibration OpenCV invalide: "));
    EXPECT_EQ(dialog->mappingMode(), contour_capture::MetricMappingMode::homography);
}

TEST_F(ContourDetectionDialogTest, TheCalibrationButtonShowsAPictogramTheProgramDraws) {
    auto dialog = open();
    const QToolButton* button = dialog->loadCalibrationButton();
    // No character that needs a font the system may lack.
    EXPECT_TRUE(button->text().isEmpty()) << button->text().toStdString();
    const QImage icon = button->icon().pixmap(24, 24).toImage();
    int inked = 0;
    for (int y = 0; y < icon.height(); ++y) {
        for (int x = 0; x < icon.width(); ++x) {
            inked += qAlpha(icon.pixel(x, y)) > 0 ? 1 : 0;
        }
    }
    EXPECT_GT(inked, 40);
}

TEST_F(ContourDetectionDialogTest, DeeplyNestedDefaultCalibrationIsReportedAtEveryStart) {
    // 200 KB whose distortion list is nested 100000 deep.
    QDir().mkpath(dir.filePath("calibration_capture"));
    QFile file(dir.filePath("calibration_capture/quarv_camera_calibration.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"camera_matrix": [1,0,0,0,1,0,0,0,1], "dist_coeffs": )" +
               QByteArray(100000, '[') + "0" + QByteArray(100000, ']') + "}");
    file.close();
    for (int start = 0; start < 2; ++start) {
        EXPECT_EQ(open()->status(),
                  "Calibration par defaut invalide: JSON nested deeper than 256 levels.");
    }
    EXPECT_TRUE(file.exists());
    EXPECT_FALSE(settings.contains("contour_detection_default_opencv_calibration_path"));
}

}  // namespace
}  // namespace quarv
