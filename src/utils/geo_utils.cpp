/*
 * Plane geometry on points, polygons and paths, written as free functions that keep no state
 * between calls. Curved paths are first sampled into contours of points, and the distance tests
 * then work on straight segments alone. A stroke hit test runs through all of it: it derives a
 * sampling step from the tolerance, samples the path, and asks each contour in turn until one lies
 * near enough. The way back, from contours to a path, and a rigid move of a path are here too.
 */
#include "utils/geo_utils.h"

#include <QTransform>
#include <algorithm>
#include <cmath>

namespace quarv {

QRectF boundsOfPoints(const std::vector<QPointF>& points) {
    if (points.empty()) {
        return QRectF(0, 0, 0, 0);
    }
    // Seeded from the first point, not from zero, so that points far from the origin do not
    // stretch the rectangle to it.
    double l = points.front().x(), r = l, t = points.front().y(), b = t;
    for (const QPointF& p : points) {
        l = std::min(l, p.x());
        r = std::max(r, p.x());
        t = std::min(t, p.y());
        b = std::max(b, p.y());
    }
    return QRectF(QPointF(l, t), QPointF(r, b));
}

bool pointInPolygon(const std::vector<QPointF>& polygon, QPointF point) {
    const std::size_t n = polygon.size();
    if (n < 3) {
        return false;
    }
    bool inside = false;
    const double x = point.x(), y = point.y();
    // j trails i by one and starts at the last point, so the closing edge is tested too.
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const double xi = polygon[i].x(), yi = polygon[i].y();
        const double xj = polygon[j].x(), yj = polygon[j].y();
        // Also rules out horizontal edges, so the division below never has a zero divisor.
        if ((yi > y) != (yj > y)) {
            const double crossing = (xj - xi) * (y - yi) / (yj - yi) + xi;
            if (x < crossing) {
                inside = !inside;
            }
        }
    }
    return inside;
}

double distancePointToSegment(QPointF p, QPointF a, QPointF b) {
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const double lengthSquared = dx * dx + dy * dy;
    if (lengthSquared == 0) {
        return std::hypot(p.x() - a.x(), p.y() - a.y());
    }
    double t = ((p.x() - a.x()) * dx + (p.y() - a.y()) * dy) / lengthSquared;
    // Keeps the nearest point on the segment: for a = (0, 0), b = (10, 0), p = (13, 4), t falls
    // from 1.3 to 1 and the distance is 5.
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x() - (a.x() + t * dx), p.y() - (a.y() + t * dy));
}

double signedArea(const std::vector<QPointF>& points) {
    const std::size_t n = points.size();
    if (n < 3) {
        return 0;
    }
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const QPointF& a = points[i];
        const QPointF& b = points[(i + 1) % n];
        sum += a.x() * b.y() - b.x() * a.y();
    }
    return sum / 2;
}

std::vector<PolylineContour> pathToPolylines(const Path2D& path, double step) {
    std::vector<PolylineContour> result;
    // Negated so that a NaN step is refused along with zero and negative ones.
    if (!(step > 0)) {
        return result;
    }
    // Sampled in one walk per contour: measuring first would store every
    // flattened piece of every curve only to read it once, in order.
    for (const PathContour& c : path.contours()) {
        PolylineContour contour;
        contour.closed = c.closed;
        // A contour reaching infinity (or NaN) cannot be sampled; skipping it
        // keeps a damaged shape from hanging every caller.
        sampleContourByLength(c, step, contour.points);
        // Contours without samples are dropped, so indices in the result need not match those of
        // the path.
        if (!contour.points.empty()) {
            result.push_back(std::move(contour));
        }
    }
    return result;
}

Path2D polylinesToPath(const std::vector<PolylineContour>& contours) {
    Path2D path;
    for (const PolylineContour& c : contours) {
        if (c.points.empty()) {
            continue;
        }
        path.addPolygon(c.points, c.closed);
    }
    return path;
}

double outlineStepFromTolerance(double tolerance) {
    // A tolerance of 3 gives a step of 1.5; 0.2 is held at 0.4, which bounds the number of
    // samples, and 20 at 5.
    return std::clamp(tolerance / 2, 0.4, 5.0);
}

bool hitTestPathStroke(const Path2D& path, QPointF point, double tolerance) {
    if (!(tolerance > 0)) {
        return false;
    }
    return pointNearContours(pathToPolylines(path, outlineStepFromTolerance(tolerance)), point,
                             tolerance);
}

bool pointNearContours(const std::vector<PolylineContour>& contours, QPointF point,
                       double tolerance) {
    return std::any_of(contours.begin(), contours.end(), [&](const PolylineContour& c) {
        return pointNearContour(c, point, tolerance);
    });
}

bool pointNearContour(const PolylineContour& contour, QPointF point, double tolerance) {
    const auto& pts = contour.points;
    if (pointNearPolyline(pts, point, tolerance)) {
        return true;
    }
    // Matters for closed contours that do not repeat their first point; with two points the
    // closing edge is the segment already tested.
    if (contour.closed && pts.size() >= 3 &&
        distancePointToSegment(point, pts.back(), pts.front()) <= tolerance) {
        return true;
    }
    // Decides for a contour of a single point, which has no segment to measure.
    return std::any_of(pts.begin(), pts.end(), [&](const QPointF& p) {
        return std::hypot(p.x() - point.x(), p.y() - point.y()) <= tolerance;
    });
}

bool pointNearPolyline(const std::vector<QPointF>& points, QPointF point, double tolerance) {
    if (points.size() < 2) {
        return false;
    }
    for (std::size_t i = 1; i < points.size(); ++i) {
        if (distancePointToSegment(point, points[i - 1], points[i]) <= tolerance) {
            return true;
        }
    }
    return false;
}

std::array<double, 16> matrix4RotateTranslate(QPointF origin, double a) {
    const double c = std::cos(a), s = std::sin(a);
    // Each group of four is one column. A quarter turn with origin (5, 5) takes (1, 0) to (0, 1),
    // then to (5, 6).
    return {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, origin.x(), origin.y(), 0, 1};
}

Path2D transformPathRotateTranslate(const Path2D& path, QPointF origin, double angleRad) {
    const auto m = matrix4RotateTranslate(origin, angleRad);
    // QTransform maps (x, y) to (m11 x + m21 y + dx, m12 x + m22 y + dy).
    const QTransform t(m[0], m[1], m[4], m[5], m[12], m[13]);
    return path.transformed(t);
}

}  // namespace quarv
