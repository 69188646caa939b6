/*
 * Checks the path from a camera picture to millimetres: the crop to the preview's ratio, the
 * optional mirror flip, and the mapper that leads photo pixels back to camera pixels before a
 * calibration or a uniform scale measures them. Pictures are drawn in memory and passed on as PNG
 * bytes, so expected coordinates can be worked out by hand. The last tests cover the detection
 * settings: the algorithm switch and the reading of decimals and kernel sizes.
 */
#include "vision/contour_capture.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QPainter>

#include "vision/image_decoding.h"

namespace quarv::contour_capture {
namespace {

QImage filled(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

TEST(CaptureCrop, KeepsTheCentredPartWithThePreviewRatio) {
    struct Case {
        QSize size;
        double ratio;
        QSize kept;
        QPoint origin;
    };
    // 4000 / (16/9) = 2250 rows are kept, and half of the 750 removed gives the origin 375. 1920 x
    // 1080 is too wide for 4:3, so columns go instead: 1080 * 4/3 = 1440, origin (1920 - 1440) / 2
    // = 240. A ratio of 0 leaves the picture whole.
    const Case cases[] = {
        {{4000, 3000}, 16.0 / 9.0, {4000, 2250}, {0, 375}},
        {{1920, 1080}, 4.0 / 3.0, {1440, 1080}, {240, 0}},
        {{1600, 900}, 1.7795, {1600, 900}, {0, 0}},  // within 0.003: untouched
        {{300, 200}, 0, {300, 200}, {0, 0}},
    };
    for (const Case& c : cases) {
        const CroppedImage cropped =
            cropToAspectRatio(filled(c.size.width(), c.size.height()), c.ratio);
        EXPECT_EQ(cropped.image.size(), c.kept) << c.size.width() << "x" << c.size.height();
        EXPECT_EQ(cropped.origin, c.origin);
    }
}

TEST(CaptureNormalization, CropsFlipsAndMapsBackToTheCameraPicture) {
    QImage picture = filled(400, 300);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");

    // The crop takes 300 - 225 = 75 rows; half of that, 37.5, is rounded up to 38, which the
    // mapper adds to y: 20 + 38 = 58.
    const NormalizedCapture plain = normalizeCapturedBytes(png, nullptr, false, 16.0 / 9.0);
    EXPECT_EQ(plain.size, QSizeF(400, 225));
    EXPECT_EQ(plain.pixelMapper(QPointF(10, 20)), QPointF(10, 58));  // origin (0, 38)
    EXPECT_FALSE(decodeImageLimited(plain.bytes).isNull());

    // 400 x 300 is already 4:3, so just the flip acts: x becomes 400 - 10 = 390 and y stays.
    const NormalizedCapture flipped = normalizeCapturedBytes(png, nullptr, true, 4.0 / 3.0);
    EXPECT_TRUE(flipped.mirrored);
    EXPECT_EQ(flipped.pixelMapper(QPointF(10, 20)), QPointF(390, 20));

    // Bytes that do not decode come back unchanged; the empty size and the empty mapper tell the
    // caller that there is nothing to map.
    const NormalizedCapture broken = normalizeCapturedBytes("not a picture", nullptr, true, 1);
    EXPECT_EQ(broken.bytes, QByteArray("not a picture"));
    EXPECT_TRUE(broken.size.isEmpty());
    EXPECT_FALSE(broken.pixelMapper);
}

// A camera picture of a 200 x 100 px rectangle on the left half, seen
// through a homography whose scale changes across the picture. With the
// mirror correction on, the photo shows the rectangle on the right; its size
// must still be measured where the camera saw it, and its left edge in the
// photo must stay left in millimetres.
TEST(CaptureNormalization, AMirroredPhotoIsMeasuredWhereTheCameraSawIt) {
    QImage picture = filled(1000, 500);
    QPainter(&picture).fillRect(QRect(100, 200, 200, 100), Qt::black);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    // The homography divides x and y by 1 + 0.0005 * x, which is 1.05 at x = 100 and 1.15 at x =
    // 300; the last argument is the 5 px per mm.
    const OpenCvCameraCalibration calibration(
        {1, 0, 500, 0, 1, 250, 0, 0, 1}, {}, std::nullopt,
        OpenCvCameraCalibration::Matrix3{1, 0, 0, 0, 1, 0, 0.0005, 0, 1}, 5.0);
    const NormalizedCapture capture = normalizeCapturedBytes(png, nullptr, true, 2);
    const QImage photo = decodeImageLimited(capture.bytes);
    EXPECT_LT(qGray(photo.pixel(800, 250)), 60);  // the rectangle is on the right
    const PointMapper toMm = metricPixelMapper(calibration, MetricMappingMode::homography,
                                               capture.pixelMapper, capture.mirrored);
    // Photo x 700 and 900 are camera x 300 and 100, so the left corner gets the divisor 1.15. The
    // difference stays positive because x is turned round again in millimetres; comparing
    // differences leaves out a constant offset.
    const QPointF left = toMm(QPointF(700, 200)), right = toMm(QPointF(900, 300));
    const double trueWidthMm = (300 / 1.15 - 100 / 1.05) / 5;  // 33.12
    EXPECT_NEAR(right.x() - left.x(), trueWidthMm, 1e-9);
    EXPECT_NEAR(right.y() - left.y(), (300 / 1.05 - 200 / 1.15) / 5, 1e-9);
}

TEST(CaptureMapping, ThePhotoBoundsFollowTheScaleOrTheCalibration) {
    const QRectF manual = capturedImageBoundsMm(QSizeF(1400, 1050), nullptr, 0.178);
    EXPECT_DOUBLE_EQ(manual.left(), 0);
    EXPECT_NEAR(manual.right(), 249.2, 1e-9);
    EXPECT_NEAR(manual.bottom(), 186.9, 1e-9);
    const PointMapper half = [](QPointF p) { return p / 2 - QPointF(10, 0); };
    // With a mapper the scale argument (9) has no effect: corner (0, 0) maps to (-10, 0) and (100,
    // 40) to (40, 20), a box of 50 by 20 mm.
    EXPECT_EQ(capturedImageBoundsMm(QSizeF(100, 40), half, 9), QRectF(-10, 0, 50, 20));
    const PointMapper broken = [](QPointF) { return QPointF(NAN, 0); };
    EXPECT_TRUE(capturedImageBoundsMm(QSizeF(100, 40), broken, 1).isNull());
    EXPECT_TRUE(capturedImageBoundsMm(QSizeF(0, 40), nullptr, 1).isNull());
}

TEST(CaptureMapping, AMissingModeDataFallsBackToTheUniformScale) {
    const OpenCvCameraCalibration bare({1, 0, 0, 0, 1, 0, 0, 0, 1}, {});
    const PointMapper identity = [](QPointF p) { return p; };
    EXPECT_EQ(preferredMappingMode(bare), MetricMappingMode::manual);
    // An empty function is the sign that the calibration lacks the data for a mode, so callers
    // must test the mapper before calling it.
    EXPECT_FALSE(metricPixelMapper(bare, MetricMappingMode::homography, identity, false));
    EXPECT_FALSE(metricPixelMapper(bare, MetricMappingMode::localScale, identity, false));
    EXPECT_FALSE(localScaleMapper(bare, identity));
    EXPECT_EQ(calibrationSummary(bare), "OpenCV calibration");
}

TEST(DetectionAlgorithmSwitch, CarriesTheDefaultsThatDifferBetweenPipelines) {
    using A = ContourDetectionAlgorithm;
    struct Case {
        A from;
        double cannyLow;
        int maxContours;
        A to;
        double expectedCanny;
        int expectedContours;
    };
    // A value still at the old pipeline's default takes the new one's: Canny 50 becomes 100 and 3
    // contours become 50. A changed value is kept, like the 10 contours, unless it is above the
    // new limit: 35 ends at 20 for quarv.
    const Case cases[] = {
        {A::quarv, 50, 3, A::openCv, 100, 50},   {A::openCv, 100, 50, A::quarv, 50, 3},
        {A::openCv, 100, 35, A::quarv, 50, 20},  {A::pythonLike, 50, 10, A::openCv, 100, 10},
        {A::quarv, 60, 4, A::pythonLike, 60, 4}, {A::openCv, 100, 50, A::openCv, 100, 50},
    };
    for (const Case& c : cases) {
        ContourVectorizerSettings settings;
        settings.algorithm = c.from;
        settings.cannyLow = c.cannyLow;
        settings.maxContours = c.maxContours;
        applyDetectionAlgorithm(settings, c.to);
        EXPECT_EQ(settings.algorithm, c.to);
        EXPECT_EQ(settings.cannyLow, c.expectedCanny);
        EXPECT_EQ(settings.maxContours, c.expectedContours);
    }
}

TEST(DetectionControls, ReadDecimalsWithACommaAndOddKernels) {
    EXPECT_EQ(readPositiveDecimal("0,25"), 0.25);
    EXPECT_EQ(readPositiveDecimal(" 12.5 "), 12.5);
    EXPECT_FALSE(readPositiveDecimal("0"));
    EXPECT_FALSE(readPositiveDecimal("abc"));
    EXPECT_FALSE(readPositiveDecimal("-3"));
    // The value is brought into 1..51 and made odd, since a kernel needs a centre pixel: 4.4 gives
    // 5 and 80 gives 51.
    EXPECT_EQ(oddKernelFromSlider(4.4), 5);
    EXPECT_EQ(oddKernelFromSlider(9), 9);
    EXPECT_EQ(oddKernelFromSlider(0), 1);
    EXPECT_EQ(oddKernelFromSlider(80), 51);
}

}  // namespace
}  // namespace quarv::contour_capture
