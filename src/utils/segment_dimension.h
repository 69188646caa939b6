#pragma once

#include <QPointF>
#include <optional>

namespace quarv {

// Which way a dimensioned segment points afterwards.
enum class SegmentDirection { current, horizontal, vertical };

// The new end point of the segment from `start` to `end` so that it gets the
// given length (its present length when none) and keeps its direction or
// becomes horizontal or vertical, keeping the sign of that axis (y points
// down). The start never moves. Throws a FormatError with the message shown
// to the user when the length is not a number in 0.5 .. 100000 mm.
QPointF dimensionSegment(QPointF start, QPointF end, SegmentDirection direction,
                         std::optional<double> lengthMm);

}  // namespace quarv
