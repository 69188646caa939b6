/*
 * Covers finding the chessboard tools on disk, building the calibration command line, running the
 * calibrator with a script as fallback, and turning its closing output line into a status text.
 * The run tests use shell scripts that write or omit the calibration file at the path named in the
 * shared argument list, because an exit code of 0 counts only when that file can be read. The
 * tests at the end run the built helper on rendered views of a known camera, comparing the stored
 * calibration with that camera, and on OpenCV's sample photos.
 */
#include "vision/chessboard_program.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>

#include "support/fifo_watch.h"
#include "vision/fake_programs.h"
#include "vision/opencv_camera_calibration.h"
#include "vision/synthetic_images.h"

namespace quarv::chessboard_program {
namespace {

using quarv::testing::FifoWatch;
using test::writeScript;

// The smallest content these tests use as a readable calibration: a 3 x 3 matrix and one nested
// row of five coefficients. It holds no single quote, because the fake programs put it between
// single quotes in the shell.
const char* const kValidCalibration =
    R"({"camera_matrix": [[700, 0, 400], [0, 700, 300], [0, 0, 1]], "dist_coeffs": [[0, 0, 0, 0, 0]]})";

// The lookup is tested on presence alone, so one byte of content will do. The parent folders have
// to be made first, as opening a file for writing does not create them.
void placeFile(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("x");
}

TEST(ChessboardProgramTest, LookupPrefersTheApplicationFolder) {
    QTemporaryDir app, work;
    // The application folder comes first and the working folder second, which is also the order of
    // the candidates.
    const ToolFolders folders{app.path(), work.path()};
    const QString relative = QString::fromLatin1(kHelperRelativePath);
    EXPECT_EQ(helperCandidates(folders),
              (QStringList{app.filePath(relative), work.filePath(relative)}));
    EXPECT_FALSE(findChessboardHelperFile(folders));
    // The working folder is filled first, so that the later copy in the application folder has to
    // displace a match that was already being returned.
    placeFile(work.filePath(relative));
    EXPECT_EQ(findChessboardHelperFile(folders), work.filePath(relative));
    placeFile(app.filePath(relative));
    EXPECT_EQ(findChessboardHelperFile(folders), app.filePath(relative));

    const QString script = QString::fromLatin1(kCalibrateScriptName);
    EXPECT_EQ(toolCandidates(script, folders),
              (QStringList{app.filePath(QStringLiteral("tools/") + script),
                           work.filePath(QStringLiteral("tools/") + script)}));
    placeFile(work.filePath(QStringLiteral("tools/") + script));
    EXPECT_EQ(findToolFile(script, folders), work.filePath(QStringLiteral("tools/") + script));
    // The calibration script now lies in the same tools folder, yet a lookup for the other name
    // still finds nothing.
    EXPECT_FALSE(findToolFile(QString::fromLatin1(kDetectScriptName), folders));
}

TEST(ChessboardProgramTest, BuiltHelperIsFoundBesideTheTestExecutableTree) {
    // The build places the helper under the build folder, where the program's
    // lookup finds it beside the quarv executable.
    const QString helper = QStringLiteral(QUARV_CHESSBOARD_HELPER);
    EXPECT_TRUE(helper.endsWith(QString::fromLatin1(kHelperRelativePath)));
    // Cuts off the relative path and the slash before it, which leaves the folder that the lookup
    // joins with the same relative path.
    const QString buildFolder = helper.left(helper.size() - int(strlen(kHelperRelativePath)) - 1);
    // With no working folder given, the match has to come from the first folder.
    EXPECT_EQ(findChessboardHelperFile(ToolFolders{buildFolder, QString()}), helper);
}

TEST(ChessboardProgramTest, CalibrationArguments) {
    // The whole number 25 is written as 25.0, and both result files are placed in the photo folder
    // itself.
    EXPECT_EQ(calibrationArguments(QStringLiteral("/cap"), 9, 6, 25),
              (QStringList{"/cap", "--cols", "9", "--rows", "6", "--square-mm", "25.0", "--output",
                           "/cap/quarv_camera_calibration.json", "--preview",
                           "/cap/undistorted_preview.jpg"}));
    EXPECT_EQ(formatSquareMm(24.5), QStringLiteral("24.5"));
    // The shortest form that reads back as the same number is expected, not the long binary
    // expansion of 0.1.
    EXPECT_EQ(formatSquareMm(0.1), QStringLiteral("0.1"));
}

TEST(ChessboardProgramTest, SummaryLineBecomesTheStatusText) {
    // An empty summary stands for output whose last line that is not blank holds no JSON object.
    struct Case {
        const char* output;
        std::optional<QString> summary;
    };
    // The first case ends in blank lines and uses CRLF, and its object is still found as the last
    // line. A count given as 12.0 prints as 12. A missing rms, or one given as a string, becomes a
    // question mark, while scale_samples that are missing or a string drop their whole part. In
    // the failing cases the object is followed by another line, the JSON is an array, or there is
    // no output.
    const Case cases[] = {
        {"calibrating\r\nimage 1 ok\r\n{\"accepted\": 12, \"total\": 15, \"rms\": 0.4213, "
         "\"scale_samples\": 24}\r\n\r\n\n",
         QStringLiteral("Calibration terminee: 12/15 images | RMS 0.421 | 24 zones px/mm")},
        {"{\"accepted\": 12.0, \"total\": 15, \"rms\": 0.4213}",
         QStringLiteral("Calibration terminee: 12/15 images | RMS 0.421")},
        {"{\"accepted\": 5, \"total\": 5}",
         QStringLiteral("Calibration terminee: 5/5 images | RMS ?")},
        {"{\"accepted\": 5, \"total\": 5, \"rms\": \"0.3\", \"scale_samples\": \"4\"}",
         QStringLiteral("Calibration terminee: 5/5 images | RMS ?")},
        {"{\"accepted\": 5, \"total\": 6}\ndone", std::nullopt},
        {"[1, 2]", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseCalibrationSummary(QString::fromUtf8(c.output)), c.summary) << c.output;
    }
}

TEST(ChessboardProgramTest, NumbersGetThreeDecimals) {
    EXPECT_EQ(formatNumber(Json(0.4213)), QStringLiteral("0.421"));
    EXPECT_EQ(formatNumber(Json(0.4215)), QStringLiteral("0.421"));  // stored as 0.42149999...
    EXPECT_EQ(formatNumber(Json(2)), QStringLiteral("2.000"));
    // This value is exact in binary, so it is a true tie and goes up to 0.063; rounding to even
    // would give 0.062.
    EXPECT_EQ(formatNumber(Json(0.0625)), QStringLiteral("0.063"));
    // A string that looks like a number is treated like null and gives a question mark.
    EXPECT_EQ(formatNumber(Json("1")), QStringLiteral("?"));
    EXPECT_EQ(formatNumber(Json()), QStringLiteral("?"));
}

// Calibration runs with fake programs that write (or fail to write) the file.
class CalibrationRunTest : public ::testing::Test {
  protected:
    // This has to stay the first member: the arguments and the output path below are built from
    // it, and members are initialized in the order of their declaration.
    QTemporaryDir dir;
    QStringList arguments = calibrationArguments(dir.path(), 9, 6, 25);
    QString output = dir.filePath(QString::fromLatin1(kCalibrationFileName));
    // The shell takes the place of the Python interpreter, so the fallback script can be a shell
    // script too.
    CalibrationRunOptions options{60000, {QStringLiteral("/bin/sh")}};

    // The fake writes the content to the calibration file, prints a summary and names itself on
    // standard error before it exits. Empty content still creates an empty file, because the shell
    // opens the target of the redirection. The content must not contain a single quote.
    QString writer(const QString& name, const char* content, int code = 0) {
        return writeScript(
            dir, name,
            QStringLiteral("printf '%s' '%1' > '%2'\necho '{\"accepted\": 5, \"total\": "
                           "6, \"rms\": 0.5}'\necho %3 failed >&2\nexit %4")
                .arg(QString::fromUtf8(content), output, name)
                .arg(code));
    }
};

TEST_F(CalibrationRunTest, ExitCodeZeroCountsOnlyWithAReadableFile) {
    const ProcessResult good =
        runCalibration(writer(QStringLiteral("good"), kValidCalibration), {}, arguments, options);
    EXPECT_EQ(good.exitCode, 0);
    EXPECT_EQ(parseCalibrationSummary(good.standardOutput),
              QStringLiteral("Calibration terminee: 5/6 images | RMS 0.500"));

    // The valid file of the run above would otherwise still lie there when the silent program is
    // judged.
    QFile::remove(output);
    const QString silent = writeScript(dir, QStringLiteral("silent"), QStringLiteral("exit 0"));
    const ProcessResult missing = runCalibration(silent, {}, arguments, options);
    // The program itself exited with 0; the result is turned into a failure whose message names
    // the absent file.
    EXPECT_NE(missing.exitCode, 0);
    EXPECT_EQ(missing.standardError, QStringLiteral("Fichier de calibration absent: ") + output);

    // This is valid JSON, but the matrix has one number and the coefficients are missing, so the
    // file is reported as unreadable and not as absent.
    const ProcessResult broken = runCalibration(
        writer(QStringLiteral("broken"), "{\"camera_matrix\": [1]}"), {}, arguments, options);
    EXPECT_NE(broken.exitCode, 0);
    EXPECT_TRUE(
        broken.standardError.startsWith(QStringLiteral("Fichier de calibration illisible: ")));
}

// A calibrator that leaves a pipe or a link to /dev/zero where the file
// belongs fails as an unreadable file, without its output being opened.
TEST_F(CalibrationRunTest, OutputThatIsNoRegularFileIsUnreadable) {
    const QString silent = writeScript(dir, QStringLiteral("silent"), QStringLiteral("exit 0"));
    // The placeholder stays in the text until arg puts in the path, so both halves of the test can
    // share it.
    const QString unreadable =
        QStringLiteral("Fichier de calibration illisible: %1 (Not a regular file)");
    {
        const FifoWatch pipe(output);
        ASSERT_TRUE(pipe.made());
        const ProcessResult result = runCalibration(silent, {}, arguments, options);
        EXPECT_EQ(result.exitCode, -1);
        EXPECT_EQ(result.standardError, unreadable.arg(output));
        // Opening a pipe for reading can block until a writer appears, so the kind of file has to
        // be checked before the open and not after it.
        EXPECT_FALSE(pipe.touched());
    }
    QFile::remove(output);
    // A link is not made over an existing name, hence the removal before it. Reading /dev/zero
    // never reaches an end, so the check must look at what the link points to.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), output));
    const ProcessResult result = runCalibration(silent, {}, arguments, options);
    EXPECT_EQ(result.exitCode, -1);
    EXPECT_EQ(result.standardError, unreadable.arg(output));
}

TEST_F(CalibrationRunTest, FailingProgramHandsOverToTheScript) {
    // This program leaves an empty file and exits with 2, so the script has to replace the file as
    // well as supply the exit code.
    const QString program = writer(QStringLiteral("program"), "", 2);
    const QString script = writer(QStringLiteral("script"), kValidCalibration);
    const ProcessResult result = runCalibration(program, script, arguments, options);
    EXPECT_EQ(result.exitCode, 0);
    // A program whose exit code 0 left no file counts as failed as well.
    const QString silent = writeScript(dir, QStringLiteral("silent"), QStringLiteral("exit 0"));
    // Without this, the valid file written by the script in the first run could be taken for the
    // silent program's own.
    QFile::remove(output);
    EXPECT_EQ(runCalibration(silent, script, arguments, options).exitCode, 0);
    // Both fail: the last result's error.
    const ProcessResult both =
        runCalibration(program, writer(QStringLiteral("bad"), "", 1), arguments, options);
    EXPECT_NE(both.exitCode, 0);
    EXPECT_EQ(both.standardError.trimmed(), QStringLiteral("bad failed"));
    // A program alone, failing: its own error.
    EXPECT_EQ(runCalibration(program, {}, arguments, options).standardError.trimmed(),
              QStringLiteral("program failed"));
    // A program that cannot be started, with no script to turn to, gives an exception and not a
    // result with an exit code.
    EXPECT_THROW(runCalibration(dir.filePath(QStringLiteral("absent")), {}, arguments, options),
                 ProcessStartError);
}

TEST_F(CalibrationRunTest, ProgramGetsTheCalibrateCommandLine) {
    const QString record = dir.filePath(QStringLiteral("args"));
    // Each argument goes on a line of its own, so one that contains a space would still come back
    // whole. The exit code of 1 ends the run without a calibration file, and the result is not
    // looked at.
    const QString program = writeScript(
        dir, QStringLiteral("recorder"),
        QStringLiteral("for a in \"$@\"; do echo \"$a\" >> '%1'; done\nexit 1").arg(record));
    runCalibration(program, {}, arguments, options);
    QFile file(record);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The command word comes first, followed by the same list that the caller passed in.
    EXPECT_EQ(QString::fromUtf8(file.readAll()).trimmed().split(QLatin1Char('\n')),
              QStringList{QStringLiteral("calibrate")} + arguments);
}

TEST_F(CalibrationRunTest, ProgramStartsWithItsImageLimitsInItsEnvironment) {
    const QString record = dir.filePath(QStringLiteral("limits"));
    // The variables are expanded by the started shell, so the record shows the environment it
    // received. The pixel limit is the same one the detection helper gets.
    const QString program = writeScript(
        dir, QStringLiteral("recorder"),
        QStringLiteral("echo \"$OPENCV_IO_MAX_IMAGE_PIXELS $QUARV_HELPER_IMAGE_LIMITS\" > '%1'\n"
                       "exit 1")
            .arg(record));
    runCalibration(program, {}, arguments, options);
    QFile file(record);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().trimmed(), QByteArray("67108864 1"));
}

// The real helper on synthetic photos of a board seen by a known camera.
TEST(ChessboardHelperProgramTest, CalibratesSyntheticViewsToTheKnownFocalLength) {
    // The focal length is 700 pixels and the optical centre (400, 300) is the middle of the 800 x
    // 600 image. In OpenCV's order the first coefficient is the main radial one; a negative value
    // bends lines as a wide-angle lens does.
    test::CameraModel camera{cv::Matx33d(700, 0, 400, 0, 700, 300, 0, 0, 1),
                             cv::Vec<double, 5>(-0.2, 0.05, 0, 0, 0), cv::Size(800, 600)};
    const cv::Size corners(9, 6);
    // With 20 mm squares the corners span 8 x 20 = 160 by 5 x 20 = 100 mm, which gives the centre
    // used below. Each pose is a rotation vector in radians and a translation in mm, so (-80, -50,
    // z) puts that centre on the optical axis. The tilted poses are needed because views that all
    // face the camera cannot tell a longer focal length from a shorter distance.
    const double square = 20;
    // The board's centre is at (80, 50) mm in its own frame.
    const std::vector<std::pair<cv::Vec3d, cv::Vec3d>> poses = {
        {{0, 0, 0}, {-80, -50, 420}},
        {{0.35, 0, 0}, {-80, -50, 430}},
        {{-0.35, 0, 0}, {-80, -50, 430}},
        {{0, 0.35, 0}, {-80, -50, 430}},
        {{0, -0.35, 0}, {-80, -50, 430}},
        {{0.25, 0.25, 0.2}, {-150, -110, 460}},
        {{-0.25, 0.25, -0.1}, {-10, -110, 460}},
        {{0.25, -0.25, 0.1}, {-150, 10, 460}},
    };
    QTemporaryDir folder;
    for (std::size_t i = 0; i < poses.size(); ++i) {
        const cv::Mat view =
            test::renderChessboardView(camera, corners, square, poses[i].first, poses[i].second);
        // The names sort in the order of the poses, which keeps the view that faces the camera
        // first; the checks further down rely on it as the reference board.
        const QString name = QStringLiteral("view_%1.png").arg(i);
        ASSERT_TRUE(cv::imwrite(folder.filePath(name).toStdString(), view));
    }
    // A preview left by an earlier run must not count as a view.
    QFile::copy(folder.filePath(QStringLiteral("view_0.png")),
                folder.filePath(QString::fromLatin1(kPreviewFileName)));
    const QStringList arguments = calibrationArguments(folder.path(), 9, 6, square);
    const ProcessResult result =
        runCalibration(QStringLiteral(QUARV_CHESSBOARD_HELPER), {}, arguments);
    ASSERT_EQ(result.exitCode, 0) << result.standardError.toStdString()
                                  << result.standardOutput.toStdString();
    const auto summary = parseCalibrationSummary(result.standardOutput);
    ASSERT_TRUE(summary);
    EXPECT_TRUE(summary->startsWith(QStringLiteral("Calibration terminee: 8/8 images | RMS ")))
        << summary->toStdString();

    QFile file(folder.filePath(QString::fromLatin1(kCalibrationFileName)));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto calibration =
        OpenCvCameraCalibration::fromJsonString(QString::fromUtf8(file.readAll()));
    // Entries 0 and 4 of the row-major matrix are the horizontal and vertical focal lengths, and 7
    // pixels is one percent of 700.
    EXPECT_NEAR(calibration.cameraMatrix()[0], 700, 7);
    EXPECT_NEAR(calibration.cameraMatrix()[4], 700, 7);
    EXPECT_NEAR(calibration.distCoeffs()[0], -0.2, 0.05);
    EXPECT_EQ(calibration.imageSize(), QSizeF(800, 600));
    ASSERT_TRUE(calibration.rms());
    EXPECT_LT(*calibration.rms(), 0.5);
    ASSERT_TRUE(calibration.homography());
    ASSERT_TRUE(calibration.pxPerMm());
    EXPECT_TRUE(calibration.hasLocalScaleField());
    EXPECT_TRUE(QFile::exists(folder.filePath(QString::fromLatin1(kPreviewFileName))));

    // The reference board (first view, facing the camera at 420 mm) measures
    // 20 mm a square through the homography and about 0.6 mm a pixel locally.
    std::vector<cv::Point3f> boardCorners{{0, 0, 0}, {160, 0, 0}, {0, 100, 0}};
    std::vector<cv::Point2f> projected;
    // The projection includes the lens distortion, so these are the pixels at which the corners
    // appear in the first photo.
    cv::projectPoints(boardCorners, poses[0].first, poses[0].second, camera.cameraMatrix,
                      camera.distCoeffs, projected);
    std::vector<cv::Point2f> undistorted;
    // Passed as the projection matrix below, this makes undistortPoints return pixels of the
    // undistorted image; without it the points would come back in normalized coordinates, which
    // the millimetre conversion cannot use.
    const auto& n = *calibration.newCameraMatrix();
    cv::undistortPoints(projected, undistorted, camera.cameraMatrix, camera.distCoeffs,
                        cv::noArray(),
                        cv::Matx33d(n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7], n[8]));
    const QPointF a = calibration.pixelToMillimeters(QPointF(undistorted[0].x, undistorted[0].y));
    const QPointF b = calibration.pixelToMillimeters(QPointF(undistorted[1].x, undistorted[1].y));
    const QPointF c = calibration.pixelToMillimeters(QPointF(undistorted[2].x, undistorted[2].y));
    // Distances are compared and not positions, so the test does not depend on where the
    // calibration puts its origin or axes.
    EXPECT_NEAR(std::hypot(b.x() - a.x(), b.y() - a.y()), 160, 1);
    EXPECT_NEAR(std::hypot(c.x() - a.x(), c.y() - a.y()), 100, 1);
    const double mmPerPixel =
        calibration.localMmPerPixel(QPointF(undistorted[0].x, undistorted[0].y));
    // A board facing the camera at 420 mm covers 420 / f mm a pixel, which is 0.6 for f = 700. The
    // undistorted image has its own focal length, so n[0] is used, with a tolerance of five
    // percent.
    EXPECT_NEAR(mmPerPixel, 420.0 / n[0], 420.0 / n[0] * 0.05);
}

// OpenCV's sample photos of a 9 x 6 board, from the opencv-doc package.
const char* const kSamplePhotos = "/usr/share/doc/opencv-doc/examples/data";

// Sorting by name makes the first photo, which is the one copied below, the same on each run.
QStringList samplePhotos() {
    return QDir(QString::fromLatin1(kSamplePhotos))
        .entryList({QStringLiteral("left[0-9]*.jpg")}, QDir::Files, QDir::Name);
}

TEST(ChessboardHelperProgramTest, VariedPhotosCalibrateAndCopiesOfOnePhotoAreRefused) {
    const QStringList photos = samplePhotos();
    ASSERT_EQ(photos.size(), 13) << "scripts/install-deps installs opencv-doc";
    QTemporaryDir varied, copies;
    for (const QString& photo : photos) {
        ASSERT_TRUE(QFile::copy(QDir(QString::fromLatin1(kSamplePhotos)).filePath(photo),
                                varied.filePath(photo)));
    }
    // The six files differ in name alone, so there are enough photos by count but just one view of
    // the board.
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(QFile::copy(varied.filePath(photos.front()),
                                copies.filePath(QStringLiteral("calib_%1.jpg").arg(i))));
    }
    // The varied set is the counterpart: the same settings must accept it, which shows that the
    // refusal below comes from the repeated view.
    const ProcessResult accepted = runCalibration(QStringLiteral(QUARV_CHESSBOARD_HELPER), {},
                                                  calibrationArguments(varied.path(), 9, 6, 25));
    ASSERT_EQ(accepted.exitCode, 0) << accepted.standardError.toStdString();
    EXPECT_FALSE(viewsTooSimilar(accepted));
    EXPECT_TRUE(parseCalibrationSummary(accepted.standardOutput)
                    ->startsWith(QStringLiteral("Calibration terminee: 13/13 images | RMS ")));

    const ProcessResult refused = runCalibration(QStringLiteral(QUARV_CHESSBOARD_HELPER), {},
                                                 calibrationArguments(copies.path(), 9, 6, 25));
    EXPECT_TRUE(viewsTooSimilar(refused));
    EXPECT_TRUE(refused.standardError.startsWith(QStringLiteral("Vues trop semblables: ")))
        << refused.standardError.toStdString();
    // A refused set must not leave a file behind that a later step could load as a calibration.
    EXPECT_FALSE(QFile::exists(copies.filePath(QString::fromLatin1(kCalibrationFileName))));
}

}  // namespace
}  // namespace quarv::chessboard_program
