/*
 * Helpers for tests that look at rendered pixels: one compares a whole frame with a reference and
 * reports the first pixel that fails, another searches around a point for a pixel that passes a
 * test, and a colour check with a tolerance can serve inside that test. They are inline or
 * templates, so several sources may include the header.
 */
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QPointF>
#include <algorithm>
#include <cstdlib>

namespace quarv::testing {

// Whether `frame` is `expected` but for anti-aliased pixels (those that
// differ from a neighbour in `expected`) off by at most two levels in a
// channel.
inline ::testing::AssertionResult nearlySameFrame(const QImage& frame, const QImage& expected) {
    if (frame.size() != expected.size()) {
        return ::testing::AssertionFailure() << "the sizes differ";
    }
    const QImage a = frame.convertToFormat(QImage::Format_ARGB32);
    const QImage b = expected.convertToFormat(QImage::Format_ARGB32);
    auto largestChannelDifference = [](QRgb p, QRgb q) {
        int largest = 0;
        for (int shift : {0, 8, 16, 24}) {
            // The casts come before the subtraction because QRgb is unsigned and 1 − 2 would wrap
            // around. Between 0xFF102030 and 0xFF112230 the channels differ by 0, 2, 1 and 0, so
            // the result is 2.
            largest = std::max(largest, std::abs(static_cast<int>((p >> shift) & 0xFF) -
                                                 static_cast<int>((q >> shift) & 0xFF)));
        }
        return largest;
    };
    auto antialiased = [&](int x, int y) {
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const QPoint n(x + dx, y + dy);
                // Neighbours beyond the border are skipped, and the pixel itself, met at dx = dy =
                // 0, cannot count as different.
                if (b.rect().contains(n) && b.pixel(n) != b.pixel(x, y)) {
                    return true;
                }
            }
        }
        return false;
    };
    int differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) == b.pixel(x, y)) {
                continue;
            }
            ++differing;
            const int difference = largestChannelDifference(a.pixel(x, y), b.pixel(x, y));
            if (difference > 2 || !antialiased(x, y)) {
                return ::testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << ") differs by " << difference
                       << (antialiased(x, y) ? "" : " and is not anti-aliased");
            }
        }
    }
    return ::testing::AssertionSuccess() << differing << " pixels differ";
}

// Whether some pixel within `radius` of the canvas point `at` passes `test`.
template <typename Test>
bool anyPixelNear(const QImage& frame, QPointF at, int radius, Test test) {
    // Searches a square, not a disc: a radius of 1 covers 3 × 3 pixels, less those outside the
    // frame.
    const QPoint c = at.toPoint();
    for (int y = c.y() - radius; y <= c.y() + radius; ++y) {
        for (int x = c.x() - radius; x <= c.x() + radius; ++x) {
            if (frame.rect().contains(x, y) && test(frame.pixel(x, y))) {
                return true;
            }
        }
    }
    return false;
}

inline bool nearRgb(QRgb p, QRgb colour, int levels) {
    // The limit is inclusive and holds for each channel alone; alpha is left out.
    return std::abs(qRed(p) - qRed(colour)) <= levels &&
           std::abs(qGreen(p) - qGreen(colour)) <= levels &&
           std::abs(qBlue(p) - qBlue(colour)) <= levels;
}

}  // namespace quarv::testing
