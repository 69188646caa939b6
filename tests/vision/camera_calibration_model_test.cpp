/*
 * Runs CameraCalibrationModel against a camera that serves pictures from a folder and shell
 * scripts that stand in for the calibrator. The fixture builds a temporary folder tree, opens
 * sessions on it and waits in the event loop for their state to change. Tests cover photo capture,
 * calibration runs and their outcome across sessions, the live detection loop, camera faults and
 * the drawing of corners. Tests of time limits replace the scheduler with stepped time, so that
 * limits are checked to the millisecond without waiting for them.
 */
#include "vision/camera_calibration_model.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include "ui/camera/image_folder_camera.h"
#include "vision/fake_programs.h"
#include "vision/stepped_time.h"
#include "vision/synthetic_images.h"

namespace quarv {
namespace {

using Fault = ImageFolderCameraService::Fault;

// A calibrator's end: the calibration file at the output path and the summary.
const QString kWriteCalibration =
    "printf '{\"camera_matrix\":[1,0,0,0,1,0,0,0,1],\"dist_coeffs\":[0]}' > \"${10}\"\n"
    "echo '{\"accepted\": 5, \"total\": 5, \"rms\": 0.4}'";

// Creates an empty file. Besides its place in file tests, it serves as the signal a waiting script
// looks for.
void touch(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

// Holds a folder tree per test: "camera" with the pictures served, "app" where programs are looked
// up, and "captures", which does not exist until pictures are added or a session writes there.
class CameraCalibrationModelTest : public ::testing::Test {
  protected:
    CameraCalibrationModelTest() {
        QDir().mkpath(dir.filePath("camera"));
        QDir().mkpath(dir.filePath("app"));
        // EXPECT, because gtest's ASSERT macros return from the function and cannot be used in a
        // constructor. The "app" folder is left empty, so a test without installCalibrator has no
        // calibrator.
        EXPECT_TRUE(test::flatChessboard({9, 6}, 40).save(dir.filePath("camera/board.png")));
    }

    QString captures() const { return dir.filePath("captures"); }

    // Gives a session whose camera is already open and idle, so tests can act on it at once.
    std::unique_ptr<CameraCalibrationModel> open(Fault fault = Fault::none,
                                                 std::optional<int> runLimitMs = std::nullopt,
                                                 bool english = false) {
        camera = std::make_unique<ImageFolderCameraService>(dir.filePath("camera"), fault);
        CameraCalibrationModel::Options options;
        // Set only when asked for, so that the other tests run under the default limit.
        if (runLimitMs) {
            options.calibrationOptions.timeoutMs = runLimitMs;
        }
        // The model passes both wordings for each text, and this function alone picks the
        // language.
        options.tr = [english](const QString& french, const QString& english_) {
            return english ? english_ : french;
        };
        options.captureFolder = captures();
        options.toolFolders = {dir.filePath("app"), dir.filePath("app")};
        // A short pause between live attempts keeps the tests that wait for the loop quick.
        options.loopPauseMs = 20;
        auto session = std::make_unique<CameraCalibrationModel>(*camera, options);
        // qWaitFor keeps the event loop running, which the camera's answers need. EXPECT is used
        // because this function returns a value, which ASSERT does not allow.
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return session->camera() && !session->cameraBusy(); }, 3000));
        return session;
    }
    // A calibrator at the place the lookup tries first.
    void installCalibrator(const QString& body) {
        const QString folder = dir.filePath("app/tools/runtime/quarv_chessboard_helper");
        QDir().mkpath(folder);
        QFile file(folder + "/quarv_chessboard_helper");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The body sees the helper's arguments: $1 is the command, and ${10}, in the script that
        // succeeds, the output path. A second call overwrites the script, so a test can change the
        // outcome between runs.
        file.write("#!/bin/sh\n" + body.toUtf8() + "\n");
        // Closed before it is used, so the whole script is on disk when it starts.
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void addImages(int count) {
        QDir().mkpath(captures());
        for (int i = 0; i < count; ++i) {
            // QFile::copy does not replace a file, so calling this again only fills up to the
            // count: after 4 pictures, a call with 5 adds img4 alone.
            QFile(dir.filePath("camera/board.png")).copy(captures() + QString("/img%1.png").arg(i));
        }
    }
    static void calibrate(CameraCalibrationModel& session) {
        // An input that is refused also leaves calibrating() false, so this serves both the runs
        // that start and those that do not.
        session.runCalibration();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !session.calibrating(); }, 10000));
    }

    // Declared before the camera and so destroyed after it: the folder outlasts the service that
    // reads from it.
    QTemporaryDir dir;
    std::unique_ptr<CameraService> camera;
};

TEST_F(CameraCalibrationModelTest, CapturesGetFreeNamesAndNeverReplaceAFile) {
    auto session = open();
    session->captureChessboard();
    ASSERT_TRUE(QTest::qWaitFor([&] { return session->captureCount() == 1; }, 5000));
    EXPECT_EQ(session->statusText(), "Image damier capturee: calib_001.jpg");
    EXPECT_TRUE(QFile::exists(captures() + "/calib_001.jpg"));

    // One image removed by hand: the count says 1, but calib_002 exists.
    QFile::rename(captures() + "/calib_001.jpg", captures() + "/calib_002.jpg");
    const QByteArray kept = "kept";
    QFile(captures() + "/calib_002.jpg").resize(0);
    {
        // The inner scope closes the file, so its content is written out before the next capture
        // looks at the folder.
        QFile f(captures() + "/calib_002.jpg");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kept);
    }
    session->captureChessboard();
    ASSERT_TRUE(QTest::qWaitFor([&] { return session->captureCount() == 2; }, 5000));
    EXPECT_EQ(session->statusText(), "Image damier capturee: calib_003.jpg");
    QFile f(captures() + "/calib_002.jpg");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The content proves that calib_002 was not written again; its existence alone would not.
    EXPECT_EQ(f.readAll(), kept);
}

TEST_F(CameraCalibrationModelTest, PressesWhileAPhotoIsStoredEachStoreOneInTurn) {
    auto session = open();
    for (int press = 0; press < 3; ++press) {
        // The three presses come without a turn of the event loop between them, so the later ones
        // must queue behind the first.
        session->captureChessboard();
        EXPECT_TRUE(session->capturing());
    }
    // Capturing stays true until the queue is empty, so this single wait covers all three photos.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !session->capturing(); }, 10000));
    EXPECT_EQ(session->captureCount(), 3);
    EXPECT_EQ(session->statusText(), "Image damier capturee: calib_003.jpg");
    for (const char* name : {"calib_001.jpg", "calib_002.jpg", "calib_003.jpg"}) {
        EXPECT_TRUE(QFile::exists(captures() + "/" + name)) << name;
    }
}

TEST_F(CameraCalibrationModelTest, ACaptureWhoseCameraIsReleasedFailsAndCapturesGoOn) {
    auto session = open();
    // No live attempt in the way: the capture's picture is taken at once.
    session->setLiveDetection(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !session->previewDetecting(); }, 5000));
    session->captureChessboard();
    // Changes the camera before the event loop runs again, while the picture asked for is still
    // pending. The pending capture has to end with an error and not wait for a camera that is
    // gone.
    session->selectCamera(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !session->capturing(); }, 5000));
    EXPECT_EQ(session->statusText(), "Capture camera impossible: camera fermee");
    EXPECT_EQ(session->captureCount(), 0);

    ASSERT_TRUE(QTest::qWaitFor([&] { return !session->cameraBusy(); }, 3000));
    // A second capture shows that the failed one left nothing behind that blocks the queue.
    session->captureChessboard();
    ASSERT_TRUE(QTest::qWaitFor([&] { return session->captureCount() == 1; }, 5000));
    EXPECT_FALSE(session->capturing());
}

TEST_F(CameraCalibrationModelTest, TheRunChecksItsInputsAndNeedsFiveImages) {
    auto session = open();
    struct Case {
        const char* columns;
        const char* square;
        int images;
        const char* status;
    };
    // Each row is valid up to the check it tests: the columns come first, then the square, then
    // the number of images. The last row also shows that a square size with a comma is accepted,
    // since it gets as far as the image count.
    const Case cases[] = {
        {"1", "25", 5, "Nombre de coins internes invalide."},
        {"", "25", 5, "Nombre de coins internes invalide."},
        {"9", "0", 5, "Taille de carre invalide."},
        {"9", "25,5", 4, "Capture au moins 5 images du damier."},
    };
    for (const Case& c : cases) {
        // Empties the folder, because addImages would otherwise add to the previous row's
        // pictures.
        QDir(captures()).removeRecursively();
        addImages(c.images);
        session->setColumnsText(c.columns);
        session->setSquareText(c.square);
        calibrate(*session);
        EXPECT_EQ(session->statusText(), c.status);
    }
    // The last row left 4 pictures and valid fields, so this makes it 5. The run now passes the
    // input checks and fails only because no calibrator is installed.
    addImages(5);
    calibrate(*session);
    EXPECT_TRUE(session->statusText().startsWith("Moteur OpenCV introuvable: "));
    // Three separators: the message lists four entries.
    EXPECT_EQ(session->statusText().count(" | "), 3);
}

TEST_F(CameraCalibrationModelTest, ASuccessfulRunGivesTheCalibrationFile) {
    installCalibrator(kWriteCalibration);
    addImages(5);
    auto session = open();
    calibrate(*session);
    // The numbers come from the summary the script prints; the RMS of 0.4 is shown with three
    // decimals.
    EXPECT_EQ(session->statusText(), "Calibration terminee: 5/5 images | RMS 0.400");
    EXPECT_EQ(session->calibrationPath(), captures() + "/quarv_camera_calibration.json");

    // The script fails without a word, so nothing follows the colon. The path of the earlier
    // success must survive the failed run.
    installCalibrator("exit 1");
    calibrate(*session);
    EXPECT_EQ(session->statusText(), "Calibration echouee:");
    EXPECT_EQ(session->calibrationPath(), captures() + "/quarv_camera_calibration.json");
}

TEST_F(CameraCalibrationModelTest, ARunOutlivesTheSessionAndTheNextShowsIt) {
    // The calibrator writes its file once the test lets it go on.
    installCalibrator("[ \"$1\" = calibrate ] || exit 1\nwhile [ ! -f '" + dir.filePath("go") +
                      "' ]; do sleep 0.05; done\n" + kWriteCalibration);
    addImages(5);
    const QString output = captures() + "/quarv_camera_calibration.json";
    auto session = open();
    session->runCalibration();
    ASSERT_TRUE(session->calibrating());
    QElapsedTimer clock;
    clock.start();
    // The script cannot end before "go" exists, so a destructor that waited for the run would not
    // return in time.
    session.reset();
    EXPECT_LT(clock.elapsed(), 2000);

    // A session while the run goes on shows it under way, once its camera
    // is open too.
    session = open();
    // The new session did not start this run; it has to find it still going and take over its
    // state.
    EXPECT_TRUE(session->calibrating());
    EXPECT_EQ(session->statusText(), "Calibration OpenCV en cours...");
    session.reset();

    // The run ends while no session is open; the next one shows its summary.
    touch(dir.filePath("go"));
    // The run works on the global thread pool. Waiting for the pool without turning the event loop
    // lets it finish while no session is there to receive the result.
    QThreadPool::globalInstance()->waitForDone();
    ASSERT_TRUE(QFile::exists(output));
    session = open();
    // The finished result may need a turn of the event loop to reach the session, hence a wait and
    // not a plain check.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !session->calibrating(); }, 10000));
    EXPECT_EQ(session->calibrationPath(), output);
    EXPECT_EQ(session->statusText(), "Calibration terminee: 5/5 images | RMS 0.400");
    // The result is handed over once; the sessions after it open on it.
    session.reset();
    session = open();
    EXPECT_FALSE(session->calibrating());
    // calibrationPath announces a result to one session only; lastCalibrationPath keeps naming the
    // file in the sessions that follow.
    EXPECT_FALSE(session->calibrationPath());
    EXPECT_EQ(session->lastCalibrationPath(), output);
    EXPECT_EQ(session->statusText(), "Calibration terminee: 5/5 images | RMS 0.400");
}

// A run that ended while its session stayed open left the next one with an
// empty status and no file.
TEST_F(CameraCalibrationModelTest, TheNextSessionOpensOnTheLastRunsOutcome) {
    installCalibrator(kWriteCalibration);
    addImages(5);
    const QString output = captures() + "/quarv_camera_calibration.json";
    auto session = open();
    // The run both starts and ends inside this session, so its result is handed over here.
    calibrate(*session);
    EXPECT_EQ(session->calibrationPath(), output);
    EXPECT_EQ(session->lastCalibrationPath(), output);
    session.reset();

    // Two visits, because the first must not use up the outcome: status and last path are still
    // there for the second.
    for (int visit = 0; visit < 2; ++visit) {
        session = open();
        EXPECT_EQ(session->statusText(), "Calibration terminee: 5/5 images | RMS 0.400");
        EXPECT_EQ(session->lastCalibrationPath(), output);
        // Already handed over: closing does not announce it again.
        EXPECT_FALSE(session->calibrationPath());
        session.reset();
    }

    // A failed run says so next time, and the last file written stays.
    installCalibrator("exit 1");
    session = open();
    calibrate(*session);
    session.reset();
    session = open();
    EXPECT_EQ(session->statusText(), "Calibration echouee:");
    // The status is that of the failed run, but the path still names the file the successful run
    // wrote.
    EXPECT_EQ(session->lastCalibrationPath(), output);
}

TEST_F(CameraCalibrationModelTest, ARunLeftBehindStillEndsAtItsTimeLimitWithAllItStarted) {
    // The calibrator starts a child of its own and waits on it.
    installCalibrator("[ \"$1\" = calibrate ] || exit 1\nsleep 60 &\necho $! > \"" +
                      dir.filePath("pid") + "\"\nwait");
    addImages(5);
    // The limit of 1.5 s leaves time to see the child alive and still ends the run long before its
    // 60 s of sleep.
    auto session = open(Fault::none, 1500);
    session->runCalibration();
    // The shell creates the file before it writes the number: wait for the
    // whole line.
    QString pid;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QFile pidFile(dir.filePath("pid"));
            const QByteArray line = pidFile.open(QIODevice::ReadOnly) ? pidFile.readAll() : "";
            pid = QString::fromUtf8(line).trimmed();
            // The line break is written last, so a line that has it holds the complete number.
            return line.endsWith('\n') && !pid.isEmpty();
        },
        5000));
    session.reset();
    // Closing the session must not end the run: the script's child is still there.
    EXPECT_TRUE(QFile::exists("/proc/" + pid));
    // The entry in /proc is that of the sleep, not of the shell. It disappears within 10 s only if
    // the time limit stops what the script started too, since the sleep alone would last 60 s.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFile::exists("/proc/" + pid); }, 10000));
    // The next session reports the run that was stopped.
    session = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !session->calibrating(); }, 5000));
    // A run that was stopped has no calibration file to announce.
    EXPECT_FALSE(session->calibrationPath());
}

TEST_F(CameraCalibrationModelTest, PhotosOfOnePoseAreRefusedInTheUsersLanguage) {
    // The script refuses with a message on its error output and exit code 3. The status must be
    // the model's own sentence in the language chosen, not the French text the script printed.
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
        // A new session for each language, with a run of its own, so the status comes from this
        // row's translation function.
        auto session = open(Fault::none, std::nullopt, c.english);
        calibrate(*session);
        EXPECT_EQ(session->statusText(), c.status);
        EXPECT_FALSE(session->calibrationPath());
    }
}

TEST_F(CameraCalibrationModelTest, TheLiveLoopFindsTheBoardAndACapturePathFailureSuspendsIt) {
    auto session = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return session->boardFound(); }, 10000));
    // One point for each inner corner: 9 x 6 = 54. No helper was installed here, so the detection
    // does without it.
    EXPECT_EQ(session->livePoints().size(), 54u);
    EXPECT_EQ(session->captureText(), "\u2714 Capturer damier");
    // During an attempt the badge shows the progress text, so the result is read once the attempt
    // has ended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !session->previewDetecting(); }, 5000));
    EXPECT_EQ(session->badgeTitle(), "\u2714 Damier detecte (54 coins)");
    EXPECT_EQ(session->badgeDetail(), "");

    auto failing = open(Fault::failCapturePath);
    // A capture path error would come back on each attempt, so the loop switches itself off
    // instead of trying again after its pause.
    ASSERT_TRUE(QTest::qWaitFor([&] { return failing->liveDetectionSuspended(); }, 5000));
    EXPECT_FALSE(failing->liveDetection());
    EXPECT_EQ(failing->liveDetectionHint(), "Suspendue apres une erreur de capture camera.");
    EXPECT_EQ(failing->badgeTitle(), "\u26A0 Damier non detecte");
    EXPECT_EQ(failing->badgeDetail(), *failing->liveFailureMessage());
    EXPECT_TRUE(failing->liveFailureMessage()->endsWith(
        "verifier les droits des dossiers Images et Temp. Detection live suspendue "
        "automatiquement."));
    QFile log(captures() + "/quarv_chessboard_detection.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // No picture was taken, so the log has neither a size nor bytes to give, but it still names
    // the pattern.
    EXPECT_TRUE(log.readAll().contains("| pattern=9x6 | image=unknown | bytes=0"));
    // Switching detection back on must clear both the suspension and its message, or the hint
    // would keep speaking of an error already dealt with.
    failing->setLiveDetection(true);
    EXPECT_FALSE(failing->liveDetectionSuspended());
    EXPECT_FALSE(failing->liveFailureMessage());
    EXPECT_EQ(failing->liveDetectionHint(), "Affiche les coins detectes avant la capture.");
}

TEST_F(CameraCalibrationModelTest, ACameraThatDoesNotStartIsReported) {
    struct Case {
        Fault fault;
        const char* status;
    };
    const Case cases[] = {
        {Fault::failInitialize,
         "Initialisation camera impossible: camera_error: Camera de test indisponible."},
        {Fault::listNothing, "Aucune camera detectee."},
    };
    for (const Case& c : cases) {
        camera = std::make_unique<ImageFolderCameraService>(dir.filePath("camera"), c.fault);
        CameraCalibrationModel::Options options;
        options.captureFolder = captures();
        // Built directly, as the fixture's open() expects a camera that starts.
        CameraCalibrationModel session(*camera, options);
        // Until the cameras are listed the view shows a progress indicator.
        EXPECT_TRUE(session.previewLoading());
        // No placeholder during loading: the text about a missing picture would be premature
        // before the cameras are listed.
        EXPECT_EQ(session.previewPlaceholder(), std::nullopt);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !session.cameraBusy(); }, 3000));
        EXPECT_EQ(session.statusText(), c.status);
        EXPECT_FALSE(session.previewLoading());
        EXPECT_EQ(session.previewPlaceholder(), "Aucun flux camera.");
        EXPECT_FALSE(session.boardFound());
    }
}

TEST_F(CameraCalibrationModelTest, APictureThatNeverComesEndsTheAttemptAtItsLimit) {
    camera = std::make_unique<ImageFolderCameraService>(dir.filePath("camera"), Fault::hang);
    test::SteppedTime time;
    CameraCalibrationModel::Options options;
    options.captureFolder = captures();
    options.toolFolders = {dir.filePath("app"), dir.filePath("app")};
    // Timers now fire only when the test advances the time. The camera still answers through the
    // real event loop, which is why qWaitFor is used beside it.
    options.schedule = time.scheduler();
    CameraCalibrationModel session(*camera, options);
    // The loop starts before the camera is ready, then waits a pause.
    time.advance(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !session.cameraBusy(); }, 3000));
    EXPECT_FALSE(session.previewDetecting());
    time.advance(options.loopPauseMs);
    ASSERT_TRUE(session.previewDetecting());
    EXPECT_EQ(session.badgeTitle(), "Detection damier...");
    // One millisecond short of the limit the attempt still runs, and the next millisecond ends it.
    // Together the two steps fix the limit exactly.
    time.advance(options.pictureLimitMs - 1);
    EXPECT_TRUE(session.previewDetecting());
    time.advance(1);
    EXPECT_FALSE(session.previewDetecting());
    EXPECT_EQ(session.liveFailureMessage(),
              "Capture camera impossible pendant la detection: delai de prise de vue depasse.");
    EXPECT_EQ(session.badgeDetail(), *session.liveFailureMessage());
    // The loop tries again after its pause.
    time.advance(options.loopPauseMs - 1);
    EXPECT_FALSE(session.previewDetecting());
    time.advance(1);
    EXPECT_TRUE(session.previewDetecting());
}

// A camera that takes no picture held a capture, and its spinner, for good.
TEST_F(CameraCalibrationModelTest, ACaptureWhoseCameraDoesNotAnswerEndsAtItsLimit) {
    for (const bool english : {false, true}) {
        camera = std::make_unique<ImageFolderCameraService>(dir.filePath("camera"), Fault::hang);
        test::SteppedTime time;
        CameraCalibrationModel::Options options;
        options.captureFolder = captures();
        options.toolFolders = {dir.filePath("app"), dir.filePath("app")};
        options.schedule = time.scheduler();
        options.tr = [english](const QString& french, const QString& inEnglish) {
            return english ? inEnglish : french;
        };
        CameraCalibrationModel session(*camera, options);
        time.advance(0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !session.cameraBusy(); }, 3000));
        // Keeps live attempts from taking the camera, so that the time advanced below belongs to
        // the captures alone.
        session.setLiveDetection(false);
        session.captureChessboard();
        // The second press has to wait in the queue until the first has failed.
        session.captureChessboard();
        time.advance(options.pictureLimitMs - 1);
        EXPECT_TRUE(session.capturing());
        // Ends the first capture at its limit and starts the second, which empties the queue while
        // capturing goes on.
        time.advance(1);
        // The press that waited its turn meets the same silence.
        EXPECT_EQ(session.queuedCaptures(), 0);
        // The second capture gets a full limit of its own, so two presses take two limits in all.
        time.advance(options.pictureLimitMs);
        EXPECT_FALSE(session.capturing());
        EXPECT_EQ(session.statusText(),
                  english ? "Camera capture failed: the camera does not answer (no picture after "
                            "5 s)."
                          : "Capture camera impossible: la camera ne repond pas (aucune photo "
                            "apres 5 s).");
        EXPECT_EQ(session.captureCount(), 0);
    }
}

TEST_F(CameraCalibrationModelTest, AFailedAttemptNamesThePatternItSearched) {
    // A slow detector: the columns field changes while the attempt runs.
    installCalibrator(
        "sleep 0.5\necho '{\"found\": false, \"width\": 640, \"height\": 480, \"points\": "
        "[]}'");
    auto session = open();
    // The script sleeps half a second, which leaves time to change the field while the attempt is
    // running.
    ASSERT_TRUE(QTest::qWaitFor([&] { return session->previewDetecting(); }, 5000));
    session->setColumnsText("abc");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !session->previewDetecting(); }, 5000));
    ASSERT_TRUE(session->liveFailureMessage());
    // The pattern is the one the attempt started with, 9 x 6, not the "abc" now in the field. The
    // size is the one the script reported, not that of the picture in the folder.
    EXPECT_EQ(*session->liveFailureMessage(),
              "Damier non detecte (9 x 6 coins internes, 640x480 px). Verifier lumiere, nettete, "
              "damier entier visible et valeurs colonnes/lignes.");
    QFile log(captures() + "/quarv_chessboard_detection.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The byte count is left open, as it depends on how the picture was encoded.
    EXPECT_TRUE(log.readAll().contains("| pattern=9x6 | image=640x480 | bytes="));
}

TEST_F(CameraCalibrationModelTest, LiveCornersAreDrawnOnTheBoardAsTheViewShowsIt) {
    // The board in the left half of a wide picture: mirrored corners would
    // land in the empty right half.
    const QImage board = test::flatChessboard({9, 6}, 40);
    QImage picture(2 * board.width(), board.height(), QImage::Format_RGB32);
    picture.fill(Qt::white);
    // The temporary painter ends with this statement, so the picture is complete before it is
    // saved.
    QPainter(&picture).drawImage(0, 0, board);
    // The wide picture takes the name of the plain board, so the camera folder still holds a
    // single picture.
    ASSERT_TRUE(QFile::remove(dir.filePath("camera/board.png")));
    ASSERT_TRUE(picture.save(dir.filePath("camera/board.png")));

    auto session = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return session->boardFound(); }, 10000));
    ASSERT_EQ(session->liveImageSize(), QSizeF(picture.size()));
    // The view shows the camera picture as it is, here at half size.
    const QSizeF view = session->camera()->previewSize() / 2;
    // The 9 x 6 corners lie between 10 x 7 squares of 40 pixels, 400 x 280 after a margin of 40;
    // half of that is 200 x 140 at (20, 20).
    const QRectF boardInView(20, 20, 200, 140);  // the squares, halved
    ASSERT_EQ(session->livePoints().size(), 54u);
    for (const QPointF corner : session->livePoints()) {
        const QPointF drawn = CameraCalibrationModel::cornerPosition(
            corner, session->liveImageSize(), view, session->mirrorLivePoints());
        // At half size without mirroring, x is simply halved. Mirroring would subtract it from the
        // width of the view and fail here.
        EXPECT_NEAR(drawn.x(), corner.x() / 2, 1e-6);
        EXPECT_TRUE(boardInView.contains(drawn)) << drawn.x() << ", " << drawn.y();
    }
}

TEST(CameraCalibrationModelCorners, MirroredCornersAreDrawnFromTheOtherSide) {
    const QSizeF image(1280, 720), canvas(1280, 720);
    // Mirroring subtracts x from the width: 1280 - 100 = 1180. The y coordinate is not touched.
    EXPECT_EQ(CameraCalibrationModel::cornerPosition({100, 50}, image, canvas, true),
              CameraCalibrationModel::cornerPosition({1180, 50}, image, canvas, false));
}

}  // namespace
}  // namespace quarv
