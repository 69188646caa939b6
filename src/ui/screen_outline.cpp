#include "ui/screen_outline.h"

#include <QHashFunctions>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <QTransform>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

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

// The stroke of polylines as polygons of one orientation: a band along each
// segment and a wedge of the pen's disc at each join and end. Filled with
// the winding rule, they cover their union, which is the stroke with round
// joins and caps.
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
        // A band of five elements per segment and a wedge of about six per
        // join.
        path_.reserve(static_cast<int>(std::min<std::size_t>(points * 11, 1 << 24)));
    }

    // With `area`, only the polygons that may cover some of it are added:
    // the others change none of its pixels.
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
        const auto near = [&reach](QPointF a, QPointF b) {
            return !reach || (std::max(a.x(), b.x()) >= reach->left() &&
                              std::min(a.x(), b.x()) <= reach->right() &&
                              std::max(a.y(), b.y()) >= reach->top() &&
                              std::min(a.y(), b.y()) <= reach->bottom());
        };
        const std::size_t segments = closed ? n : n - 1;
        std::optional<QPointF> first;  // direction of the first segment
        std::optional<QPointF> last;   // direction of the segment before
        for (std::size_t i = 0; i < segments; ++i) {
            const QPointF a = points[i];
            const QPointF b = points[(i + 1) % n];
            const double length = std::hypot(b.x() - a.x(), b.y() - a.y());
            if (!(length > 0)) {
                continue;
            }
            const QPointF u = (b - a) / length;
            const QPointF normal = leftNormal(u);
            if (near(a, b)) {
                polygon({a + normal, b + normal, b - normal, a - normal});
            }
            if (last) {
                if (near(a, a)) {
                    join(a, *last, u);
                }
            } else {
                first = u;
                if (!closed && near(a, a)) {
                    wedge(a, normal, -normal, 1);  // the cap, round behind the start
                }
            }
            last = u;
        }
        if (!last) {
            return;
        }
        if (closed) {
            if (near(points[0], points[0])) {
                join(points[0], *last, *first);
            }
        } else if (near(points[n - 1], points[n - 1])) {
            const QPointF normal = leftNormal(*last);
            wedge(points[n - 1], normal, -normal, -1);  // the cap, round past the end
        }
    }

    const QPainterPath& path() const { return path_; }

  private:
    QPointF leftNormal(QPointF u) const { return QPointF(-u.y(), u.x()) * radius_; }

    // The round join at `at` from a segment going `in` to one going `out`:
    // the wedge on the outer side of the turn, between the two bands' ends.
    void join(QPointF at, QPointF in, QPointF out) {
        const double side = cross(in, out) > 0 ? -1 : 1;
        wedge(at, leftNormal(in) * side, leftNormal(out) * side, side > 0 ? -1 : 1);
    }

    // The part of the pen's disc at `at` from the radius `from` to the
    // radius `to`, turning `direction` (+1 or -1), its arc cut in steps of
    // at most the arc step.
    void wedge(QPointF at, QPointF from, QPointF to, int direction) {
        std::vector<QPointF>& points = scratch_;
        points.clear();
        points.push_back(at);
        points.push_back(at + from);
        const double r2 = radius_ * radius_;
        const double s = direction * sinStep_;
        QPointF v = from;
        // Half a turn at most.
        for (int step = 0; dot(v, to) < r2 * cosStep_ && step < 64; ++step) {
            v = QPointF(v.x() * cosStep_ - v.y() * s, v.x() * s + v.y() * cosStep_);
            points.push_back(at + v);
        }
        points.push_back(at + to);
        addPolygon(points);
    }

    void polygon(std::initializer_list<QPointF> corners) {
        scratch_.assign(corners);
        addPolygon(scratch_);
    }

    // Adds a polygon, turned to the common orientation.
    void addPolygon(std::vector<QPointF>& points) {
        double area = 0;
        for (std::size_t i = 0, n = points.size(); i < n; ++i) {
            area += cross(points[i], points[(i + 1) % n]);
        }
        if (area < 0) {
            std::reverse(points.begin(), points.end());
        }
        path_.moveTo(points[0]);
        for (std::size_t i = 1; i < points.size(); ++i) {
            path_.lineTo(points[i]);
        }
        path_.closeSubpath();
    }

    double radius_;
    double cosStep_ = 0;
    double sinStep_ = 1;
    QPainterPath path_;
    std::vector<QPointF> scratch_;
};

// Outlines of this many points or more are stroked over the part of the
// world the painter can change only.
constexpr std::size_t kPointsCutToArea = 256;

std::size_t pointsOf(const std::vector<PolylineContour>& contours) {
    std::size_t points = 0;
    for (const PolylineContour& contour : contours) {
        points += contour.points.size();
    }
    return points;
}

// The stroke of `contours` (of `points` points in all) with a pen of
// `radius` world units, `radiusPx` device pixels, over `area` only when
// there is one.
QPainterPath strokeOf(const std::vector<PolylineContour>& contours, std::size_t points,
                      double radius, double radiusPx, const std::optional<QRectF>& area) {
    StrokePolygons stroke(radius, radiusPx, points);
    for (const PolylineContour& contour : contours) {
        stroke.add(contour.points, contour.closed && contour.points.size() > 2, area);
    }
    return stroke.path();
}

// Outlines of this many points or more are stroked from a picture when the
// painter asks for it; a shorter one is filled at once.
constexpr std::size_t kPointsInPicture = 1024;
// A picture holds at most this many pixels (16 MB); the pictures kept hold
// this many in all.
constexpr double kMaxPicturePixels = 4.0 * 1024 * 1024;
constexpr double kMaxKeptPicturePixels = 4 * kMaxPicturePixels;

// The picture of the whole stroke of an outline, for a painter whose world
// maps to device pixels by `look`'s scale and `origin`.
struct StrokePicture {
    struct Look {
        QRgb color;
        double widthPx;
        double scaleX;
        double scaleY;
        bool operator==(const Look&) const = default;
    };
    std::weak_ptr<const ScreenOutline> outline;
    Look look;
    QPointF origin;  // the device pixel the world origin fell on
    QPoint topLeft;  // the device pixel of the picture's top left corner
    std::shared_ptr<const QImage> image;

    // Where the picture lies for a painter of `look` whose world origin
    // falls on `at`: a whole number of device pixels away from `origin`,
    // but for rounding. None for any other painter.
    std::optional<QPoint> placedFor(const Look& other, QPointF at) const {
        if (!(other == look)) {
            return std::nullopt;
        }
        const QPointF shift = at - origin;
        const double dx = std::round(shift.x());
        const double dy = std::round(shift.y());
        if (!(std::abs(shift.x() - dx) <= 1e-7 && std::abs(shift.y() - dy) <= 1e-7) ||
            std::abs(dx) > 1e9 || std::abs(dy) > 1e9) {
            return std::nullopt;
        }
        return topLeft + QPoint(static_cast<int>(dx), static_cast<int>(dy));
    }
};

// The pictures of the outlines last stroked from one, the last at the back,
// within a count of pixels in all; one for each outline.
class KeptPictures {
  public:
    std::optional<std::pair<std::shared_ptr<const QImage>, QPoint>> find(
        const std::weak_ptr<const ScreenOutline>& outline, const StrokePicture::Look& look,
        QPointF origin) {
        const std::lock_guard<std::mutex> lock(mutex_);
        const auto it =
            std::find_if(pictures_.begin(), pictures_.end(),
                         [&](const StrokePicture& p) { return same(p.outline, outline); });
        if (it == pictures_.end()) {
            return std::nullopt;
        }
        const std::optional<QPoint> at = it->placedFor(look, origin);
        if (!at) {
            return std::nullopt;
        }
        std::rotate(it, it + 1, pictures_.end());
        return std::make_pair(pictures_.back().image, *at);
    }

    void keep(StrokePicture picture) {
        const std::lock_guard<std::mutex> lock(mutex_);
        std::erase_if(pictures_, [&](const StrokePicture& p) {
            return p.outline.expired() || same(p.outline, picture.outline);
        });
        pictures_.push_back(std::move(picture));
        double pixels = 0;
        for (const StrokePicture& p : pictures_) {
            pixels += static_cast<double>(p.image->width()) * p.image->height();
        }
        while (pixels > kMaxKeptPicturePixels && pictures_.size() > 1) {
            const QImage& first = *pictures_.front().image;
            pixels -= static_cast<double>(first.width()) * first.height();
            pictures_.erase(pictures_.begin());
        }
    }

  private:
    static bool same(const std::weak_ptr<const ScreenOutline>& a,
                     const std::weak_ptr<const ScreenOutline>& b) {
        return !a.owner_before(b) && !b.owner_before(a);
    }

    std::mutex mutex_;
    std::vector<StrokePicture> pictures_;
};

KeptPictures& keptPictures() {
    // Never destroyed: painters may run until the process ends.
    static auto* const pictures = new KeptPictures;
    return *pictures;
}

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
    for (PolylineContour& contour : contours_) {
        contour.points = simplified(std::move(contour.points), contour.closed, tolerance / 2);
    }
}

void ScreenOutline::stroke(QPainter& p, const QColor& color, double widthPx) const {
    const std::size_t points = pointsOf(contours_);
    // A long outline of which the painter's clip shows a bit (an area of
    // the board painted anew) is stroked over that bit only: the fill of the
    // whole would go over every edge of it.
    std::optional<QRectF> area;
    if (points >= kPointsCutToArea) {
        area = paintableArea(p);
    }
    p.fillPath(strokeOf(contours_, points, widthPx / 2 / devicePerWorld_, widthPx / 2, area),
               color);
}

void ScreenOutline::strokeFromPicture(QPainter& p, const QColor& color, double widthPx) const {
    const std::size_t points = pointsOf(contours_);
    // The painter's world to its device's pixels, at any pixel ratio.
    const QTransform device = p.combinedTransform();
    const std::weak_ptr<const ScreenOutline> self = weak_from_this();
    // A picture laid down blends as the fill would only over the painter's
    // pixels as they are, and is laid down by whole pixels only.
    if (points < kPointsInPicture || self.expired() || p.opacity() != 1 ||
        p.compositionMode() != QPainter::CompositionMode_SourceOver ||
        !p.testRenderHint(QPainter::Antialiasing) || device.type() > QTransform::TxScale) {
        stroke(p, color, widthPx);
        return;
    }
    const StrokePicture::Look look{color.rgba(), widthPx, device.m11(), device.m22()};
    std::optional<std::pair<std::shared_ptr<const QImage>, QPoint>> found =
        keptPictures().find(self, look, QPointF(device.dx(), device.dy()));
    if (!found) {
        // The whole stroke, in device pixels from a whole pixel.
        QPointF least(std::numeric_limits<double>::infinity(),
                      std::numeric_limits<double>::infinity());
        QPointF most = -least;
        for (const PolylineContour& contour : contours_) {
            for (const QPointF& point : contour.points) {
                least = QPointF(std::min(least.x(), point.x()), std::min(least.y(), point.y()));
                most = QPointF(std::max(most.x(), point.x()), std::max(most.y(), point.y()));
            }
        }
        const double margin = widthPx / 2 + 2;
        const QRectF reach =
            device.mapRect(QRectF(least, most)).adjusted(-margin, -margin, margin, margin);
        const QRect rect = reach.toAlignedRect();
        if (!(reach.width() * reach.height() <= kMaxPicturePixels) || rect.isEmpty()) {
            stroke(p, color, widthPx);
            return;
        }
        auto image = std::make_shared<QImage>(rect.size(), QImage::Format_ARGB32_Premultiplied);
        if (image->isNull()) {
            stroke(p, color, widthPx);
            return;
        }
        image->fill(Qt::transparent);
        {
            QPainter picture(image.get());
            picture.setRenderHint(QPainter::Antialiasing);
            picture.setTransform(device * QTransform::fromTranslate(-rect.left(), -rect.top()));
            picture.fillPath(strokeOf(contours_, points, widthPx / 2 / devicePerWorld_, widthPx / 2,
                                      std::nullopt),
                             color);
        }
        StrokePicture kept{self, look, QPointF(device.dx(), device.dy()), rect.topLeft(), image};
        keptPictures().keep(std::move(kept));
        found.emplace(std::move(image), rect.topLeft());
    }
    // Laid down pixel for pixel: the painter's coordinates made its
    // device's pixels.
    p.save();
    p.resetTransform();
    p.setWorldTransform(p.combinedTransform().inverted());
    p.drawImage(found->second, *found->first);
    p.restore();
}

}  // namespace quarv
