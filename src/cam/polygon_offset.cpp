#include "cam/polygon_offset.h"

#include <cmath>

#include "cam/polygon_edge_index.h"
#include "cam/toolpath_contours.h"
#include "utils/geo_utils.h"
#include "utils/tolerances.h"
#include "utils/vector2d.h"

namespace quarv {
namespace {

// The ring without the points that lie within kSamePointMm of the point kept
// before them (the last one also compared with the first): the bevels of
// nearly straight vertices put their two points on one spot, and an edge of
// no length reads as a gap to the clearance clipping.
std::vector<QPointF> withoutRepeatedPoints(const std::vector<QPointF>& ring) {
    std::vector<QPointF> kept;
    kept.reserve(ring.size());
    for (const QPointF& p : ring) {
        if (kept.empty() || pointDistance(p, kept.back()) > kSamePointMm) {
            kept.push_back(p);
        }
    }
    while (kept.size() > 1 && pointDistance(kept.back(), kept.front()) <= kSamePointMm) {
        kept.pop_back();
    }
    return kept;
}

}  // namespace

std::optional<QPointF> lineIntersection(const Line& a, const Line& b) {
    const QPointF d1 = a.direction, d2 = b.direction;
    const double den = d1.x() * d2.y() - d1.y() * d2.x();
    if (std::abs(den) < kParallelSine) {
        return std::nullopt;
    }
    const QPointF delta = b.point - a.point;
    const double t = (delta.x() * d2.y() - delta.y() * d2.x()) / den;
    return a.point + d1 * t;
}

std::vector<QPointF> offsetPolygonMitred(const std::vector<QPointF>& polygon, double distance) {
    // The construction below works with the inward distance.
    const double inward = -distance;
    const std::size_t n = polygon.size();
    if (n < 3 || std::abs(inward) <= kSamePointMm) {
        return polygon;
    }
    const double b = std::abs(inward);
    const double c = signedArea(polygon) >= 0 ? -1 : 1;
    const double d = inward >= 0 ? 1 : -1;
    const double k = c * d;
    // Each mitre is tested against the polygon: look only at nearby edges.
    const PolygonEdgeIndex index(polygon);
    std::vector<QPointF> result;
    result.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const QPointF prev = polygon[(i + n - 1) % n];
        const QPointF vertex = polygon[i];
        const QPointF next = polygon[(i + 1) % n];
        const double l1 = pointDistance(prev, vertex);
        const double l2 = pointDistance(vertex, next);
        if (l1 == 0 || l2 == 0) {
            continue;
        }
        const QPointF u1 = (vertex - prev) / l1;
        const QPointF u2 = (next - vertex) / l2;
        const QPointF p1 = vertex + k * b * QPointF(u1.y(), -u1.x());
        const QPointF p2 = vertex + k * b * QPointF(u2.y(), -u2.x());
        const std::optional<QPointF> mitre = lineIntersection({p1, u1}, {p2, u2});
        if (mitre && index.contains(polygon, *mitre) == (inward > 0)) {
            result.push_back(*mitre);
        } else if (!mitre && dot(u1, u2) > 0) {
            // A vertex in the middle of a straight run: the moved edges are
            // one line, and p1 and p2 the same point up to rounding. It is
            // left out, but for vertex 0, where the output starts.
            if (i == 0) {
                result.push_back(p1);
            }
        } else {
            result.push_back(p1);
            result.push_back(p2);
        }
    }
    return withoutRepeatedPoints(result);
}

}  // namespace quarv
