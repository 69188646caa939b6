/*
 * Basic operations on point lists that other toolpath code builds on, each written to give a
 * defined result for short or degenerate lists.
 */
#include "cam/contour_ops.h"

#include <algorithm>
#include <cmath>

#include "utils/geo_utils.h"
#include "utils/tolerances.h"

namespace quarv {

std::vector<QPointF> dedupeContour(const std::vector<QPointF>& points) {
    if (points.size() < 2) {
        return points;
    }
    if (pointDistance(points.front(), points.back()) < kSamePointMm) {
        return std::vector<QPointF>(points.begin(), points.end() - 1);
    }
    return points;
}

std::vector<QPointF> pruneTinySegmentsClosed(const std::vector<QPointF>& points, double minLength) {
    if (points.size() < 3) {
        return points;
    }
    std::vector<QPointF> taken{points.front()};
    for (std::size_t i = 1; i < points.size(); ++i) {
        // Measured from the last point kept, so short steps add up: with a minimum of 1, points at
        // 0, 0.4, 0.8 and 1.2 along a line keep 0 and 1.2.
        if (pointDistance(points[i], taken.back()) >= minLength) {
            taken.push_back(points[i]);
        }
    }
    if (taken.size() >= 2 && pointDistance(taken.back(), taken.front()) < minLength) {
        taken.pop_back();
    }
    return taken.size() >= 3 ? taken : points;
}

bool pointInPolygonOrOnEdge(const std::vector<QPointF>& polygon, QPointF point) {
    if (pointInPolygon(polygon, point)) {
        return true;
    }
    // Reached only by points the even-odd test puts outside, which may still lie on an edge or
    // just beyond it. An empty polygon skips the loop and gives false.
    const std::size_t n = polygon.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (distancePointToSegment(point, polygon[i], polygon[(i + 1) % n]) <= kOnEdgeMm) {
            return true;
        }
    }
    return false;
}

QPointF polygonCentroid(const std::vector<QPointF>& points) {
    if (points.empty()) {
        return QPointF(0, 0);
    }
    double sx = 0, sy = 0;
    for (const QPointF& p : points) {
        sx += p.x();
        sy += p.y();
    }
    const auto n = static_cast<double>(points.size());
    return QPointF(sx / n, sy / n);
}

std::vector<QPointF> rotateClosedContour(const std::vector<QPointF>& points, long long startIndex) {
    if (points.empty()) {
        return {};
    }
    const auto n = static_cast<long long>(points.size());
    // The remainder of a negative number is negative in C++, hence the second step: for 4 points,
    // -1 becomes -1 + 4 = 3, and 5 becomes 1 + 4 = 5, then 1.
    const long long start = ((startIndex % n) + n) % n;
    std::vector<QPointF> result;
    result.reserve(points.size());
    result.insert(result.end(), points.begin() + start, points.end());
    result.insert(result.end(), points.begin(), points.begin() + start);
    return result;
}

double projectPointOnSegmentT(QPointF p, QPointF a, QPointF b) {
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const double lengthSquared = dx * dx + dy * dy;
    if (lengthSquared <= 1e-12) {
        return 0;
    }
    const double t = ((p.x() - a.x()) * dx + (p.y() - a.y()) * dy) / lengthSquared;
    // Caught before the clamp, which would hand NaN through because its comparisons with it are
    // false.
    if (std::isnan(t)) {
        return 1;
    }
    return std::clamp(t, 0.0, 1.0);
}

double polylineLength(const std::vector<QPointF>& points) {
    double length = 0;
    for (std::size_t i = 1; i < points.size(); ++i) {
        length += pointDistance(points[i - 1], points[i]);
    }
    return length;
}

}  // namespace quarv
