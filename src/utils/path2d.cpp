#include "utils/path2d.h"

#include <algorithm>
#include <cmath>

#include "utils/math.h"
#include "utils/tolerances.h"
#include "utils/vector2d.h"

namespace quarv {
namespace {

constexpr double kMeasureTolerance = 0.0005;
// Most pieces one segment is cut into, however long or curved.
constexpr int kMaxPiecesPerSegment = 100000;
// Points closer than this are one point when joining pieces of a contour.
constexpr double kJoinTolerance = kCoincidentMm;

double distance(QPointF a, QPointF b) {
    return std::hypot(b.x() - a.x(), b.y() - a.y());
}

QPointF arcPoint(QPointF center, double radius, double angle) {
    return QPointF(center.x() + radius * std::cos(angle), center.y() + radius * std::sin(angle));
}

// Number of straight pieces that keep a segment within `tolerance`.
int subdivisions(const PathSegment& s, double tolerance) {
    tolerance = std::max(tolerance, 1e-9);
    double n = 1;
    switch (s.kind) {
        case PathSegment::Kind::line:
            return 1;
        case PathSegment::Kind::quad: {
            const QPointF dd = s.start - 2 * s.control1 + s.end;
            n = std::sqrt(std::hypot(dd.x(), dd.y()) / (4 * tolerance));
            break;
        }
        case PathSegment::Kind::cubic: {
            const QPointF d1 = s.start - 2 * s.control1 + s.control2;
            const QPointF d2 = s.control1 - 2 * s.control2 + s.end;
            const double m = std::max(std::hypot(d1.x(), d1.y()), std::hypot(d2.x(), d2.y()));
            n = std::sqrt(0.75 * m / tolerance);
            break;
        }
        case PathSegment::Kind::arc: {
            if (s.radius <= tolerance) {
                n = std::abs(s.sweepAngle) / (kPi / 2);
                break;
            }
            const double step = 2 * std::acos(1 - tolerance / s.radius);
            n = std::abs(s.sweepAngle) / std::max(step, 1e-6);
            break;
        }
    }
    if (!std::isfinite(n)) {
        return 1;
    }
    return ceilCountWithin(n, 1, kMaxPiecesPerSegment);
}

void appendFlattened(const PathSegment& s, double tolerance, std::vector<QPointF>& out) {
    const int n = subdivisions(s, tolerance);
    for (int i = 1; i < n; ++i) {
        out.push_back(s.pointAt(static_cast<double>(i) / n));
    }
    out.push_back(s.end);
}

bool isSimilarity(const QTransform& t, double& scale, bool& mirrored) {
    if (t.type() == QTransform::TxProject) {
        return false;
    }
    const double a = t.m11(), b = t.m12(), c = t.m21(), d = t.m22();
    const double sx = std::hypot(a, b);
    const double sy = std::hypot(c, d);
    if (std::abs(sx - sy) > 1e-9 * std::max(1.0, sx) ||
        std::abs(a * c + b * d) > 1e-9 * std::max(1.0, sx * sy)) {
        return false;
    }
    scale = sx;
    mirrored = (a * d - b * c) < 0;
    return true;
}

// Splits an arc into cubic Béziers of at most a quarter turn each.
void appendArcAsCubics(const PathSegment& s, Path2D& path, const QTransform& t) {
    const int parts =
        ceilCountWithin(std::abs(s.sweepAngle) / (kPi / 2) - 1e-9, 1, kMaxPiecesPerSegment);
    const double step = s.sweepAngle / parts;
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    for (int i = 0; i < parts; ++i) {
        const double a0 = s.startAngle + step * i;
        const double a1 = a0 + step;
        const QPointF p0 = arcPoint(s.center, s.radius, a0);
        const QPointF p3 = arcPoint(s.center, s.radius, a1);
        const QPointF p1 = p0 + QPointF(-std::sin(a0), std::cos(a0)) * (k * s.radius);
        const QPointF p2 = p3 - QPointF(-std::sin(a1), std::cos(a1)) * (k * s.radius);
        path.cubicTo(t.map(p1), t.map(p2), i == parts - 1 ? t.map(s.end) : t.map(p3));
    }
}

// Calls visit(start, end, arc, length) for the pieces a contour is measured
// by, in order: the chords of each flattened curve, each line and arc
// (`arc` points at the arc's segment, nullptr for a straight piece), and the
// line that closes a closed contour.
template <typename Visit>
void forEachMeasurePiece(const PathContour& contour, Visit&& visit) {
    for (const PathSegment& segment : contour.segments) {
        switch (segment.kind) {
            case PathSegment::Kind::quad:
            case PathSegment::Kind::cubic: {
                const int n = subdivisions(segment, kMeasureTolerance);
                QPointF previous = segment.start;
                for (int i = 1; i <= n; ++i) {
                    const QPointF next =
                        i < n ? segment.pointAt(static_cast<double>(i) / n) : segment.end;
                    visit(previous, next, nullptr, distance(previous, next));
                    previous = next;
                }
                break;
            }
            case PathSegment::Kind::line:
                visit(segment.start, segment.end, nullptr, distance(segment.start, segment.end));
                break;
            case PathSegment::Kind::arc:
                visit(segment.start, segment.end, &segment, segment.length());
                break;
        }
    }
    if (contour.closed && distance(contour.end(), contour.start) > 0) {
        visit(contour.end(), contour.start, nullptr, distance(contour.end(), contour.start));
    }
}

// The point at distance d along a piece that starts at `startDistance`.
QPointF pointOnPiece(QPointF start, QPointF end, const PathSegment* arc, double startDistance,
                     double length, double d) {
    if (length <= 0) {
        return end;
    }
    const double t = (d - startDistance) / length;
    return arc != nullptr ? arc->pointAt(t) : lerp(start, end, t);
}

}  // namespace

double PathSegment::length() const {
    switch (kind) {
        case Kind::line:
            return distance(start, end);
        case Kind::arc:
            return std::abs(sweepAngle) * radius;
        case Kind::quad:
        case Kind::cubic: {
            std::vector<QPointF> points{start};
            appendFlattened(*this, kMeasureTolerance, points);
            double total = 0;
            for (std::size_t i = 1; i < points.size(); ++i) {
                total += distance(points[i - 1], points[i]);
            }
            return total;
        }
    }
    return 0;
}

QPointF PathSegment::pointAt(double t) const {
    switch (kind) {
        case Kind::line:
            return lerp(start, end, t);
        case Kind::quad: {
            const double u = 1 - t;
            return start * (u * u) + control1 * (2 * u * t) + end * (t * t);
        }
        case Kind::cubic: {
            const double u = 1 - t;
            return start * (u * u * u) + control1 * (3 * u * u * t) + control2 * (3 * u * t * t) +
                   end * (t * t * t);
        }
        case Kind::arc:
            if (t <= 0) {
                return start;
            }
            if (t >= 1) {
                return end;
            }
            return arcPoint(center, radius, startAngle + sweepAngle * t);
    }
    return start;
}

ContourMeasure::ContourMeasure(const PathContour& contour) : closed_(contour.closed) {
    forEachMeasurePiece(contour,
                        [this](QPointF start, QPointF end, const PathSegment* arc, double length) {
                            Piece piece{start, end, length_, length, -1};
                            if (arc != nullptr) {
                                piece.arc = static_cast<int>(arcs_.size());
                                arcs_.push_back(*arc);
                            }
                            length_ += piece.length;
                            pieces_.push_back(piece);
                        });
}

std::size_t ContourMeasure::pieceAt(double d) const {
    // First piece whose end reaches d.
    auto it = std::lower_bound(pieces_.begin(), pieces_.end(), d, [](const Piece& p, double value) {
        return p.startDistance + p.length < value;
    });
    if (it == pieces_.end()) {
        return pieces_.size() - 1;
    }
    return static_cast<std::size_t>(it - pieces_.begin());
}

QPointF ContourMeasure::pointAt(double d) const {
    if (pieces_.empty()) {
        return QPointF();
    }
    if (d <= 0) {
        return pieces_.front().start;
    }
    if (d >= length_) {
        return pieces_.back().end;
    }
    const Piece& piece = pieces_[pieceAt(d)];
    return pointOnPiece(piece.start, piece.end, piece.arc < 0 ? nullptr : &arcs_[piece.arc],
                        piece.startDistance, piece.length, d);
}

QPointF ContourMeasure::tangentAt(double d) const {
    if (pieces_.empty() || length_ <= 0) {
        return QPointF(1, 0);
    }
    d = std::clamp(d, 0.0, length_);
    const Piece& piece = pieces_[pieceAt(d)];
    QPointF direction;
    if (piece.arc >= 0) {
        const PathSegment& arc = arcs_[piece.arc];
        const double t = piece.length > 0 ? (d - piece.startDistance) / piece.length : 0;
        const double angle = arc.startAngle + arc.sweepAngle * t;
        const double sign = arc.sweepAngle >= 0 ? 1 : -1;
        direction = QPointF(-std::sin(angle), std::cos(angle)) * sign;
    } else {
        direction = piece.end - piece.start;
    }
    const double len = std::hypot(direction.x(), direction.y());
    return len > 0 ? direction / len : QPointF(1, 0);
}

namespace {

// Samples of one contour beyond which it counts as damaged, like a contour
// reaching infinity: 4 km of outline at 0.4 mm. A shape read with an absurd
// size (a circle of radius 1e50) would otherwise be sampled until memory
// runs out, or forever once the step no longer moves the distance.
constexpr double kMaxContourSamples = 1e7;

}  // namespace

double sampleContourByLength(const PathContour& contour, double step, std::vector<QPointF>& out) {
    // The walk visits the pieces in the measure's order and, for each
    // distance, the first piece whose end reaches it: the piece
    // ContourMeasure::pieceAt finds.
    const std::size_t first = out.size();
    double length = 0;
    double d = 0;
    bool started = false;
    QPointF lastEnd;
    // The one distance that may equal the final length while lying in a
    // piece followed only by pieces without length: there the measure gives
    // the contour's end instead.
    std::size_t lastSample = 0;
    double lastSampleDistance = -1;
    bool tooManySamples = false;
    forEachMeasurePiece(
        contour, [&](QPointF start, QPointF end, const PathSegment* arc, double pieceLength) {
            const double startDistance = length;
            length += pieceLength;
            lastEnd = end;
            if (tooManySamples) {
                return;  // the whole contour is dropped below
            }
            if (!started) {
                out.push_back(start);  // distance 0
                started = true;
                d += step;
            }
            const double pieceEnd = startDistance + pieceLength;
            if (!std::isfinite(pieceEnd)) {
                return;  // the whole contour is dropped below
            }
            const double taken = static_cast<double>(out.size() - first);
            if (d <= pieceEnd && taken + (pieceEnd - d) / step >= kMaxContourSamples) {
                tooManySamples = true;
                return;
            }
            while (d <= pieceEnd) {
                lastSample = out.size();
                lastSampleDistance = d;
                out.push_back(pointOnPiece(start, end, arc, startDistance, pieceLength, d));
                d += step;
            }
        });
    if (length == 0 || !std::isfinite(length) || tooManySamples) {
        out.resize(first);
        return length;
    }
    if (lastSampleDistance >= length) {
        out[lastSample] = lastEnd;
    }
    out.push_back(lastEnd);
    return length;
}

PathContour& Path2D::currentContour() {
    if (needsMove_) {
        moveTo(contours_.empty() ? QPointF() : lastMove_);
    }
    return contours_.back();
}

void Path2D::moveTo(QPointF point) {
    if (!contours_.empty() && contours_.back().segments.empty() && !contours_.back().closed) {
        contours_.back().start = point;
    } else {
        contours_.push_back(PathContour{point, {}, false});
    }
    lastMove_ = point;
    needsMove_ = false;
}

QPointF Path2D::currentPoint() const {
    if (contours_.empty()) {
        return QPointF();
    }
    if (needsMove_) {
        return lastMove_;
    }
    return contours_.back().end();
}

void Path2D::lineTo(QPointF point) {
    PathContour& c = currentContour();
    PathSegment s;
    s.start = c.end();
    s.end = point;
    c.segments.push_back(s);
}

void Path2D::quadTo(QPointF control, QPointF end) {
    PathContour& c = currentContour();
    PathSegment s;
    s.kind = PathSegment::Kind::quad;
    s.start = c.end();
    s.control1 = control;
    s.end = end;
    c.segments.push_back(s);
}

void Path2D::cubicTo(QPointF control1, QPointF control2, QPointF end) {
    PathContour& c = currentContour();
    PathSegment s;
    s.kind = PathSegment::Kind::cubic;
    s.start = c.end();
    s.control1 = control1;
    s.control2 = control2;
    s.end = end;
    c.segments.push_back(s);
}

void Path2D::arcTo(QPointF center, double radius, double startAngle, double sweepAngle) {
    // A negative radius draws the same circle from the opposite point; keep
    // the radius non-negative so that lengths, tangents and the painter's
    // arc box stay right.
    if (radius < 0) {
        radius = -radius;
        startAngle += kPi;
    }
    const QPointF arcStart = arcPoint(center, radius, startAngle);
    if (needsMove_ || contours_.empty() ||
        (contours_.back().segments.empty() && !contours_.back().closed)) {
        moveTo(arcStart);
    } else if (distance(currentPoint(), arcStart) > kJoinTolerance) {
        // Only a real gap gets a joining line: the arc's start computed from
        // its angle often misses the current point by rounding alone.
        lineTo(arcStart);
    }
    PathContour& c = contours_.back();
    PathSegment s;
    s.kind = PathSegment::Kind::arc;
    s.start = arcStart;
    s.center = center;
    s.radius = radius;
    s.startAngle = startAngle;
    s.sweepAngle = sweepAngle;
    s.end = arcPoint(center, radius, startAngle + sweepAngle);
    c.segments.push_back(s);
}

void Path2D::arcToPoint(QPointF end, double radius, bool largeArc, bool clockwise) {
    const QPointF start = currentPoint();
    const double chord = distance(start, end);
    radius = std::abs(radius);
    if (chord <= 1e-12 || radius <= 0 || !std::isfinite(radius)) {
        lineTo(end);
        return;
    }
    radius = std::max(radius, chord / 2);
    const QPointF mid = (start + end) / 2;
    const double h = std::sqrt(std::max(0.0, radius * radius - chord * chord / 4));
    // Unit normal to the chord; on screen (y down) "clockwise" means a
    // positive sweep.
    const QPointF n((start.y() - end.y()) / chord, (end.x() - start.x()) / chord);
    const double side = (largeArc == clockwise) ? -1.0 : 1.0;
    const QPointF center = mid + n * (h * side);
    const double a0 = std::atan2(start.y() - center.y(), start.x() - center.x());
    const double a1 = std::atan2(end.y() - center.y(), end.x() - center.x());
    double sweep = a1 - a0;
    if (clockwise) {
        while (sweep <= 0)
            sweep += 2 * kPi;
    } else {
        while (sweep >= 0)
            sweep -= 2 * kPi;
    }
    PathContour& c = currentContour();
    PathSegment s;
    s.kind = PathSegment::Kind::arc;
    s.start = start;
    s.center = center;
    s.radius = radius;
    s.startAngle = a0;
    s.sweepAngle = sweep;
    s.end = end;
    c.segments.push_back(s);
}

void Path2D::close() {
    if (contours_.empty() || needsMove_) {
        return;
    }
    contours_.back().closed = true;
    lastMove_ = contours_.back().start;
    needsMove_ = true;
}

void Path2D::addPolygon(const std::vector<QPointF>& points, bool closed) {
    if (points.empty()) {
        return;
    }
    moveTo(points.front());
    for (std::size_t i = 1; i < points.size(); ++i) {
        lineTo(points[i]);
    }
    if (closed) {
        close();
    }
}

void Path2D::addRect(const QRectF& r) {
    addPolygon({r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()}, true);
}

void Path2D::addRoundedRect(const QRectF& rect, double radius) {
    const QRectF r = rect.normalized();
    // Like the painter's rounded rectangle, a radius beyond half the shorter
    // side would make the corners overlap: limit it there.
    radius = std::min({radius, r.width() / 2, r.height() / 2});
    if (!(radius > 0)) {
        addRect(rect);
        return;
    }
    const double l = r.left(), t = r.top(), rt = r.right(), b = r.bottom();
    // A side fully taken by its two corners has no straight piece at all.
    auto edgeTo = [this](QPointF point) {
        if (distance(currentPoint(), point) > kJoinTolerance) {
            lineTo(point);
        }
    };
    moveTo(QPointF(l + radius, t));
    edgeTo(QPointF(rt - radius, t));
    arcTo(QPointF(rt - radius, t + radius), radius, -kPi / 2, kPi / 2);
    edgeTo(QPointF(rt, b - radius));
    arcTo(QPointF(rt - radius, b - radius), radius, 0, kPi / 2);
    edgeTo(QPointF(l + radius, b));
    arcTo(QPointF(l + radius, b - radius), radius, kPi / 2, kPi / 2);
    edgeTo(QPointF(l, t + radius));
    arcTo(QPointF(l + radius, t + radius), radius, kPi, kPi / 2);
    close();
}

void Path2D::addCircle(QPointF center, double radius) {
    moveTo(arcPoint(center, radius, 0));
    arcTo(center, radius, 0, 2 * kPi);
    close();
}

void Path2D::addPath(const Path2D& other) {
    for (const PathContour& c : other.contours_) {
        contours_.push_back(c);
    }
    if (!other.contours_.empty()) {
        needsMove_ = other.needsMove_;
        lastMove_ = other.lastMove_;
    }
}

bool Path2D::isEmpty() const {
    return std::all_of(contours_.begin(), contours_.end(),
                       [](const PathContour& c) { return c.segments.empty(); });
}

namespace {

// The span of points taken one by one; the first point sets it, so values
// that are not numbers fall by the order of the points.
struct PointSpan {
    bool first = true;
    double l = 0, t = 0, r = 0, b = 0;

    void take(QPointF p) {
        if (first) {
            l = r = p.x();
            t = b = p.y();
            first = false;
        } else {
            l = std::min(l, p.x());
            r = std::max(r, p.x());
            t = std::min(t, p.y());
            b = std::max(b, p.y());
        }
    }
};

}  // namespace

QRectF Path2D::bounds() const {
    PointSpan span;
    for (const PolylineContour& c : flatten(0.001)) {
        for (const QPointF& p : c.points) {
            span.take(p);
        }
    }
    return QRectF(QPointF(span.l, span.t), QPointF(span.r, span.b));
}

bool Path2D::hasPositiveBounds() const {
    // The flattened points hold every start and end of a segment but the
    // last end of a closed contour, which may be dropped as its start: a
    // span those points have, bounds() has too. The first point comes first
    // in both, so values that are not numbers fall the same way.
    PointSpan span;
    for (const PathContour& c : contours_) {
        span.take(c.start);
        const std::size_t kept = c.segments.size() - (c.closed && !c.segments.empty() ? 1 : 0);
        for (std::size_t i = 0; i < kept; ++i) {
            span.take(c.segments[i].end);
        }
    }
    if (span.r - span.l > 0 && span.b - span.t > 0) {
        return true;
    }
    const QRectF all = bounds();
    return all.width() > 0 && all.height() > 0;
}

Path2D Path2D::transformed(const QTransform& t) const {
    Path2D out;
    double scale = 1;
    bool mirrored = false;
    const bool similar = isSimilarity(t, scale, mirrored);
    for (const PathContour& c : contours_) {
        out.moveTo(t.map(c.start));
        for (const PathSegment& s : c.segments) {
            switch (s.kind) {
                case PathSegment::Kind::line:
                    out.lineTo(t.map(s.end));
                    break;
                case PathSegment::Kind::quad:
                    out.quadTo(t.map(s.control1), t.map(s.end));
                    break;
                case PathSegment::Kind::cubic:
                    out.cubicTo(t.map(s.control1), t.map(s.control2), t.map(s.end));
                    break;
                case PathSegment::Kind::arc:
                    if (similar) {
                        PathSegment a = s;
                        a.start = t.map(s.start);
                        a.end = t.map(s.end);
                        a.center = t.map(s.center);
                        a.radius = s.radius * scale;
                        a.startAngle =
                            std::atan2(a.start.y() - a.center.y(), a.start.x() - a.center.x());
                        a.sweepAngle = mirrored ? -s.sweepAngle : s.sweepAngle;
                        PathContour& oc = out.contours_.back();
                        oc.segments.push_back(a);
                    } else {
                        appendArcAsCubics(s, out, t);
                    }
                    break;
            }
        }
        if (c.closed) {
            out.close();
        }
    }
    return out;
}

QPainterPath Path2D::toPainterPath() const {
    QPainterPath path;
    for (const PathContour& c : contours_) {
        path.moveTo(c.start);
        for (const PathSegment& s : c.segments) {
            switch (s.kind) {
                case PathSegment::Kind::line:
                    path.lineTo(s.end);
                    break;
                case PathSegment::Kind::quad:
                    path.quadTo(s.control1, s.end);
                    break;
                case PathSegment::Kind::cubic:
                    path.cubicTo(s.control1, s.control2, s.end);
                    break;
                case PathSegment::Kind::arc: {
                    // Qt measures angles counter-clockwise on screen.
                    const QRectF box(s.center.x() - s.radius, s.center.y() - s.radius, 2 * s.radius,
                                     2 * s.radius);
                    path.arcTo(box, -s.startAngle * 180 / kPi, -s.sweepAngle * 180 / kPi);
                    break;
                }
            }
        }
        if (c.closed) {
            path.closeSubpath();
        }
    }
    return path;
}

std::vector<ContourMeasure> Path2D::measure() const {
    std::vector<ContourMeasure> result;
    result.reserve(contours_.size());
    for (const PathContour& c : contours_) {
        result.emplace_back(c);
    }
    return result;
}

std::vector<PolylineContour> Path2D::flatten(double tolerance) const {
    std::vector<PolylineContour> result;
    for (const PathContour& c : contours_) {
        PolylineContour out;
        out.closed = c.closed;
        out.points.push_back(c.start);
        for (const PathSegment& s : c.segments) {
            appendFlattened(s, tolerance, out.points);
        }
        if (c.closed && out.points.size() > 1 &&
            distance(out.points.back(), out.points.front()) <= kCoincidentMm) {
            out.points.pop_back();
        }
        result.push_back(std::move(out));
    }
    return result;
}

}  // namespace quarv
