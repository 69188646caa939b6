/*
 * Builds and edits a path's points, corner radii and linked index pairs, keeping the three lists
 * in step. World points pass through worldToFrame on the way in and are scaled, rotated and moved
 * by the position on the way out. Inserting, removing and merging points renumber the links and
 * send them through dedupeSegments. The two resize methods leave the base points alone and work
 * through the scales and a local shift. Each editing method takes a new geometry stamp before it
 * checks its arguments.
 */
#include "shapes/path_item.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <set>
#include <stdexcept>

#include "utils/enum_names.h"
#include "utils/geo_utils.h"
#include "utils/math.h"

namespace quarv {
namespace {

// Limits for the scaled width and height in both resize methods. The lower one is above zero, so a
// drag cannot collapse a side or turn it over.
constexpr double kMinSize = 1;
constexpr double kMaxSize = 100000;

constexpr EnumNameTable<PathSimplificationAlgorithm, 4> kAlgorithms{{
    {PathSimplificationAlgorithm::adaptiveCurvature, "adaptiveCurvature"},
    {PathSimplificationAlgorithm::intelligentContour, "intelligentContour"},
    {PathSimplificationAlgorithm::ramerDouglasPeucker, "ramerDouglasPeucker"},
    {PathSimplificationAlgorithm::visvalingamWhyatt, "visvalingamWhyatt"},
}};

// Settings are stored clamped; a value that is not a number keeps the
// fallback so that one bad entry cannot poison the shape.
double clampSetting(double value, double lower, double upper, double fallback) {
    // Only NaN takes the fallback, and the test comes first because NaN compares false with both
    // limits. A number out of range moves to the nearer limit: an interpolation order of 20 is
    // stored as 12.
    return std::isnan(value) ? fallback : clampDouble(value, lower, upper);
}

// Guards the edits that take world coordinates: one NaN or infinite value stored in a point or a
// scale would spread to all bounds computed from it.
bool isFinitePoint(QPointF p) {
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

// Rebuilds segments smaller index first and keeps the first of equal ones;
// segments whose ends coincide are dropped.
std::vector<PathLinkSegment> dedupeSegments(const std::vector<std::pair<int, int>>& pairs) {
    std::vector<PathLinkSegment> result;
    std::set<std::pair<int, int>> seen;
    for (const auto& [i, j] : pairs) {
        if (i == j) {
            continue;
        }
        // Ordering the ends gives both directions one identity: (5, 2) and (2, 5) both become 2-5,
        // and the second is left out. The set only detects repeats, while the vector keeps the
        // input order.
        const PathLinkSegment segment{std::min(i, j), std::max(i, j)};
        if (seen.insert({segment.a, segment.b}).second) {
            result.push_back(segment);
        }
    }
    return result;
}

}  // namespace

QString toString(PathSimplificationAlgorithm algorithm) {
    return enumName(kAlgorithms, algorithm);
}

std::optional<PathSimplificationAlgorithm> pathSimplificationAlgorithmFromString(
    const QString& name) {
    return enumFromName(kAlgorithms, name);
}

QString PathLinkSegment::key() const {
    return QStringLiteral("%1-%2").arg(a).arg(b);
}

std::vector<double> initCornerRadii(int count, const std::optional<std::vector<double>>& radii) {
    // A negative count is taken as 0, since converting it to size_t would ask for an enormous
    // list.
    std::vector<double> result(static_cast<std::size_t>(std::max(count, 0)), 0.0);
    if (radii) {
        const std::size_t n = std::min(result.size(), radii->size());
        std::copy_n(radii->begin(), n, result.begin());
    }
    return result;
}

std::vector<PathLinkSegment> sanitizeLinkedSegments(
    int count, const std::optional<std::vector<std::vector<int>>>& pairs) {
    if (!pairs || pairs->empty() || count < 2) {
        return {};
    }
    std::vector<std::pair<int, int>> valid;
    for (const std::vector<int>& pair : *pairs) {
        // Entries with fewer than two numbers are skipped; in longer ones the numbers after the
        // second are ignored.
        if (pair.size() < 2) {
            continue;
        }
        const int i = pair[0];
        const int j = pair[1];
        if (i < 0 || j < 0 || i >= count || j >= count || i == j) {
            continue;
        }
        valid.emplace_back(i, j);
    }
    return dedupeSegments(valid);
}

PathItem::PathItem(QString id, QPointF position, std::vector<QPointF> basePoints, bool closed,
                   PathItemOptions options)
    : ShapeItem(std::move(id), position, options.rotationDeg),
      scaleX(options.scaleX),
      scaleY(options.scaleY),
      useBezierInterpolation(options.useBezierInterpolation),
      limitBezierTangents(options.limitBezierTangents),
      basePoints_(std::move(basePoints)),
      simplificationInterpolationOrder_(
          clampSetting(options.simplificationInterpolationOrder, 1, 12, 4)),
      simplificationMinDistanceMm_(clampSetting(options.simplificationMinDistanceMm, 0, 10, 1)),
      simplificationMaxErrorMm_(clampSetting(options.simplificationMaxErrorMm, 0, 1000, 0)),
      simplificationCornerPreservation_(
          clampSetting(options.simplificationCornerPreservation, 0, 3, 1)),
      simplificationAlgorithm_(options.simplificationAlgorithm),
      bezierTangentStabilization_(clampSetting(options.bezierTangentStabilization, 0, 100, 70)),
      closed_(closed) {
    // Both lists are sized by pointCount(), which reads basePoints_, so this must run after that
    // member is initialised. The constructor's own basePoints argument has been moved from by now.
    cornerRadiiMm_ = initCornerRadii(pointCount(), options.cornerRadiiMm);
    linkedSegments_ = sanitizeLinkedSegments(pointCount(), options.linkedSegments);
    touchGeometry();
}

namespace {

// The last geometry stamp given. Paths are made on worker threads too
// (drawing import, detection).
std::atomic<std::uint64_t> lastGeometryStamp{0};

}  // namespace

void PathItem::touchGeometry() {
    // fetch_add returns the value before the addition, so adding 1 yields the stamp just reserved;
    // the first is 1, and 0 is never given. Relaxed order is enough because only the uniqueness of
    // the number matters and no other data is published through it. A refused edit also uses up a
    // stamp, which merely makes the cached bounds be found again.
    geometryStamp_ = lastGeometryStamp.fetch_add(1, std::memory_order_relaxed) + 1;
}

std::uint64_t PathItem::lastGeometryStampGiven() {
    return lastGeometryStamp.load(std::memory_order_relaxed);
}

std::shared_ptr<PathItem> PathItem::fromWorldPoints(QString id, const std::vector<QPointF>& points,
                                                    bool closed) {
    // The centre becomes the position and the points are stored relative to it: (10, 10) and (30,
    // 20) give position (20, 15) and base points (-10, -5) and (10, 5).
    const QPointF centre = boundsOfPoints(points).center();
    std::vector<QPointF> base;
    base.reserve(points.size());
    for (const QPointF& p : points) {
        base.push_back(p - centre);
    }
    return std::make_shared<PathItem>(std::move(id), centre, std::move(base), closed);
}

QRectF PathItem::localBounds() const {
    // Covers the scaled points alone, without rotation. A Bezier curve that swings out beyond its
    // points is not accounted for here.
    return boundsOfPoints(scaledPoints());
}

std::vector<std::vector<int>> PathItem::linkedSegments() const {
    std::vector<std::vector<int>> result;
    result.reserve(linkedSegments_.size());
    for (const PathLinkSegment& s : linkedSegments_) {
        result.push_back({s.a, s.b});
    }
    return result;
}

std::vector<QPointF> PathItem::scaledPoints() const {
    std::vector<QPointF> result;
    result.reserve(basePoints_.size());
    for (const QPointF& p : basePoints_) {
        result.emplace_back(p.x() * scaleX, p.y() * scaleY);
    }
    return result;
}

std::vector<QPointF> PathItem::worldPoints() const {
    const double angle = degToRad(rotationDeg);
    std::vector<QPointF> result;
    result.reserve(basePoints_.size());
    for (const QPointF& p : basePoints_) {
        // Scaling comes before rotation, so the scales act along the path's own axes. worldToFrame
        // undoes the steps in reverse, and a change of order here must be mirrored there and in
        // worldPointAt.
        result.push_back(position + rotatePoint(QPointF(p.x() * scaleX, p.y() * scaleY), angle));
    }
    return result;
}

QPointF PathItem::worldPointAt(int index) const {
    // A negative index turns into a huge size_t, so at() throws for it just as for one past the
    // end.
    const QPointF& p = basePoints_.at(static_cast<std::size_t>(index));
    return position + rotatePoint(QPointF(p.x() * scaleX, p.y() * scaleY), degToRad(rotationDeg));
}

QPointF PathItem::worldToFrame(QPointF world) const {
    const QPointF local = rotatePoint(world - position, -degToRad(rotationDeg));
    // Dividing by a zero scale would store an infinite or NaN coordinate. With position (10, 0),
    // no rotation and scales 2 and 4, world (10, 8) becomes base (0, 2).
    const double sx = scaleX == 0 ? 1 : scaleX;
    const double sy = scaleY == 0 ? 1 : scaleY;
    return QPointF(local.x() / sx, local.y() / sy);
}

void PathItem::setWorldPoint(int index, QPointF worldPoint) {
    touchGeometry();
    if (index < 0 || index >= pointCount() || !isFinitePoint(worldPoint)) {
        return;
    }
    basePoints_[static_cast<std::size_t>(index)] = worldToFrame(worldPoint);
}

void PathItem::insertWorldPoint(int index, QPointF worldPoint) {
    touchGeometry();
    if (!isFinitePoint(worldPoint)) {
        return;
    }
    // An index out of range is clamped, not refused: -1 inserts at the front, and one past the
    // count appends.
    const int at = std::clamp(index, 0, pointCount());
    basePoints_.insert(basePoints_.begin() + at, worldToFrame(worldPoint));
    // The new point gets a sharp corner at the same offset, which keeps one radius per point.
    cornerRadiiMm_.insert(cornerRadiiMm_.begin() + at, 0.0);
    if (linkedSegments_.empty()) {
        return;
    }
    std::vector<std::pair<int, int>> shifted;
    for (const PathLinkSegment& s : linkedSegments_) {
        // Points from the insertion index on have moved up by one. Inserting at 2 turns link 1-3
        // into 1-4 and 2-3 into 3-4.
        shifted.emplace_back(s.a >= at ? s.a + 1 : s.a, s.b >= at ? s.b + 1 : s.b);
    }
    linkedSegments_ = dedupeSegments(shifted);
}

bool PathItem::removePointAt(int index) {
    touchGeometry();
    // A closed path keeps at least three points and an open one two; a path already at or below
    // that refuses the removal.
    const int minimum = closed_ ? 3 : 2;
    if (index < 0 || index >= pointCount() || pointCount() <= minimum) {
        return false;
    }
    basePoints_.erase(basePoints_.begin() + index);
    cornerRadiiMm_.erase(cornerRadiiMm_.begin() + index);
    if (!linkedSegments_.empty()) {
        std::vector<std::pair<int, int>> shifted;
        for (const PathLinkSegment& s : linkedSegments_) {
            // Links ending at the removed point go with it, and higher indices drop by one.
            // Removing point 2 discards 2-4 and turns 1-4 into 1-3.
            if (s.a == index || s.b == index) {
                continue;
            }
            shifted.emplace_back(s.a > index ? s.a - 1 : s.a, s.b > index ? s.b - 1 : s.b);
        }
        linkedSegments_ = dedupeSegments(shifted);
    }
    return true;
}

std::optional<int> PathItem::mergePoints(int i, int j) {
    touchGeometry();
    const int n = pointCount();
    const int minimum = closed_ ? 3 : 2;
    if (i < 0 || j < 0 || i >= n || j >= n || i == j || n <= minimum) {
        return std::nullopt;
    }
    // Keeping the smaller index means that erasing the larger one does not shift the kept point,
    // so the returned index stays valid.
    const int kept = std::min(i, j);
    const int removed = std::max(i, j);
    // Read before setWorldPoint overwrites one of the two points.
    const QPointF midpoint = (worldPointAt(i) + worldPointAt(j)) / 2;
    const double ri = cornerRadiiMm_[static_cast<std::size_t>(i)];
    const double rj = cornerRadiiMm_[static_cast<std::size_t>(j)];
    // std::max would return one or the other depending on argument order when a radius is NaN; the
    // explicit test makes the result NaN either way.
    const double radius = (std::isnan(ri) || std::isnan(rj)) ? std::nan("") : std::max(ri, rj);

    setWorldPoint(kept, midpoint);
    cornerRadiiMm_[static_cast<std::size_t>(kept)] = radius;
    basePoints_.erase(basePoints_.begin() + removed);
    cornerRadiiMm_.erase(cornerRadiiMm_.begin() + removed);

    std::vector<std::pair<int, int>> remapped;
    for (const PathLinkSegment& s : linkedSegments_) {
        // The removed index maps to the kept one, and indices above it drop by one. Merging 1 and
        // 3 turns both 1-4 and 3-4 into 1-3, of which dedupeSegments keeps one, and 1-3 into 1-1,
        // which it drops.
        auto remap = [&](int index) {
            if (index == removed) {
                index = kept;
            }
            return index > removed ? index - 1 : index;
        };
        remapped.emplace_back(remap(s.a), remap(s.b));
    }
    linkedSegments_ = dedupeSegments(remapped);
    return kept;
}

bool PathItem::addLinkedSegmentBetweenPoints(int i, int j) {
    touchGeometry();
    const int n = pointCount();
    if (i < 0 || j < 0 || i >= n || j >= n || i == j) {
        return false;
    }
    // Stored links have the smaller index first, so the search finds 2-4 when asked to add (4, 2).
    const PathLinkSegment segment{std::min(i, j), std::max(i, j)};
    if (std::find(linkedSegments_.begin(), linkedSegments_.end(), segment) !=
        linkedSegments_.end()) {
        return false;
    }
    linkedSegments_.push_back(segment);
    return true;
}

void PathItem::setLinkedSegments(const std::vector<std::vector<int>>& pairs) {
    touchGeometry();
    linkedSegments_ = sanitizeLinkedSegments(pointCount(), pairs);
}

void PathItem::setCornerRadiusMm(int index, double radiusMm) {
    touchGeometry();
    if (index < 0 || index >= pointCount()) {
        return;
    }
    cornerRadiiMm_[static_cast<std::size_t>(index)] = radiusMm;
}

void PathItem::resize(ResizeHandle handle, QPointF worldDelta) {
    touchGeometry();
    if (!isFinitePoint(worldDelta)) {
        return;
    }
    const HandleStep step = handleStep(handle, worldDelta);
    const QRectF bounds = boundsOfPoints(basePoints_);
    // A flat path, such as a horizontal line, has no extent on one axis; counting it as 1 keeps
    // the divisions below finite.
    const double bw = bounds.width() == 0 ? 1 : bounds.width();
    const double bh = bounds.height() == 0 ? 1 : bounds.height();
    // The step is added to the scaled size and the scale derived back from the result. A base
    // width of 50 at scale 2 with a step of 10 gives 110, hence scale 2.2.
    const double width = clampDouble(scaleX * bw + step.dW, kMinSize, kMaxSize);
    const double height = clampDouble(scaleY * bh + step.dH, kMinSize, kMaxSize);
    scaleX = width / bw;
    scaleY = height / bh;
    shiftLocal(step.shiftLocal);
}

void PathItem::resizeUniform(ResizeHandle handle, QPointF worldDelta) {
    touchGeometry();
    if (!isFinitePoint(worldDelta)) {
        return;
    }
    // The drag is turned into the path's own axes, so that the handle's signs and the width and
    // height refer to the same directions.
    const QPointF d = rotatePoint(worldDelta, -degToRad(rotationDeg));
    const QPointF sign = handleSign(handle);
    const QRectF bounds = boundsOfPoints(basePoints_);
    const double bw = clampDouble(std::abs(bounds.width()), kMinSize, kMaxSize);
    const double bh = clampDouble(std::abs(bounds.height()), kMinSize, kMaxSize);
    const double width = clampDouble(std::abs(bw * scaleX), kMinSize, kMaxSize);
    const double height = clampDouble(std::abs(bh * scaleY), kMinSize, kMaxSize);
    const double fx = d.x() * sign.x() / width;
    const double fy = d.y() * sign.y() / height;
    // The axis with the larger relative change drives both, and x wins a tie. For a 100 by 50 path
    // dragged by (10, 10) with both signs 1, the shares are 0.1 and 0.2, so the factor is 1.2 and
    // the size 120 by 60.
    const double t = std::abs(fx) >= std::abs(fy) ? fx : fy;
    // The larger lower bound and the smaller upper bound keep both sides within the limits at
    // once; 100 by 50 allows factors from 0.02 to 1000. The factor stays positive, so a negative
    // scale keeps its sign.
    const double f = clampDouble(1 + t, std::max(kMinSize / width, kMinSize / height),
                                 std::min(kMaxSize / width, kMaxSize / height));
    scaleX *= f;
    scaleY *= f;
    // Half of the growth, taken towards the handle, holds the opposite side in place for points
    // centred on the local origin: growing 100 by 50 to 120 by 60 shifts by (10, 5).
    shiftLocal(QPointF(sign.x() * (width * f - width) / 2, sign.y() * (height * f - height) / 2));
}

}  // namespace quarv
