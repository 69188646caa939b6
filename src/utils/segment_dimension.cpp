/*
 * Gives a segment a new end point: the length is settled and checked first, then a unit vector is
 * picked from the old direction or an axis and scaled from the start.
 */
#include "utils/segment_dimension.h"

#include <cmath>

#include "utils/format_error.h"

namespace quarv {
namespace {

constexpr double kMinLengthMm = 0.5;
constexpr double kMaxLengthMm = 100000;
// A segment shorter than this has no direction of its own.
constexpr double kNoDirectionMm = 1e-9;

}  // namespace

QPointF dimensionSegment(QPointF start, QPointF end, SegmentDirection direction,
                         std::optional<double> lengthMm) {
    const QPointF v = end - start;
    const double current = std::hypot(v.x(), v.y());
    const double length = lengthMm.value_or(current);
    // The present length is checked too, so turning a 0.2 mm segment without giving a length
    // throws.
    if (!std::isfinite(length) || length < kMinLengthMm || length > kMaxLengthMm) {
        throw FormatError(QStringLiteral("Saisissez une longueur entre 0,5 et 100 000 mm."));
    }
    QPointF unit;
    switch (direction) {
        case SegmentDirection::current:
            // A segment without direction points along +x instead of being divided by almost zero;
            // (3, 4) gives (0.6, 0.8).
            unit = current < kNoDirectionMm ? QPointF(1, 0) : v / current;
            break;
        case SegmentDirection::horizontal:
            unit = QPointF(v.x() >= 0 ? 1 : -1, 0);
            break;
        case SegmentDirection::vertical:
            unit = QPointF(0, v.y() >= 0 ? 1 : -1);
            break;
    }
    return start + unit * length;
}

}  // namespace quarv
