#include "cam/polygon_offset.h"

#include <cmath>

#include "cam/contour_ops.h"
#include "cam/polygon_edge_index.h"
#include "cam/toolpath_contours.h"
#include "utils/geo_utils.h"

namespace quarv {

std::optional<QPointF> lineIntersection(const Line& a, const Line& b) {
    const QPointF d1 = a.direction, d2 = b.direction;
    const double den = d1.x() * d2.y() - d1.y() * d2.x();
    if (std::abs(den) < 1e-8) {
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
    if (n < 3 || std::abs(inward) <= 1e-6) {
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
        } else {
            result.push_back(p1);
            result.push_back(p2);
        }
    }
    return dedupeContour(result);
}

}  // namespace quarv
