/*
 * Exercises the raster steps that lead from a grey image to an edge mask and then to solid
 * regions, using small synthetic inputs whose results can be worked out by hand. Images and masks
 * are flat row-major vectors, indexed y * width + x, so the size travels beside the data in the
 * calls. The mask helper builds inputs as well as expected results, and the tests share no state.
 */
#include "vision/contour_raster.h"

#include <gtest/gtest.h>

namespace quarv::contour_raster {
namespace {

// Both corners are inclusive, so 2, 2, 9, 9 sets 8 x 8 pixels. Nothing checks the range: the
// corners must lie inside the mask.
Mask filledSquare(int width, int height, int x0, int y0, int x1, int y1) {
    Mask mask(static_cast<std::size_t>(width) * height, 0);
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            mask[static_cast<std::size_t>(y) * width + x] = 1;
        }
    }
    return mask;
}

TEST(ContourRasterTest, KernelSizesAreMadeOddWithinTheirMaximum) {
    struct Case {
        int value, max, expected;
    };
    // Even values go up to the next odd one, and the cap is the largest odd number within the
    // maximum: 30 with maximum 30 gives 29, not 31. Zero and negative values give 1.
    for (const Case& c :
         {Case{1, 31, 1}, Case{2, 31, 3}, Case{40, 31, 31}, Case{0, 31, 1}, Case{-5, 51, 1},
          Case{9, 51, 9}, Case{50, 51, 51}, Case{52, 51, 51}, Case{30, 30, 29}}) {
        EXPECT_EQ(normalizeOddKernel(c.value, c.max), c.expected) << c.value << " max " << c.max;
    }
}

TEST(ContourRasterTest, BinomialBlurKeepsAFlatImageAndSpreadsAnImpulse) {
    GreyImage flat(7 * 5, 100.0);
    for (double v : gaussianBlur5(flat, 7, 5)) {
        EXPECT_DOUBLE_EQ(v, 100.0);
    }
    GreyImage impulse(9 * 9, 0.0);
    // The weights 1 4 6 4 1 sum to 16 per axis, 256 in two, so this impulse makes the results
    // whole products: 1 * 1 two pixels off on both axes, 6 * 1 two columns to the right.
    impulse[4 * 9 + 4] = 256;
    const GreyImage blurred = gaussianBlur5(impulse, 9, 9);
    EXPECT_DOUBLE_EQ(blurred[4 * 9 + 4], 36.0);  // 6 * 6 / 256 * 256
    EXPECT_DOUBLE_EQ(blurred[2 * 9 + 2], 1.0);
    EXPECT_DOUBLE_EQ(blurred[4 * 9 + 6], 6.0);
}

TEST(ContourRasterTest, GaussianOfKernelOneIsACopy) {
    GreyImage grey{1, 2, 3, 4, 5, 6};
    EXPECT_EQ(gaussianBlurSigma(grey, 3, 2, 1, 1.4), grey);
    // A kernel of 2 is raised to 3: the centre keeps most of the weight.
    GreyImage impulse(5 * 5, 0.0);
    impulse[12] = 1;
    // At sigma 0.1 a direct neighbour weighs about exp(-50), far below the tolerance.
    const GreyImage blurred = gaussianBlurSigma(impulse, 5, 5, 2, 0.1);
    EXPECT_NEAR(blurred[12], 1.0, 1e-9);
}

TEST(ContourRasterTest, ImageWithoutInteriorHasNoEdges) {
    for (auto [w, h] : {std::pair{2, 50}, std::pair{50, 2}, std::pair{0, 0}}) {
        const GreyImage grey(static_cast<std::size_t>(w) * h, 0.0);
        const Mask edges = cannyLikeEdges(grey, w, h, 50);
        EXPECT_EQ(std::count(edges.begin(), edges.end(), 1), 0);
    }
}

TEST(ContourRasterTest, StepEdgeGivesAThinVerticalLineAwayFromTheBorder) {
    const int w = 20, h = 10;
    GreyImage grey(w * h, 0.0);
    for (int y = 0; y < h; ++y) {
        for (int x = 10; x < w; ++x) {
            grey[y * w + x] = 200;
        }
    }
    const Mask edges = cannyLikeEdges(grey, w, h, 50);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The step lies between columns 9 and 10, so the line takes one pixel on either side
            // of it.
            const bool expected = (x == 9 || x == 10) && y >= 1 && y <= h - 2;
            EXPECT_EQ(edges[y * w + x] != 0, expected) << x << "," << y;
        }
    }
    // A high threshold above the step's gradient finds nothing.
    const double high = 2000;
    const Mask none = cannyLikeEdges(grey, w, h, 50, &high);
    EXPECT_EQ(std::count(none.begin(), none.end(), 1), 0);
}

TEST(ContourRasterTest, ClosingJoinsAGapAndClearsTheBorderBand) {
    const int w = 40, h = 30;
    // A bar three pixels thick with a two-pixel gap.
    Mask mask = filledSquare(w, h, 2, 14, 37, 16);
    for (int y = 14; y <= 16; ++y) {
        mask[y * w + 20] = 0;
        mask[y * w + 21] = 0;
    }
    const Mask closed = morphologicalClose(mask, w, h);
    EXPECT_TRUE(closed[15 * w + 20]);
    EXPECT_TRUE(closed[15 * w + 21]);
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < h; ++y) {
            // The bar spans x = 2 to 37, so its ends reach into this band and must be cut.
            if (x < 4 || y < 4 || x > w - 5 || y > h - 5) {
                ASSERT_FALSE(closed[y * w + x]) << x << "," << y;
            }
        }
    }
    // A kernel of 1 returns the mask untouched, border band included.
    EXPECT_EQ(morphologicalClose(mask, w, h, 1), mask);
}

TEST(ContourRasterTest, FillSetsWhatARingEncloses) {
    const int w = 12, h = 12;
    Mask ring = filledSquare(w, h, 2, 2, 9, 9);
    const Mask hole = filledSquare(w, h, 4, 4, 7, 7);
    for (std::size_t i = 0; i < ring.size(); ++i) {
        ring[i] = ring[i] && !hole[i];
    }
    EXPECT_EQ(fillClosedRegions(ring, w, h), filledSquare(w, h, 2, 2, 9, 9));
    // An open ring encloses nothing.
    ring[2 * w + 5] = 0;
    // The ring is two pixels thick, so both rows must be cut to open it.
    ring[3 * w + 5] = 0;
    EXPECT_EQ(fillClosedRegions(ring, w, h), ring);
}

TEST(ContourRasterTest, ZeroOutBorderClearsTheMarginBand) {
    const int w = 10, h = 8;
    Mask mask(w * h, 1);
    zeroOutBorder(mask, w, h, 0);
    EXPECT_EQ(std::count(mask.begin(), mask.end(), 1), w * h);
    zeroOutBorder(mask, w, h, 2);
    EXPECT_EQ(mask, filledSquare(w, h, 2, 2, 7, 5));
    zeroOutBorder(mask, w, h, 4);  // at least half the height: every row
    EXPECT_EQ(std::count(mask.begin(), mask.end(), 1), 0);
}

}  // namespace
}  // namespace quarv::contour_raster
