/*
 * Grey images are smoothed and reduced to edge masks here, and such masks are closed, filled and
 * trimmed at the border. Both blurs build a weight list and share one two-pass convolution, while
 * normalizeOddKernel bounds the kernel size of the sigma blur and of the closing. No state is kept
 * between calls: inputs stay untouched and results come back as new arrays, except in
 * zeroOutBorder, which edits its mask in place. Pixel indices are not checked against the array
 * size, so a buffer must hold at least width * height entries.
 */
#include "vision/contour_raster.h"

#include <algorithm>
#include <cmath>

namespace quarv::contour_raster {
namespace {

// One separable pass of a symmetric kernel along rows (dx = 1) or columns
// (dx = 0), taps beyond the image taking the nearest edge pixel.
GreyImage convolveAxis(const GreyImage& grey, int width, int height,
                       const std::vector<double>& weights, bool alongRows) {
    GreyImage out(grey.size());
    // The weight count must be odd: the loop reads indices 0 to 2r, so five weights give r = 2 and
    // offsets -2 to 2.
    const int r = static_cast<int>(weights.size()) / 2;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            double sum = 0;
            for (int i = -r; i <= r; ++i) {
                const int sx = alongRows ? std::clamp(x + i, 0, width - 1) : x;
                const int sy = alongRows ? y : std::clamp(y + i, 0, height - 1);
                sum += grey[static_cast<std::size_t>(sy) * width + sx] * weights[i + r];
            }
            out[static_cast<std::size_t>(y) * width + x] = sum;
        }
    }
    return out;
}

// Blurring rows and then columns equals one pass with the square kernel of weight products, at 2k
// instead of k * k reads per pixel. Empty dimensions return early because the clamp to width - 1
// or height - 1 needs an upper bound of at least 0.
GreyImage separableBlur(const GreyImage& grey, int width, int height,
                        const std::vector<double>& weights) {
    if (width <= 0 || height <= 0) {
        return grey;
    }
    return convolveAxis(convolveAxis(grey, width, height, weights, true), width, height, weights,
                        false);
}

}  // namespace

GreyImage gaussianBlur5(const GreyImage& grey, int width, int height) {
    return separableBlur(grey, width, height, {1.0 / 16, 4.0 / 16, 6.0 / 16, 4.0 / 16, 1.0 / 16});
}

GreyImage gaussianBlurSigma(const GreyImage& grey, int width, int height, int kernel,
                            double sigma) {
    const int k = normalizeOddKernel(kernel, 31);
    if (k <= 1) {
        return grey;
    }
    const int r = k / 2;
    // The floor keeps the division by 2 * s * s finite for a zero or negative sigma.
    const double s = std::max(0.1, sigma);
    std::vector<double> weights(k);
    double total = 0;
    for (int i = 0; i < k; ++i) {
        weights[i] = std::exp(-static_cast<double>((i - r) * (i - r)) / (2 * s * s));
        total += weights[i];
    }
    // Dividing by the total makes the weights sum to 1, so flat areas keep their grey level. With
    // kernel 3 and sigma 1 the raw weights 0.607, 1, 0.607 become about 0.274, 0.452, 0.274.
    for (double& w : weights) {
        w /= total;
    }
    return separableBlur(grey, width, height, weights);
}

Mask cannyLikeEdges(const GreyImage& grey, int width, int height, double low,
                    const double* highThreshold) {
    const std::size_t count = static_cast<std::size_t>(std::max(width, 0)) * std::max(height, 0);
    Mask edges(count, 0);
    // The 3 by 3 gradient needs a neighbour on every side, so a smaller image has no pixel to
    // evaluate.
    if (width < 3 || height < 3) {
        return edges;
    }
    auto at = [width](int x, int y) { return static_cast<std::size_t>(y) * width + x; };

    std::vector<double> magnitude(count, 0);
    std::vector<std::uint8_t> sector(count, 0);  // 0, 1, 2, 3 for 0, 45, 90, 135 degrees
    for (int y = 1; y <= height - 2; ++y) {
        for (int x = 1; x <= width - 2; ++x) {
            auto g = [&](int dx, int dy) { return grey[at(x + dx, y + dy)]; };
            const double gx =
                g(1, -1) + 2 * g(1, 0) + g(1, 1) - g(-1, -1) - 2 * g(-1, 0) - g(-1, 1);
            const double gy =
                g(-1, 1) + 2 * g(0, 1) + g(1, 1) - g(-1, -1) - 2 * g(0, -1) - g(1, -1);
            magnitude[at(x, y)] = std::sqrt(gx * gx + gy * gy);
            // The gradient's direction modulo 180 degrees, measured with y
            // up as the neighbour table below expects. (Taking the absolute
            // angle of the y-down gradient instead would compare neighbours
            // along the edge in two quadrants and break diagonal edges.)
            double theta = std::atan2(-gy, gx) * 180.0 / 3.14159265358979323846;
            // Opposite gradients share one sector: -135 degrees becomes 45. An angle of exactly
            // 180 stays and falls into sector 0 through the 157.5 test.
            if (theta < 0) {
                theta += 180;
            }
            std::uint8_t s = 3;
            if (theta < 22.5 || theta >= 157.5) {
                s = 0;
            } else if (theta < 67.5) {
                s = 1;
            } else if (theta < 112.5) {
                s = 2;
            }
            sector[at(x, y)] = s;
        }
    }

    // Neighbour offsets compared along each sector's direction.
    static constexpr int kNeighbours[4][4] = {
        {-1, 0, 1, 0}, {1, -1, -1, 1}, {0, -1, 0, 1}, {-1, -1, 1, 1}};
    // Survivors go to a separate array so that each comparison still sees the unsuppressed
    // magnitudes, whatever the scan order.
    std::vector<double> suppressed(count, 0);
    for (int y = 1; y <= height - 2; ++y) {
        for (int x = 1; x <= width - 2; ++x) {
            const double m = magnitude[at(x, y)];
            const int* n = kNeighbours[sector[at(x, y)]];
            // With >=, equal neighbours both survive, so a plateau two pixels wide is kept rather
            // than lost.
            if (m >= magnitude[at(x + n[0], y + n[1])] && m >= magnitude[at(x + n[2], y + n[3])]) {
                suppressed[at(x, y)] = m;
            }
        }
    }

    double high = 0;
    double weak = 0;
    // A low of 50 gives high = 100 and weak = 45; a low of 0 is raised to 1 and gives 2 and 0.9.
    if (highThreshold == nullptr) {
        high = 2 * std::clamp(low, 1.0, 255.0);
        weak = 0.45 * high;
    } else {
        high = *highThreshold;
        // A given high threshold must be at least 1, since std::clamp requires its lower bound not
        // to exceed its upper one.
        weak = std::clamp(low, 1.0, high);
    }

    Mask candidate(count, 0);
    std::vector<std::size_t> stack;
    for (std::size_t i = 0; i < count; ++i) {
        if (suppressed[i] >= high) {
            edges[i] = 1;
            stack.push_back(i);
        } else if (suppressed[i] >= weak) {
            candidate[i] = 1;
        }
    }
    // Strong pixels spread through touching weak ones, diagonals included; weak pixels that no
    // chain links to a strong one are dropped. Marking a pixel when it is pushed means it enters
    // the stack only once, so the loop ends.
    while (!stack.empty()) {
        const std::size_t i = stack.back();
        stack.pop_back();
        const int x = static_cast<int>(i % width);
        const int y = static_cast<int>(i / width);
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = x + dx, ny = y + dy;
                if (nx < 1 || ny < 1 || nx > width - 2 || ny > height - 2) {
                    continue;
                }
                const std::size_t j = at(nx, ny);
                if (candidate[j] && !edges[j]) {
                    edges[j] = 1;
                    stack.push_back(j);
                }
            }
        }
    }
    return edges;
}

// With max 31, 8 becomes 9; with max 30, 40 is clamped to 30, raised to 31 and brought back to 29.
// The maximum must be at least 1.
int normalizeOddKernel(int value, int max) {
    int c = std::clamp(value, 1, max);
    if (c % 2 == 0) {
        ++c;
    }
    if (c > max) {
        c -= 2;
    }
    return std::clamp(c, 1, max);
}

Mask morphologicalClose(const Mask& mask, int width, int height, int kernelSize) {
    const int k = normalizeOddKernel(kernelSize, 51);
    if (k <= 1 || width <= 0 || height <= 0) {
        return mask;
    }
    // k is at least 3 here, so r is at least 1 and the divisions below are defined.
    const int r = k / 2;
    std::vector<std::pair<int, int>> disc;
    for (int dy = -r; dy <= r; ++dy) {
        for (int dx = -r; dx <= r; ++dx) {
            const double u = static_cast<double>(dx) / r, v = static_cast<double>(dy) / r;
            // For k = 3 this keeps the centre and its four direct neighbours, as a diagonal gives
            // 1 + 1 = 2.
            if (u * u + v * v <= 1) {
                disc.emplace_back(dx, dy);
            }
        }
    }
    auto at = [width](int x, int y) { return static_cast<std::size_t>(y) * width + x; };

    Mask dilated(mask.size(), 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (!mask[at(x, y)]) {
                continue;
            }
            for (const auto& [dx, dy] : disc) {
                const int nx = x + dx, ny = y + dy;
                if (nx >= 0 && ny >= 0 && nx < width && ny < height) {
                    dilated[at(nx, ny)] = 1;
                }
            }
        }
    }

    // Only pixels at least r from every side can keep their flag.
    Mask closed(mask.size(), 0);
    // These bounds keep every disc offset inside the image, so the erosion reads without a check.
    // An image narrower or lower than 2r + 1 yields an empty mask.
    for (int y = r; y <= height - 1 - r; ++y) {
        for (int x = r; x <= width - 1 - r; ++x) {
            bool all = true;
            for (const auto& [dx, dy] : disc) {
                if (!dilated[at(x + dx, y + dy)]) {
                    all = false;
                    break;
                }
            }
            closed[at(x, y)] = all ? 1 : 0;
        }
    }
    return closed;
}

Mask fillClosedRegions(const Mask& mask, int width, int height) {
    Mask result = mask;
    if (width <= 0 || height <= 0) {
        return result;
    }
    auto at = [width](int x, int y) { return static_cast<std::size_t>(y) * width + x; };
    std::vector<std::uint8_t> outside(mask.size(), 0);
    std::vector<std::size_t> queue;
    // Set pixels block the fill, and marking on entry keeps a pixel, such as a corner seeded
    // twice, from being queued again.
    auto seed = [&](int x, int y) {
        const std::size_t i = at(x, y);
        if (!mask[i] && !outside[i]) {
            outside[i] = 1;
            queue.push_back(i);
        }
    };
    for (int x = 0; x < width; ++x) {
        seed(x, 0);
        seed(x, height - 1);
    }
    for (int y = 0; y < height; ++y) {
        seed(0, y);
        seed(width - 1, y);
    }
    // The queue grows while it is read, so it is walked by index; an iterator could be invalidated
    // by push_back.
    for (std::size_t head = 0; head < queue.size(); ++head) {
        const int x = static_cast<int>(queue[head] % width);
        const int y = static_cast<int>(queue[head] / width);
        if (x > 0)
            seed(x - 1, y);
        if (x < width - 1)
            seed(x + 1, y);
        if (y > 0)
            seed(x, y - 1);
        if (y < height - 1)
            seed(x, y + 1);
    }
    for (std::size_t i = 0; i < result.size(); ++i) {
        // Set pixels are never marked outside, so they stay set, and unreached background joins
        // them. With steps in four directions only, an outline joined just by diagonals still
        // encloses its inside.
        if (!outside[i]) {
            result[i] = 1;
        }
    }
    return result;
}

void zeroOutBorder(Mask& mask, int width, int height, int margin) {
    if (margin <= 0 || width <= 0 || height <= 0) {
        return;
    }
    auto clearRow = [&](int y, int x0, int x1) {
        for (int x = x0; x <= x1; ++x) {
            mask[static_cast<std::size_t>(y) * width + x] = 0;
        }
    };
    // Clamping handles margins larger than the image: height 6 with margin 10 gives top 6 and
    // bottom 0, so every row is cleared. Height 10 with margin 3 clears rows 0 to 2 and 7 to 9.
    const int top = std::min(margin, height);
    const int bottom = std::max(height - margin, 0);
    for (int y = 0; y < height; ++y) {
        if (y < top || y >= bottom) {
            clearRow(y, 0, width - 1);
        } else {
            // In a narrow image the left and right bands may overlap, which only clears some
            // pixels twice.
            clearRow(y, 0, std::min(margin, width) - 1);
            clearRow(y, std::max(width - margin, 0), width - 1);
        }
    }
}

}  // namespace quarv::contour_raster
