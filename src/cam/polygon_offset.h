#pragma once

#include <QPointF>
#include <optional>
#include <vector>

namespace quarv {

// The infinite line through `point` along the unit vector `direction`.
struct Line {
    QPointF point;
    QPointF direction;
};

std::optional<QPointF> lineIntersection(const Line& a, const Line& b);

// Moves every edge of a closed polygon (either orientation, first point not
// repeated) parallel to itself by `distance` and joins the moved edges again.
// Sign convention, the same for every offset in the toolpath code
// (ClipperGrid::offsetPolygons included): a positive distance grows the
// area (edges move outwards), a negative one shrinks it (edges move inwards).
// Corners are mitred without limit and bevelled where the mitre point falls
// on the wrong side of the input. A vertex in the middle of a straight run
// gives no point (vertex 0 excepted), and no two consecutive output points
// lie within kSamePointMm: the result has no edge of no length, which the
// clearance clipping would take for a gap. Self-intersections are left for
// the caller's clean-up. The output starts at vertex 0 (at vertex 1 when
// vertex 0 repeats its predecessor) and keeps the input's orientation; fewer
// than 3 points or |distance| <= 1e-6 return the input.
std::vector<QPointF> offsetPolygonMitred(const std::vector<QPointF>& polygon, double distance);

}  // namespace quarv
