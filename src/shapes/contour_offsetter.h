#pragma once

#include <vector>

#include "utils/polyline_contour.h"

namespace quarv {

// A parallel copy of a contour at a signed distance, built from plain point
// lists with mitre corners; independent of the toolpath offsets.
//
// Sign convention: for a closed contour a positive distance grows it and a
// negative one shrinks it, whatever its winding. An open contour is shifted
// along the normal (-dy, dx) of each segment for a positive distance: in the
// editor's world (y down) that is to the right of the direction of travel as
// seen on screen.
//
// Mitres longer than max(8 |d|, 25 mm) end in one point at distance |d| from
// the corner. The loops the copy makes where it crosses itself are cut away;
// a closed result never repeats its first point.
class ContourOffsetter {
  public:
    // The best offset of all input contours (largest area for a closed one,
    // else the length), alone; empty when none can be made or |distance| is
    // 1e-9 mm or less.
    static std::vector<PolylineContour> offsetContours(const std::vector<PolylineContour>& contours,
                                                       double distanceMm);
};

}  // namespace quarv
