#pragma once

#include <QPointF>
#include <vector>

#include "shapes/shape_item.h"

namespace quarv {

// The outcome of cutting an open line or path where other shapes cross it.
struct ContourTrimResult {
    // The target's pieces in order from its start to its end, each of at
    // least 2 points; neighbouring pieces share their cut point.
    std::vector<std::vector<QPointF>> pieces;
    // Distinct cut positions used.
    int intersectionCount = 0;
    int cutterSegmentCount = 0;
    // False when the target is neither a line nor a path.
    bool targetSupported = false;
    // Closed paths are not trimmed.
    bool targetClosed = false;

    bool success() const { return targetSupported && !targetClosed && pieces.size() >= 2; }
};

// Splits a target line or open path at its crossings with the other shapes
// of a list. A cutter that merely ends on the target cuts it; a crossing at
// one of the target's own points does not. Changes no shape.
class ContourTrimmer {
  public:
    // The target may be a member of the list; it is never its own cutter.
    static ContourTrimResult splitTargetAtIntersections(const ShapeList& shapes,
                                                        const ShapePtr& target);
};

}  // namespace quarv
