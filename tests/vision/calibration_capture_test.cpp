/*
 * Checks the parts around chessboard capture that need no camera: reading the number fields,
 * naming and counting pictures, wording failures, the detection log and the cancelling of a child
 * process. Files go to temporary folders. The log takes its clock as a function, so the test moves
 * time itself instead of waiting, while the child process test runs a real program in real time.
 */
#include "vision/calibration_capture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include "vision/child_process.h"

#include <thread>

namespace quarv::calibration_capture {
namespace {

// Opening for writing creates the file, empty. A failed ASSERT leaves this helper only, not the
// test that called it.
void touch(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

TEST(CalibrationFields, ReadWholeNumbersAndSquareSizes) {
    EXPECT_EQ(readWholeNumber(" 9 "), 9);
    EXPECT_FALSE(readWholeNumber("9.5"));
    // Refused though its value is whole: the field takes digits without a decimal part.
    EXPECT_FALSE(readWholeNumber("9.0"));
    EXPECT_FALSE(readWholeNumber(""));
    EXPECT_FALSE(readWholeNumber("neuf"));
    EXPECT_EQ(readSquareMm("25,5"), 25.5);
    EXPECT_FALSE(readSquareMm("0"));
    EXPECT_FALSE(readSquareMm("-3"));
    EXPECT_FALSE(readSquareMm("mot"));
}

TEST(CaptureFolder, CountsImagesOfAnyNameAndChoosesAFreeCaptureName) {
    QTemporaryDir dir;
    EXPECT_EQ(countCaptureImages(dir.filePath("missing")), 0);
    // The number starts at the count plus one, padded to three digits. A missing folder counts as
    // empty, and 999 pictures simply give a fourth digit.
    EXPECT_EQ(nextCaptureFileName(dir.filePath("missing"), 0), "calib_001.jpg");
    EXPECT_EQ(nextCaptureFileName(dir.path(), 999), "calib_1000.jpg");
    touch(dir.filePath("photo.PNG"));
    touch(dir.filePath("x.jpeg"));
    touch(dir.filePath("notes.txt"));
    // A folder with a picture's name must not be counted, nor the text file; the upper-case PNG
    // must be. That leaves 2.
    QDir(dir.path()).mkdir("inner.jpg");
    EXPECT_EQ(countCaptureImages(dir.path()), 2);
    // Two images counted, but calib_003 is taken: the next free name.
    touch(dir.filePath("calib_003.jpg"));
    EXPECT_EQ(nextCaptureFileName(dir.path(), 2), "calib_004.jpg");
}

TEST(DetectionFailure, NamesTheErrorOrThePatternAndImageSize) {
    ChessboardDetectionResult result;
    result.imageSize = QSizeF(1920, 1080);
    EXPECT_EQ(buildDetectionFailureMessage(result, 9, 6),
              "Damier non detecte (9 x 6 coins internes, 1920x1080 px). Verifier lumiere, "
              "nettete, damier entier visible et valeurs colonnes/lignes.");
    result.imageSize = QSizeF();
    EXPECT_TRUE(buildDetectionFailureMessage(result, 9, 6).contains("taille image inconnue"));
    // A reported error, once trimmed, replaces the text about pattern and size altogether.
    result.error = QStringLiteral("  helper crashed \n");
    EXPECT_EQ(buildDetectionFailureMessage(result, 9, 6), "Damier non detecte: helper crashed");
    // Both the code and the text count: the same text under camera_error is not a capture path
    // error.
    EXPECT_TRUE(
        isCameraCapturePathError("system_error", "x Failed to get capture path for picture"));
    EXPECT_FALSE(
        isCameraCapturePathError("camera_error", "Failed to get capture path for picture"));
    EXPECT_EQ(cameraCaptureFailureMessage(false, "busy"), "Capture camera impossible: busy");
}

TEST(DetectionLog, TheSameFailureIsWrittenOnceInTenSeconds) {
    QTemporaryDir dir;
    QDateTime now(QDate(2026, 12, 14), QTime(19, 45, 1, 250));
    // The lambda holds now by reference, so advancing the variable moves the log's clock.
    DetectionLog log([&now] { return now; });
    DetectionLog::Entry entry{"Damier non detecte", "Camera 1 - externe", 9, 6, {1920, 1080}, 5000};
    const QString folder = dir.filePath("captures");
    int written = 0;
    // Step 12 falls at 9.6 s, still inside the ten seconds; step 13, at 10.4 s, is written and
    // starts a new window, which ends before step 26 at 20.8 s.
    for (int i = 0; i < 32; ++i) {  // every 0.8 s for 25 s
        written += log.log(entry, folder).has_value();
        now = now.addMSecs(800);
    }
    EXPECT_EQ(written, 3);  // at 0, 10.4 and 20.8 s
    // The byte count is part of the key, so this is a different failure and no window holds it
    // back.
    entry.byteCount = 5001;
    EXPECT_TRUE(log.log(entry, folder));  // another byte count logs at once

    QFile file(dir.filePath("captures/quarv_chessboard_detection.log"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    // Three lines from the loop and one for the new byte count. The folder was not made by the
    // test, so the log creates it.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0],
              "2026-12-14T19:45:01.250 | Damier non detecte | camera=Camera 1 - externe | "
              "pattern=9x6 | image=1920x1080 | bytes=5000");
    EXPECT_EQ(DetectionLog::key({"m", "", 0, 0, {}, 0}),
              "m|camera=camera inconnue|pattern=0x0|image=unknown|bytes=0");
}

TEST(DetectionLog, HugeImageSizesFromTheHelperAreWrittenWhole) {
    // The helper's answer is read as reals; its integer part is written
    // whatever its magnitude, never through an integer type.
    const ChessboardDetectionResult answer = ChessboardDetector::resultFromProcessResult(
        {0, R"({"found": false, "width": 1e30, "height": 1080.9})", {}});
    // The double nearest 1e30 is exactly this number, far beyond any 64-bit integer, where a
    // conversion would be undefined. The height 1080.9 loses its fraction and is not rounded up.
    EXPECT_EQ(DetectionLog::key({"m", "", 9, 6, answer.imageSize, 0}),
              "m|camera=camera inconnue|pattern=9x6|image=1000000000000000019884624838656x1080|"
              "bytes=0");
    EXPECT_EQ(buildDetectionFailureMessage(answer, 9, 6),
              "Damier non detecte (9 x 6 coins internes, 1000000000000000019884624838656x1080 px). "
              "Verifier lumiere, nettete, damier entier visible et valeurs colonnes/lignes.");
}

TEST(DetectionLog, AnUnwritableLogLeavesOnlyAConsoleLine) {
    QTemporaryDir dir;
    touch(dir.filePath("file"));
    DetectionLog log;
    // The parent is a plain file, so the folder cannot be created. The line still counts as logged
    // and nothing is thrown.
    EXPECT_TRUE(log.log({"m", "", 9, 6, {}, 0}, dir.filePath("file/below")));
}

TEST(ChildProcess, ARaisedCancelFlagKillsTheRunAtOnce) {
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    QElapsedTimer clock;
    clock.start();
    // The thread copies the shared pointer, so it shares ownership of the flag with the run.
    std::thread raise([cancel] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        cancel->store(true);
    });
    const ProcessResult result = runProcess("/bin/sleep", {"30"}, ProcessLimits{}, cancel);
    // A std::thread destroyed before it is joined would end the whole program.
    raise.join();
    EXPECT_EQ(result.exitCode, -1);
    EXPECT_EQ(result.standardError, "Annule.");
    // The child would sleep 30 s and is cancelled after 0.2 s, so staying under 5 s shows that it
    // was killed and not waited for.
    EXPECT_LT(clock.elapsed(), 5000);
}

}  // namespace
}  // namespace quarv::calibration_capture
