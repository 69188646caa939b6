#pragma once

#include <cstdint>
#include <vector>

// Raster steps of the contour vectorisers. Grey images are flat row-major
// lists of reals (index y * width + x); masks are flat lists of 0/1 bytes in
// the same order. Every step uses explicit stacks and queues, never
// recursion, so a large image cannot overflow the call stack.
namespace quarv::contour_raster {

using GreyImage = std::vector<double>;
using Mask = std::vector<std::uint8_t>;

// Separable binomial blur (1 4 6 4 1) / 16, rows first, replicated border.
GreyImage gaussianBlur5(const GreyImage& grey, int width, int height);

// Separable Gaussian of an odd kernel size (made odd, at most 31) and sigma
// (at least 0.1), replicated border; a kernel of 1 returns a copy.
GreyImage gaussianBlurSigma(const GreyImage& grey, int width, int height, int kernel, double sigma);

// Sobel gradient, non-maximum suppression in four sectors and hysteresis.
// Without `highThreshold` the thresholds derive from `low` (high = 2 low,
// weak = 0.45 high); with it, high is taken as given and weak = low clamped
// to 1..high. Border pixels never become edges.
Mask cannyLikeEdges(const GreyImage& grey, int width, int height, double low,
                    const double* highThreshold = nullptr);

// clamp(value, 1, max) made odd (an even value goes up by one, or down when
// that would pass the maximum).
int normalizeOddKernel(int value, int max);

// Dilation then erosion with a disc of diameter kernelSize (made odd, at most
// 51). Offsets outside the image count as unset in the erosion, so a band of
// kernelSize / 2 pixels along every side is cleared.
Mask morphologicalClose(const Mask& mask, int width, int height, int kernelSize = 9);

// The mask plus every region it encloses: the background is flood-filled
// from the image border with 4-connectivity and whatever it does not reach is
// set.
Mask fillClosedRegions(const Mask& mask, int width, int height);

// Clears a band `margin` pixels wide along every side; nothing for margin <= 0.
void zeroOutBorder(Mask& mask, int width, int height, int margin);

}  // namespace quarv::contour_raster
