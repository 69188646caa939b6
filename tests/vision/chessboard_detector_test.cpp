/*
 * Runs the chessboard detector against fake external programs, against its in-process search and
 * against the built helper program. A detection takes the photo's bytes, the board's inner corner
 * counts and the paths of a helper and a script. The tests pin the order: helper first, then
 * script, then the in-process search, where a parsed answer ends the chain and a failure passes it
 * on. The fixture's programs leave marker files in a temporary folder, so a test can tell what ran
 * and with which arguments.
 */
#include "vision/chessboard_detector.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QFileInfo>

#include "utils/format_error.h"
#include "vision/chessboard_search.h"
#include "vision/fake_programs.h"
#include "vision/synthetic_images.h"

namespace quarv {
namespace {

using test::writeScript;

// The buffer writes straight into the byte array, so the bytes are complete once save returns. The
// quality of 92 shapes the pixels of a JPG, while PNG is lossless and decodes to the same image.
QByteArray encode(const QImage& image, const char* format = "PNG") {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 92);
    return bytes;
}

// A 9 x 6 board of 40-pixel squares: 480 x 360 pixels, first corner at (80, 80).
const QByteArray& boardPhoto() {
    // Encoded once and then shared by the tests. Nine by six counts inner corners, so the board
    // has 10 x 7 squares; 480 / 40 = 12 and 360 / 40 = 9 leave a margin of one square on each
    // side.
    static const QByteArray bytes = encode(test::flatChessboard(cv::Size(9, 6), 40));
    return bytes;
}

const QByteArray& emptyPhoto() {
    // A uniform grey image has no corners, so a board reported for it can come only from an
    // external program. Its 320 x 240 size also differs from the sizes the fakes report, which
    // shows whose answer was returned.
    static const QByteArray bytes = [] {
        QImage image(320, 240, QImage::Format_RGB32);
        image.fill(QColor(200, 200, 200));
        return encode(image);
    }();
    return bytes;
}

// Detection with fake external programs: shell scripts, and /bin/sh as the
// script interpreter so that no Python is needed.
class ChessboardDetectorTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    // The first option is the time limit in milliseconds, the second the list of interpreters for
    // the script.
    ChessboardDetector detector{ChessboardDetectorOptions{7000, {QStringLiteral("/bin/sh")}}};

    QString marker(const QString& name) const {
        return dir.filePath(name + QStringLiteral(".ran"));
    }
    // A program that leaves a marker and prints `output` (exit code `code`).
    QString program(const QString& name, const QString& output, int code = 0,
                    const QString& error = {}) {
        // The shell's single quotes keep the double quotes of JSON intact, so the output and error
        // texts must not contain a single quote. They must not contain a percent sign followed by
        // a digit either, since the later arg call for the exit code would replace it.
        return writeScript(dir, name,
                           QStringLiteral("echo \"$@\" > '%1'\necho '%2'\necho '%3' >&2\nexit %4")
                               .arg(marker(name), output, error)
                               .arg(code));
    }
    // A marker stays until the fixture's folder is removed, so this covers the whole test and not
    // just the latest detection.
    bool ran(const QString& name) const { return QFileInfo::exists(marker(name)); }
};

TEST_F(ChessboardDetectorTest, TooFewCornersOrNoBytesRunNothing) {
    // The helper claims a board, so starting it by mistake would show in the result as well as in
    // the marker.
    const QString helper = program(QStringLiteral("helper"), QStringLiteral("{\"found\": true}"));
    for (auto [cols, rows, bytes] : {std::tuple{9, 1, boardPhoto()}, std::tuple{1, 6, boardPhoto()},
                                     std::tuple{9, 6, QByteArray()}}) {
        const ChessboardDetectionResult result = detector.detect(bytes, cols, rows, helper, {});
        EXPECT_FALSE(result.found);
        EXPECT_FALSE(result.error);
        // The in-process search reports the photo's size even when it finds no board, so an empty
        // size shows that it gave no answer here either.
        EXPECT_TRUE(result.imageSize.isEmpty());
    }
    EXPECT_FALSE(ran(QStringLiteral("helper")));
}

TEST_F(ChessboardDetectorTest, HelperAnsweringNotFoundEndsTheSearch) {
    const QString helper = program(QStringLiteral("helper"), QStringLiteral("{\"found\": false}"));
    const QString script = program(QStringLiteral("script"), QStringLiteral("{\"found\": true}"));
    // The photo holds a board: an in-process search would have found it.
    const ChessboardDetectionResult result = detector.detect(boardPhoto(), 9, 6, helper, script);
    EXPECT_FALSE(result.found);
    EXPECT_FALSE(result.error);
    // The helper's answer names no width or height, and the size is not filled in from the photo.
    EXPECT_TRUE(result.imageSize.isEmpty());
    EXPECT_FALSE(ran(QStringLiteral("script")));
    // The helper got the command line of the detect command.
    QFile args(marker(QStringLiteral("helper")));
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    // The fake joins its arguments with spaces, so the split gives back the single arguments as
    // long as the temporary path has no space in it.
    const QStringList words = QString::fromUtf8(args.readAll()).trimmed().split(QLatin1Char(' '));
    ASSERT_EQ(words.size(), 6);
    EXPECT_EQ(words[0], QStringLiteral("detect"));
    EXPECT_TRUE(words[1].endsWith(QStringLiteral("/preview.jpg")));
    EXPECT_EQ(words.mid(2), (QStringList{"--cols", "9", "--rows", "6"}));
    // The temporary folder is gone.
    EXPECT_FALSE(QFileInfo::exists(words[1]));
}

TEST_F(ChessboardDetectorTest, HelperStartsWithItsImageLimitsInItsEnvironment) {
    const QString helper = writeScript(
        dir, QStringLiteral("helper"),
        QStringLiteral("echo \"$OPENCV_IO_MAX_IMAGE_WIDTH $OPENCV_IO_MAX_IMAGE_HEIGHT "
                       "$OPENCV_IO_MAX_IMAGE_PIXELS $QUARV_HELPER_IMAGE_LIMITS\" > '%1'\n"
                       "echo '{\"found\": false}'")
            .arg(marker(QStringLiteral("helper"))));
    detector.detect(boardPhoto(), 9, 6, helper, {});
    QFile seen(marker(QStringLiteral("helper")));
    ASSERT_TRUE(seen.open(QIODevice::ReadOnly));
    // The child's shell expands the variables, so these are the values it was started with. The
    // pixel limit is tighter than the two side limits together: 16384 x 16384 would be 268435456
    // pixels, four times 67108864.
    EXPECT_EQ(seen.readAll().trimmed(), QByteArray("16384 16384 67108864 1"));
}

TEST_F(ChessboardDetectorTest, MissingHelperFallsBackToTheScript) {
    const QString script = program(
        QStringLiteral("script"),
        QStringLiteral("{\"found\": true, \"width\": 640, \"height\": 480, \"points\": [[1, 2]]}"));
    const ChessboardDetectionResult result =
        detector.detect(emptyPhoto(), 9, 6, dir.filePath(QStringLiteral("absent")), script);
    // The size of 640 x 480 is the script's, not that of the 320 x 240 photo. Its single point is
    // passed on as it is, although a 9 x 6 board has 54 corners.
    EXPECT_TRUE(result.found);
    EXPECT_EQ(result.imageSize, QSizeF(640, 480));
    EXPECT_EQ(result.points, (std::vector<QPointF>{{1, 2}}));
    EXPECT_FALSE(result.error);
}

TEST_F(ChessboardDetectorTest, LastExternalErrorIsReturnedWhenNothingIsFound) {
    const QString helper =
        program(QStringLiteral("helper"), {}, 3, QStringLiteral("  helper failed  "));
    const QString script =
        program(QStringLiteral("script"), {}, 1, QStringLiteral("script failed"));
    // Both programs fail and the in-process search finds nothing, so the error of the program
    // asked last remains.
    EXPECT_EQ(detector.detect(emptyPhoto(), 9, 6, helper, script).error,
              QStringLiteral("script failed"));
    // Without a script the helper's error is the last one, and the spaces around it are trimmed.
    EXPECT_EQ(detector.detect(emptyPhoto(), 9, 6, helper, {}).error,
              QStringLiteral("helper failed"));
    // A path that does not exist gives an error of its own that names the path, for the helper
    // here and for the script below.
    EXPECT_EQ(detector.detect(emptyPhoto(), 9, 6, dir.filePath(QStringLiteral("none")), {}).error,
              QStringLiteral("Helper OpenCV introuvable: ") + dir.filePath(QStringLiteral("none")));
    EXPECT_EQ(
        detector.detect(emptyPhoto(), 9, 6, {}, dir.filePath(QStringLiteral("none.py"))).error,
        QStringLiteral("Script OpenCV introuvable: ") + dir.filePath(QStringLiteral("none.py")));
    // Failed externals, but the board is in the photo: the in-process answer wins.
    const ChessboardDetectionResult found = detector.detect(boardPhoto(), 9, 6, helper, script);
    EXPECT_TRUE(found.found);
    EXPECT_FALSE(found.error);
    // No external detector at all and no board: a plain "not found".
    const ChessboardDetectionResult none = detector.detect(emptyPhoto(), 9, 6, {}, {});
    EXPECT_FALSE(none.found);
    EXPECT_FALSE(none.error);
    EXPECT_EQ(none.imageSize, QSizeF(320, 240));
}

TEST_F(ChessboardDetectorTest, HangingHelperIsKilledAfterSevenSeconds) {
    const QString helper = writeScript(dir, QStringLiteral("hang"), QStringLiteral("sleep 60"));
    QElapsedTimer clock;
    clock.start();
    const ChessboardDetectionResult result =
        ChessboardDetector().detect(emptyPhoto(), 9, 6, helper, {});
    const qint64 elapsed = clock.elapsed();
    EXPECT_EQ(result.error, QStringLiteral("Detection OpenCV trop longue."));
    // The lower bound shows that the helper got its full time. The upper one leaves five seconds
    // for ending the process and searching the blank photo, far below the 60 seconds of the sleep.
    EXPECT_GE(elapsed, 7000);
    EXPECT_LT(elapsed, 12000);
}

TEST_F(ChessboardDetectorTest, ProcessAnswersAreParsed) {
    const auto parse = [](int code, const char* out, const char* err = "") {
        return ChessboardDetector::resultFromProcessResult(
            {code, QString::fromUtf8(out), QString::fromUtf8(err)});
    };
    // Blanks around the JSON are accepted. Of the five points, [3] is too short, "a" is no number
    // and 5 is no array, so these three are dropped; [7, 8, 0.9] keeps its first two values.
    const auto points = parse(0,
                              " {\"found\": true, \"width\": 8, \"height\": \"6\", \"points\": "
                              "[[10.5, 20.25], [3], [\"a\", 1], [7, 8, 0.9], 5]}\n");
    EXPECT_TRUE(points.found);
    EXPECT_TRUE(points.imageSize.isEmpty());  // both must be numbers
    EXPECT_EQ(points.points, (std::vector<QPointF>{{10.5, 20.25}, {7, 8}}));
    // A string is not taken for a boolean, so this counts as not found.
    EXPECT_FALSE(parse(0, "{\"found\": \"yes\"}").found);
    // Valid JSON that is no object gives an error in the result, whereas text that is no JSON at
    // all throws, as the last case shows.
    EXPECT_EQ(parse(0, "[1, 2]").error, QStringLiteral("Reponse OpenCV invalide."));
    // An exit code other than 0 overrides the answer on standard output. The error is set but
    // empty, since only a line break was on standard error; an unset optional would not compare
    // equal.
    EXPECT_EQ(parse(2, "{\"found\": true}", "\n").error, QString());
    EXPECT_THROW(parse(0, "found"), FormatError);
}

TEST_F(ChessboardDetectorTest, PythonRunsWithTheSecondInterpreterOnlyWhenTheFirstFails) {
    const QString script = dir.filePath(QStringLiteral("detect.py"));
    const QString fails = writeScript(dir, QStringLiteral("python"),
                                      QStringLiteral("echo python failed >&2\nexit 1"));
    const QString works =
        writeScript(dir, QStringLiteral("py"), QStringLiteral("echo \"py $1\"\nexit 0"));
    const QString alsoFails =
        writeScript(dir, QStringLiteral("py2"), QStringLiteral("echo py failed >&2\nexit 1"));
    const QString missing = dir.filePath(QStringLiteral("missing"));
    const ProcessLimits limits{5000, QStringLiteral("late"), OutputEncoding::utf8Strict};
    auto run = [&](const QString& first, const QString& second) {
        return runPythonScript(script, {QStringLiteral("a")}, {first, second}, limits);
    };
    // The fake prints its first argument, which shows that the script's path comes before the
    // script's own arguments.
    EXPECT_EQ(run(fails, works).standardOutput.trimmed(), QStringLiteral("py ") + script);
    // When both interpreters run and fail, the first one's result is kept. One that cannot be
    // started is passed over, so the second's error shows only when the first is missing, and an
    // exception is left for the case where neither starts.
    EXPECT_EQ(run(fails, alsoFails).standardError.trimmed(), QStringLiteral("python failed"));
    EXPECT_EQ(run(fails, missing).standardError.trimmed(), QStringLiteral("python failed"));
    EXPECT_EQ(run(missing, alsoFails).standardError.trimmed(), QStringLiteral("py failed"));
    EXPECT_THROW(run(missing, missing), ProcessStartError);
    // Through the detector: python fails, py is missing, no board in process.
    ChessboardDetector twoInterpreters{ChessboardDetectorOptions{7000, {fails, missing}}};
    EXPECT_EQ(
        twoInterpreters.detect(emptyPhoto(), 9, 6, {}, program(QStringLiteral("s"), {})).error,
        QStringLiteral("python failed"));
}

TEST(ChessboardSearchTest, LargePhotosAreSearchedReduced) {
    const cv::Mat large(3000, 4000, CV_8UC3, cv::Scalar::all(0));
    // The factor is 1280 / 4000 = 0.32, which takes the height from 3000 to 960. Mat takes rows
    // first, Size takes the width first.
    EXPECT_EQ(resizeForDetection(large).size(), cv::Size(1280, 960));
    const cv::Mat wide(720, 1280, CV_8UC3, cv::Scalar::all(0));
    // An equal data pointer means that a photo already 1280 wide is passed through without copying
    // its pixels.
    EXPECT_EQ(resizeForDetection(wide).data, wide.data);
}

TEST(ChessboardSearchTest, InProcessSearchFindsCornersInPhotoPixels) {
    // 2400 x 1800: searched at 1280 x 960, corners scaled back by 1.875.
    const QByteArray photo = encode(test::flatChessboard(cv::Size(9, 6), 200), "JPG");
    const ChessboardDetectionResult result = ChessboardDetector().detect(photo, 9, 6, {}, {});
    ASSERT_TRUE(result.found);
    EXPECT_EQ(result.imageSize, QSizeF(2400, 1800));
    ASSERT_EQ(result.points.size(), 54u);
    // Every corner lies within a few pixels of a true corner (400 + 200 i, 400 + 200 j).
    for (const QPointF& p : result.points) {
        // The remainder lies just above 0 or just below 200 near a true corner, so the smaller of
        // the two distances counts: x = 399 gives 199 and then min(199, 1) = 1.
        const double gx = std::fmod(p.x(), 200.0), gy = std::fmod(p.y(), 200.0);
        EXPECT_LT(std::min(gx, 200 - gx), 3) << p.x();
        EXPECT_LT(std::min(gy, 200 - gy), 3) << p.y();
    }
}

TEST(ChessboardHelperProgramTest, DetectCommandAnswersAsTheDetectorExpects) {
    const QString helper = QStringLiteral(QUARV_CHESSBOARD_HELPER);
    // The real helper on a busy machine may need longer than the product's
    // seven seconds; the limit itself is tested with a hanging fake helper.
    const ChessboardDetector detector{ChessboardDetectorOptions{120000, {}}};
    const ChessboardDetectionResult found = detector.detect(boardPhoto(), 9, 6, helper, {});
    ASSERT_TRUE(found.found);
    EXPECT_EQ(found.imageSize, QSizeF(480, 360));
    ASSERT_EQ(found.points.size(), 54u);
    const ChessboardDetectionResult none = detector.detect(emptyPhoto(), 9, 6, helper, {});
    EXPECT_FALSE(none.found);
    EXPECT_FALSE(none.error);
    // A helper that answers "not found" ends the search, so this size was reported by the helper
    // itself.
    EXPECT_EQ(none.imageSize, QSizeF(320, 240));
    // An unreadable photo: the helper fails with its reason; nothing else finds a board.
    const ChessboardDetectionResult broken = detector.detect("garbage", 9, 6, helper, {});
    ASSERT_TRUE(broken.error);
    EXPECT_TRUE(broken.error->startsWith(QStringLiteral("Image illisible")))
        << broken.error->toStdString();
}

TEST(ChessboardHelperProgramTest, AsynchronousDetectionDeliversTheSameAnswer) {
    // The detector is a temporary that is gone at the end of this statement, so the running
    // detection must not depend on it. Calling result waits for the answer.
    QFuture<ChessboardDetectionResult> future =
        ChessboardDetector().detectAsync(boardPhoto(), 9, 6, {}, {});
    EXPECT_TRUE(future.result().found);
}

}  // namespace
}  // namespace quarv
