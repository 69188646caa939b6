#include "cam/spiral_pocket.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <optional>

#include "cam/clearance_clipping.h"
#include "cam/contour_ops.h"
#include "cam/planning_budget.h"
#include "cam/planning_progress.h"
#include "cam/polygon_edge_index.h"
#include "cam/polygon_offset.h"
#include "cam/wall_contours.h"
#include "shapes/rect_item.h"
#include "utils/geo_utils.h"
#include "utils/tolerances.h"

namespace quarv {
namespace {

constexpr int kMaxSpiralLevels = 600;
constexpr double kMinRingAreaMm2 = 0.02;
constexpr int kCoreBisectionSteps = 20;
// The rings after the first of a convex pocket keep only the vertices of the
// exact inset whose chord would pass further than this from them: far below
// the accuracy of a foam cut, it keeps a ring of radius r to about
// pi * sqrt(r / (2 * tolerance)) points however finely the outline was
// sampled, and their segments clear of the 0.03 mm that the simplification
// of the finished spiral merges away.
constexpr double kRingChordToleranceMm = 0.005;
// The most edges one chord of a thinned ring replaces, which bounds the work
// per kept vertex on long straight runs.
constexpr std::size_t kMaxThinnedRun = 64;
// A point this far outside an offset line still counts as on it.
constexpr double kOffsetLineSlackMm = 1e-12;

double sign(double value) {
    return value > 0 ? 1.0 : (value < 0 ? -1.0 : 0.0);
}

// Negative signed area for `clockwise`, positive otherwise.
PocketRing oriented(PocketRing ring, bool clockwise) {
    if ((signedArea(ring) < 0) != clockwise) {
        std::reverse(ring.begin(), ring.end());
    }
    return ring;
}

bool hasUsableArea(const PocketRing& ring) {
    const double area = signedArea(ring);
    return area != 0 && std::abs(area) > kMinRingAreaMm2;
}

// isToolCenterInsideBoundary, looking only at the edges near the point.
bool insideAtClearance(const std::vector<QPointF>& boundary, const PolygonEdgeIndex& index,
                       QPointF p, double clearance) {
    if (!std::isfinite(clearance)) {
        return isToolCenterInsideBoundary(p, boundary, clearance);
    }
    return index.contains(boundary, p) &&
           index.keepsDistance(boundary, p, clearance - kClearanceSlackMm);
}

// The rounded-rectangle ring of a rectangle shape at clearance c: empty once
// the rectangle has shrunk away.
std::vector<PocketRing> rectangleLevel(const ShapeItem& shape, double clearance) {
    const auto wall = buildDirectRoundedRectBoundaryCleanupContour(shape, clearance);
    if (!wall || wall->empty() || wall->front().points.size() < 3) {
        return {};
    }
    return {wall->front().points};
}

// Whether every valid tool position at least half a stepover deeper than
// the first ring lies within one stepover of the spiral. Rings that fail
// their clearance test end the spiral early in some concave pockets, which
// would leave the middle of the pocket uncut; the caller then clears the
// pocket with the raster fill instead.
bool spiralReachesEveryCore(const ToolpathContours& spiral, const std::vector<QPointF>& boundary,
                            double firstClearance, double stepover) {
    const QRectF bounds = boundsOfPoints(boundary);
    double cell = std::max(stepover / 2, 0.25);
    while ((bounds.width() / cell) * (bounds.height() / cell) > 4e6) {
        cell *= 2;
    }
    const int columns = static_cast<int>(std::ceil(bounds.width() / cell)) + 1;
    const int rows = static_cast<int>(std::ceil(bounds.height() / cell)) + 1;
    const auto centre = [&](int i, int j) {
        return QPointF(bounds.left() + i * cell, bounds.top() + j * cell);
    };
    std::vector<char> reached(static_cast<std::size_t>(columns) * rows, 0);
    for (const AnnotatedPolylineContour& contour : spiral) {
        for (std::size_t k = 0; k + 1 < contour.points.size(); ++k) {
            PlanningProgress::pulse();
            const QPointF a = contour.points[k], b = contour.points[k + 1];
            const auto clampIndex = [](double v, int count) {
                return static_cast<int>(std::clamp(v, 0.0, static_cast<double>(count - 1)));
            };
            const int i0 = clampIndex(
                std::floor((std::min(a.x(), b.x()) - stepover - bounds.left()) / cell), columns);
            const int i1 = clampIndex(
                std::ceil((std::max(a.x(), b.x()) + stepover - bounds.left()) / cell), columns);
            const int j0 = clampIndex(
                std::floor((std::min(a.y(), b.y()) - stepover - bounds.top()) / cell), rows);
            const int j1 = clampIndex(
                std::ceil((std::max(a.y(), b.y()) + stepover - bounds.top()) / cell), rows);
            for (int j = j0; j <= j1; ++j) {
                for (int i = i0; i <= i1; ++i) {
                    char& mark = reached[static_cast<std::size_t>(j) * columns + i];
                    if (!mark && distancePointToSegment(centre(i, j), a, b) <= stepover) {
                        mark = 1;
                    }
                }
            }
        }
    }
    const PolygonEdgeIndex index(boundary);
    const double depth = firstClearance + stepover / 2;
    for (int j = 0; j < rows; ++j) {
        PlanningProgress::pulse();
        for (int i = 0; i < columns; ++i) {
            const QPointF p = centre(i, j);
            if (!reached[static_cast<std::size_t>(j) * columns + i] &&
                index.contains(boundary, p) && index.keepsDistance(boundary, p, depth)) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

bool isConvexPocketPolygon(const std::vector<QPointF>& polygon) {
    const std::size_t n = polygon.size();
    const double s = sign(signedArea(polygon));
    for (std::size_t i = 0; i < n; ++i) {
        const QPointF a = polygon[i];
        const QPointF b = polygon[(i + 1) % n];
        const QPointF c = polygon[(i + 2) % n];
        const double turn =
            ((b.x() - a.x()) * (c.y() - b.y()) - (b.y() - a.y()) * (c.x() - b.x())) * s;
        if (turn < -1e-8) {
            return false;
        }
    }
    return s != 0;
}

namespace {

// Points twice kSamePointMm apart, without a square root.
bool clearlyApart(QPointF a, QPointF b) {
    const QPointF d = a - b;
    return dot(d, d) > 4 * kSamePointMm * kSamePointMm;
}

// One half-plane clip of a closed polygon: keeps the points at least
// `distance` inside the line through `origin` with unit `normal`, adds the
// crossing points, and drops points within kSamePointMm of the last kept one.
// The state carries across the runs a polygon is split into, so clipping the
// runs one after another gives the same points as clipping the whole.
struct HalfPlaneClip {
    QPointF origin;
    QPointF normal;
    double distance = 0;
    QPointF previous;
    double previousHeight = 0;
    std::optional<QPointF> lastKept;

    double height(QPointF q) const { return dot(q - origin, normal) - distance; }

    // Feeds one point; returns whether it was kept unchanged with nothing
    // added before it.
    bool feed(QPointF current, std::vector<QPointF>& out) {
        const double currentHeight = height(current);
        bool onlyCurrent = true;
        const auto add = [&](QPointF p) {
            if (!lastKept || clearlyApart(*lastKept, p) ||
                pointDistance(*lastKept, p) > kSamePointMm) {
                out.push_back(p);
                lastKept = p;
                return true;
            }
            return false;
        };
        if ((previousHeight >= 0) != (currentHeight >= 0)) {
            onlyCurrent = !add(previous + (current - previous) *
                                              (previousHeight / (previousHeight - currentHeight)));
        }
        const bool kept = currentHeight >= 0 && add(current);
        previous = current;
        previousHeight = currentHeight;
        return kept && onlyCurrent;
    }
};

// A box and the first and last points of a stretch of the polygon; empty
// when the stretch holds no points.
struct InsetBox {
    bool empty = true;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    QPointF first, last;

    static InsetBox of(const std::vector<QPointF>& points) {
        InsetBox box;
        if (points.empty()) {
            return box;
        }
        box.empty = false;
        box.first = points.front();
        box.last = points.back();
        box.minX = box.maxX = points.front().x();
        box.minY = box.maxY = points.front().y();
        for (QPointF p : points) {
            box.minX = std::min(box.minX, p.x());
            box.maxX = std::max(box.maxX, p.x());
            box.minY = std::min(box.minY, p.y());
            box.maxY = std::max(box.maxY, p.y());
        }
        return box;
    }

    static InsetBox join(const InsetBox& a, const InsetBox& b) {
        if (a.empty || b.empty) {
            return a.empty ? b : a;
        }
        InsetBox box = a;
        box.minX = std::min(a.minX, b.minX);
        box.minY = std::min(a.minY, b.minY);
        box.maxX = std::max(a.maxX, b.maxX);
        box.maxY = std::max(a.maxY, b.maxY);
        box.last = b.last;
        return box;
    }

    // Whether every point lies clearly inside the clip, by a margin far above
    // the rounding of its height: such points are kept as they are.
    bool clearlyInside(const HalfPlaneClip& clip) const {
        const double scale =
            1 + std::abs(clip.distance) + std::abs(clip.origin.x()) + std::abs(clip.origin.y()) +
            std::max({std::abs(minX), std::abs(maxX), std::abs(minY), std::abs(maxY)});
        const double x = clip.normal.x() >= 0 ? minX : maxX;
        const double y = clip.normal.y() >= 0 ? minY : maxY;
        return clip.height(QPointF(x, y)) > 1e-9 * scale;
    }
};

// The polygon as fixed slots of short runs under a binary tree of boxes, so
// a clip finds the few runs its line cuts without looking at the others.
class InsetRuns {
  public:
    explicit InsetRuns(const std::vector<QPointF>& points) {
        constexpr std::size_t kRunLength = 32;
        const std::size_t runCount =
            std::max<std::size_t>(1, (points.size() + kRunLength - 1) / kRunLength);
        while (leaves_ < runCount) {
            leaves_ *= 2;
        }
        runs_.resize(leaves_);
        for (std::size_t r = 0; r < runCount; ++r) {
            const auto from = static_cast<std::ptrdiff_t>(std::min(points.size(), r * kRunLength));
            const auto to =
                static_cast<std::ptrdiff_t>(std::min(points.size(), (r + 1) * kRunLength));
            runs_[r].assign(points.begin() + from, points.begin() + to);
        }
        boxes_.resize(2 * leaves_);
        for (std::size_t r = 0; r < leaves_; ++r) {
            boxes_[leaves_ + r] = InsetBox::of(runs_[r]);
        }
        for (std::size_t node = leaves_ - 1; node >= 1; --node) {
            boxes_[node] = InsetBox::join(boxes_[2 * node], boxes_[2 * node + 1]);
        }
        count_ = points.size();
    }

    std::size_t size() const { return count_; }

    // Clips every point in order, as one pass over the whole polygon would.
    void clip(HalfPlaneClip& clip) {
        clip.previous = boxes_[1].last;
        clip.previousHeight = clip.height(clip.previous);
        changed_.clear();
        visit(1, clip);
        for (std::size_t r : changed_) {
            refresh(r);
        }
    }

    // As dedupeContour: a last point on the first one closes nothing.
    void dropClosingPoint() {
        if (count_ < 2 || pointDistance(boxes_[1].first, boxes_[1].last) >= kSamePointMm) {
            return;
        }
        std::size_t node = 1;
        while (node < leaves_) {
            node = boxes_[2 * node + 1].empty ? 2 * node : 2 * node + 1;
        }
        runs_[node - leaves_].pop_back();
        --count_;
        refresh(node - leaves_);
    }

    std::vector<QPointF> points() const {
        std::vector<QPointF> all;
        all.reserve(count_);
        for (const std::vector<QPointF>& run : runs_) {
            all.insert(all.end(), run.begin(), run.end());
        }
        return all;
    }

  private:
    void visit(std::size_t node, HalfPlaneClip& clip) {
        const InsetBox& box = boxes_[node];
        if (box.empty) {
            return;
        }
        // Kept points are more than kSamePointMm apart, so a stretch inside
        // the line, entered from inside and far enough from the last kept
        // point, comes through whole.
        if (clip.previousHeight >= 0 && box.clearlyInside(clip) &&
            (!clip.lastKept || clearlyApart(*clip.lastKept, box.first) ||
             pointDistance(*clip.lastKept, box.first) > kSamePointMm)) {
            clip.previous = box.last;
            clip.previousHeight = clip.height(box.last);
            clip.lastKept = box.last;
            return;
        }
        if (node < leaves_) {
            visit(2 * node, clip);
            visit(2 * node + 1, clip);
            return;
        }
        std::vector<QPointF>& run = runs_[node - leaves_];
        std::vector<QPointF> clipped;
        clipped.reserve(run.size() + 2);
        for (QPointF p : run) {
            clip.feed(p, clipped);
        }
        count_ = count_ - run.size() + clipped.size();
        run = std::move(clipped);
        changed_.push_back(node - leaves_);
    }

    void refresh(std::size_t r) {
        std::size_t node = leaves_ + r;
        boxes_[node] = InsetBox::of(runs_[r]);
        for (node /= 2; node >= 1; node /= 2) {
            boxes_[node] = InsetBox::join(boxes_[2 * node], boxes_[2 * node + 1]);
        }
    }

    std::size_t leaves_ = 1;
    std::size_t count_ = 0;
    std::vector<std::vector<QPointF>> runs_;
    std::vector<InsetBox> boxes_;
    std::vector<std::size_t> changed_;
};

}  // namespace

// Clips the polygon by the inward offset line of each edge in turn. Only the
// runs of points an edge's line cuts are clipped point by point; stretches
// wholly inside the line are passed on untouched, so a ring costs about its
// number of points times a logarithm. The result matches clipping every point
// against every edge: the untouched stretches are exactly the points that
// clip would keep.
std::vector<QPointF> insetConvexPocketPolygon(const std::vector<QPointF>& polygon,
                                              double distance) {
    const double s = sign(signedArea(polygon));
    const std::size_t n = polygon.size();
    std::optional<InsetRuns> runs;
    for (std::size_t i = 0; i < n && (!runs || runs->size() > 0); ++i) {
        const QPointF origin = polygon[i];
        const QPointF delta = polygon[(i + 1) % n] - origin;
        const double length = std::hypot(delta.x(), delta.y());
        if (length <= kCoincidentMm) {
            continue;
        }
        HalfPlaneClip clip{
            origin, QPointF(-delta.y(), delta.x()) * (s / length), distance, {}, 0, std::nullopt};
        if (!runs) {
            // The input may hold repeated points, so every point goes
            // through the first clip before stretches can be passed on whole.
            clip.previous = polygon.back();
            clip.previousHeight = clip.height(clip.previous);
            std::vector<QPointF> kept;
            for (QPointF p : polygon) {
                clip.feed(p, kept);
            }
            runs.emplace(kept);
        } else {
            runs->clip(clip);
        }
        runs->dropClosingPoint();
    }
    return runs ? runs->points() : polygon;
}

namespace {

// The line of one edge moved inwards: the inside lies to the left of
// `direction` (a unit vector), the polygon running with positive area.
struct OffsetLine {
    QPointF anchor;
    QPointF direction;

    double side(QPointF q) const { return cross(direction, q - anchor); }
    bool excludes(QPointF q) const { return side(q) < -kOffsetLineSlackMm; }
};

QPointF meet(const OffsetLine& a, const OffsetLine& b) {
    const double t = cross(b.anchor - a.anchor, b.direction) / cross(a.direction, b.direction);
    return a.anchor + a.direction * t;
}

}  // namespace

// The edges of a convex polygon come sorted by direction, so one pass with a
// double-ended queue of lines finds the intersection of their half-planes.
std::vector<QPointF> insetConvexPolygonByHalfPlanes(const std::vector<QPointF>& polygon,
                                                    double distance) {
    std::vector<QPointF> ccw = polygon;
    if (signedArea(ccw) < 0) {
        std::reverse(ccw.begin(), ccw.end());
    }
    const std::size_t n = ccw.size();
    std::vector<OffsetLine> lines;
    lines.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const QPointF delta = ccw[(i + 1) % n] - ccw[i];
        const double length = norm(delta);
        if (length <= kCoincidentMm) {
            continue;
        }
        const QPointF direction = delta / length;
        lines.push_back({ccw[i] + QPointF(-direction.y(), direction.x()) * distance, direction});
    }
    if (lines.size() < 3) {
        return {};
    }
    // Start at a corner, so that a run of parallel edges is not split
    // between the two ends of the queue.
    const auto corner = [&lines](std::size_t i) {
        const OffsetLine& before = lines[(i + lines.size() - 1) % lines.size()];
        return std::abs(cross(before.direction, lines[i].direction)) > kParallelSine;
    };
    std::size_t start = 0;
    while (start < lines.size() && !corner(start)) {
        ++start;
    }
    if (start == lines.size()) {
        return {};
    }
    std::rotate(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(start), lines.end());

    std::deque<OffsetLine> kept;
    const auto lastCorner = [&kept] { return meet(kept[kept.size() - 1], kept[kept.size() - 2]); };
    const auto firstCorner = [&kept] { return meet(kept[0], kept[1]); };
    for (const OffsetLine& line : lines) {
        while (kept.size() > 1 && line.excludes(lastCorner())) {
            kept.pop_back();
        }
        while (kept.size() > 1 && line.excludes(firstCorner())) {
            kept.pop_front();
        }
        if (!kept.empty() &&
            std::abs(cross(line.direction, kept.back().direction)) <= kParallelSine) {
            if (dot(line.direction, kept.back().direction) < 0) {
                return {};  // facing half-planes that no longer overlap
            }
            if (!line.excludes(kept.back().anchor)) {
                continue;  // the kept line is the stricter one
            }
            kept.pop_back();
        }
        kept.push_back(line);
    }
    while (kept.size() > 2 && kept.front().excludes(lastCorner())) {
        kept.pop_back();
    }
    while (kept.size() > 2 && kept.back().excludes(firstCorner())) {
        kept.pop_front();
    }
    if (kept.size() < 3) {
        return {};
    }
    PocketRing ring;
    ring.reserve(kept.size());
    for (std::size_t k = 0; k < kept.size(); ++k) {
        const QPointF p = meet(kept[k], kept[(k + 1) % kept.size()]);
        if (ring.empty() || pointDistance(ring.back(), p) > kSamePointMm) {
            ring.push_back(p);
        }
    }
    while (ring.size() > 1 && pointDistance(ring.back(), ring.front()) <= kSamePointMm) {
        ring.pop_back();
    }
    // Half-planes with no common point can leave a queue whose corners turn
    // the wrong way.
    if (ring.size() < 3 || !(signedArea(ring) > 0) || !isConvexPocketPolygon(ring)) {
        return {};
    }
    return ring;
}

namespace {

// Whether every vertex strictly between i and j (an index up to n, taken
// modulo n) lies within `tolerance` of the chord from vertex i to vertex j.
bool chordKeepsVertices(const PocketRing& ring, std::size_t i, std::size_t j, double tolerance) {
    const QPointF a = ring[i];
    const QPointF chord = ring[j % ring.size()] - a;
    const double length = norm(chord);
    if (length <= kSamePointMm) {
        return false;
    }
    for (std::size_t k = i + 1; k < j; ++k) {
        if (std::abs(cross(chord, ring[k] - a)) > tolerance * length) {
            return false;
        }
    }
    return true;
}

// The ring with the vertices dropped that lie within `tolerance` of the
// chord between the vertices kept on either side. The first vertex stays.
// A convex ring stays convex, lies inside the original and comes within
// `tolerance` of every point of it.
PocketRing thinConvexRing(const PocketRing& ring, double tolerance) {
    const std::size_t n = ring.size();
    if (n <= 3) {
        return ring;
    }
    PocketRing thinned{ring.front()};
    std::size_t i = 0;
    while (true) {
        std::size_t j = i + 1;
        while (j < n && j + 1 - i <= kMaxThinnedRun &&
               chordKeepsVertices(ring, i, j + 1, tolerance)) {
            ++j;
        }
        if (j >= n) {
            break;
        }
        thinned.push_back(ring[j]);
        i = j;
    }
    return thinned.size() >= 3 ? thinned : ring;
}

// The level inside a convex ring: its inset by `distance`, thinned when
// asked and oriented; empty once the inset has no usable area.
std::vector<PocketRing> insetConvexLevel(const PocketRing& ring, double distance, bool clockwise,
                                         bool thin = true) {
    PocketRing inset = insetConvexPolygonByHalfPlanes(ring, distance);
    if (thin) {
        inset = thinConvexRing(inset, kRingChordToleranceMm);
    }
    if (inset.size() < 3 || !hasUsableArea(inset)) {
        return {};
    }
    return {oriented(std::move(inset), clockwise)};
}

}  // namespace

bool segmentFullyValid(QPointF a, QPointF b, const PointPredicate& predicate, double sampleStepMm) {
    const double length = pointDistance(a, b);
    if (length <= kSamePointMm) {
        return false;
    }
    const auto n = static_cast<long long>(std::max(std::ceil(length / sampleStepMm), 2.0));
    for (long long i = 0; i <= n; ++i) {
        PlanningProgress::pulse();
        if (!predicate(a + (b - a) * (static_cast<double>(i) / n))) {
            return false;
        }
    }
    return true;
}

bool contourFullyValid(const std::vector<QPointF>& points, const PointPredicate& predicate) {
    if (points.size() < 2) {
        return false;
    }
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (!segmentFullyValid(points[i], points[(i + 1) % points.size()], predicate)) {
            return false;
        }
    }
    return true;
}

std::vector<PocketRing> offsetPocketLoops(const std::vector<QPointF>& boundary, bool clockwise,
                                          double clearance, double stepover) {
    if (isConvexPocketPolygon(boundary)) {
        PocketRing inset = insetConvexPocketPolygon(boundary, clearance);
        if (inset.size() < 3 || !hasUsableArea(inset)) {
            return {};
        }
        return {oriented(std::move(inset), clockwise)};
    }
    const std::vector<QPointF> offset = offsetPolygonMitred(boundary, -clearance);
    if (offset.size() < 3) {
        return {};
    }
    const double tolerance = std::clamp(0.2 * stepover, 0.05, 1.0);
    std::vector<PocketRing> loops =
        cleanContourSelfIntersectionLoops(offset, boundary, true, tolerance);
    if (loops.empty()) {
        loops.push_back(dedupeContour(offset));
    }
    const PolygonEdgeIndex index(boundary);
    const auto valid = [&boundary, &index, clearance](QPointF p) {
        return insideAtClearance(boundary, index, p, clearance);
    };
    const double pruneLength = std::clamp(0.08 * stepover, 0.02, 0.25);
    std::vector<PocketRing> rings;
    for (PocketRing& loop : loops) {
        if (loop.size() >= 2 && pointDistance(loop.front(), loop.back()) < kSamePointMm) {
            loop.pop_back();
        }
        PocketRing ring =
            optimizeLinearPolyline(pruneTinySegmentsClosed(loop, pruneLength), true, 0.04, 0.001);
        if (ring.size() < 3 || !contourFullyValid(ring, valid) || !hasUsableArea(ring)) {
            continue;
        }
        rings.push_back(oriented(std::move(ring), clockwise));
    }
    std::stable_sort(rings.begin(), rings.end(), [](const PocketRing& a, const PocketRing& b) {
        return std::abs(signedArea(a)) > std::abs(signedArea(b));
    });
    return rings;
}

std::optional<std::size_t> bestPocketSpiralParentChain(const std::vector<PocketRingChain>& chains,
                                                       const PocketRing& ring) {
    if (chains.empty() || ring.size() < 3) {
        return std::nullopt;
    }
    const QPointF centroid = polygonCentroid(ring);
    std::optional<std::size_t> best;
    double bestArea = 0;
    for (std::size_t i = 0; i < chains.size(); ++i) {
        if (chains[i].empty()) {
            continue;
        }
        const PocketRing& last = chains[i].back();
        if (!pointInPolygonOrOnEdge(last, centroid)) {
            continue;
        }
        const double area = std::abs(signedArea(last));
        if (!best || area < bestArea) {
            best = i;
            bestArea = area;
        }
    }
    return best;
}

std::vector<PocketRingChain> buildPocketSpiralRingChains(
    const std::vector<std::vector<PocketRing>>& levels) {
    std::vector<PocketRingChain> finished;
    if (levels.empty()) {
        return finished;
    }
    std::vector<PocketRingChain> active;
    for (const PocketRing& ring : levels.front()) {
        active.push_back({ring});
    }
    for (std::size_t level = 1; level < levels.size(); ++level) {
        std::map<std::size_t, std::vector<const PocketRing*>> children;
        std::vector<const PocketRing*> orphans;
        for (const PocketRing& ring : levels[level]) {
            if (const auto parent = bestPocketSpiralParentChain(active, ring)) {
                children[*parent].push_back(&ring);
            } else {
                orphans.push_back(&ring);
            }
        }
        std::vector<PocketRingChain> next;
        for (std::size_t i = 0; i < active.size(); ++i) {
            const auto found = children.find(i);
            if (found == children.end()) {
                finished.push_back(std::move(active[i]));
                continue;
            }
            // The last child takes the parent chain over; only the others
            // copy it, so a chain that never splits is never copied.
            const std::vector<const PocketRing*>& kids = found->second;
            for (std::size_t c = 0; c < kids.size(); ++c) {
                PocketRingChain branch = c + 1 < kids.size() ? active[i] : std::move(active[i]);
                branch.push_back(*kids[c]);
                next.push_back(std::move(branch));
            }
        }
        for (const PocketRing* orphan : orphans) {
            next.push_back({*orphan});
        }
        active = std::move(next);
    }
    for (PocketRingChain& chain : active) {
        finished.push_back(std::move(chain));
    }
    std::stable_sort(finished.begin(), finished.end(),
                     [](const PocketRingChain& a, const PocketRingChain& b) {
                         return std::abs(signedArea(a.front())) > std::abs(signedArea(b.front()));
                     });
    return finished;
}

std::size_t nearestPointIndex(const std::vector<QPointF>& points, QPointF p) {
    std::size_t best = 0;
    double bestSquared = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const QPointF d = points[i] - p;
        const double squared = d.x() * d.x() + d.y() * d.y();
        if (i == 0 || squared < bestSquared) {
            best = i;
            bestSquared = squared;
        }
    }
    return best;
}

std::vector<QPointF> connectPocketSpiralRings(const std::vector<PocketRing>& rings,
                                              const PointPredicate& predicate, double stepover) {
    const double startStep = std::max(0.5 * stepover, 0.2);
    std::vector<QPointF> polyline;
    auto append = [&polyline](QPointF p) {
        if (polyline.empty() || pointDistance(polyline.back(), p) > kSamePointMm) {
            polyline.push_back(p);
        }
    };
    std::optional<QPointF> reference;
    for (const PocketRing& ring : rings) {
        if (ring.size() < 3) {
            continue;
        }
        const bool firstRing = !reference.has_value();
        const QPointF centroid = polygonCentroid(ring);
        const std::vector<QPointF> rotated = rotateClosedContour(
            ring, static_cast<long long>(nearestPointIndex(ring, reference.value_or(centroid))));
        if (rotated.empty()) {
            continue;
        }
        if (firstRing && predicate(centroid) &&
            segmentFullyValid(centroid, rotated.front(), predicate, startStep)) {
            // Enter in the middle of the innermost ring and move out to it.
            append(centroid);
        }
        for (QPointF p : rotated) {
            append(p);
        }
        append(rotated.front());
        reference = rotated.front();
    }
    return polyline;
}

namespace {

// The planning time of one level of a pocket that is not convex: the offset
// of the outline into rings, and the samples of the rings' clearance test.
double spiralLevelWorkNs(double ringLengthMm, double points) {
    return ringLengthMm / kRingSampleStepMm * PlanningBudget::kRingSampleNs +
           points * PlanningBudget::kRingPointNs;
}

}  // namespace

double spiralPocketWorkEstimateNs(const std::vector<QPointF>& boundary, double firstClearance,
                                  double stepover) {
    if (boundary.size() < 3 || !(stepover > 0) || isConvexPocketPolygon(boundary)) {
        return 0;
    }
    // A pocket holds about as many levels as its area over its outline's
    // length (its half width, for a stroke) holds stepovers; each is offset
    // from the whole outline into rings about as long, sampled along their
    // length for their clearance.
    const double outline =
        polylineLength(boundary) + pointDistance(boundary.back(), boundary.front());
    const double halfWidth = std::abs(signedArea(boundary)) / outline;
    const double levels =
        std::min<double>(kMaxSpiralLevels, std::floor((halfWidth - firstClearance) / stepover));
    if (!(levels > 0)) {
        return 0;
    }
    return levels * spiralLevelWorkNs(outline, 2 * static_cast<double>(boundary.size()));
}

ToolpathContours spiralPocketFill(const std::vector<QPointF>& boundary, bool clockwise,
                                  const ShapeItem* shape, double firstClearance, double stepover) {
    ToolpathContours result;
    if (boundary.size() < 3 || !(firstClearance > 0) || !(stepover > 0) ||
        !std::isfinite(firstClearance) || !std::isfinite(stepover)) {
        return result;
    }
    const bool rectangle = shape != nullptr && dynamic_cast<const RectItem*>(shape) != nullptr;
    const QRectF bounds = boundsOfPoints(boundary);
    const double diagonal = std::hypot(bounds.width(), bounds.height());
    // The inset of a convex polygon by two distances in turn is its inset by
    // their sum, so each ring of a convex pocket after the first comes from
    // the ring before it, at the cost of that ring's few points rather than
    // the whole outline's. The ring is inset by the stepover less the
    // thinning tolerance, so that after thinning it lies between that and a
    // full stepover inside the ring before. The first ring, next to the wall,
    // is the exact inset of the outline.
    const bool convex = !rectangle && isConvexPocketPolygon(boundary);
    // A convex pocket whose middle lies more than two stepovers beyond the
    // deepest ring the level limit allows keeps that middle uncut however
    // the rings turn out, so it goes to the raster fill at once.
    if (convex && !insetConvexLevel(boundary, firstClearance + (kMaxSpiralLevels + 2) * stepover,
                                    clockwise, false)
                       .empty()) {
        return result;
    }
    // So does a rectangle that still has a ring past the level limit: its
    // rings would stop there around an uncut middle.
    if (rectangle &&
        !rectangleLevel(*shape, firstClearance + kMaxSpiralLevels * stepover).empty()) {
        return result;
    }
    const PolygonEdgeIndex index(boundary);
    const PointPredicate valid = [&boundary, &index, firstClearance](QPointF p) {
        return insideAtClearance(boundary, index, p, firstClearance);
    };

    const auto levelAt = [&](double clearance) {
        return rectangle ? rectangleLevel(*shape, clearance)
                         : offsetPocketLoops(boundary, clockwise, clearance, stepover);
    };
    if (!convex && !rectangle) {
        PlanningBudget::expect(spiralPocketWorkEstimateNs(boundary, firstClearance, stepover));
    }
    std::vector<std::vector<PocketRing>> levels;
    double clearance = firstClearance;
    bool ranOutOfRings = false;
    for (int k = 0; k < kMaxSpiralLevels && !(clearance > diagonal); ++k) {
        std::vector<PocketRing> level =
            !convex          ? levelAt(clearance)
            : levels.empty() ? insetConvexLevel(boundary, firstClearance, clockwise, false)
                             : insetConvexLevel(levels.back().front(),
                                                stepover - kRingChordToleranceMm, clockwise);
        if (level.empty()) {
            ranOutOfRings = true;
            break;
        }
        // The level's rings are kept; a level of a pocket that is neither
        // convex nor a rectangle is offset from the whole outline.
        double points = 0;
        for (const PocketRing& ring : level) {
            points += static_cast<double>(ring.size());
        }
        if (convex || rectangle) {
            PlanningBudget::take(points * PlanningBudget::kRingPointNs, points);
        } else {
            double length = 0;
            for (const PocketRing& ring : level) {
                length += polylineLength(ring) + pointDistance(ring.back(), ring.front());
            }
            PlanningBudget::take(
                spiralLevelWorkNs(length, points + static_cast<double>(boundary.size())), points);
        }
        levels.push_back(std::move(level));
        clearance += stepover;
    }
    if (levels.empty()) {
        return result;
    }
    // A rectangle's rings that fill the level limit end there: the ring after
    // the last, checked above, is empty.
    if (rectangle && levels.size() == static_cast<std::size_t>(kMaxSpiralLevels)) {
        ranOutOfRings = true;
    }
    if (ranOutOfRings) {
        // The core left inside the last ring may be almost a stepover deep,
        // more than the tool reaches from that ring (a rectangle's middle
        // strip): close in on the deepest clearance that still gives a ring
        // and add it as a last level when it lies more than half a stepover
        // further in.
        const double last = clearance - stepover;
        double low = last;
        double high = clearance;
        std::vector<PocketRing> deepest;
        const PocketRing lastRing = levels.back().front();
        for (int step = 0; step < kCoreBisectionSteps; ++step) {
            const double middle = (low + high) / 2;
            std::vector<PocketRing> level =
                convex ? insetConvexLevel(lastRing, middle - last, clockwise) : levelAt(middle);
            if (level.empty()) {
                high = middle;
            } else {
                low = middle;
                deepest = std::move(level);
            }
        }
        if (!deepest.empty() && low - last > stepover / 2) {
            levels.push_back(std::move(deepest));
        }
    }
    for (PocketRingChain& chain : buildPocketSpiralRingChains(levels)) {
        std::reverse(chain.begin(), chain.end());
        const std::vector<QPointF> connected = connectPocketSpiralRings(chain, valid, stepover);
        if (connected.size() < 2) {
            continue;
        }
        std::vector<QPointF> simplified = optimizeLinearPolyline(connected, false, 0.03, 0.0001);
        if (simplified.size() < 2) {
            continue;
        }
        result.push_back(annotatedContour(std::move(simplified), false));
    }
    if (!rectangle && !result.empty() &&
        !spiralReachesEveryCore(result, boundary, firstClearance, stepover)) {
        result.clear();
    }
    return result;
}

}  // namespace quarv
