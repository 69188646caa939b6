/*
 * Runs the calibration dialog on a folder camera that serves one drawn chessboard, with every file
 * kept in a temporary folder. Camera opening, board detection, captures and the external
 * calibrator all finish later, so the tests act on a control, check the immediate effect and then
 * run the event loop until the model reports the outcome. Most start from open(), which returns
 * once the camera is ready.
 */
#include "ui/dialogs/camera_calibration_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "ui/camera/image_folder_camera.h"
#include "vision/synthetic_images.h"

namespace quarv {
namespace {

using Fault = ImageFolderCameraService::Fault;

// The rules live in CameraCalibrationModel (tests/vision); these tests show
// the wiring: the controls reach the model and the model's state shows.
class CameraCalibrationDialogTest : public ::testing::Test {
  protected:
    CameraCalibrationDialogTest() {
        QDir().mkpath(dir.filePath("camera"));
        QDir().mkpath(dir.filePath("app"));
        EXPECT_TRUE(test::flatChessboard({9, 6}, 40).save(dir.filePath("camera/board.png")));
    }

    std::unique_ptr<CameraCalibrationDialog> open(Fault fault = Fault::none) {
        // The service is kept in the fixture because the dialog works with it and is destroyed
        // first, at the end of the test body.
        camera = std::make_unique<ImageFolderCameraService>(dir.filePath("camera"), fault);
        CameraCalibrationDialog::Options options;
        options.captureFolder = dir.filePath("captures");
        // Tools are looked up inside the temporary folder, where a calibrator exists only if the
        // test has written one.
        options.toolFolders = {dir.filePath("app"), dir.filePath("app")};
        options.loopPauseMs = 20;
        auto dialog = std::make_unique<CameraCalibrationDialog>(*camera, options);
        const CameraCalibrationModel& model = dialog->model();
        // Not being busy is not enough, as that would also hold if opening had failed; a camera
        // must be there too.
        EXPECT_TRUE(QTest::qWaitFor([&] { return model.camera() && !model.cameraBusy(); }, 3000));
        return dialog;
    }

    QTemporaryDir dir;
    std::unique_ptr<CameraService> camera;
};

TEST_F(CameraCalibrationDialogTest, TheButtonsReachTheModelAndItsStateShows) {
    auto dialog = open();
    EXPECT_EQ(dialog->cameraBox()->count(), 1);
    // The label is made of the position and the facing, not of the file name board.png.
    EXPECT_EQ(dialog->cameraBox()->currentText(), "Camera 1 - externe");
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->model().boardFound(); }, 10000));
    EXPECT_EQ(dialog->captureButton()->text(), "\u2714 Capturer damier");

    dialog->captureButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->model().captureCount() == 1; }, 5000));
    EXPECT_EQ(dialog->statusLabel()->text(), "Image damier capturee: calib_001.jpg");

    // The fields reach the model: the run checks what they hold.
    QTest::keyClick(dialog->columnsField(), Qt::Key_Backspace);
    // The backspace has removed the single digit the field held, so its whole text is now 1, too
    // few corners for a run.
    QTest::keyClicks(dialog->columnsField(), "1");
    EXPECT_EQ(dialog->model().columnsText(), "1");
    dialog->calibrateButton()->click();
    EXPECT_EQ(dialog->statusLabel()->text(), "Nombre de coins internes invalide.");
    // The corner count is checked before the square size, so it must be valid again for the second
    // message to appear.
    dialog->columnsField()->setText("9");
    dialog->squareField()->setText("0");
    dialog->calibrateButton()->click();
    EXPECT_EQ(dialog->statusLabel()->text(), "Taille de carre invalide.");
}

TEST_F(CameraCalibrationDialogTest, PressesWhileAPhotoIsStoredShowItBusyAndEachStoreOne) {
    auto dialog = open();
    dialog->show();
    // The mouse clicks below go to a real window, which has to be on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    BusyButton* capture = dialog->captureButton();
    EXPECT_FALSE(capture->isBusy());
    // The event loop is not awaited between presses, so the later ones arrive while a photo is
    // still being stored. The button shows busy but stays enabled, and each press is kept: three
    // presses give three files, the last being calib_003.jpg.
    for (int press = 0; press < 3; ++press) {
        QTest::mouseClick(capture, Qt::LeftButton);
        EXPECT_TRUE(capture->isBusy());
        EXPECT_TRUE(capture->isEnabled());
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->model().capturing(); }, 10000));
    EXPECT_FALSE(capture->isBusy());
    EXPECT_EQ(dialog->model().captureCount(), 3);
    EXPECT_EQ(dialog->statusLabel()->text(), "Image damier capturee: calib_003.jpg");
}

TEST_F(CameraCalibrationDialogTest, TheRunButtonTurnsWhileTheCalibratorRuns) {
    // A calibrator that fails once the test lets it.
    const QString folder = dir.filePath("app/tools/runtime/quarv_chessboard_helper");
    QDir().mkpath(folder);
    QFile program(folder + "/quarv_chessboard_helper");
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    // Any command but calibrate fails at once. For calibrate the script waits until the file go
    // exists, so the test decides how long the run lasts, and then exits with 1.
    program.write(("#!/bin/sh\n[ \"$1\" = calibrate ] || exit 1\nwhile [ ! -f '" +
                   dir.filePath("go") + "' ]; do sleep 0.05; done\nexit 1\n")
                      .toUtf8());
    program.close();
    // Without the execute permission the script could not be started.
    program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir().mkpath(dir.filePath("captures"));
    // Put there before the dialog opens, so a calibration can start without taking photos first.
    for (int i = 0; i < 5; ++i) {
        QFile::copy(dir.filePath("camera/board.png"), dir.filePath("captures/%1.png").arg(i));
    }

    auto dialog = open();
    BusyButton* run = dialog->calibrateButton();
    EXPECT_FALSE(run->isBusy());
    run->click();
    EXPECT_TRUE(run->isBusy());
    // Unlike the capture button, this one is disabled while busy, so a second run cannot be
    // started alongside the first.
    EXPECT_FALSE(run->isEnabled());
    EXPECT_EQ(run->text(), "Calculer calibration");
    EXPECT_EQ(dialog->statusLabel()->text(), "Calibration OpenCV en cours...");
    // Creating the file releases the script. The run then fails, and the button must recover from
    // that as well.
    QFile(dir.filePath("go")).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->model().calibrating(); }, 10000));
    EXPECT_FALSE(run->isBusy());
    EXPECT_TRUE(run->isEnabled());
}

TEST_F(CameraCalibrationDialogTest, ThePreviewTurnsAProgressIndicatorWhileTheCameraOpens) {
    // Builds the dialog by hand because open() returns only after the camera is ready, when the
    // indicator has already gone.
    camera = std::make_unique<ImageFolderCameraService>(dir.filePath("camera"));
    CameraCalibrationDialog::Options options;
    options.captureFolder = dir.filePath("captures");
    CameraCalibrationDialog dialog(*camera, options);
    dialog.show();
    EXPECT_TRUE(dialog.loadingIndicator()->isVisible());
    EXPECT_TRUE(dialog.loadingIndicator()->turning());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.model().cameraBusy(); }, 3000));
    EXPECT_FALSE(dialog.loadingIndicator()->isVisible());
    EXPECT_FALSE(dialog.loadingIndicator()->turning());
}

TEST_F(CameraCalibrationDialogTest, TheLiveSwitchShowsAndSetsTheLiveDetection) {
    // With this fault the camera opens but its captures fail. Nothing is clicked before the wait,
    // so it is the live detection's own captures that lead to the suspension.
    auto dialog = open(Fault::failCapturePath);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->model().liveDetectionSuspended(); }, 5000));
    EXPECT_FALSE(dialog->liveSwitch()->isChecked());
    dialog->liveSwitch()->click();
    // Checked right after the click, before the event loop runs again and another failed capture
    // could suspend the detection anew.
    EXPECT_TRUE(dialog->model().liveDetection());
    EXPECT_FALSE(dialog->model().liveDetectionSuspended());
}

}  // namespace
}  // namespace quarv
