/*
 * Checks dimensionSegment, which takes a start, an end, a direction and an optional length and
 * gives the new end. One test compares the resulting points, the other the accepted range of
 * lengths and the message thrown outside it.
 */
#include "utils/segment_dimension.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "utils/format_error.h"

namespace quarv {
namespace {

TEST(SegmentDimension, MovesTheEndByDirectionAndLength) {
    struct Case {
        QPointF end;
        SegmentDirection direction;
        // Without a value the segment keeps the length it has.
        std::optional<double> length;
        QPointF expected;
    };
    // The end (3, 4) is 5 from the start, so length 10 doubles it to (6, 8). Horizontal and
    // vertical keep the sign of their own coordinate: (3, -4) turns into (5, 0) or (0, -5). A
    // zero-length segment has no direction to keep and goes along positive x, or positive y when
    // vertical.
    const Case cases[] = {
        {{3, 4}, SegmentDirection::current, 10.0, {6, 8}},
        {{3, 4}, SegmentDirection::current, std::nullopt, {3, 4}},
        {{3, -4}, SegmentDirection::horizontal, std::nullopt, {5, 0}},
        {{3, -4}, SegmentDirection::vertical, std::nullopt, {0, -5}},
        {{-3, 4}, SegmentDirection::horizontal, 2.0, {-2, 0}},
        {{0, 0}, SegmentDirection::current, 5.0, {5, 0}},
        {{0, 0}, SegmentDirection::vertical, 5.0, {0, 5}},
    };
    for (const Case& c : cases) {
        const QPointF start(0, 0);
        const QPointF result = dimensionSegment(start, c.end, c.direction, c.length);
        EXPECT_NEAR(result.x(), c.expected.x(), 1e-12);
        EXPECT_NEAR(result.y(), c.expected.y(), 1e-12);
    }
    // The start stays where it is.
    const QPointF moved = dimensionSegment({10, 20}, {13, 24}, SegmentDirection::current, 10.0);
    // The offset (3, 4) doubles to (6, 8) and is added to the start (10, 20).
    EXPECT_NEAR(moved.x(), 16, 1e-12);
    EXPECT_NEAR(moved.y(), 28, 1e-12);
}

TEST(SegmentDimension, LengthsOutsideTheRangeFailWithTheMessage) {
    EXPECT_NO_THROW(dimensionSegment({0, 0}, {1, 0}, SegmentDirection::current, 0.5));
    EXPECT_NO_THROW(dimensionSegment({0, 0}, {1, 0}, SegmentDirection::current, 100000.0));
    // The nearest doubles below 0.5 and above 100000 are refused while the bounds themselves pass
    // above, so the range includes both ends.
    const std::optional<double> refused[] = {std::nextafter(0.5, 0.0),
                                             std::nextafter(100000.0, 1e6),
                                             std::numeric_limits<double>::quiet_NaN(),
                                             std::numeric_limits<double>::infinity(), std::nullopt};
    for (const std::optional<double>& length : refused) {
        // Without a length the zero-length segment's 0 is below 0.5.
        try {
            dimensionSegment({0, 0}, {0, 0}, SegmentDirection::current, length);
            // Reached only when the call returns without throwing.
            ADD_FAILURE() << "accepted";
        } catch (const FormatError& error) {
            EXPECT_EQ(error.message(), "Saisissez une longueur entre 0,5 et 100 000 mm.");
        }
    }
}

}  // namespace
}  // namespace quarv
