/*
 * Runs the contour detection dialog against a camera service that serves image files from a
 * temporary folder, so no real camera is needed. The fixture owns the folder, the settings, the
 * camera and the answer of the file chooser, and open() returns a dialog whose camera list has
 * loaded. From there a test usually takes a photo, detects and imports, in that order, and
 * compares the widgets with the model. Photos and calibration files have to be written before
 * open(), because the dialog picks them up as it starts.
 */
#include "ui/dialogs/contour_detection_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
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
    // The painter is a temporary that ends with this statement, so the image is no longer being
    // painted on when it is saved.
    QPainter(&image).fillRect(rectangle, QColor(20, 20, 20));
    ASSERT_TRUE(image.save(path));
}

// The rules live in ContourDetectionModel (tests/vision); these tests show
// the wiring: the controls reach the model and the model's state shows.
class ContourDetectionDialogTest : public ::testing::Test {
  protected:
    ContourDetectionDialogTest() : settings(dir.filePath("prefs.ini"), QSettings::IniFormat) {
        QDir().mkpath(photos());
        // The calibration file is looked up under the current directory, so moving into the
        // temporary one lets each test decide whether there is a calibration.
        QDir::setCurrent(dir.path());
    }
    // Runs before the members are destroyed, so the process has left the temporary directory by
    // the time it is removed.
    ~ContourDetectionDialogTest() override { QDir::setCurrent(QDir::tempPath()); }

    QString photos() const { return dir.filePath("photos"); }

    std::unique_ptr<ContourDetectionDialog> open(Fault fault = Fault::none) {
        // Each call replaces the camera, so a dialog made by an earlier call must be gone by then,
        // as it is in the loops below.
        camera = std::make_unique<ImageFolderCameraService>(photos(), fault);
        auto dialog = std::make_unique<ContourDetectionDialog>(*camera, settings,
                                                               [this] { return chosenFile; });
        // Not an ASSERT, which would need a function returning void.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog->model().loadingCameras(); }, 3000));
        return dialog;
    }
    static void takePhoto(ContourDetectionDialog& dialog) {
        dialog.captureButton()->click();
        // The photo arrives through the event loop, hence the wait. A failure here leaves only
        // this helper; the calling test goes on.
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.model().hasPhoto(); }, 3000))
            << dialog.model().status().toStdString();
    }

    // Must stay declared before settings, whose file path is built from it in the constructor.
    QTemporaryDir dir;
    QSettings settings;
    std::unique_ptr<CameraService> camera;
    std::optional<QString> chosenFile;
};

TEST_F(ContourDetectionDialogTest, TheCameraListShowsAndAChoiceReachesTheModel) {
    writePhoto(photos() + "/a.png", {160, 120}, {10, 10, 40, 20});
    writePhoto(photos() + "/b.png", {160, 90}, {10, 10, 40, 20});
    auto dialog = open();
    ASSERT_EQ(dialog->cameraBox()->count(), 2);
    EXPECT_EQ(dialog->cameraBox()->itemText(1), "Camera 2 - externe");
    EXPECT_EQ(dialog->cameraBox()->currentIndex(), 0);
    // Emits the signal of a user's choice without moving the box itself. The index of 1 checked
    // below therefore comes from the dialog following its model.
    dialog->cameraBox()->activated(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->model().loadingCameras(); }, 3000));
    EXPECT_EQ(dialog->model().selectedCameraIndex(), 1u);
    EXPECT_EQ(dialog->cameraBox()->currentIndex(), 1);
    EXPECT_EQ(settings.value("contour_detection_last_camera_name").toString(), "b.png");
}

TEST_F(ContourDetectionDialogTest, TheSettingControlsReachTheModelAndFollowThePipeline) {
    auto dialog = open();
    EXPECT_FALSE(dialog->slider("Sigma flou")->isVisibleTo(dialog.get()));
    dialog->algorithmBox()->activated(2);
    EXPECT_EQ(dialog->model().settings().algorithm, ContourDetectionAlgorithm::openCv);
    EXPECT_TRUE(dialog->slider("Sigma flou")->isVisibleTo(dialog.get()));
    EXPECT_EQ(dialog->slider("Contours maximum")->maximum(), 49);
    EXPECT_EQ(dialog->slider("Contours maximum")->value(), 49);
    // The slider's position is not the percentage itself: 120 on the slider is 20 in the model.
    dialog->slider("Contraste")->setValue(120);
    EXPECT_EQ(dialog->model().settings().contrastPercent, 20);

    QLineEdit* field = dialog->mmPerPixelField();
    // With the text selected, the first key replaces it instead of adding to it.
    field->selectAll();
    QTest::keyClicks(field, "0,25");
    EXPECT_EQ(dialog->model().settings().mmPerPixel, 0.25);
    // The model already holds 0.25, yet the field is not rewritten with a point while the user
    // types.
    EXPECT_EQ(field->text(), "0,25");
}

TEST_F(ContourDetectionDialogTest, TheContourTypeDropDownShowsWithItsLabel) {
    auto dialog = open();
    // Needed because isVisible() is true only when the window itself is shown.
    dialog->show();
    QLabel* label = dialog->retrievalLabel();
    EXPECT_EQ(label->text(), "Type de contours");
    EXPECT_EQ(label->buddy(), dialog->retrievalBox());
    EXPECT_FALSE(label->isVisible());
    dialog->algorithmBox()->activated(1);
    EXPECT_TRUE(label->isVisible());
    EXPECT_TRUE(dialog->retrievalBox()->isVisible());
    QTest::qWait(0);  // the layout places the shown rows
    EXPECT_LE(label->geometry().bottom(), dialog->retrievalBox()->geometry().top());
    dialog->algorithmBox()->activated(0);
    EXPECT_FALSE(label->isVisible());
}

TEST_F(ContourDetectionDialogTest, TheLiveViewTurnsAProgressIndicatorWhileTheCamerasLoad) {
    writePhoto(photos() + "/a.png", {160, 120}, {10, 10, 40, 20});
    // Built without open(), which returns only once loading is over, too late to see the
    // indicator.
    camera = std::make_unique<ImageFolderCameraService>(photos());
    ContourDetectionDialog dialog(*camera, settings, [] { return std::optional<QString>(); });
    dialog.show();
    EXPECT_TRUE(dialog.loadingIndicator()->isVisible());
    EXPECT_TRUE(dialog.loadingIndicator()->turning());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.model().loadingCameras(); }, 3000));
    EXPECT_FALSE(dialog.loadingIndicator()->isVisible());
}

// Records, at each painting of a button, whether the detection was running
// and the button showed it.
class PaintWatch : public QObject {
  public:
    PaintWatch(BusyButton& button, const ContourDetectionModel& model)
        : button_(button), model_(model) {
        // The filter receives the button's events before the button does.
        button.installEventFilter(this);
    }
    bool paintedBusyDuringDetection = false;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // Both conditions are needed: a busy look painted before or after the detection would not
        // prove that the model was already detecting.
        if (event->type() == QEvent::Paint && model_.detecting() && button_.isBusy()) {
            paintedBusyDuringDetection = true;
        }
        // Lets the event go on to the button, which still paints itself.
        return false;
    }

  private:
    BusyButton& button_;
    const ContourDetectionModel& model_;
};

TEST_F(ContourDetectionDialogTest, DetecterShowsAProgressIndicatorWhileTheDetectionRuns) {
    writePhoto(photos() + "/a.png", {400, 300}, {100, 100, 150, 80});
    auto dialog = open();
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    takePhoto(*dialog);
    BusyButton* detect = dialog->detectButton();
    EXPECT_FALSE(detect->isBusy());
    PaintWatch watch(*detect, dialog->model());
    // The click is handled before this call returns, detection included, so the checks can follow
    // without a wait.
    QTest::mouseClick(detect, Qt::LeftButton);
    // The detection holds the event loop: the indicator was painted before it.
    EXPECT_TRUE(watch.paintedBusyDuringDetection);
    EXPECT_FALSE(detect->isBusy());
    EXPECT_EQ(detect->text(), "Detecter");
    EXPECT_EQ(dialog->statusLabel()->text(), "1 contour(s) detecte(s).");
}

TEST_F(ContourDetectionDialogTest, PhotoTapsAndTheDistanceSetTheScaleShownInTheField) {
    writePhoto(photos() + "/a.png", {1000, 500}, {100, 100, 150, 80});
    auto dialog = open();
    dialog->resize(1180, 760);
    dialog->show();
    takePhoto(*dialog);
    EXPECT_EQ(dialog->captureButton()->text(), "Liberer live view");
    EXPECT_FALSE(dialog->distanceField()->isEnabled());
    dialog->calibrationModeSwitch()->click();
    EXPECT_TRUE(dialog->distanceField()->isEnabled());
    EXPECT_EQ(dialog->statusLabel()->text(), "Clique deux points sur la photo capturee.");
    // Two taps 200 widget pixels apart around the centre. What they span in the photo depends on
    // how it is fitted to the preview, so the resulting scale is compared with the model's text
    // and not with a fixed number.
    for (const QPoint at : {QPoint(-100, 0), QPoint(100, 0)}) {
        QTest::mouseClick(dialog->preview(), Qt::LeftButton, {},
                          dialog->preview()->rect().center() + at);
    }
    EXPECT_EQ(dialog->pointCountLabel()->text(), "2 / 2 point(s)");
    QTest::keyClicks(dialog->distanceField(), "50");
    EXPECT_TRUE(dialog->statusLabel()->text().startsWith("Calibration appliquee: "));
    EXPECT_EQ(dialog->mmPerPixelField()->text(), dialog->model().mmPerPixelText());
    EXPECT_NE(dialog->mmPerPixelField()->text(), "0.178");
    QTest::mouseClick(dialog->clearPointsButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog->model().calibrationPoints().empty());
    EXPECT_FALSE(dialog->clearPointsButton()->isEnabled());
}

// Which way an L-shaped template faces: its bar on the left ("L") or on the
// right (its mirror image), told by whether the top-left or the top-right of
// its bounds is covered.
template <typename Covered>
char facing(QRectF bounds, Covered covered) {
    // The probes sit 15% inside the bounds, clear of the edges. For the L drawn below, 160 by 180
    // with its corner at (100, 60), they fall at (124, 87) on the bar and at (236, 87) above the
    // foot.
    const QPointF inset(0.15 * bounds.width(), 0.15 * bounds.height());
    const QPointF topLeft = bounds.topLeft() + inset;
    const QPointF topRight = bounds.topRight() + QPointF(-inset.x(), inset.y());
    // Exactly one of the two corners must be covered, otherwise the shape faces neither way and
    // the answer would mean nothing.
    EXPECT_NE(covered(topLeft), covered(topRight));
    return covered(topLeft) ? 'L' : 'J';
}

// How the live view shows the template: the dark pixels of the preview.
char liveViewFacing(QWidget& preview) {
    const QImage view = preview.grab().toImage();
    // The threshold lies between the template, painted at 20, and the bed, at about 235.
    const auto dark = [&](QPointF p) { return qGray(view.pixel(p.toPoint())) < 100; };
    QRect bounds;
    for (int y = 0; y < view.height(); ++y) {
        for (int x = 0; x < view.width(); ++x) {
            if (dark(QPointF(x, y))) {
                // Uniting with a null rectangle gives the other one, so the first dark pixel
                // starts the bounds.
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
    // The painter has to finish before the image is saved.
    painter.end();
    ASSERT_TRUE(photo.save(photos() + "/a.png"));

    // At the uniform scale, then through a calibration's homography.
    for (const bool calibrated : {false, true}) {
        if (calibrated) {
            QDir().mkpath(dir.filePath("calibration_capture"));
            // Closed, and so flushed, at the end of this block, before open() reads it. The pass
            // without calibration comes first because the file then stays in place.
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
            // Makes sure the pass runs through the intended mapping, otherwise both passes could
            // test the same one.
            ASSERT_EQ(
                dialog->model().mappingMode() == contour_capture::MetricMappingMode::homography,
                calibrated);
            dialog->show();
            // The passes share one settings object, so the switch is taken as found and clicked
            // only if it differs.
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
            // The imported shape is probed like the preview, through containsPoint() in place of
            // dark pixels, and must face the same way.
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
    // A photo alone is not enough to import; a detection has to come first.
    EXPECT_FALSE(dialog->importButton()->isEnabled());
    dialog->detectButton()->click();
    ASSERT_TRUE(dialog->model().detection());
    EXPECT_EQ(dialog->statusLabel()->text(), "1 contour(s) detecte(s).");
    EXPECT_TRUE(dialog->importButton()->isEnabled());
    dialog->reject();
    EXPECT_FALSE(dialog->result());
}

TEST_F(ContourDetectionDialogTest, TheCalibrationSwitchesShowTheLoadedFile) {
    QDir().mkpath(dir.filePath("calibration_capture"));
    QFile file(dir.filePath("calibration_capture/quarv_camera_calibration.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"camera_matrix": [[1,0,0],[0,1,0],[0,0,1]], "dist_coeffs": [0],
                   "homography": [[1,0,0],[0,1,0],[0,0,1]], "px_per_mm": 4})");
    // Writes are buffered, so the file is closed to put its content on disk before the dialog
    // reads it.
    file.close();
    auto dialog = open();
    EXPECT_EQ(dialog->statusLabel()->text(), "Calibration par defaut chargee: OpenCV calibration");
    EXPECT_TRUE(dialog->opticalSwitch()->isChecked());
    EXPECT_EQ(dialog->mappingBox()->currentIndex(), 1);
    EXPECT_EQ(dialog->mappingBox()->itemText(2), "Zones px/mm indisponible");
    dialog->opticalSwitch()->click();
    EXPECT_FALSE(dialog->model().opticalCorrection());

    // The settings path is no calibration, so loading it must fail and the status must say so.
    chosenFile = dir.filePath("prefs.ini");
    dialog->loadCalibrationButton()->click();
    EXPECT_TRUE(dialog->statusLabel()->text().startsWith("Calibration OpenCV invalide: "));
}

TEST_F(ContourDetectionDialogTest, TheCalibrationButtonShowsAPictogramTheProgramDraws) {
    auto dialog = open();
    const QToolButton* button = dialog->loadCalibrationButton();
    // No character that needs a font the system may lack.
    EXPECT_TRUE(button->text().isEmpty()) << button->text().toStdString();
    const QImage icon = button->icon().pixmap(24, 24).toImage();
    // Counts the pixels that are not fully transparent. An empty icon gives 0 and fails, and so
    // does one with only a few stray dots.
    int inked = 0;
    for (int y = 0; y < icon.height(); ++y) {
        for (int x = 0; x < icon.width(); ++x) {
            inked += qAlpha(icon.pixel(x, y)) > 0 ? 1 : 0;
        }
    }
    EXPECT_GT(inked, 40);
}

}  // namespace
}  // namespace quarv
