#include "ui/dialogs/camera_calibration_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "ui/camera/image_folder_camera.h"
#include "vision/fake_programs.h"
#include "vision/synthetic_images.h"

namespace quarv {
namespace {

using Fault = ImageFolderCameraService::Fault;

// A calibrator's end: the calibration file at the output path and the summary.
const QString kWriteCalibration =
    "printf '{\"camera_matrix\":[1,0,0,0,1,0,0,0,1],\"dist_coeffs\":[0]}' > \"${10}\"\n"
    "echo '{\"accepted\": 5, \"total\": 5, \"rms\": 0.4}'";

void touch(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

class CameraCalibrationDialogTest : public ::testing::Test {
  protected:
    CameraCalibrationDialogTest() {
        QDir().mkpath(dir.filePath("camera"));
        QDir().mkpath(dir.filePath("app"));
        EXPECT_TRUE(test::flatChessboard({9, 6}, 40).save(dir.filePath("camera/board.png")));
    }

    QString captures() const { return dir.filePath("captures"); }

    std::unique_ptr<CameraCalibrationDialog> open(Fault fault = Fault::none,
                                                  std::optional<int> runLimitMs = std::nullopt,
                                                  bool english = false) {
        camera = std::make_unique<ImageFolderCameraService>(dir.filePath("camera"), fault);
        CameraCalibrationDialog::Options options;
        if (runLimitMs) {
            options.calibrationOptions.timeoutMs = runLimitMs;
        }
        options.tr = [english](const QString& french, const QString& english_) {
            return english ? english_ : french;
        };
        options.captureFolder = captures();
        options.toolFolders = {dir.filePath("app"), dir.filePath("app")};
        options.loopPauseMs = 20;
        auto dialog = std::make_unique<CameraCalibrationDialog>(*camera, options);
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return dialog->camera() && !dialog->cameraBusy(); }, 3000));
        return dialog;
    }
    // A calibrator at the place the lookup tries first.
    void installCalibrator(const QString& body) {
        const QString folder = dir.filePath("app/tools/runtime/quarv_chessboard_helper");
        QDir().mkpath(folder);
        QFile file(folder + "/quarv_chessboard_helper");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + body.toUtf8() + "\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void addImages(int count) {
        QDir().mkpath(captures());
        for (int i = 0; i < count; ++i) {
            QFile(dir.filePath("camera/board.png")).copy(captures() + QString("/img%1.png").arg(i));
        }
    }
    static void calibrate(CameraCalibrationDialog& dialog) {
        dialog.calibrateButton()->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.calibrating(); }, 10000));
    }

    QTemporaryDir dir;
    std::unique_ptr<CameraService> camera;
};

TEST_F(CameraCalibrationDialogTest, CapturesGetFreeNamesAndNeverReplaceAFile) {
    auto dialog = open();
    dialog->captureButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->captureCount() == 1; }, 5000));
    EXPECT_EQ(dialog->statusText(), "Image damier capturee: calib_001.jpg");
    EXPECT_TRUE(QFile::exists(captures() + "/calib_001.jpg"));

    // One image removed by hand: the count says 1, but calib_002 exists.
    QFile::rename(captures() + "/calib_001.jpg", captures() + "/calib_002.jpg");
    const QByteArray kept = "kept";
    QFile(captures() + "/calib_002.jpg").resize(0);
    {
        QFile f(captures() + "/calib_002.jpg");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kept);
    }
    dialog->captureButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->captureCount() == 2; }, 5000));
    EXPECT_EQ(dialog->statusText(), "Image damier capturee: calib_003.jpg");
    QFile f(captures() + "/calib_002.jpg");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), kept);
}

TEST_F(CameraCalibrationDialogTest, TheRunChecksItsInputsAndNeedsFiveImages) {
    auto dialog = open();
    struct Case {
        const char* columns;
        const char* square;
        int images;
        const char* status;
    };
    const Case cases[] = {
        {"1", "25", 5, "Nombre de coins internes invalide."},
        {"", "25", 5, "Nombre de coins internes invalide."},
        {"9", "0", 5, "Taille de carre invalide."},
        {"9", "25,5", 4, "Capture au moins 5 images du damier."},
    };
    for (const Case& c : cases) {
        QDir(captures()).removeRecursively();
        addImages(c.images);
        dialog->columnsField()->setText(c.columns);
        dialog->squareField()->setText(c.square);
        calibrate(*dialog);
        EXPECT_EQ(dialog->statusText(), c.status);
    }
    addImages(5);
    calibrate(*dialog);
    EXPECT_TRUE(dialog->statusText().startsWith("Moteur OpenCV introuvable: "));
    EXPECT_EQ(dialog->statusText().count(" | "), 3);
}

TEST_F(CameraCalibrationDialogTest, ASuccessfulRunGivesTheCalibrationFile) {
    installCalibrator(kWriteCalibration);
    addImages(5);
    auto dialog = open();
    calibrate(*dialog);
    EXPECT_EQ(dialog->statusText(), "Calibration terminee: 5/5 images | RMS 0.400");
    EXPECT_EQ(dialog->calibrationPath(), captures() + "/quarv_camera_calibration.json");

    installCalibrator("exit 1");
    calibrate(*dialog);
    EXPECT_EQ(dialog->statusText(), "Calibration echouee:");
    EXPECT_EQ(dialog->calibrationPath(), captures() + "/quarv_camera_calibration.json");
}

TEST_F(CameraCalibrationDialogTest, ARunOutlivesTheDialogAndTheNextVisitShowsIt) {
    // The calibrator writes its file once the test lets it go on.
    installCalibrator("[ \"$1\" = calibrate ] || exit 1\nwhile [ ! -f '" + dir.filePath("go") +
                      "' ]; do sleep 0.05; done\n" + kWriteCalibration);
    addImages(5);
    const QString output = captures() + "/quarv_camera_calibration.json";
    auto dialog = open();
    dialog->calibrateButton()->click();
    ASSERT_TRUE(dialog->calibrating());
    QElapsedTimer clock;
    clock.start();
    dialog.reset();
    EXPECT_LT(clock.elapsed(), 2000);

    // A visit while the run goes on shows it under way.
    dialog = open();
    EXPECT_TRUE(dialog->calibrating());
    EXPECT_FALSE(dialog->calibrateButton()->isEnabled());
    dialog.reset();

    touch(dir.filePath("go"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(output); }, 10000));
    dialog = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->calibrating(); }, 10000));
    EXPECT_EQ(dialog->calibrationPath(), output);
    EXPECT_TRUE(dialog->calibrateButton()->isEnabled());
    // The result is shown once: the visit after it starts afresh.
    dialog.reset();
    dialog = open();
    EXPECT_FALSE(dialog->calibrating());
    EXPECT_FALSE(dialog->calibrationPath());
}

TEST_F(CameraCalibrationDialogTest, ARunLeftBehindStillEndsAtItsTimeLimitWithAllItStarted) {
    // The calibrator starts a child of its own and waits on it.
    installCalibrator("[ \"$1\" = calibrate ] || exit 1\nsleep 60 &\necho $! > \"" +
                      dir.filePath("pid") + "\"\nwait");
    addImages(5);
    auto dialog = open(Fault::none, 1500);
    dialog->calibrateButton()->click();
    // The shell creates the file before it writes the number: wait for the
    // whole line.
    QString pid;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QFile pidFile(dir.filePath("pid"));
            const QByteArray line = pidFile.open(QIODevice::ReadOnly) ? pidFile.readAll() : "";
            pid = QString::fromUtf8(line).trimmed();
            return line.endsWith('\n') && !pid.isEmpty();
        },
        5000));
    dialog.reset();
    EXPECT_TRUE(QFile::exists("/proc/" + pid));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFile::exists("/proc/" + pid); }, 10000));
    // The next visit reports the run that was stopped.
    dialog = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->calibrating(); }, 5000));
    EXPECT_FALSE(dialog->calibrationPath());
}

TEST_F(CameraCalibrationDialogTest, PhotosOfOnePoseAreRefusedInTheUsersLanguage) {
    installCalibrator("[ \"$1\" = calibrate ] || exit 1\necho 'Vues trop semblables' >&2\nexit 3");
    addImages(5);
    struct Case {
        bool english;
        const char* status;
    };
    const Case cases[] = {
        {false,
         "Calibration refusee: le damier est presque a la meme pose sur toutes les photos. "
         "Capturer le damier sous des angles et a des positions varies."},
        {true,
         "Calibration refused: the chessboard is at nearly the same pose on every photo. "
         "Capture the board from varied angles and positions."},
    };
    for (const Case& c : cases) {
        auto dialog = open(Fault::none, std::nullopt, c.english);
        calibrate(*dialog);
        EXPECT_EQ(dialog->statusText(), c.status);
        EXPECT_FALSE(dialog->calibrationPath());
    }
}

TEST_F(CameraCalibrationDialogTest, TheLiveLoopFindsTheBoardAndACapturePathFailureSuspendsIt) {
    auto dialog = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->boardFound(); }, 10000));
    EXPECT_EQ(dialog->livePoints().size(), 54u);

    auto failing = open(Fault::failCapturePath);
    ASSERT_TRUE(QTest::qWaitFor([&] { return failing->liveDetectionSuspended(); }, 5000));
    EXPECT_FALSE(failing->liveSwitch()->isChecked());
    EXPECT_TRUE(failing->liveFailureMessage()->endsWith(
        "verifier les droits des dossiers Images et Temp. Detection live suspendue "
        "automatiquement."));
    QFile log(captures() + "/quarv_chessboard_detection.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("| pattern=9x6 | image=unknown | bytes=0"));
    failing->liveSwitch()->click();
    EXPECT_FALSE(failing->liveDetectionSuspended());
    EXPECT_FALSE(failing->liveFailureMessage());
}

TEST_F(CameraCalibrationDialogTest, AFailedAttemptNamesThePatternItSearched) {
    // A slow detector: the columns field changes while the attempt runs.
    installCalibrator(
        "sleep 0.5\necho '{\"found\": false, \"width\": 640, \"height\": 480, \"points\": "
        "[]}'");
    auto dialog = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->previewDetecting(); }, 5000));
    dialog->columnsField()->setText("abc");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->previewDetecting(); }, 5000));
    ASSERT_TRUE(dialog->liveFailureMessage());
    EXPECT_EQ(*dialog->liveFailureMessage(),
              "Damier non detecte (9 x 6 coins internes, 640x480 px). Verifier lumiere, nettete, "
              "damier entier visible et valeurs colonnes/lignes.");
    QFile log(captures() + "/quarv_chessboard_detection.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("| pattern=9x6 | image=640x480 | bytes="));
}

TEST_F(CameraCalibrationDialogTest, LiveCornersAreDrawnOnTheBoardAsTheViewShowsIt) {
    // The board in the left half of a wide picture: mirrored corners would
    // land in the empty right half.
    const QImage board = test::flatChessboard({9, 6}, 40);
    QImage picture(2 * board.width(), board.height(), QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter(&picture).drawImage(0, 0, board);
    ASSERT_TRUE(QFile::remove(dir.filePath("camera/board.png")));
    ASSERT_TRUE(picture.save(dir.filePath("camera/board.png")));

    auto dialog = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->boardFound(); }, 10000));
    ASSERT_EQ(dialog->liveImageSize(), QSizeF(picture.size()));
    // The view shows the camera picture as it is, here at half size.
    const QSizeF view = dialog->camera()->previewSize() / 2;
    const QRectF boardInView(20, 20, 200, 140);  // the squares, halved
    ASSERT_EQ(dialog->livePoints().size(), 54u);
    for (const QPointF corner : dialog->livePoints()) {
        const QPointF drawn = CameraCalibrationDialog::cornerPosition(
            corner, dialog->liveImageSize(), view, dialog->mirrorLivePoints());
        EXPECT_NEAR(drawn.x(), corner.x() / 2, 1e-6);
        EXPECT_TRUE(boardInView.contains(drawn)) << drawn.x() << ", " << drawn.y();
    }
}

TEST(CameraCalibrationCorners, MirroredCornersAreDrawnFromTheOtherSide) {
    const QSizeF image(1280, 720), canvas(1280, 720);
    EXPECT_EQ(CameraCalibrationDialog::cornerPosition({100, 50}, image, canvas, true),
              CameraCalibrationDialog::cornerPosition({1180, 50}, image, canvas, false));
}

}  // namespace
}  // namespace quarv
