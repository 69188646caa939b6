/*
 * Runs the complete vectorizer on drawn images, from pixels or encoded bytes to contours and
 * shapes, and repeats many checks for the three algorithms. Contours are in pixels of the analysed
 * image, which may be smaller than the source, while shapes are in millimetres or in whatever the
 * pixel mapper returns. Expected boxes sit about a pixel outside the drawn shapes, because the
 * outline follows the edges around them. Shape ids come from a shared generator, so a test that
 * reads ids has to reset it first. Unreadable input surfaces as a FormatError with a fixed
 * message.
 */
#include "vision/contour_vectorizer.h"

#include <gtest/gtest.h>

#include <zlib.h>
#include <QBuffer>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "shapes/path_item.h"
#include "utils/format_error.h"
#include "utils/geo_utils.h"
#include "vision/synthetic_images.h"

namespace quarv {
namespace {

using contour_tracing::Contour;
using contour_tracing::polygonArea;

// The loops below cover just what is listed here, so a new algorithm has to be added by hand to be
// tested.
constexpr ContourDetectionAlgorithm kAllAlgorithms[] = {ContourDetectionAlgorithm::quarv,
                                                        ContourDetectionAlgorithm::pythonLike,
                                                        ContourDetectionAlgorithm::openCv};

// The background of 230 and the default rectangle colour of 30 give a step of 200 grey levels.
QImage lightImage(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(230, 230, 230));
    return image;
}

// QPainter clips to the image, so a rectangle may run past its edges. The painter ends with the
// function, which releases the image before it is analysed.
void drawRect(QImage& image, QRect rect, QColor colour = QColor(30, 30, 30)) {
    QPainter painter(&image);
    painter.fillRect(rect, colour);
}

// PNG is lossless, so decoding these bytes gives back the same colours.
QByteArray pngOf(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

ContourVectorizerSettings settingsFor(ContourDetectionAlgorithm algorithm) {
    ContourVectorizerSettings settings;
    settings.algorithm = algorithm;
    return settings;
}

QRectF boundsOf(const Contour& contour) {
    return boundsOfPoints(contour);
}

TEST(ContourVectorizerTest, AlgorithmNamesRoundTrip) {
    for (ContourDetectionAlgorithm a : kAllAlgorithms) {
        EXPECT_EQ(contourDetectionAlgorithmFromString(toString(a)), a);
    }
    EXPECT_EQ(toString(ContourDetectionAlgorithm::pythonLike), QStringLiteral("pythonLike"));
    // The lookup is case-sensitive: a capital letter is enough to miss.
    EXPECT_FALSE(contourDetectionAlgorithmFromString(QStringLiteral("Quarv")));
}

TEST(ContourVectorizerTest, LargePhotoIsAnalysedAt1400By933AndMappedBackToSource) {
    QImage photo = lightImage(3000, 2000);
    drawRect(photo, QRect(900, 600, 1200, 800));
    ContourVectorizerSettings settings = settingsFor(ContourDetectionAlgorithm::quarv);
    settings.mmPerPixel = 0.5;
    const ContourVectorizationResult result = ContourVectorizer().vectorizeImage(photo, settings);
    // The long side shrinks from 3000 to 1400, and 2000 * 1400 / 3000 = 933.3 becomes 933.
    EXPECT_EQ(result.widthPx, 1400);
    EXPECT_EQ(result.heightPx, 933);
    ASSERT_EQ(result.contoursPx.size(), 1u);
    ASSERT_EQ(result.shapes.size(), 1u);
    // Processed x = 700 is source x = 1500, 750 mm at 0.5 mm a pixel.
    const auto* path = dynamic_cast<const PathItem*>(result.shapes[0].get());
    ASSERT_NE(path, nullptr);
    EXPECT_NEAR(path->position.x(), 750, 1.5);
    // The position is the middle of the outline: the rectangle spans y = 600 to 1400 in the
    // source, its middle 1000 is 500 mm.
    EXPECT_NEAR(path->position.y(), 500, 1.5);
    const QRectF bounds = path->worldBounds();
    // 1200 source pixels make 600 mm. The tolerance of 6 mm is 12 source pixels, or 5.6 analysed
    // ones, which leaves room for the outline lying outside the drawn edge.
    EXPECT_NEAR(bounds.width(), 600, 6);
    EXPECT_NEAR(bounds.height(), 400, 6);
}

TEST(ContourVectorizerTest, SmallImageIsAnalysedAtItsOwnSize) {
    QImage photo = lightImage(200, 150);
    drawRect(photo, QRect(50, 40, 100, 60));
    for (ContourDetectionAlgorithm algorithm : kAllAlgorithms) {
        const auto result = ContourVectorizer().vectorizeImage(photo, settingsFor(algorithm));
        EXPECT_EQ(result.widthPx, 200);
        EXPECT_EQ(result.heightPx, 150);
        ASSERT_EQ(result.contoursPx.size(), 1u) << toString(algorithm).toStdString();
        const QRectF box = boundsOf(result.contoursPx[0]);
        // The contour follows the outside of the ring of edges around the rectangle.
        EXPECT_NEAR(box.left(), 49, 2);
        EXPECT_NEAR(box.right(), 151, 2);
        EXPECT_NEAR(box.top(), 39, 2);
        EXPECT_NEAR(box.bottom(), 101, 2);
    }
}

TEST(ContourVectorizerTest, TinyImageGivesAnEmptyResultWithItsSize) {
    for (ContourDetectionAlgorithm algorithm : kAllAlgorithms) {
        // A width of 2 leaves no pixel with neighbours on both sides, so no edge can be found.
        // That is a normal empty result, not an error, and the size is still reported.
        const auto result =
            ContourVectorizer().vectorizeImage(lightImage(2, 40), settingsFor(algorithm));
        EXPECT_EQ(result.widthPx, 2);
        EXPECT_EQ(result.heightPx, 40);
        EXPECT_TRUE(result.contoursPx.empty());
        EXPECT_TRUE(result.shapes.empty());
    }
}

TEST(ContourVectorizerTest, OwnPipelineStaysFourPixelsInsideTheBorder) {
    // A shape running off the image: the closing clears the outer band.
    QImage photo = lightImage(120, 90);
    drawRect(photo, QRect(-10, 20, 80, 50));
    const auto result =
        ContourVectorizer().vectorizeImage(photo, settingsFor(ContourDetectionAlgorithm::quarv));
    // Without this check the loop below would pass on an empty result.
    ASSERT_FALSE(result.contoursPx.empty());
    for (const Contour& contour : result.contoursPx) {
        for (const QPointF& p : contour) {
            EXPECT_GE(p.x(), 4);
            EXPECT_LE(p.x(), 120 - 4);
            EXPECT_GE(p.y(), 4);
            EXPECT_LE(p.y(), 90 - 4);
        }
    }
}

TEST(ContourVectorizerTest, DiscGivesOneFilledContour) {
    QImage photo = lightImage(300, 300);
    {
        // The inner block destroys the painter before the image is read.
        QPainter painter(&photo);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(20, 20, 20));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPointF(150, 150), 80, 80);
    }
    const auto result =
        ContourVectorizer().vectorizeImage(photo, settingsFor(ContourDetectionAlgorithm::quarv));
    // A single contour means that the ring of edges came out as one solid region, with no inner
    // boundary beside it.
    ASSERT_EQ(result.contoursPx.size(), 1u);
    const double area = polygonArea(result.contoursPx[0]);
    EXPECT_GT(area, 0);  // outer boundary: clockwise on screen
    // The radius is 81 and not 80 because the outline runs about a pixel outside the disc. Three
    // percent of that area is about 618, or 1.2 pixels of radius.
    EXPECT_NEAR(area, M_PI * 81 * 81, M_PI * 81 * 81 * 0.03);
}

TEST(ContourVectorizerTest, ContourCountIsClampedAndLargestComeFirst) {
    QImage photo = lightImage(600, 200);
    for (int i = 0; i < 5; ++i) {
        // Sides grow from 40 to 100 from left to right, so largest-first order cannot come from
        // scanning the image left to right.
        drawRect(photo, QRect(20 + i * 115, 40, 40 + i * 15, 40 + i * 15));
    }
    for (ContourDetectionAlgorithm algorithm : kAllAlgorithms) {
        ContourVectorizerSettings settings = settingsFor(algorithm);
        // Zero still yields one contour, as the count is clamped to at least 1.
        settings.maxContours = 0;
        EXPECT_EQ(ContourVectorizer().vectorizeImage(photo, settings).contoursPx.size(), 1u);
        settings.maxContours = 500;
        const auto result = ContourVectorizer().vectorizeImage(photo, settings);
        ASSERT_EQ(result.contoursPx.size(), 5u) << toString(algorithm).toStdString();
        for (std::size_t i = 1; i < result.contoursPx.size(); ++i) {
            // Absolute values are compared because the sign only tells the direction of the loop.
            EXPECT_GT(std::abs(polygonArea(result.contoursPx[i - 1])),
                      std::abs(polygonArea(result.contoursPx[i])));
        }
    }
}

TEST(ContourVectorizerTest, AllContoursAddsTheInnerBoundaryOfAnOutline) {
    // A drawn outline (not filled): the python-like pipeline traces its ring.
    QImage photo = lightImage(200, 200);
    {
        QPainter painter(&photo);
        painter.setPen(QPen(QColor(20, 20, 20), 8));
        painter.drawRect(QRect(50, 50, 100, 100));
    }
    ContourVectorizerSettings settings = settingsFor(ContourDetectionAlgorithm::pythonLike);
    settings.maxContours = 10;
    // The default retrieval mode reports just the outside of the drawn outline.
    EXPECT_EQ(ContourVectorizer().vectorizeImage(photo, settings).contoursPx.size(), 1u);
    settings.retrievalMode = ContourRetrievalMode::allContours;
    const auto result = ContourVectorizer().vectorizeImage(photo, settings);
    ASSERT_GE(result.contoursPx.size(), 2u);
    // The outer loop encloses more and so comes first; the opposite signs tell it from the inner
    // one.
    EXPECT_GT(polygonArea(result.contoursPx[0]), 0);
    EXPECT_LT(polygonArea(result.contoursPx[1]), 0);  // traced the other way
}

TEST(ContourVectorizerTest, PythonLikeBorderRejectionFollowsTheStrictMarginRule) {
    // Rectangles that reach the blanked band: a contour's bounding box that
    // ends at x = width - 5 is dropped, one that starts at x = 5 is kept.
    const int w = 200, h = 100;
    ContourVectorizerSettings settings = settingsFor(ContourDetectionAlgorithm::pythonLike);
    settings.borderMargin = 5;
    // Kernels of 1 make closing and blur do nothing, so the edges stay where the drawing puts
    // them.
    settings.closeKernel = 1;
    settings.blurKernel = 1;
    settings.maxContours = 10;
    QImage right = lightImage(w, h);
    // The rectangle would end at x = 209 in an image 200 wide, so its right side is never visible
    // and its edges run into the margin.
    drawRect(right, QRect(150, 30, 60, 40));  // edges only up to the band
    QImage inside = lightImage(w, h);
    drawRect(inside, QRect(60, 30, 60, 40));
    const auto kept = ContourVectorizer().vectorizeImage(inside, settings);
    EXPECT_FALSE(kept.contoursPx.empty());
    const auto dropped = ContourVectorizer().vectorizeImage(right, settings);
    for (const Contour& c : dropped.contoursPx) {
        // The limit is 200 - 1 - 5 = 194. This loop also passes with no contours at all; the count
        // comparison below is what shows that something was rejected.
        EXPECT_LE(boundsOf(c).right(), w - 1 - 5);
    }
    settings.rejectBorderContours = false;
    const auto all = ContourVectorizer().vectorizeImage(right, settings);
    EXPECT_GT(all.contoursPx.size(), dropped.contoursPx.size());
}

TEST(ContourVectorizerTest, OpenCvBorderBlankingLeavesNothingForTheBorderTest) {
    QImage photo = lightImage(200, 120);
    drawRect(photo, QRect(-20, 30, 80, 40));
    // This rectangle lies well inside, so at least one contour remains whatever happens to the one
    // cut by the left edge.
    drawRect(photo, QRect(90, 30, 60, 40));
    ContourVectorizerSettings settings = settingsFor(ContourDetectionAlgorithm::openCv);
    settings.borderMargin = 6;
    settings.maxContours = 10;
    const auto result = ContourVectorizer().vectorizeImage(photo, settings);
    ASSERT_FALSE(result.contoursPx.empty());
    for (const Contour& c : result.contoursPx) {
        const QRectF box = boundsOf(c);
        // With a margin of 6, boxes have to stay within 6 to 193 across and 6 to 113 down.
        EXPECT_GE(box.left(), 6);
        EXPECT_GE(box.top(), 6);
        EXPECT_LE(box.right(), 200 - 1 - 6);
        EXPECT_LE(box.bottom(), 120 - 1 - 6);
    }
    settings.rejectBorderContours = false;
    // Equal counts with rejection switched off show that the border test had nothing left to
    // remove.
    EXPECT_EQ(ContourVectorizer().vectorizeImage(photo, settings).contoursPx.size(),
              result.contoursPx.size());
}

TEST(ContourVectorizerTest, OpenCvRefusesAnEmptyImage) {
    try {
        ContourVectorizer().vectorizeImage(QImage(),
                                           settingsFor(ContourDetectionAlgorithm::openCv));
        // Reached only if nothing was thrown; an exception of another type passes the handler and
        // fails the test as well.
        FAIL() << "no error";
    } catch (const FormatError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Image non lisible par OpenCV."));
    }
}

TEST(ContourVectorizerTest, ChannelAdjustmentForOpenCv) {
    // Contrast scales the distance from 128, then brightness is added, and the result is rounded
    // and limited to 0 to 255. For 100, 1.5 and 10 that is -28 * 1.5 + 128 + 10 = 96, while 250
    // doubled would be 372 and stops at 255.
    EXPECT_EQ(ContourVectorizer::adjustChannelForOpenCv(128, 2, 0), 128);
    EXPECT_EQ(ContourVectorizer::adjustChannelForOpenCv(100, 1.5, 10), 96);
    EXPECT_EQ(ContourVectorizer::adjustChannelForOpenCv(250, 2, 0), 255);
    EXPECT_EQ(ContourVectorizer::adjustChannelForOpenCv(10, 1, -20), 0);
    EXPECT_EQ(ContourVectorizer::adjustChannelForOpenCv(100, 1, 0.5),
              101);  // halves away from zero
    const QImage photo = lightImage(4, 4);
    ContourVectorizerSettings settings;
    // Default settings must leave the pixels unchanged.
    EXPECT_EQ(ContourVectorizer::adjustImageForOpenCv(photo, settings), photo);
    settings.brightness = 10;
    EXPECT_EQ(ContourVectorizer::adjustImageForOpenCv(photo, settings).pixel(0, 0),
              qRgb(240, 240, 240));
}

TEST(ContourVectorizerTest, GreyAdjustmentStretchesAroundMidGrey) {
    QImage image(2, 1, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(100, 100, 100));
    image.setPixel(1, 0, qRgb(0, 0, 0));
    ContourVectorizerSettings settings;
    // 50 percent means a factor of 1.5, unlike the direct factor passed to the channel function
    // above.
    settings.contrastPercent = 50;
    settings.brightness = 5;
    const auto grey = ContourVectorizer::toAdjustedGrayscale(image, settings);
    // 133 is 128 plus the brightness of 5, so the value is 91. The tight tolerance holds because
    // the grey image stores doubles.
    EXPECT_NEAR(grey[0], (100 - 128) * 1.5 + 133, 1e-9);
    EXPECT_NEAR(grey[1], 0, 1e-9);  // -128 * 1.5 + 133 is clamped to 0
}

TEST(ContourVectorizerTest, ShapesGetScanIdsAndTheMapperWhereItAnswers) {
    QImage photo = lightImage(200, 150);
    drawRect(photo, QRect(50, 40, 100, 60));
    ContourVectorizerSettings settings;
    settings.mmPerPixel = 2;
    settings.importClosed = false;
    // The mapper answers only left of x = 100.
    settings.pixelMapper = [](QPointF p) -> std::optional<QPointF> {
        if (p.x() < 100) {
            return QPointF(-p.x(), -p.y());
        }
        return std::nullopt;
    };
    // The generator counts up from the value set here, so the next id is 42, padded to four
    // digits. The second run gets 43, which shows that one shape uses one id.
    IdGenerator::resetForTesting(41);
    const auto first = ContourVectorizer().vectorizeImage(photo, settings);
    const auto second = ContourVectorizer().vectorizeImage(photo, settings);
    ASSERT_EQ(first.shapes.size(), 1u);
    EXPECT_EQ(first.shapes[0]->id(), QStringLiteral("scan_0042"));
    EXPECT_EQ(second.shapes[0]->id(), QStringLiteral("scan_0043"));
    EXPECT_EQ(first.shapes[0]->name, QStringLiteral("Contour scan"));
    // Only the ids differ between runs; the contours must repeat exactly.
    EXPECT_EQ(first.contoursPx, second.contoursPx);
    const auto* path = dynamic_cast<const PathItem*>(first.shapes[0].get());
    ASSERT_NE(path, nullptr);
    EXPECT_FALSE(path->closed());
    const QRectF bounds = path->worldBounds();
    // The mapper's answer is used as it stands: the left side lands near -50, whereas scaling it
    // by 2 mm as well would give about -100. Points without an answer fall back to the scale.
    EXPECT_NEAR(bounds.left(), -51, 2);   // mapped: the left side
    EXPECT_NEAR(bounds.right(), 302, 4);  // unmapped: 151 px * 2 mm
}

TEST(ContourVectorizerTest, UndecodableOrOversizedBytesAreNotReadable) {
    // A PNG header announcing 100 000 x 100 000 pixels, with no data behind it.
    QByteArray bomb = pngOf(lightImage(8, 8));
    // Width and height are big-endian 32-bit numbers: 0x000186A0 is 100 000. The casts avoid a
    // narrowing error where char is signed.
    const char size[8] = {0, 1, char(0x86), char(0xA0), 0, 1, char(0x86), char(0xA0)};
    // In a PNG, 8 signature bytes, a 4-byte length and the 4-byte chunk type come first, so the
    // width starts at byte 16 and the height at 20.
    bomb.replace(16, 8, QByteArray(size, 8));
    // The checksum covers the chunk type and the 13 header bytes, 17 bytes from offset 12. It has
    // to be computed after the size is replaced, or the header would be corrupt as well as huge.
    const quint32 crc =
        static_cast<quint32>(crc32(0, reinterpret_cast<const Bytef*>(bomb.constData() + 12), 17));
    for (int i = 0; i < 4; ++i) {
        // The checksum follows the header data at byte 29, most significant byte first, hence
        // shifts of 24, 16, 8 and 0.
        bomb[29 + i] = static_cast<char>(crc >> (24 - 8 * i));
    }
    // Empty bytes, plain text and the huge header must end in the same message.
    for (const QByteArray& bytes : {QByteArray(), QByteArray("not an image"), bomb}) {
        try {
            ContourVectorizer().vectorizeBytes(bytes, ContourVectorizerSettings());
            FAIL() << "no error";
        } catch (const FormatError& error) {
            EXPECT_EQ(error.message(), QStringLiteral("Image non lisible."));
        }
    }
    QImage photo = lightImage(100, 80);
    drawRect(photo, QRect(30, 20, 40, 30));
    // An ordinary PNG goes through the same entry point, so the refusals above are not simply a
    // refusal of everything.
    EXPECT_EQ(ContourVectorizer()
                  .vectorizeBytes(pngOf(photo), ContourVectorizerSettings())
                  .contoursPx.size(),
              1u);
}

// Photo-like input: noise, blur and uneven lighting. Each pipeline's
// contours must enclose the drawn shapes' areas within 2 %.
TEST(ContourVectorizerTest, PhotoOfShapesGivesTheirAreasWithinTwoPercent) {
    QPainterPath rect;
    rect.addRect(QRectF(150, 180, 520, 360));
    QPainterPath disc;
    disc.addEllipse(QPointF(1150, 380), 200, 200);
    QPainterPath triangle;
    triangle.moveTo(300, 700);
    triangle.lineTo(1000, 1100);
    triangle.lineTo(250, 1120);
    triangle.closeSubpath();
    const std::vector<QPainterPath> shapes{rect, disc, triangle};
    // The triangle's area is half the cross product of two sides from its first corner: (700 * 420
    // + 50 * 400) / 2 = 157 000.
    const std::vector<double> areas{
        520.0 * 360, M_PI * 200 * 200,
        0.5 * std::abs((1000 - 300) * (1120 - 700) - (250 - 300) * (1100 - 700))};
    const QImage photo = test::photoOfShapes(QSize(1600, 1200), shapes);

    for (ContourDetectionAlgorithm algorithm : kAllAlgorithms) {
        ContourVectorizerSettings settings = settingsFor(algorithm);
        const auto result = ContourVectorizer().vectorizeImage(photo, settings);
        // A wrong count ends the whole test here, so the remaining algorithms are not tried.
        ASSERT_EQ(result.contoursPx.size(), 3u) << toString(algorithm).toStdString();
        // Source pixels per analysed pixel; at a width of 1400 it is about 1.14. Lengths take this
        // factor once, areas take it squared.
        const double scale = 1600.0 / result.widthPx;
        for (std::size_t i = 0; i < shapes.size(); ++i) {
            const QPointF centre = shapes[i].boundingRect().center() / scale;
            // The contour whose box holds the shape's centre.
            const Contour* match = nullptr;
            for (const Contour& c : result.contoursPx) {
                // The first hit wins. The drawn shapes have separate bounding boxes, so a box that
                // fits one shape does not hold the centre of another, and the order of the
                // contours does not matter.
                if (!match && boundsOf(c).contains(centre)) {
                    match = &c;
                }
            }
            ASSERT_NE(match, nullptr) << toString(algorithm).toStdString() << " shape " << i;
            const double area = std::abs(polygonArea(*match)) * scale * scale;
            EXPECT_NEAR(area, areas[i], areas[i] * 0.02)
                << toString(algorithm).toStdString() << " shape " << i;
        }
    }
}

}  // namespace
}  // namespace quarv
