/*
 * Follows a region from its pixels to finished contours: boundary tracing, area and perimeter,
 * removal of near repeats, simplification, size limits, the contour cap and the border test.
 * Points lie on pixel corners, not centres, so a filled region of n pixels encloses an area of n.
 * The y axis points down, and a loop that runs clockwise on screen has positive area. One helper
 * makes masks for the full extraction, another makes pixel lists for the tracing functions.
 */
#include "vision/contour_tracing.h"

#include <gtest/gtest.h>

#include <QRect>
#include <QRectF>

namespace quarv::contour_tracing {
namespace {

using contour_raster::Mask;

Mask maskOf(int width, int height, const std::vector<QRect>& rects) {
    Mask mask(static_cast<std::size_t>(width) * height, 0);
    for (const QRect& r : rects) {
        // QRect's bottom() is top + height - 1, and right() works likewise, so inclusive loops
        // cover exactly width x height pixels.
        for (int y = r.top(); y <= r.bottom(); ++y) {
            for (int x = r.left(); x <= r.right(); ++x) {
                mask[static_cast<std::size_t>(y) * width + x] = 1;
            }
        }
    }
    return mask;
}

std::vector<QPoint> pixelsOf(const QRect& r) {
    std::vector<QPoint> pixels;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            pixels.push_back(QPoint(x, y));
        }
    }
    return pixels;
}

// Low limits let small squares through, such as 4 x 4 with its 16 pixels; the other rules keep
// their defaults.
ExtractionRules ownRules() {
    ExtractionRules rules;
    rules.minRegionPixels = 10;
    rules.minArea = 10;
    return rules;
}

TEST(ContourTracingTest, SquareRegionTracesItsPixelCornersClockwise) {
    const auto loops = orderedBoundaries(pixelsOf(QRect(10, 5, 10, 4)), 40, 20);
    ASSERT_EQ(loops.size(), 1u);
    const Contour simplified = rdpClosed(loops[0], 0.25);
    // Pixels 10 to 19 by 5 to 8 have outer corners at 10 and 20, 5 and 9. The exact comparison
    // also fixes the starting corner and the direction.
    EXPECT_EQ(simplified, (Contour{{10, 5}, {20, 5}, {20, 9}, {10, 9}}));
    EXPECT_DOUBLE_EQ(polygonArea(loops[0]), 40.0);
    EXPECT_DOUBLE_EQ(perimeter(simplified), 28.0);
}

TEST(ContourTracingTest, RingHasAnOuterAndAnOppositeInnerBoundary) {
    std::vector<QPoint> ring;
    for (const QPoint& p : pixelsOf(QRect(2, 2, 8, 8))) {
        if (!QRect(4, 4, 4, 4).contains(p)) {
            ring.push_back(p);
        }
    }
    const auto loops = orderedBoundaries(ring, 12, 12);
    ASSERT_EQ(loops.size(), 2u);
    EXPECT_DOUBLE_EQ(polygonArea(loops[0]), 64.0);
    // The hole is 4 x 4 and runs the other way. The two signed areas add up to 48, the number of
    // pixels in the ring.
    EXPECT_DOUBLE_EQ(polygonArea(loops[1]), -16.0);
    EXPECT_EQ(contoursForComponent(ring, 12, 12, false).size(), 1u);
    EXPECT_EQ(contoursForComponent(ring, 12, 12, true).size(), 2u);
}

TEST(ContourTracingTest, RegionSizeAndAreaThresholds) {
    const int w = 30, h = 10;
    struct Case {
        QRect region;
        int minRegionPixels;
        double minArea;
        std::size_t contours;
    };
    // The pixel count has to reach its minimum, whereas the area has to exceed its own: 11 x 1
    // passes both limits of 10.
    for (const Case& c : {Case{QRect(2, 2, 3, 3), 10, 0, 0},   // 9 pixels: ignored
                          Case{QRect(2, 2, 5, 2), 10, 0, 1},   // 10 pixels: traced
                          Case{QRect(2, 2, 5, 2), 10, 10, 0},  // area exactly 10: dropped
                          Case{QRect(2, 2, 11, 1), 10, 10, 1},
                          Case{QRect(2, 2, 1, 1), 0, 0, 1}}) {  // one pixel, area 1
        ExtractionRules rules;
        rules.minRegionPixels = c.minRegionPixels;
        rules.minArea = c.minArea;
        EXPECT_EQ(extractContours(maskOf(w, h, {c.region}), w, h, rules).size(), c.contours)
            << c.region.width() << "x" << c.region.height() << " min area " << c.minArea;
    }
}

TEST(ContourTracingTest, CountIsClampedAndLargestAreKept) {
    const int w = 100, h = 20;
    std::vector<QRect> rects;
    for (int i = 0; i < 5; ++i) {
        // The sides are 4, 6, 8, 10 and 12, and a step of 18 keeps the squares at least 8 pixels
        // apart, so they stay separate regions.
        rects.push_back(QRect(2 + i * 18, 2, 4 + i * 2, 4 + i * 2));
    }
    const Mask mask = maskOf(w, h, rects);
    ExtractionRules rules = ownRules();
    // Zero is raised to 1, which leaves the largest square.
    rules.maxContours = 0;
    auto contours = extractContours(mask, w, h, rules);
    ASSERT_EQ(contours.size(), 1u);
    EXPECT_DOUBLE_EQ(polygonArea(contours[0]), 12.0 * 12.0);
    rules.maxContours = 500;
    contours = extractContours(mask, w, h, rules);
    ASSERT_EQ(contours.size(), 5u);
    // The order is by falling area, so the last contour is the 4 x 4 square.
    EXPECT_DOUBLE_EQ(polygonArea(contours[4]), 16.0);
}

TEST(ContourTracingTest, OneOfAHundredContoursAtMost) {
    const int w = 404, h = 404;
    std::vector<QRect> rects;
    for (int i = 0; i < 101; ++i) {
        // Eleven squares to a row put 101 of them in ten rows. Their 25 pixels pass the size
        // limits, so only the cap can bring the count to 100.
        rects.push_back(QRect(2 + (i % 11) * 36, 2 + (i / 11) * 36, 5, 5));
    }
    ExtractionRules rules = ownRules();
    rules.maxContours = 500;
    EXPECT_EQ(extractContours(maskOf(w, h, rects), w, h, rules).size(), 100u);
}

TEST(ContourTracingTest, DedupeDropsNearbyPointsAndAClosingRepeat) {
    EXPECT_TRUE(dedupeNearby({}).empty());
    // The second point is 0.2 from the first. The last is about 0.14 from the first, not from its
    // predecessor, so the closing pair must be compared too.
    EXPECT_EQ(dedupeNearby({{0, 0}, {0.2, 0}, {1, 0}, {1, 1}, {0.1, 0.1}}),
              (Contour{{0, 0}, {1, 0}, {1, 1}}));
}

TEST(ContourTracingTest, SimplificationKeepsThreePointsAndRefusesToCollapse) {
    const Contour triangle{{0, 0}, {10, 0}, {5, 0.1}};
    EXPECT_EQ(rdpClosed(triangle, 100), triangle);
    // Four nearly collinear points would collapse to two: the input stays.
    const Contour thin{{0, 0}, {5, 0.01}, {10, 0}, {5, -0.01}};
    EXPECT_EQ(rdpClosed(thin, 1), thin);
    // Collinear corners of a traced outline go even at the smallest tolerance.
    const Contour outline{{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}};
    EXPECT_EQ(rdpClosed(outline, 0.25), (Contour{{0, 0}, {2, 0}, {2, 2}, {0, 2}}));
}

TEST(ContourTracingTest, BorderTestUsesStrictComparisons) {
    const int w = 100, h = 80, m = 5;
    struct Case {
        QRectF box;
        bool touches;
    };
    // With a margin of 5 the right side may reach 100 - 1 - 5 = 94 and the bottom 80 - 1 - 5 = 74;
    // lying exactly on a limit does not count as touching.
    for (const Case& c : {Case{QRectF(5, 5, 10, 10), false}, Case{QRectF(4.5, 10, 10, 10), true},
                          Case{QRectF(20, 20, 74, 10), false}, Case{QRectF(20, 20, 75, 10), true},
                          Case{QRectF(20, 20, 10, 54), false}, Case{QRectF(20, 4, 10, 10), true}}) {
        // Three corners are enough to span the box.
        const Contour points{c.box.topLeft(), c.box.topRight(), c.box.bottomRight()};
        EXPECT_EQ(bboxTouchesBorder(points, w, h, m), c.touches)
            << c.box.x() << " " << c.box.width();
    }
    EXPECT_FALSE(bboxTouchesBorder({}, w, h, m));
}

}  // namespace
}  // namespace quarv::contour_tracing
