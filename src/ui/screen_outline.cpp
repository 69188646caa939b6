#include "ui/screen_outline.h"

#include <QHashFunctions>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRectF>
#include <QTransform>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <exception>
#include <future>
#include <iterator>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

#include "utils/math.h"
#include "utils/vector2d.h"

namespace quarv {
namespace {

double squaredDistanceToSegment(QPointF p, QPointF a, QPointF b) {
    const QPointF ab = b - a;
    const QPointF ap = p - a;
    const double length2 = dot(ab, ab);
    const double t = length2 > 0 ? std::clamp(dot(ap, ab) / length2, 0.0, 1.0) : 0.0;
    const QPointF d = ap - ab * t;
    return dot(d, d);
}

// Marks in `keep` the points of points[first .. last] that a line within
// `tolerance` of every point needs (Ramer-Douglas-Peucker, measured to the
// segments, so that the tip of a spike that turns back is kept).
void markKept(const std::vector<QPointF>& points, std::size_t first, std::size_t last,
              double tolerance, std::vector<char>& keep) {
    const double tolerance2 = tolerance * tolerance;
    std::vector<std::pair<std::size_t, std::size_t>> runs{{first, last}};
    while (!runs.empty()) {
        const auto [a, b] = runs.back();
        runs.pop_back();
        double farthest = tolerance2;
        std::size_t at = 0;
        for (std::size_t i = a + 1; i < b; ++i) {
            const double d = squaredDistanceToSegment(points[i], points[a], points[b]);
            if (d > farthest) {
                farthest = d;
                at = i;
            }
        }
        if (at != 0) {
            keep[at] = 1;
            runs.emplace_back(a, at);
            runs.emplace_back(at, b);
        }
    }
}

// The points of a contour that a line within `tolerance` of it needs. A
// closed contour is cut at its first point and at the point farthest from
// it, both kept.
std::vector<QPointF> simplified(std::vector<QPointF> points, bool closed, double tolerance) {
    const std::size_t n = points.size();
    if (n < 3) {
        return points;
    }
    std::vector<char> keep(n + 1, 0);
    keep[0] = 1;
    if (closed) {
        std::size_t far = 0;
        double farthest = -1;
        for (std::size_t i = 1; i < n; ++i) {
            const QPointF d = points[i] - points[0];
            if (dot(d, d) > farthest) {
                farthest = dot(d, d);
                far = i;
            }
        }
        keep[far] = 1;
        // The second run ends on the first point again, at index n.
        points.push_back(points.front());
        markKept(points, 0, far, tolerance, keep);
        markKept(points, far, n, tolerance, keep);
    } else {
        keep[n - 1] = 1;
        markKept(points, 0, n - 1, tolerance, keep);
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (keep[i]) {
            points[kept++] = points[i];
        }
    }
    points.resize(kept);
    return points;
}

// How far a polygon's chord may lie inside the round joins and caps, in
// device pixels.
constexpr double kArcTolerancePx = 0.05;

// The stroke of polylines with round joins and caps, as the union of a
// band along each segment and a wedge of the pen's disc at each join and
// end, all of one orientation: filled with the winding rule, they cover
// their union. The bands and wedges of a run of segments are laid down as
// one ribbon: forward along one side of the line, turning round the outer
// side of each join by the wedge's arc and through the joint itself on the
// inner side, and back along the other side. The edges the bands and wedges
// share, crossed once each way, are left out: the ribbon winds round every
// point as often as they do, with a fraction of their edges.
class StrokePolygons {
  public:
    // For polylines of `points` points in all.
    StrokePolygons(double radius, double radiusPx, std::size_t points) : radius_(radius) {
        const double step =
            radiusPx > kArcTolerancePx ? 2 * std::acos(1 - kArcTolerancePx / radiusPx) : kPi / 2;
        const double clamped = std::min(step, kPi / 2);
        cosStep_ = std::cos(clamped);
        sinStep_ = std::sin(clamped);
        path_.setFillRule(Qt::WindingFill);
        // Two sides of a point each and a few points of arc per join.
        path_.reserve(static_cast<int>(std::min<std::size_t>(points * 6, 1 << 24)));
    }

    // With `area`, only the runs of segments that may cover some of it are
    // added: the others change none of its pixels. A run cut there ends
    // square, on a joint that lies beyond the area's reach.
    void add(const std::vector<QPointF>& points, bool closed,
             const std::optional<QRectF>& area = std::nullopt) {
        const std::size_t n = points.size();
        if (n < 2) {
            return;
        }
        std::optional<QRectF> reach;
        if (area) {
            reach = area->adjusted(-radius_, -radius_, radius_, radius_);
        }
        // The segments of some length, each with its direction.
        segments_.clear();
        const std::size_t count = closed ? n : n - 1;
        for (std::size_t i = 0; i < count; ++i) {
            const QPointF a = points[i];
            const QPointF b = points[(i + 1) % n];
            const double length = std::hypot(b.x() - a.x(), b.y() - a.y());
            if (!(length > 0)) {
                continue;
            }
            const bool near = !reach || (std::max(a.x(), b.x()) >= reach->left() &&
                                         std::min(a.x(), b.x()) <= reach->right() &&
                                         std::max(a.y(), b.y()) >= reach->top() &&
                                         std::min(a.y(), b.y()) <= reach->bottom());
            segments_.push_back({a, b, (b - a) / length, near});
        }
        const std::size_t m = segments_.size();
        if (m == 0) {
            return;
        }
        // A closed line wholly near is two rings, one along each side; one
        // that is not starts after a segment left out, so that no run wraps
        // round its start.
        std::size_t first = 0;
        bool ring = closed;
        if (closed) {
            const auto far = std::find_if(segments_.begin(), segments_.end(),
                                          [](const Segment& s) { return !s.near; });
            if (far != segments_.end()) {
                ring = false;
                first = static_cast<std::size_t>(far - segments_.begin()) + 1;
            }
        }
        bool inRun = false;
        bool capAtStart = false;
        const Segment* previous = nullptr;
        for (std::size_t k = 0; k < m; ++k) {
            const Segment& s = segments_[(first + k) % m];
            if (!s.near) {
                if (inRun) {
                    endRun(*previous, capAtStart, false);
                    inRun = false;
                }
                continue;
            }
            if (!inRun) {
                right_.clear();
                left_.clear();
                inRun = true;
                capAtStart = !closed && &s == &segments_.front();
            } else {
                join(s.a, previous->u, s.u);
            }
            const QPointF normal = leftNormal(s.u);
            right_.push_back(s.a - normal);
            right_.push_back(s.b - normal);
            left_.push_back(s.a + normal);
            left_.push_back(s.b + normal);
            previous = &s;
        }
        if (!inRun) {
            return;
        }
        if (ring) {
            join(segments_.front().a, segments_.back().u, segments_.front().u);
            path_.addPolygon(right_);
            std::reverse(left_.begin(), left_.end());
            path_.addPolygon(left_);
            return;
        }
        endRun(*previous, capAtStart, !closed && previous == &segments_.back());
    }

    const QPainterPath& path() const { return path_; }

  private:
    struct Segment {
        QPointF a;
        QPointF b;
        QPointF u;  // unit direction
        bool near;
    };

    QPointF leftNormal(QPointF u) const { return QPointF(-u.y(), u.x()) * radius_; }

    // The round join at `at` from a segment going `in` to one going `out`:
    // round the outer side of the turn by the arc of the pen's disc between
    // the two bands' ends, through `at` on the inner side.
    void join(QPointF at, QPointF in, QPointF out) {
        if (cross(in, out) > 0) {
            arc(at, -leftNormal(in), -leftNormal(out), 1, right_);
            left_.push_back(at);
        } else {
            arc(at, leftNormal(in), leftNormal(out), -1, left_);
            right_.push_back(at);
        }
    }

    // Lays the run's ribbon down: along its right side, round its end, back
    // along its left side and round its start, each end square or a round
    // cap.
    void endRun(const Segment& last, bool capAtStart, bool capAtEnd) {
        if (capAtEnd) {
            const QPointF normal = leftNormal(last.u);
            arcPoints_.clear();
            arc(last.b, normal, -normal, -1, arcPoints_);
            std::copy(arcPoints_.crbegin(), arcPoints_.crend(), std::back_inserter(right_));
        }
        std::copy(left_.crbegin(), left_.crend(), std::back_inserter(right_));
        if (capAtStart) {
            const QPointF normal = leftNormal(segments_.front().u);
            arc(segments_.front().a, normal, -normal, 1, right_);
        }
        path_.addPolygon(right_);
    }

    // Appends to `points` the points of the arc of the pen's disc at `at`
    // strictly between the radius `from` and the radius `to`, turning
    // `direction` (+1 or -1), in steps of at most the arc step.
    void arc(QPointF at, QPointF from, QPointF to, int direction, QPolygonF& points) const {
        const double r2 = radius_ * radius_;
        const double s = direction * sinStep_;
        QPointF v = from;
        // Half a turn at most.
        for (int step = 0; dot(v, to) < r2 * cosStep_ && step < 64; ++step) {
            v = QPointF(v.x() * cosStep_ - v.y() * s, v.x() * s + v.y() * cosStep_);
            points.push_back(at + v);
        }
    }

    double radius_;
    double cosStep_ = 0;
    double sinStep_ = 1;
    QPainterPath path_;
    std::vector<Segment> segments_;
    QPolygonF right_;  // the run's right side, forward
    QPolygonF left_;   // its left side, forward too, laid down backward
    QPolygonF arcPoints_;
};

// Outlines of this many points or more are stroked over the part of the
// world the painter can change only.
constexpr std::size_t kPointsCutToArea = 256;

// The part of the world that `p` can change, its clip grown by two device
// pixels for the antialiasing; none without a clip.
std::optional<QRectF> paintableArea(QPainter& p) {
    if (!p.hasClipping()) {
        return std::nullopt;
    }
    bool invertible = false;
    const QTransform toLogical = p.combinedTransform();
    const QTransform back = toLogical.inverted(&invertible);
    if (!invertible || !back.isAffine()) {
        return std::nullopt;
    }
    const qreal ratio = p.device() != nullptr ? p.device()->devicePixelRatio() : 1;
    const double margin = 2 / ratio;
    return back.mapRect(
        toLogical.mapRect(p.clipBoundingRect()).adjusted(-margin, -margin, margin, margin));
}

// The geometry an outline is simplified from, the scale and the tolerance,
// as one value: equal for equal paths, and but for a collision of 64-bit
// values, different for different ones.
std::size_t keyOf(const Path2D& path, double devicePerWorld, double tolerancePx) {
    std::size_t key = qHashMulti(0, devicePerWorld, tolerancePx, path.contours().size());
    for (const PathContour& contour : path.contours()) {
        key = qHashMulti(key, contour.start.x(), contour.start.y(), contour.closed,
                         contour.segments.size());
        for (const PathSegment& s : contour.segments) {
            // Every field from the start point on is a double.
            static_assert(sizeof(PathSegment) - offsetof(PathSegment, start) ==
                          13 * sizeof(double));
            key = qHashBits(&s.start, sizeof(PathSegment) - offsetof(PathSegment, start),
                            qHash(static_cast<int>(s.kind), key));
        }
    }
    return key;
}

// The kept outlines, in shards of their own lock, so that the painters of
// the parts of a scene seldom wait on each other. A shard that grows past
// its share is emptied. An outline is made once, by whichever thread asks
// first: the others that ask meanwhile wait for it (a long path crossing
// every part of the board is asked for by every part's painter at once, and
// each making its own would hold as many copies of its outline at once).
constexpr std::size_t kShards = 16;
constexpr std::size_t kKeptPerShard = (std::size_t{1} << 16) / kShards;

using KeptOutline = std::shared_ptr<const ScreenOutline>;

struct KeptShard {
    std::mutex mutex;
    std::unordered_map<std::size_t, KeptOutline> outlines;
    // The outlines being made, by key, for the threads that wait for them.
    std::unordered_map<std::size_t, std::shared_future<KeptOutline>> making;
};

using KeptShards = std::array<KeptShard, kShards>;

// The outline kept in `shards` under `key`, or the one `make` simplifies,
// kept there; the one another thread is making under `key`, once made.
template <typename Make>
KeptOutline keptIn(KeptShards& shards, std::size_t key, Make make) {
    KeptShard& shard = shards[key % kShards];
    std::promise<KeptOutline> made;
    {
        std::unique_lock<std::mutex> lock(shard.mutex);
        const auto it = shard.outlines.find(key);
        if (it != shard.outlines.end()) {
            return it->second;
        }
        if (const auto other = shard.making.find(key); other != shard.making.end()) {
            const std::shared_future<KeptOutline> waited = other->second;
            lock.unlock();
            return waited.get();
        }
        shard.making.emplace(key, made.get_future().share());
    }
    // Simplified outside the lock.
    KeptOutline outline;
    try {
        outline = make();
    } catch (...) {
        // Those waiting fail as this thread does; the next ask tries anew.
        made.set_exception(std::current_exception());
        const std::lock_guard<std::mutex> lock(shard.mutex);
        shard.making.erase(key);
        throw;
    }
    made.set_value(outline);
    const std::lock_guard<std::mutex> lock(shard.mutex);
    shard.making.erase(key);
    if (shard.outlines.size() >= kKeptPerShard) {
        shard.outlines.clear();
    }
    shard.outlines.emplace(key, outline);
    return outline;
}

// The coverage of a stroke is kept for outlines at most this many device
// pixels across.
constexpr int kCoverageSide = 96;
// Outlines of this many points or more are stroked from their coverage
// when the painter asks for it (a shorter one, but a small one, is filled
// at once), up to this many pixels.
constexpr std::size_t kPointsInPicture = 1024;
constexpr double kMostPicturePixels = 4.0 * 1024 * 1024;

}  // namespace

std::shared_ptr<const ScreenOutline> ScreenOutline::kept(const Path2D& path, double devicePerWorld,
                                                         double tolerancePx) {
    // Never destroyed: painters may run until the process ends.
    static auto* const shards = new KeptShards;
    return keptIn(*shards, keyOf(path, devicePerWorld, tolerancePx), [&] {
        return std::make_shared<const ScreenOutline>(path, devicePerWorld, tolerancePx);
    });
}

std::shared_ptr<const ScreenOutline> ScreenOutline::kept(std::uint64_t geometry,
                                                         const std::function<Path2D()>& outline,
                                                         double devicePerWorld,
                                                         double tolerancePx) {
    // Apart from the outlines kept by their points: the two keys are
    // values of different kinds.
    static auto* const shards = new KeptShards;
    const std::size_t key = qHashMulti(0, geometry, devicePerWorld, tolerancePx);
    return keptIn(*shards, key, [&] {
        return std::make_shared<const ScreenOutline>(outline(), devicePerWorld, tolerancePx);
    });
}

ScreenOutline::ScreenOutline(const Path2D& path, double devicePerWorld, double tolerancePx)
    : ofEmptyPath_(path.isEmpty()), devicePerWorld_(devicePerWorld) {
    const double tolerance = tolerancePx / devicePerWorld;
    // Half the tolerance to flattening the curves, half to leaving points
    // out.
    contours_ = path.flatten(tolerance / 2);
    double left = INFINITY;
    double top = INFINITY;
    double right = -INFINITY;
    double bottom = -INFINITY;
    for (PolylineContour& contour : contours_) {
        contour.points = simplified(std::move(contour.points), contour.closed, tolerance / 2);
        pointCount_ += contour.points.size();
        for (const QPointF& point : contour.points) {
            left = std::min(left, point.x());
            top = std::min(top, point.y());
            right = std::max(right, point.x());
            bottom = std::max(bottom, point.y());
        }
    }
    if (pointCount_ > 0) {
        bounds_ = QRectF(QPointF(left, top), QPointF(right, bottom));
    }
}

ScreenOutline::~ScreenOutline() = default;

void ScreenOutline::stroke(QPainter& p, const QColor& color, double widthPx) const {
    if (pointCount_ < kPointsCutToArea &&
        strokeFromCoverage(p, color, widthPx, kCoverageSide * kCoverageSide)) {
        return;
    }
    fillStroke(p, color, widthPx);
}

void ScreenOutline::strokeFromPicture(QPainter& p, const QColor& color, double widthPx) const {
    if (pointCount_ < kPointsInPicture ||
        !strokeFromCoverage(p, color, widthPx, kMostPicturePixels)) {
        stroke(p, color, widthPx);
    }
}

void ScreenOutline::fillStroke(QPainter& p, const QColor& color, double widthPx) const {
    // A long outline of which the painter's clip shows a bit (an area of
    // the board painted anew) is stroked over that bit only: the fill of the
    // whole would go over every edge of it.
    std::optional<QRectF> area;
    if (pointCount_ >= kPointsCutToArea) {
        area = paintableArea(p);
    }
    StrokePolygons stroke(widthPx / 2 / devicePerWorld_, widthPx / 2, pointCount_);
    for (const PolylineContour& contour : contours_) {
        stroke.add(contour.points, contour.closed && contour.points.size() > 2, area);
    }
    p.fillPath(stroke.path(), color);
}

bool ScreenOutline::strokeFromCoverage(QPainter& p, const QColor& color, double widthPx,
                                       double mostPixels) const {
    // Laid down through a painter whose world is the device's pixels, at
    // any ratio, scaled and moved, at the scale the outline was simplified
    // for.
    const QTransform world = p.combinedTransform();
    if (pointCount_ == 0 || world.type() > QTransform::TxScale || world.m11() != world.m22() ||
        std::abs(world.m11() - devicePerWorld_) > 1e-9 * devicePerWorld_ || !(widthPx > 0)) {
        return false;
    }
    const double pen = widthPx / 2 / world.m11();
    return coverage_.paint(
        p, color, widthPx, bounds_.adjusted(-pen, -pen, pen, pen), mostPixels,
        [&](QPainter& picture, const QColor& white) { fillStroke(picture, white, widthPx); });
}

}  // namespace quarv
