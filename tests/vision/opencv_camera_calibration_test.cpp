/*
 * Exercises OpenCvCameraCalibration as a JSON reader and as a calculator. The reading tests pass
 * text through read, or through errorOf when the message matters, and then check the getters, the
 * summary or the exact refusal. Later tests build calibrations directly through the constructor,
 * which accepts values the reader refuses, and check pixel-to-millimetre mapping, local scale
 * interpolation and undistortion. The refusal messages are compared word for word, so rewording
 * one in the reader breaks the tables here. The tests share only constants and helpers, so they
 * can run in any order.
 */
#include "vision/opencv_camera_calibration.h"

#include <gtest/gtest.h>

#include <QStringList>

#include "utils/format_error.h"

namespace quarv {
namespace {

// Rows are nested and fx differs from fy, so a reader that transposed or reordered elements would
// show; row-major index 4 is fy, 810.
const QString kMatrix = QStringLiteral("[[800, 0, 480], [0, 810, 270], [0, 0, 1]]");

OpenCvCameraCalibration read(const QString& text) {
    return OpenCvCameraCalibration::fromJsonString(text);
}

// Turns a refusal into its message and an accepted text into "no error", so tables can hold both
// outcomes. Only FormatError is caught: another exception type escapes and fails the calling test.
QString errorOf(const QString& text) {
    try {
        read(text);
    } catch (const FormatError& error) {
        return error.message();
    }
    return QStringLiteral("no error");
}

// The same numbers written as rows and as a flat list must give equal matrices, so the reader
// flattens nested lists in row-major order. The optional getters must then stay empty rather than
// hold zeros, and the summary must leave out the parts it has no value for.
TEST(OpenCvCameraCalibrationTest, MatricesReadNestedOrFlat) {
    const auto nested =
        read(QStringLiteral("{\"camera_matrix\": %1, \"dist_coeffs\": [[0.1, -0.05, 0, 0, 0.01]]}")
                 .arg(kMatrix));
    const auto flat =
        read(QStringLiteral("{\"camera_matrix\": [800, 0, 480, 0, 810, 270, 0, 0, 1], "
                            "\"dist_coeffs\": [0.1, -0.05, 0, 0, 0.01]}"));
    EXPECT_EQ(nested.cameraMatrix(), flat.cameraMatrix());
    EXPECT_EQ(nested.cameraMatrix()[4], 810);
    EXPECT_EQ(nested.distCoeffs(), (std::vector<double>{0.1, -0.05, 0, 0, 0.01}));
    EXPECT_FALSE(nested.newCameraMatrix());
    EXPECT_FALSE(nested.homography());
    EXPECT_FALSE(nested.pxPerMm());
    EXPECT_FALSE(nested.rms());
    EXPECT_FALSE(nested.imageSize());
    EXPECT_FALSE(nested.hasLocalScaleField());
    EXPECT_EQ(nested.summary(), QStringLiteral("OpenCV calibration"));
}

// Separates two kinds of refusal: a required list that is absent or holds something other than
// numbers gives the vector message, while a list of numbers with the wrong length gives the
// message of its own field.
TEST(OpenCvCameraCalibrationTest, FormatErrors) {
    struct Case {
        const char* text;
        const char* message;
    };
    // Rows with several faults fix the reading order. In the last one both the homography and the
    // new matrix are wrong, and the new matrix is reported because it is read first, with the
    // camera matrix message since it has one number instead of nine.
    const Case cases[] = {
        {"[1, 2]", "Calibration JSON invalide."},
        {"42", "Calibration JSON invalide."},
        {"{\"dist_coeffs\": [0.1]}", "Vecteur OpenCV invalide."},
        {"{\"camera_matrix\": [1,2,3,4,5,6,7,8,9]}", "Vecteur OpenCV invalide."},
        {"{\"camera_matrix\": [1,2,3,4,5,6,7,8,9], \"dist_coeffs\": [\"a\", null]}",
         "Vecteur OpenCV invalide."},
        {"{\"camera_matrix\": \"K\", \"dist_coeffs\": [0]}", "Vecteur OpenCV invalide."},
        {"{\"camera_matrix\": [1,2,3,4,5,6,7,8], \"dist_coeffs\": [0]}",
         "Matrice camera OpenCV invalide."},
        {"{\"camera_matrix\": [1,2,3,4,5,6,7,8,9,10], \"dist_coeffs\": [0]}",
         "Matrice camera OpenCV invalide."},
        // A homography names itself whatever is wrong with it.
        {"{\"camera_matrix\": [1,2,3,4,5,6,7,8,9], \"dist_coeffs\": [0], \"homography\": [1,2]}",
         "Homographie OpenCV invalide."},
        {"{\"camera_matrix\": [1,2,3,4,5,6,7,8,9], \"dist_coeffs\": [0], \"homography\": "
         "[1,2,3,4,5,6,7,8,9,10]}",
         "Homographie OpenCV invalide."},
        {"{\"camera_matrix\": [1,2,3,4,5,6,7,8,9], \"dist_coeffs\": [0], \"homography\": \"H\"}",
         "Homographie OpenCV invalide."},
        {"{\"camera_matrix\": [1,2,3,4,5,6,7,8,9], \"dist_coeffs\": [0], \"new_camera_matrix\": "
         "[]}",
         "Vecteur OpenCV invalide."},
        // The first faulty field in the order camera matrix, distortion, new
        // matrix, homography is the one reported.
        {"{\"camera_matrix\":[1,2,3]}", "Matrice camera OpenCV invalide."},
        {"{\"camera_matrix\": [1,2,3,4,5,6,7,8,9], \"new_camera_matrix\": [1]}",
         "Vecteur OpenCV invalide."},
        {"{\"camera_matrix\": [1,2,3,4,5,6,7,8,9], \"dist_coeffs\": [0], \"homography\": [], "
         "\"new_camera_matrix\": [1]}",
         "Matrice camera OpenCV invalide."},
    };
    // The input is streamed into the failure message because all rows share this one assertion and
    // the row could not be told otherwise.
    for (const Case& c : cases) {
        EXPECT_EQ(errorOf(QString::fromLatin1(c.text)), QString::fromLatin1(c.message)) << c.text;
    }
    // Not JSON at all: the decoder's own error.
    const QString decoder = errorOf(QStringLiteral("{camera"));
    // Two checks are needed: the first proves the text was refused at all, the second that the
    // refusal differs from the one for valid JSON of the wrong shape, such as a bare 42.
    EXPECT_NE(decoder, QStringLiteral("no error"));
    EXPECT_NE(decoder, QStringLiteral("Calibration JSON invalide."));
}

TEST(OpenCvCameraCalibrationTest, DeeplyNestedFileIsRefusedWithAMessage) {
    // 200 KB whose distortion list is nested 100000 deep.
    const QString deep =
        QStringLiteral("{\"camera_matrix\": %1, \"dist_coeffs\": %2%3%4}")
            .arg(kMatrix, QString(100000, '['), QStringLiteral("0.1"), QString(100000, ']'));
    // The depth limit must answer with an ordinary FormatError; a reader recursing without a bound
    // could exhaust the stack here and take the whole test program down.
    EXPECT_EQ(errorOf(deep), QStringLiteral("JSON nested deeper than 256 levels."));
    // Nesting within the bound still reads, in element order.
    const QString nested =
        QStringLiteral("{\"camera_matrix\": %1, \"dist_coeffs\": [%2 0.1 %3, [0.2, [[0.3]]]]}")
            .arg(kMatrix, QString(200, '['), QString(200, ']'));
    // The deepest value sits under the object, the outer list and 200 more lists, 202 levels
    // against a limit of 256. Flattening goes depth first, so 0.1 comes before 0.2 and 0.3 despite
    // lying far deeper.
    EXPECT_EQ(read(nested).distCoeffs(), (std::vector<double>{0.1, 0.2, 0.3}));
}

// A file of megabytes of short values, nested or not, loaded as good at
// hundreds of megabytes; millions of distortion coefficients were taken.
TEST(OpenCvCameraCalibrationTest, ValueBombsAndExtraCoefficientsAreRefusedByName) {
    // Inserts the coefficients as raw JSON text, so callers can pass lists of any size or nesting.
    const auto withDistortion = [](const QString& coefficients) {
        return QStringLiteral("{\"camera_matrix\": %1, \"dist_coeffs\": %2}")
            .arg(kMatrix, coefficients);
    };
    // Builds a JSON list of count copies of element; three copies of 0 give [0,0,0]. Joining puts
    // commas only between elements, which keeps the text valid JSON.
    const auto listOf = [](qsizetype count, const QString& element) {
        QStringList elements;
        elements.reserve(count);
        for (qsizetype i = 0; i < count; ++i) {
            elements.append(element);
        }
        return QLatin1Char('[') + elements.join(QLatin1Char(',')) + QLatin1Char(']');
    };
    const QString tooLarge = QStringLiteral("JSON values taking more than 32 MiB of memory.");
    // The text is about 16 million characters, yet the error speaks of 32 MiB: the limit counts
    // the memory the decoded values take, not the length of the file.
    EXPECT_EQ(errorOf(withDistortion(listOf(8'000'000, QStringLiteral("0")))), tooLarge);
    // Object, 250 wrappers, the list and its empty elements make 253 levels, just under the depth
    // limit of 256, so it is the memory limit that has to refuse this text.
    EXPECT_EQ(errorOf(withDistortion(QString(250, '[') + listOf(5'000'000, QStringLiteral("[]")) +
                                     QString(250, ']'))),
              tooLarge);
    // Fifteen and fourteen coefficients stand on either side of the limit, so an off-by-one in the
    // comparison fails one of the two checks.
    EXPECT_EQ(errorOf(withDistortion(listOf(15, QStringLiteral("0.01")))),
              QStringLiteral("Trop de coefficients de distorsion OpenCV (plus de 14)."));
    EXPECT_EQ(read(withDistortion(listOf(14, QStringLiteral("0.01")))).distCoeffs().size(), 14u);
}

// An optional field of the wrong type or with too few elements counts as absent and the file still
// loads. This differs from a well-formed number out of range, which refuses the file.
TEST(OpenCvCameraCalibrationTest, OptionalFieldsAreTolerant) {
    const QString base =
        QStringLiteral("{\"camera_matrix\": %1, \"dist_coeffs\": [0, 0, 0, 0], %2}");
    // Both placeholders are filled by one arg call, so the inserted text is not itself searched
    // for placeholders.
    auto with = [&](const char* extra) {
        return read(base.arg(kMatrix, QString::fromLatin1(extra)));
    };
    EXPECT_FALSE(with("\"image_size\": \"1920x1080\"").imageSize());
    EXPECT_FALSE(with("\"image_size\": [1920]").imageSize());
    // Elements after the first two are ignored, so a height, width and channel style triple still
    // gives a size from its leading pair.
    EXPECT_EQ(with("\"image_size\": [1920, 1080, 3]").imageSize(), QSizeF(1920, 1080));
    EXPECT_FALSE(with("\"px_per_mm\": \"4\"").pxPerMm());
    EXPECT_FALSE(with("\"homography\": null").homography());
    EXPECT_FALSE(with("\"local_scale_samples\": {\"x\": 1}").hasLocalScaleField());
    // Of five entries the first and last survive. A zero scale, a string coordinate and a bare
    // number are dropped one by one without losing their neighbours, and the unknown key z does no
    // harm.
    const auto samples = with(
        "\"local_scale_samples\": [{\"x\": 1, \"y\": 2, \"mm_per_pixel\": 0.2},"
        " {\"x\": 1, \"y\": 2, \"mm_per_pixel\": 0}, {\"x\": \"1\", \"y\": 2, \"mm_per_pixel\": "
        "0.3},"
        " 7, {\"x\": 5, \"y\": 6, \"mm_per_pixel\": 0.4, \"z\": 1}]");
    // Must stop the test on a mismatch, because the next lines index the second sample.
    ASSERT_EQ(samples.localScaleSamples().size(), 2u);
    EXPECT_EQ(samples.localScaleSamples()[1].position, QPointF(5, 6));
    EXPECT_EQ(samples.localScaleSamples()[1].mmPerPixel, 0.4);
}

TEST(OpenCvCameraCalibrationTest, SummaryGivesRmsAndSize) {
    const auto c = read(QStringLiteral("{\"camera_matrix\": %1, \"dist_coeffs\": [0], \"rms\": "
                                       "0.4123, \"image_size\": [1920.7, 1080]}")
                            .arg(kMatrix));
    // RMS is given to three decimals, 0.4123 becoming 0.412, while the size loses its fraction:
    // 1920.7 shows as 1920, where rounding would give 1921.
    EXPECT_EQ(c.summary(), QStringLiteral("OpenCV calibration | RMS 0.412 | 1920x1080"));
}

// A value that cannot calibrate refuses the whole file: it would turn the
// mappings into infinities or the summary into hundreds of digits.
TEST(OpenCvCameraCalibrationTest, ValuesThatCannotCalibrateAreRefused) {
    // The third placeholder needs a complete member to keep the JSON valid; rows testing only the
    // matrix or distortion fill it with an unknown key, which the reader ignores.
    const QString base = QStringLiteral("{\"camera_matrix\": %1, \"dist_coeffs\": %2, %3}");
    struct Case {
        const char* matrix;
        const char* distortion;
        const char* extra;
        const char* message;
    };
    const char* matrix = "[800, 0, 480, 0, 810, 270, 0, 0, 1]";
    const char* dist = "[0.1, -0.05, 0, 0, 0.01]";
    const char* badMatrix = "Matrice camera OpenCV invalide.";
    const char* badScale = "Echelle OpenCV invalide.";
    const char* badSize = "Taille d'image OpenCV invalide.";
    // Finite numbers are refused too: 1e308 fits a double but overflows once multiplied, and
    // 1e-320 is so small that dividing by it gives infinity. The tiny value is refused even in
    // off-diagonal places where a plain 0 is accepted.
    const Case cases[] = {
        {matrix, dist, "\"px_per_mm\": 1e-320", badScale},
        {matrix, dist, "\"px_per_mm\": 0", badScale},
        {matrix, dist, "\"px_per_mm\": -4", badScale},
        {matrix, dist, "\"px_per_mm\": 1e300", badScale},
        {matrix, dist, "\"image_size\": [1e300, 1e300]", badSize},
        {matrix, dist, "\"image_size\": [-1920, 1080]", badSize},
        {matrix, dist, "\"image_size\": [1920, 0]", badSize},
        {matrix, dist, "\"image_size\": [1e30, 1080]", badSize},
        {matrix, dist, "\"image_size\": [1920, 1e-320]", badSize},
        {matrix, dist, "\"rms\": 1e308", "Erreur RMS OpenCV invalide."},
        {matrix, dist, "\"rms\": -0.4", "Erreur RMS OpenCV invalide."},
        {"[1e308, 0, 480, 0, 810, 270, 0, 0, 1]", dist, "\"z\": 0", badMatrix},
        {"[800, 0, -1e308, 0, 810, 270, 0, 0, 1]", dist, "\"z\": 0", badMatrix},
        {"[800, 1e-320, 480, 0, 810, 270, 0, 0, 1]", dist, "\"z\": 0", badMatrix},
        {"[1e-320, 0, 480, 0, 810, 270, 0, 0, 1]", dist, "\"z\": 0", badMatrix},
        {"[800, 0, 480, 0, 0, 270, 0, 0, 1]", dist, "\"z\": 0", badMatrix},
        {"[-800, 0, 480, 0, 810, 270, 0, 0, 1]", dist, "\"z\": 0", badMatrix},
        {matrix, dist, "\"new_camera_matrix\": [800, 0, 480, 0, 810, 270, 0, 1e-320, 1]",
         badMatrix},
        {matrix, dist, "\"homography\": [1, 0, 0, 0, 1, 0, 0, 0, 1e308]",
         "Homographie OpenCV invalide."},
        {matrix, "[1e308]", "\"z\": 0", "Vecteur OpenCV invalide."},
        {matrix, "[[0.1, -1e-320, 0, 0]]", "\"z\": 0", "Vecteur OpenCV invalide."},
    };
    for (const Case& c : cases) {
        const QString text =
            base.arg(QString::fromLatin1(c.matrix), QString::fromLatin1(c.distortion),
                     QString::fromLatin1(c.extra));
        EXPECT_EQ(errorOf(text), QString::fromLatin1(c.message)) << text.toStdString();
    }
    // The bounds leave room for every real camera.
    const auto c = read(base.arg(QString::fromLatin1(matrix), QString::fromLatin1(dist),
                                 QStringLiteral("\"px_per_mm\": 0.04, \"rms\": 0, "
                                                "\"image_size\": [8192, 1], "
                                                "\"homography\": [2, 0, 10, 0, 2, 20, "
                                                "1e-7, -3e-8, 1]")));
    EXPECT_EQ(c.pxPerMm(), 0.04);
    EXPECT_EQ(c.summary(), QStringLiteral("OpenCV calibration | RMS 0.000 | 8192x1"));
}

// A homography that collapses the photo to a point, throws it kilometres
// away or divides by a vanishing w would map every contour to nonsense.
TEST(OpenCvCameraCalibrationTest, HomographiesThatCannotMapThePhotoAreRefused) {
    const QString base = QStringLiteral(
        "{\"camera_matrix\": [800, 0, 960, 0, 800, 540, 0, 0, 1], \"dist_coeffs\": [0], "
        "\"homography\": %1, %2}");
    // Scale and size together turn on the full check. The far corner under the offset scale below
    // gives (0.25 * 1920 - 100) / 4 = 95 mm, well within bounds.
    const QString fullHd = QStringLiteral("\"px_per_mm\": 4, \"image_size\": [1920, 1080]");
    struct Case {
        const char* homography;
        // Decides how strictly the homography is judged, since it carries the scale and the image
        // size or leaves them out; the same matrix can therefore be usable in one row and refused
        // in another.
        QString rest;
        const char* error;
    };
    // The text errorOf returns for an accepted file, so accepted and refused rows go through the
    // same comparison.
    const char* usable = "no error";
    const char* refused = "Homographie OpenCV invalide.";
    // The distance limit is 10 km, or 1e7 mm, and is inclusive: 1000 px at 1e-4 px per mm lands
    // exactly on it and passes, while 10240 px at 1e-3 gives 1.024e7 mm and fails.
    const Case cases[] = {
        // Every pixel at (0, 0).
        {"[0, 0, 0, 0, 0, 0, 0, 0, 1]", fullHd, refused},
        // Rank two: a line.
        {"[1, 2, 0, 2, 4, 0, 0, 0, 1]", fullHd, refused},
        {"[0, 0, 0, 0, 0, 0, 0, 0, 1]", QStringLiteral("\"z\": 0"), refused},
        // (1920, 1080) at 4.8e26 mm.
        {"[1e12, 0, 0, 0, 1e12, 0, 0, 0, 1e-12]", fullHd, refused},
        // w below the mapping's threshold: pixels would come back unchanged.
        {"[1, 0, 0, 0, 1, 0, 0, 0, 1e-13]", fullHd, refused},
        // The horizon crosses the photo: w changes sign at x = 1000.
        {"[1, 0, 0, 0, 1, 0, -0.001, 0, 1]", fullHd, refused},
        // The far corner at 10.24 km, the near ones within bounds.
        {"[1, 0, 0, 0, 1, 0, 0, 0, 1]",
         QStringLiteral("\"px_per_mm\": 1e-3, "
                        "\"image_size\": [10240, 1]"),
         refused},
        // Without an image size the origin is checked: 20 km away.
        {"[1, 0, 8e7, 0, 1, 0, 0, 0, 1]", QStringLiteral("\"px_per_mm\": 4"), refused},
        // Usable: a scale with an offset, a mild perspective, the bound itself.
        {"[0.25, 0, -100, 0, 0.25, -50, 0, 0, 1]", fullHd, usable},
        {"[2, 0, 10, 0, 2, 20, 1e-5, -3e-6, 1]", fullHd, usable},
        {"[1, 0, 0, 0, 1, 0, 0, 0, 1]",
         QStringLiteral("\"px_per_mm\": 1e-4, "
                        "\"image_size\": [1000, 1000]"),
         usable},
        // Without an image size a horizon cannot be placed against the photo,
        // however far it lies; a map without perspective has none.
        {"[1, 0, 0, 0, 1, 0, -0.001, 0, 1]", QStringLiteral("\"px_per_mm\": 4"),
         "Taille d'image OpenCV invalide."},
        {"[2, 0, 10, 0, 2, 20, 1e-5, -3e-6, 1]",
         QStringLiteral("\"px_per_mm\": 4, \"image_size\": null"),
         "Taille d'image OpenCV invalide."},
        {"[0.25, 0, -100, 0, 0.25, -50, 0, 0, 1]", QStringLiteral("\"px_per_mm\": 4"), usable},
        {"[1, 0, 0, 0, 1, 0, -0.001, 0, 1]", QStringLiteral("\"z\": 0"), usable},
        // Not used for millimetres without a scale; only a singular one is refused.
        {"[1e12, 0, 0, 0, 1e12, 0, 0, 0, 1e-12]", QStringLiteral("\"z\": 0"), usable},
    };
    for (const Case& c : cases) {
        const QString text = base.arg(QString::fromLatin1(c.homography), c.rest);
        EXPECT_EQ(errorOf(text), QString::fromLatin1(c.error)) << text.toStdString();
    }
}

// Scale samples follow their own rule: one that cannot serve is skipped.
TEST(OpenCvCameraCalibrationTest, SamplesOutOfBoundsAreSkipped) {
    const auto c = read(
        QStringLiteral("{\"camera_matrix\": %1, \"dist_coeffs\": [0], \"local_scale_samples\": "
                       "[{\"x\": 1, \"y\": 2, \"mm_per_pixel\": 1e-320},"
                       " {\"x\": 1, \"y\": 2, \"mm_per_pixel\": 1e308},"
                       " {\"x\": 1e308, \"y\": 2, \"mm_per_pixel\": 0.2},"
                       " {\"x\": 3, \"y\": -1e-320, \"mm_per_pixel\": 0.2},"
                       " {\"x\": 5, \"y\": 6, \"mm_per_pixel\": 0.4}]}")
            .arg(kMatrix));
    ASSERT_EQ(c.localScaleSamples().size(), 1u);
    EXPECT_EQ(c.localScaleSamples()[0].position, QPointF(5, 6));
    // With one sample left its weight cancels out, so its scale holds however far away the point
    // is.
    EXPECT_EQ(c.localMmPerPixel(QPointF(1e6, 1e6)), 0.4);
}

TEST(OpenCvCameraCalibrationTest, LocalScaleInterpolatesByInverseDistance) {
    // Identity matrix and no homography or global scale, so the results depend on the two samples
    // alone.
    OpenCvCameraCalibration c({1, 0, 0, 0, 1, 0, 0, 0, 1}, {0}, {}, {}, {},
                              {{QPointF(0, 0), 0.2}, {QPointF(100, 0), 0.3}});
    EXPECT_TRUE(c.hasLocalScaleField());
    EXPECT_DOUBLE_EQ(c.localMmPerPixel(QPointF(0, 0)), 0.2);
    // Half a micron-like step of 0.0005 px from a sample must return that sample's value outright.
    // Plain weighting would still mix in a trace of 0.2, more than EXPECT_DOUBLE_EQ tolerates.
    EXPECT_DOUBLE_EQ(c.localMmPerPixel(QPointF(100, 0.0005)), 0.3);
    EXPECT_NEAR(c.localMmPerPixel(QPointF(50, 0)), 0.25, 1e-12);
    // Only the direction is checked: nearer the first sample the scale leans towards 0.2, without
    // tying the test to a particular weighting power.
    EXPECT_LT(c.localMmPerPixel(QPointF(20, 0)), 0.25);
    // The point is equally far from both samples, so the scale is 0.25 and the result is (50 *
    // 0.25, 10 * 0.25).
    const QPointF mm = c.pixelToMillimetersWithLocalScale(QPointF(50, 10));
    EXPECT_NEAR(mm.x(), 12.5, 1e-9);
    EXPECT_NEAR(mm.y(), 2.5, 1e-9);
    OpenCvCameraCalibration none({1, 0, 0, 0, 1, 0, 0, 0, 1}, {0});
    // With neither samples nor a scale, one pixel counts as one millimetre.
    EXPECT_DOUBLE_EQ(none.localMmPerPixel(QPointF(3, 4)), 1);
}

TEST(OpenCvCameraCalibrationTest, HomographyMapsToMillimetres) {
    const OpenCvCameraCalibration::Matrix3 h{2, 0, 10, 0, 2, 20, 0, 0, 1};
    const OpenCvCameraCalibration::Matrix3 k{1, 0, 0, 0, 1, 0, 0, 0, 1};
    // The homography is applied first and the scale divides afterwards: x is (2 * 5 + 10) / 4 = 5
    // and y is (2 * 6 + 20) / 4 = 8.
    EXPECT_EQ(OpenCvCameraCalibration(k, {0}, {}, h, 4.0).pixelToMillimeters(QPointF(5, 6)),
              QPointF(5, 8));
    // A zero scale, a missing homography and a vanishing w each return the pixel unchanged, so no
    // division by zero reaches the caller.
    EXPECT_EQ(OpenCvCameraCalibration(k, {0}, {}, h, 0.0).pixelToMillimeters(QPointF(5, 6)),
              QPointF(5, 6));
    EXPECT_EQ(OpenCvCameraCalibration(k, {0}, {}, {}, 4.0).pixelToMillimeters(QPointF(5, 6)),
              QPointF(5, 6));
    // The bottom row is all zeros, so w is 0 for every point.
    const OpenCvCameraCalibration::Matrix3 infinite{1, 0, 0, 0, 1, 0, 0, 0, 0};
    EXPECT_EQ(OpenCvCameraCalibration(k, {0}, {}, infinite, 1.0).pixelToMillimeters(QPointF(5, 6)),
              QPointF(5, 6));
}

// Gives a repeatable picture whose neighbouring pixels differ, so a shift of one pixel shows.
// Alpha runs from 200 to 255: it varies, which reveals a lost channel, and is never 0, which keeps
// photo pixels distinct from blanked ones.
QImage noisePicture(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            image.setPixel(x, y,
                           qRgba((x * 37 + y * 11) % 256, (x * 5 + y * 73) % 256, (x ^ y) % 256,
                                 200 + (x + y) % 56));
        }
    }
    return image;
}

TEST(OpenCvCameraCalibrationTest, UndistortWithoutDistortionReproducesThePhoto) {
    const QImage photo = noisePicture(37, 23);
    const OpenCvCameraCalibration c({50, 0, 18, 0, 50, 11, 0, 0, 1}, {0, 0, 0, 0, 0});
    // Zero coefficients map each pixel onto itself, so the comparison can be exact, alpha
    // included.
    EXPECT_EQ(c.undistort(photo), photo);
    // Fewer than 4 coefficients: the model is unusable and the input comes back.
    const OpenCvCameraCalibration unusable({50, 0, 18, 0, 50, 11, 0, 0, 1}, {0.3});
    EXPECT_EQ(unusable.undistort(photo), photo);
}

TEST(OpenCvCameraCalibrationTest, UndistortScalesTheMatrixToThePhotoAndBlanksOutsidePoints) {
    // Calibrated at 1920 x 1080 with the centre in the middle; applied to a
    // 96 x 54 photo, the centre pixel must stay where it is.
    const OpenCvCameraCalibration c({1000, 0, 960, 0, 1000, 540, 0, 0, 1}, {-0.3, 0.1, 0, 0}, {},
                                    {}, {}, {}, QSizeF(1920, 1080));
    const QImage photo = noisePicture(96, 54);
    const QImage out = c.undistort(photo);
    ASSERT_EQ(out.size(), photo.size());
    EXPECT_EQ(out.format(), photo.format());
    // The matrix has to shrink by 96 / 1920 = 0.05, which moves the centre from (960, 540) to (48,
    // 27). Distortion is zero at the centre, so that pixel alone can be compared exactly;
    // unscaled, the centre would lie outside the photo.
    EXPECT_EQ(out.pixel(48, 27), photo.pixel(48, 27));
    // A new camera matrix that looks far beyond the photo: black, transparent pixels.
    const OpenCvCameraCalibration shifted(
        {1000, 0, 960, 0, 1000, 540, 0, 0, 1}, {0, 0, 0, 0},
        OpenCvCameraCalibration::Matrix3{1000, 0, -5000, 0, 1000, 540, 0, 0, 1}, {}, {}, {},
        QSizeF(1920, 1080));
    // Scaled by 0.05, the new centre is at x = -250 with focal length 50. Output column 0
    // therefore looks along (0 + 250) / 50 = 5, which falls at source column 5 * 50 + 48 = 298,
    // far beyond the 96 available.
    EXPECT_EQ(shifted.undistort(photo).pixel(0, 10), qRgba(0, 0, 0, 0));
}

}  // namespace
}  // namespace quarv
