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
#include <atomic>
#include <cmath>
#include <cstddef>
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
// its share is emptied.
constexpr std::size_t kShards = 16;
constexpr std::size_t kKeptPerShard = (std::size_t{1} << 16) / kShards;

struct KeptShard {
    std::mutex mutex;
    std::unordered_map<std::size_t, std::shared_ptr<const ScreenOutline>> outlines;
};

using KeptShards = std::array<KeptShard, kShards>;

// The outline kept in `shards` under `key`, or the one `make` simplifies,
// kept there.
template <typename Make>
std::shared_ptr<const ScreenOutline> keptIn(KeptShards& shards, std::size_t key, Make make) {
    KeptShard& shard = shards[key % kShards];
    {
        const std::lock_guard<std::mutex> lock(shard.mutex);
        const auto it = shard.outlines.find(key);
        if (it != shard.outlines.end()) {
            return it->second;
        }
    }
    // Simplified outside the lock.
    std::shared_ptr<const ScreenOutline> outline = make();
    const std::lock_guard<std::mutex> lock(shard.mutex);
    if (shard.outlines.size() >= kKeptPerShard) {
        shard.outlines.clear();
    }
    shard.outlines.emplace(key, outline);
    return outline;
}

// The coverage of a stroke is kept for outlines at most this many device
// pixels across, within this many bytes for every outline together, and
// laid down again where the painter's origin lies within this fraction of
// a pixel of where it was filled: far below the rasterizer's grain, so
// that the pixels are those a fill there would give.
constexpr int kCoverageSide = 96;
constexpr std::size_t kCoverageBudgetBytes = std::size_t{96} << 20;
constexpr double kSamePhase = 1e-9;
// Outlines of this many points or more are stroked from their coverage
// when the painter asks for it (a shorter one, but a small one, is filled
// at once), up to this many pixels.
constexpr std::size_t kPointsInPicture = 1024;
constexpr double kMostPicturePixels = 4.0 * 1024 * 1024;
// Origins farther than this from the device's are filled as they are.
constexpr double kMaxCoordinate = 1 << 24;

std::atomic<std::size_t>& keptCoverageBytes() {
    static std::atomic<std::size_t> bytes{0};
    return bytes;
}

// What a kept coverage takes: its pixels and a few hundred bytes for the
// image and the record around them.
std::size_t coverageBytes(const QImage& alpha) {
    return static_cast<std::size_t>(alpha.sizeInBytes()) + 256;
}

// `rgba` (opaque) times `coverage` / 255 on each channel, rounded as the
// painter's blending rounds it.
QRgb byteMultiplied(QRgb rgba, uint coverage) {
    quint64 t = ((quint64{rgba} | (quint64{rgba} << 24)) & 0x00ff00ff00ff00ffULL) * coverage;
    t = (t + ((t >> 8) & 0x00ff00ff00ff00ffULL) + 0x0080008000800080ULL) >> 8;
    t &= 0x00ff00ff00ff00ffULL;
    return static_cast<QRgb>(t) | static_cast<QRgb>(t >> 24);
}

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

ScreenOutline::~ScreenOutline() {
    keptCoverageBytes().fetch_sub(coverageBytes_);
}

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
    // Laid down as the fill blends an opaque colour over the pixels it
    // covers, on a painter of pixels (a vector device, a PDF say, keeps its
    // strokes) whose world is the device's pixels, at any ratio, scaled and
    // moved, at the scale the outline was simplified for.
    const QPaintEngine* engine = p.paintEngine();
    const QTransform world = p.combinedTransform();
    if (pointCount_ == 0 || engine == nullptr || engine->type() != QPaintEngine::Raster ||
        color.alpha() != 255 || p.opacity() != 1 ||
        p.compositionMode() != QPainter::CompositionMode_SourceOver ||
        !p.testRenderHint(QPainter::Antialiasing) ||
        world.type() > QTransform::TxScale || world.m11() != world.m22() ||
        std::abs(world.m11() - devicePerWorld_) > 1e-9 * devicePerWorld_ || !(widthPx > 0)) {
        return false;
    }
    const double scale = world.m11();
    const double wholeX = std::floor(world.dx());
    const double wholeY = std::floor(world.dy());
    if (!(std::abs(wholeX) < kMaxCoordinate && std::abs(wholeY) < kMaxCoordinate)) {
        return false;
    }
    const QPointF phase(world.dx() - wholeX, world.dy() - wholeY);
    std::shared_ptr<const Coverage> coverage;
    {
        const std::lock_guard<std::mutex> lock(coverageMutex_);
        for (const auto& kept : coverages_) {
            if (kept && kept->widthPx == widthPx &&
                std::abs(kept->phase.x() - phase.x()) <= kSamePhase &&
                std::abs(kept->phase.y() - phase.y()) <= kSamePhase) {
                coverage = kept;
                break;
            }
        }
    }
    if (!coverage) {
        const double margin = widthPx / 2 + 1;
        const QRectF reach(bounds_.topLeft() * scale + phase, bounds_.size() * scale);
        const QRect rect = reach.adjusted(-margin, -margin, margin, margin).toAlignedRect();
        if (!(static_cast<double>(rect.width()) * rect.height() <= mostPixels)) {
            return false;
        }
        auto made = std::make_shared<Coverage>();
        made->widthPx = widthPx;
        made->phase = phase;
        made->rect = rect;
        QImage white(rect.size(), QImage::Format_ARGB32_Premultiplied);
        if (white.isNull()) {
            return false;
        }
        white.fill(0);
        {
            QPainter cp(&white);
            cp.setRenderHint(QPainter::Antialiasing, true);
            cp.setWorldTransform(QTransform(scale, 0, 0, scale, phase.x() - rect.left(),
                                            phase.y() - rect.top()));
            fillStroke(cp, Qt::white, widthPx);
        }
        made->alpha = white.convertToFormat(QImage::Format_Alpha8);
        coverage = made;
        const std::size_t bytes = coverageBytes(made->alpha);
        // Kept within the budget of every outline's coverages together.
        if (keptCoverageBytes().fetch_add(bytes) + bytes <= kCoverageBudgetBytes) {
            const std::lock_guard<std::mutex> lock(coverageMutex_);
            if (coverages_[1]) {
                const std::size_t dropped = coverageBytes(coverages_[1]->alpha);
                coverageBytes_ -= dropped;
                keptCoverageBytes().fetch_sub(dropped);
            }
            coverages_[1] = std::move(coverages_[0]);
            coverages_[0] = made;
            coverageBytes_ += bytes;
        } else {
            keptCoverageBytes().fetch_sub(bytes);
        }
    }
    // The colour at each pixel's coverage, premultiplied, as the fill
    // blends it.
    const QRect& rect = coverage->rect;
    QImage colored(rect.size(), QImage::Format_ARGB32_Premultiplied);
    if (colored.isNull()) {
        return false;
    }
    const QRgb rgba = color.rgba();
    for (int y = 0; y < rect.height(); ++y) {
        const uchar* from = coverage->alpha.constScanLine(y);
        auto* to = reinterpret_cast<QRgb*>(colored.scanLine(y));
        for (int x = 0; x < rect.width(); ++x) {
            to[x] = byteMultiplied(rgba, from[x]);
        }
    }
    // Laid down pixel for pixel: the painter's coordinates made its
    // device's pixels.
    const QPointF at(wholeX + rect.left(), wholeY + rect.top());
    if (world == p.worldTransform()) {
        p.setWorldTransform(QTransform());
        p.drawImage(at, colored);
        p.setWorldTransform(world);
    } else {
        p.save();
        p.resetTransform();
        p.setWorldTransform(p.combinedTransform().inverted());
        p.drawImage(at, colored);
        p.restore();
    }
    return true;
}

}  // namespace quarv
