/*
 * Checks a watermark as an image cropped in pixels and placed in mm by its centre, size and
 * rotation. A scale in mm per pixel ties crop and size together, so a resize is checked on crop,
 * size and centre at once: pulling an edge uncovers or hides image instead of stretching it. The
 * painting tests draw onto a white background and read single pixels back.
 */
#include "shapes/watermark_item.h"

#include <gtest/gtest.h>

#include <cmath>

#include "shapes/paint_check.h"
#include "support/expect_near.h"

namespace quarv {
namespace {

// Takes edges, where QRectF takes a width and height. Edges in the wrong order give a negative
// size, which a crop case uses: top 90 and bottom 80 make a height of -10.
QRectF ltrb(double l, double t, double r, double b) {
    return QRectF(QPointF(l, t), QPointF(r, b));
}

using testing::expectNear;

// A 1000 x 800 px photo shown 100 x 80 mm (0.1 mm per pixel) at (50, 40).
WatermarkItem photo(std::optional<QRectF> crop = {}, double rotationDeg = 0) {
    // The size follows the crop, so the scale stays 0.1 mm per pixel: a crop of 800 x 600 px gives
    // 80 x 60 mm, still centred at (50, 40).
    return WatermarkItem(QByteArray("jpeg"), "watermark_0001", QSizeF(1000, 800), QPointF(50, 40),
                         crop ? crop->width() * 0.1 : 100, crop ? crop->height() * 0.1 : 80, 0.5,
                         crop, std::nullopt, std::nullopt, rotationDeg);
}

TEST(WatermarkItem, IsNeverMachinedByDefault) {
    const WatermarkItem item = photo();
    EXPECT_EQ(item.type(), ShapeType::watermark);
    EXPECT_FALSE(item.isMachiningEnabled);
    EXPECT_EQ(item.name, "watermark_0001");
}

// A crop is cut to the image, so (900, 700, 1200, 900) becomes (900, 700, 1000, 800). If no area
// remains, or no crop is given, the whole image takes its place.
TEST(WatermarkItem, CropIsKeptInsideTheImage) {
    struct Case {
        std::optional<QRectF> crop;
        QSizeF imageSize;
        QRectF expected;
    };
    const Case cases[] = {
        {ltrb(-10, -10, 5000, 5000), {1000, 800}, ltrb(0, 0, 1000, 800)},
        {ltrb(50, 50, 50, 80), {1000, 800}, ltrb(0, 0, 1000, 800)},  // no width
        {ltrb(50, 90, 60, 80), {1000, 800}, ltrb(0, 0, 1000, 800)},  // upside down
        {ltrb(100, 200, 300, 400), {1000, 800}, ltrb(100, 200, 300, 400)},
        {ltrb(900, 700, 1200, 900), {1000, 800}, ltrb(900, 700, 1000, 800)},
        {ltrb(1100, 100, 1200, 200), {1000, 800}, ltrb(0, 0, 1000, 800)},  // misses the image
        {std::nullopt, {1000, 800}, ltrb(0, 0, 1000, 800)},
        {ltrb(10, 10, 20, 20), {0, 800}, ltrb(0, 0, 0, 800)},  // no image size
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WatermarkItem::validCropRect(c.crop, c.imageSize), c.expected)
            << (c.crop ? c.crop->left() : -1);
    }
    // An item reports the corrected crop, not the one it was given.
    EXPECT_EQ(photo(ltrb(-10, -10, 5000, 5000)).cropRectPx(), ltrb(0, 0, 1000, 800));
}

TEST(WatermarkItem, FromBoundsFillsTheRectangleWithTheWholeImage) {
    const auto item = WatermarkItem::fromBounds(ltrb(10, 20, 110, 100), QByteArray("png"),
                                                "watermark_0003", QSizeF(640, 480), 0.7);
    // The position is the rectangle's centre: (10 + 110) / 2 = 60 and (20 + 100) / 2 = 60. The 4:3
    // image fills 100 x 80 mm without keeping its proportions.
    EXPECT_EQ(item->position, QPointF(60, 60));
    EXPECT_EQ(item->widthMm, 100);
    EXPECT_EQ(item->heightMm, 80);
    EXPECT_EQ(item->rotationDeg, 0);
    EXPECT_EQ(item->cropRectPx(), ltrb(0, 0, 640, 480));
    EXPECT_EQ(item->name, "Image filigrane");
    EXPECT_EQ(item->opacity, 0.7);
    EXPECT_FALSE(item->isMachiningEnabled);
}

TEST(WatermarkItem, ResizeCropsAndKeepsTheOppositeEdge) {
    struct Case {
        ResizeHandle handle;
        QPointF delta;
        QRectF crop;
        double width, height;
        QPointF position;
    };
    // Starting crop (100, 100, 900, 700): 80 x 60 mm at (50, 40).
    const Case cases[] = {
        {ResizeHandle::right, {-20, 0}, ltrb(100, 100, 700, 700), 60, 60, {40, 40}},
        {ResizeHandle::left, {-5, 7}, ltrb(50, 100, 900, 700), 85, 60, {47.5, 40}},
        // Further left than the image allows: stops at 0, grows by what it gained.
        {ResizeHandle::left, {-30, 0}, ltrb(0, 100, 900, 700), 90, 60, {45, 40}},
        {ResizeHandle::top, {3, -20}, ltrb(100, 0, 900, 700), 80, 70, {50, 35}},
        {ResizeHandle::bottomRight, {5, 5}, ltrb(100, 100, 950, 750), 85, 65, {52.5, 42.5}},
        {ResizeHandle::topLeft, {10, 10}, ltrb(200, 200, 900, 700), 70, 50, {55, 45}},
        // Past the opposite edge: one pixel stays.
        {ResizeHandle::bottom, {0, -500}, ltrb(100, 100, 900, 101), 80, 1, {50, 10.05}},
        {ResizeHandle::right, {0.5e-9, 0}, ltrb(100, 100, 900, 700), 80, 60, {50, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.handle));
        WatermarkItem item = photo(ltrb(100, 100, 900, 700));
        // The delta turns into pixels at 0.1 mm each: right by -20 mm takes off 200 px, from 900
        // to 700. The width falls from 80 to 60 and the centre moves by half of that, from 50 to
        // 40, so the left edge stays at 10.
        item.resize(c.handle, c.delta);
        EXPECT_NEAR(item.cropRectPx().left(), c.crop.left(), 1e-9);
        EXPECT_NEAR(item.cropRectPx().top(), c.crop.top(), 1e-9);
        // A pull of 0.5e-9 mm would move this edge by 5e-9 px, more than the tolerance, so the
        // last row shows that such a pull is dropped.
        EXPECT_NEAR(item.cropRectPx().right(), c.crop.right(), 1e-9);
        EXPECT_NEAR(item.cropRectPx().bottom(), c.crop.bottom(), 1e-9);
        EXPECT_NEAR(item.widthMm, c.width, 1e-9);
        EXPECT_NEAR(item.heightMm, c.height, 1e-9);
        expectNear(item.position, c.position);
    }
}

TEST(WatermarkItem, ResizeOfATurnedWatermarkWorksInItsOwnFrame) {
    WatermarkItem item = photo(ltrb(100, 100, 900, 700), 90);
    // Local +x faces world +y: the right edge follows a pull along world y.
    item.resize(ResizeHandle::right, QPointF(0, 5));
    EXPECT_NEAR(item.cropRectPx().right(), 950, 1e-9);
    EXPECT_NEAR(item.widthMm, 85, 1e-9);
    // The centre follows by half of the 5 mm gained, along world y: 40 + 2.5.
    expectNear(item.position, QPointF(50, 42.5));
}

TEST(WatermarkItem, HitTestCoversTheWholeImage) {
    const WatermarkItem item = photo();
    EXPECT_TRUE(item.containsPoint(QPointF(0, -0)));
    EXPECT_FALSE(item.containsPoint(QPointF(100, 40)));  // half-open on the right
    // The inside counts as a hit too; outside, the tolerance of 0.5 reaches from the edge at x =
    // 100 to 100.5.
    EXPECT_TRUE(item.hitTestOutline(QPointF(50, 40), 0.5));
    EXPECT_TRUE(item.hitTestOutline(QPointF(100.3, 40), 0.5));
    EXPECT_FALSE(item.hitTestOutline(QPointF(101, 40), 0.5));
    const Path2D outline = item.outlinePathWorld();
    ASSERT_EQ(outline.contours().size(), 1u);
    EXPECT_TRUE(outline.contours()[0].closed);
    EXPECT_DOUBLE_EQ(outline.measure()[0].length(), 360);
}

// A 2 x 1 px image, red on the left and blue on the right.
QImage twoColourImage() {
    // A new QImage has uninitialised pixels, so both are set.
    QImage image(2, 1, QImage::Format_ARGB32);
    image.setPixelColor(0, 0, Qt::red);
    image.setPixelColor(1, 0, Qt::blue);
    return image;
}

TEST(WatermarkItem, PaintDrawsTheCropAtItsOpacity) {
    // The crop takes the right pixel alone, so the centre is blue; drawn whole, the image would
    // have its border between red and blue there.
    WatermarkItem item(QByteArray("png"), "watermark_0001", QSizeF(2, 1), QPointF(50, 50), 60, 40,
                       0.5, ltrb(1, 0, 2, 1), twoColourImage());
    // The given paint is ignored: the image brings its own.
    const QImage image = testing::paintShape(item, testing::filled(Qt::green));
    const QColor centre = image.pixelColor(50, 50);
    EXPECT_NEAR(centre.blue(), 255, 2);
    EXPECT_NEAR(centre.red(), 128, 3);  // blue at half opacity over white
    EXPECT_NEAR(centre.green(), 128, 3);
    EXPECT_TRUE(testing::pixelIs(image, 50, 25, Qt::white));  // outside the 40 mm height
}

TEST(WatermarkItem, OpacityIsClampedWhenDrawn) {
    WatermarkItem item(QByteArray("png"), "watermark_0001", QSizeF(2, 1), QPointF(50, 50), 60, 40,
                       3, ltrb(0, 0, 1, 1), twoColourImage());
    const QImage image = testing::paintShape(item, testing::filled(Qt::green));
    // Opacity 3 counts as 1, so the red covers the white background completely.
    EXPECT_TRUE(testing::pixelIs(image, 50, 50, Qt::red, 2));
}

TEST(WatermarkItem, PaintsNothingWithoutADecodedImage) {
    const WatermarkItem item = photo();
    const QImage image = testing::paintShape(item, testing::filled(Qt::green));
    // The item has encoded bytes but no decoded image; its centre keeps the background, with no
    // placeholder drawn.
    EXPECT_TRUE(testing::pixelIs(image, 50, 40, Qt::white, 0));
}

}  // namespace
}  // namespace quarv
