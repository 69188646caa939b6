#pragma once

#include <QPointF>
#include <functional>
#include <vector>

namespace quarv {

// Clears the flat bottom of a V-carve region with concentric rings, offset
// inwards from the outline one step apart and chained from the centre
// outwards into long continuous paths; the gaps the rings leave are finished
// with pieces of the scan lines.
class VCarveSpiral {
  public:
    using Points = std::vector<QPointF>;
    using PointLists = std::vector<Points>;
    // True when the straight move between the two points, both at the depth
    // limit, keeps the cone clear of the outline.
    using SafeTest = std::function<bool(QPointF, QPointF)>;
    // The scan-line clearing of the same region, planned again on each call.
    using FallbackLines = std::function<PointLists()>;

    // `rings` are the region's closed rings (first point not repeated),
    // `toolRadiusMm` the cut radius at the depth limit and `stepMm` the
    // clearing step. Returns the ring chains followed by the finishing
    // pieces. Throws `FormatError` when a computed path breaks the clearance
    // or the bottom is too detailed.
    static PointLists build(const PointLists& rings, double toolRadiusMm, double stepMm,
                            const SafeTest& isSafe, const FallbackLines& fallbackLines);
};

}  // namespace quarv
