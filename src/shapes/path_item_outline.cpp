// The world outline of a path (rounded corners or Bezier spline, plus the
// linked segments) and the shape operations that rest on it. The G-code arc
// writer rounds corners with the same construction, so the arcs cut are the
// arcs drawn.

#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <mutex>

#include "shapes/path_item.h"
#include "utils/geo_utils.h"
#include "utils/math.h"
#include "utils/tolerances.h"
#include "utils/vector2d.h"

namespace quarv {
namespace {

// A radius, run length or leg length at or below this counts as none.
constexpr double kLengthFloor = kSamePointMm;
// A following segment continues a straight run while the dot product of the
// unit directions stays above this (about 5.13 degrees).
constexpr double kSameDirectionDot = 0.996;
// Spline segments and handles at or below this count as zero length.
constexpr double kHandleFloor = 1e-9;

// The far end of the straight run next to a corner and the run's length; the
// corner itself and 0 when there is no run.
struct NeighborInfo {
    QPointF point;
    double length = 0;
};

// Index stepping over the world points, wrapping when the path counts as
// closed; on an open path the index may leave the range.
struct PointRing {
    const std::vector<QPointF>& points;
    bool closed;

    int count() const { return static_cast<int>(points.size()); }
    int step(int i, int direction) const {
        const int next = i + direction;
        if (!closed) {
            return next;
        }
        return (next % count() + count()) % count();
    }

    // Walks from point i in one direction along the first segment of real
    // length and every following segment that keeps within the same-direction
    // limit of that first direction. Coincident points are passed over.
    NeighborInfo walk(int i, int direction) const {
        const int n = count();
        int e = i;
        int a = step(i, direction);
        bool hasDirection = false;
        QPointF firstDirection;
        double runLength = 0;
        for (int guard = 0; guard < n; ++guard) {
            if ((!closed && (a < 0 || a >= n)) || a == i) {
                break;
            }
            const QPointF s =
                points[static_cast<std::size_t>(a)] - points[static_cast<std::size_t>(e)];
            const double h = norm(s);
            if (h > kLengthFloor) {
                if (!hasDirection) {
                    firstDirection = s / h;
                    runLength = h;
                    hasDirection = true;
                } else if (dot(s / h, firstDirection) > kSameDirectionDot) {
                    runLength += h;
                } else {
                    break;
                }
            }
            e = a;
            a = step(a, direction);
        }
        if (!hasDirection) {
            return {points[static_cast<std::size_t>(i)], 0};
        }
        return {points[static_cast<std::size_t>(e)], runLength};
    }
};

// Catmull-Rom tension from the interpolation order: 0.25 at 1, 1 at 12.
double bezierTensionFromOrder(double order) {
    const double u = clampDouble((order - 1) / 11, 0, 1);
    return 0.25 + 0.75 * std::pow(u, 0.75);
}

// Longest handle as a share of its segment: 1.25 at 0 %, 0.2 at 100 %.
double bezierHandleLimitRatio(double stabilization) {
    return 1.25 - 1.05 * clampDouble(stabilization / 100, 0, 1);
}

bool isFiniteRect(const QRectF& r) {
    return std::isfinite(r.left()) && std::isfinite(r.top()) && std::isfinite(r.right()) &&
           std::isfinite(r.bottom());
}

// Whether the point lies beyond the bounds grown by `margin`, edges included
// in the bounds; never for bounds that are not finite.
bool isOutside(const QRectF& bounds, QPointF point, double margin) {
    if (!isFiniteRect(bounds)) {
        return false;
    }
    const QRectF r = bounds.normalized();
    return point.x() < r.left() - margin || point.x() > r.right() + margin ||
           point.y() < r.top() - margin || point.y() > r.bottom() + margin;
}

}  // namespace

bool PathItem::countsAsClosed() const {
    return closed_ && pointCount() > 2;
}

Path2D PathItem::outlinePathWorld() const {
    const std::vector<QPointF> world = worldPoints();
    const std::size_t n = world.size();
    const bool splineFits = closed_ ? n >= 3 : n >= 2;
    Path2D path = useBezierInterpolation && splineFits ? buildBezierSplineWorld(world)
                                                       : buildRoundedPathWorld(world);
    appendLinkedSegments(path, world);
    return path;
}

std::optional<PolylineWithCornerRadii> PathItem::cornerRoundedPolyline() const {
    if (useBezierInterpolation || !linkedSegments_.empty()) {
        return std::nullopt;
    }
    return PolylineWithCornerRadii{worldPoints(), cornerRadiiMm_, closed_};
}

Path2D PathItem::buildRoundedPathWorld(const std::vector<QPointF>& world) const {
    Path2D path;
    const int n = static_cast<int>(world.size());
    if (n == 0) {
        return path;
    }
    const PointRing ring{world, countsAsClosed()};
    for (int i = 0; i < n; ++i) {
        const QPointF p = world[static_cast<std::size_t>(i)];
        double r = i < static_cast<int>(cornerRadiiMm_.size())
                       ? cornerRadiiMm_[static_cast<std::size_t>(i)]
                       : 0.0;
        if (!ring.closed && (i == 0 || i == n - 1)) {
            r = 0;
        }
        auto emitVertex = [&](QPointF point) {
            if (i == 0) {
                path.moveTo(point);
            } else {
                path.lineTo(point);
            }
        };
        if (!(r > kLengthFloor)) {
            emitVertex(p);
            continue;
        }
        const NeighborInfo before = ring.walk(i, -1);
        const NeighborInfo after = ring.walk(i, +1);
        const double legBefore = norm(before.point - p);
        const double legAfter = norm(after.point - p);
        if (!(before.length > kLengthFloor) || !(after.length > kLengthFloor) ||
            !(legBefore > kLengthFloor) || !(legAfter > kLengthFloor)) {
            emitVertex(p);
            continue;
        }
        const QPointF u1 = (before.point - p) / legBefore;
        const QPointF u2 = (after.point - p) / legAfter;
        const double theta = std::acos(std::clamp(dot(u1, u2), -1.0, 1.0));
        if (!(theta > kStraightCornerRad) || !(std::abs(kPi - theta) > kStraightCornerRad)) {
            emitVertex(p);
            continue;
        }
        const double t = std::tan(theta / 2);
        const double clamped = std::min(r, std::min(before.length, after.length) * t);
        if (!(clamped > kLengthFloor)) {
            emitVertex(p);
            continue;
        }
        const double d = clamped / t;
        const QPointF start = p + u1 * d;
        const QPointF end = p + u2 * d;
        const QPointF incoming = p - before.point;
        const QPointF outgoing = after.point - p;
        const double cross = incoming.x() * outgoing.y() - incoming.y() * outgoing.x();
        emitVertex(start);
        path.arcToPoint(end, clamped, false, cross > 0);
    }
    if (ring.closed) {
        path.close();
    }
    return path;
}

Path2D PathItem::buildBezierSplineWorld(const std::vector<QPointF>& world) const {
    Path2D path;
    const int n = static_cast<int>(world.size());
    if (n == 0) {
        return path;
    }
    path.moveTo(world.front());
    if (n == 1) {
        return path;
    }
    const bool closed = countsAsClosed();
    const double k = bezierTensionFromOrder(simplificationInterpolationOrder_);
    auto at = [&](int index) {
        if (closed) {
            index = (index % n + n) % n;
        } else {
            index = std::clamp(index, 0, n - 1);
        }
        return world[static_cast<std::size_t>(index)];
    };
    const int segments = closed ? n : n - 1;
    for (int i = 0; i < segments; ++i) {
        const QPointF p0 = at(i - 1);
        const QPointF p1 = at(i);
        const QPointF p2 = at(i + 1);
        const QPointF p3 = at(i + 2);
        const double s = norm(p2 - p1);
        const QPointF h1 = (p2 - p0) * k / 6;
        const QPointF h2 = -(p3 - p1) * k / 6;
        path.cubicTo(bezierControlPoint(p1, h1, s), bezierControlPoint(p2, h2, s), p2);
    }
    if (closed) {
        path.close();
    }
    return path;
}

QPointF PathItem::bezierControlPoint(QPointF point, QPointF handle, double segmentLength) const {
    if (!limitBezierTangents) {
        return point + handle;
    }
    if (!(segmentLength > kHandleFloor)) {
        return point;
    }
    const double limit = segmentLength * bezierHandleLimitRatio(bezierTangentStabilization_);
    const double length = norm(handle);
    if (length > limit && length > kHandleFloor) {
        handle = handle * (limit / length);
    }
    return point + handle;
}

void PathItem::appendLinkedSegments(Path2D& path, const std::vector<QPointF>& world) const {
    const int n = static_cast<int>(world.size());
    if (linkedSegments_.empty() || n < 2) {
        return;
    }
    for (const PathLinkSegment& s : linkedSegments_) {
        if (s.a < 0 || s.b < 0 || s.a >= n || s.b >= n) {
            continue;
        }
        const QPointF a = world[static_cast<std::size_t>(s.a)];
        const QPointF b = world[static_cast<std::size_t>(s.b)];
        if (norm(b - a) > kLengthFloor) {
            path.moveTo(a);
            path.lineTo(b);
        }
    }
}

bool PathItem::BoundsCache::operator==(const BoundsCache& other) const {
    // The bounds themselves are what the key finds.
    // Exact: QPointF's own comparison lets tiny moves pass as none.
    return geometryStamp == other.geometryStamp && position.x() == other.position.x() &&
           position.y() == other.position.y() && rotationDeg == other.rotationDeg &&
           scaleX == other.scaleX && scaleY == other.scaleY &&
           useBezierInterpolation == other.useBezierInterpolation &&
           limitBezierTangents == other.limitBezierTangents &&
           bezierTangentStabilization == other.bezierTangentStabilization;
}

PathItem::BoundsCache PathItem::boundsKey() const {
    return {geometryStamp_,
            position,
            rotationDeg,
            scaleX,
            scaleY,
            useBezierInterpolation,
            limitBezierTangents,
            bezierTangentStabilization_,
            QRectF()};
}

bool PathItem::isPolylineOutline() const {
    const bool rounded = std::any_of(cornerRadiiMm_.begin(), cornerRadiiMm_.end(),
                                     [](double r) { return r > kLengthFloor; });
    return !useBezierInterpolation && linkedSegments_.empty() && !rounded;
}

namespace {

// The lock of a path's bounds cache, one of a few shared by every path:
// runs on the pool measure paths, and the painters of several parts of the
// board may ask one path at once.
std::mutex& boundsLockOf(const PathItem* path) {
    static std::array<std::mutex, 64> locks;
    return locks[std::hash<const void*>()(path) / alignof(PathItem) % locks.size()];
}

}  // namespace

QRectF PathItem::worldBounds() const {
    BoundsCache key = boundsKey();
    const std::lock_guard<std::mutex> lock(boundsLockOf(this));
    if (!boundsCache_ || !(*boundsCache_ == key)) {
        key.bounds = findWorldBounds();
        boundsCache_ = key;
    }
    return boundsCache_->bounds;
}

QRectF PathItem::findWorldBounds() const {
    // Straight runs only: the outline is the polyline of the points, whose
    // bounds are the points' own. Imported and traced paths have hundreds of
    // thousands of points, too many to build the outline for every query.
    if (isPolylineOutline()) {
        return basePoints_.empty() ? QRectF(position, QSizeF(0, 0)) : boundsOfPoints(worldPoints());
    }
    const Path2D outline = outlinePathWorld();
    if (!outline.contours().empty()) {
        const QRectF bounds = outline.bounds();
        if (isFiniteRect(bounds)) {
            return bounds;
        }
    }
    if (basePoints_.empty()) {
        return QRectF(position, QSizeF(0, 0));
    }
    return boundsOfPoints(worldPoints());
}

void PathItem::paint(QPainter& painter, const ShapePaint& paint) const {
    painter.save();
    paint.applyTo(painter);
    painter.drawPath(outlinePathWorld().toPainterPath());
    painter.restore();
}

bool PathItem::hitTestOutline(QPointF worldPoint, double tolerance) const {
    // Nothing farther than the tolerance off the outline's bounds is on it;
    // the bounds of a curve are those of its flattened form, which the curve
    // passes by less than the flattening's tolerance.
    const double margin = std::abs(tolerance) * (1 + 1e-9) + 0.01;
    if (isOutside(worldBounds(), worldPoint, margin)) {
        return false;
    }
    return hitTestPathStroke(outlinePathWorld(), worldPoint, tolerance);
}

bool PathItem::containsPoint(QPointF worldPoint) const {
    if (closed_) {
        // The bounds of a polyline outline are those of its points.
        if (isPolylineOutline() && isOutside(worldBounds(), worldPoint, 0)) {
            return false;
        }
        return pointInPolygon(worldPoints(), worldPoint);
    }
    const QRectF b = worldBounds();
    return b.left() <= worldPoint.x() && worldPoint.x() < b.right() && b.top() <= worldPoint.y() &&
           worldPoint.y() < b.bottom();
}

}  // namespace quarv
