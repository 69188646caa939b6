/*
 * Decides whether a point or a straight move keeps its clearance from a set of boundary and
 * obstacle polygons, and finds the shortest detour when the straight move does not. The
 * constructor files each polygon's reach in a grid and then uses the point test itself to sift the
 * candidate waypoints. A route is first tried as one segment, then searched over the waypoints,
 * with each leg tested only when the search needs it. The tests that are const still update shared
 * visit marks and remembered answers, so one planner must not be used by two threads at once.
 */
#include "cam/pocket_link_planner.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <utility>

#include "cam/contour_ops.h"
#include "cam/planning_progress.h"
#include "utils/geo_utils.h"
#include "utils/tolerances.h"

namespace quarv {
namespace {

// Boxes are widened by this before they are compared: the box of a level or upright segment has no
// area, and boxes that only touch count as apart.
constexpr double kBoxEpsilon = kCoincidentMm;
// Keeps a route exactly as long as the limit from being refused through rounding.
constexpr double kLengthSlack = 1e-6;
// Added to a polygon's reach beyond its clearance: far more than any
// rounding of the distances that decide a test.
constexpr double kReachSlackMm = 1e-3;

double crossOf(QPointF u, QPointF v) {
    return u.x() * v.y() - u.y() * v.x();
}

QRectF grown(const QRectF& box, double margin) {
    return box.adjusted(-margin, -margin, margin, margin);
}

// Boxes that only touch do not overlap (y grows downwards).
bool boxesOverlap(const QRectF& a, const QRectF& b) {
    // A comparison with NaN is false, so a NaN side never sets two boxes apart by itself.
    return !(a.right() <= b.left() || b.right() <= a.left() || a.bottom() <= b.top() ||
             b.bottom() <= a.top());
}

QRectF segmentBox(QPointF a, QPointF b) {
    return QRectF(QPointF(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                  QPointF(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

// distancePointToSegment squared: compared with a squared margin it gives
// the same answer without a square root per edge.
double squaredDistancePointToSegment(QPointF p, QPointF a, QPointF b) {
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const double lengthSquared = dx * dx + dy * dy;
    double t = 0;
    // A segment of no length keeps t at 0 and is measured as the point `a`. This happens
    // regularly, as a point is tested as the segment from itself to itself.
    if (lengthSquared != 0) {
        t = std::clamp(((p.x() - a.x()) * dx + (p.y() - a.y()) * dy) / lengthSquared, 0.0, 1.0);
    }
    const double ex = p.x() - (a.x() + t * dx), ey = p.y() - (a.y() + t * dy);
    return ex * ex + ey * ey;
}

bool isFinitePoint(QPointF p) {
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

// The box beyond which every point keeps more than the boundary's clearance
// from its edges and lies outside it; not finite for odd input, which every
// test then looks at.
QRectF reachOf(const PocketBoundary& boundary) {
    const QRectF& b = boundary.bounds;
    const double scale = std::max(
        {std::abs(b.left()), std::abs(b.right()), std::abs(b.top()), std::abs(b.bottom())});
    // The last term grows with the coordinates, as their rounding does: at 1000 mm it adds 1e-6
    // mm.
    return grown(
        b, std::max(boundary.clearanceMm, 0.0) + 2 * kBoxEpsilon + kReachSlackMm + 1e-9 * scale);
}

}  // namespace

// The box, the index and the tree are built from the member `polygon`, not from `points`, which
// has been moved from; `polygon` must therefore stay declared before them.
PocketBoundary::PocketBoundary(std::vector<QPointF> points, double clearance)
    : polygon(std::move(points)),
      clearanceMm(clearance),
      bounds(boundsOfPoints(polygon)),
      index(polygon),
      tree(polygon) {}

// Solves p1 + t r = p3 + u s; the segments meet when both t and u lie in 0..1, ends included. For
// (0,0)-(10,0) and (5,-5)-(5,5) the denominator is 100 and both come out as 0.5.
bool segmentsIntersect(QPointF p1, QPointF p2, QPointF p3, QPointF p4) {
    const QPointF r = p2 - p1;
    const QPointF s = p4 - p3;
    const double den = crossOf(r, s);
    if (std::abs(den) >= 1e-12) {
        const double t = crossOf(p3 - p1, s) / den;
        const double u = crossOf(p3 - p1, r) / den;
        return t >= 0 && t <= 1 && u >= 0 && u <= 1;
    }
    // Parallel segments, or one of no length, have no single solution: they count as meeting when
    // an end of one lies practically on the other.
    return distancePointToSegment(p1, p3, p4) < kCoincidentMm ||
           distancePointToSegment(p2, p3, p4) < kCoincidentMm ||
           distancePointToSegment(p3, p1, p2) < kCoincidentMm ||
           distancePointToSegment(p4, p1, p2) < kCoincidentMm;
}

PocketLinkPlanner::PocketLinkPlanner(std::vector<PocketBoundary> obstacles,
                                     std::vector<PocketBoundary> boundaries,
                                     const std::vector<QPointF>& candidatePoints)
    : obstacles_(std::move(obstacles)), boundaries_(std::move(boundaries)) {
    // Boundaries come first and obstacles after them, the numbering that polygonAt undoes.
    std::vector<QRectF> reach;
    reach.reserve(boundaries_.size() + obstacles_.size());
    for (const auto* list : {&boundaries_, &obstacles_}) {
        for (const PocketBoundary& polygon : *list) {
            const bool finite =
                std::all_of(polygon.polygon.begin(), polygon.polygon.end(), isFinitePoint) &&
                std::isfinite(polygon.clearanceMm);
            reach.push_back(finite ? reachOf(polygon)
                                   : QRectF(QPointF(-std::numeric_limits<double>::infinity(), 0),
                                            QPointF(0, 0)));
        }
    }
    // The grid and the marks must be ready before the candidates are sifted, as isPointSafe reads
    // both.
    reach_ = BoxGrid(reach);
    visited_.assign(reach.size(), 0);
    // Exact duplicates go (the first occurrence stays), then unsafe points.
    std::set<std::pair<double, double>> seen;
    std::vector<QPointF> unique;
    for (QPointF p : candidatePoints) {
        PlanningProgress::pulse();
        if (seen.insert({p.x(), p.y()}).second && isPointSafe(p)) {
            unique.push_back(p);
        }
    }
    // Thins the points evenly to at most kMaxWaypoints: two and a half times as many gives a
    // stride of 3.
    const std::size_t stride = std::max<std::size_t>(
        static_cast<std::size_t>(std::ceil(static_cast<double>(unique.size()) / kMaxWaypoints)), 1);
    for (std::size_t i = 0; i < unique.size(); i += stride) {
        waypoints_.push_back(unique[i]);
    }
}

// Tells only whether the segment keeps away from the outline, not on which side of it the segment
// lies. The margin is a little less than the clearance, so that a move running exactly at the
// clearance passes.
bool PocketLinkPlanner::edgesClear(QPointF a, QPointF b, const PocketBoundary& boundary) {
    const double margin = std::max(boundary.clearanceMm - kClearanceSlackMm, 0.0);
    const double marginSquared = margin * margin;
    const QRectF box = grown(segmentBox(a, b), margin + kBoxEpsilon);
    if (!boxesOverlap(box, grown(boundary.bounds, kBoxEpsilon))) {
        return true;
    }
    const std::vector<QPointF>& polygon = boundary.polygon;
    const std::size_t n = polygon.size();
    // The tree looks at few edges far from the box, however fine the
    // outline.
    return boundary.tree.everyEdgeNear(box, [&](std::size_t i) {
        const QPointF c = polygon[i];
        const QPointF d = polygon[(i + 1) % n];
        if (!boxesOverlap(grown(segmentBox(c, d), kBoxEpsilon), box)) {
            return true;
        }
        // The end distances below cannot show a crossing: two 10 mm segments crossing at their
        // middles have every end 5 mm from the other, which would pass a 3 mm margin.
        if (segmentsIntersect(a, b, c, d)) {
            return false;
        }
        // Segments that do not cross are nearest at an end of one of them, so four distances are
        // enough.
        const double nearestSquared = std::min(
            {squaredDistancePointToSegment(a, c, d), squaredDistancePointToSegment(b, c, d),
             squaredDistancePointToSegment(c, a, b), squaredDistancePointToSegment(d, a, b)});
        return !(nearestSquared < marginSquared);
    });
}

bool PocketLinkPlanner::isPointSafe(QPointF p) const {
    if (!isFinitePoint(p)) {
        return false;
    }
    // The last two computed answers are kept, as the same ends are often asked about again. They
    // hold only while the polygons stay unchanged.
    for (const auto& recent : recentPoints_) {
        if (recent && recent->first.x() == p.x() && recent->first.y() == p.y()) {
            return recent->second;
        }
    }
    const bool safe = isPointSafeUncached(p);
    recentPoints_[nextRecent_] = std::make_pair(p, safe);
    nextRecent_ = 1 - nextRecent_;
    return safe;
}

const PocketBoundary& PocketLinkPlanner::polygonAt(std::size_t k) const {
    return k < boundaries_.size() ? boundaries_[k] : obstacles_[k - boundaries_.size()];
}

template <typename Test>
bool PocketLinkPlanner::everyPolygonAlong(QPointF a, QPointF b, Test&& test) const {
    // Marking with a new number for each query saves clearing the marks every time. When the
    // counter wraps to 0, old marks could match again, so they are cleared once. `test` must not
    // start another such query, which would change the number midway.
    if (++visit_ == 0) {
        std::fill(visited_.begin(), visited_.end(), 0);
        visit_ = 1;
    }
    return reach_.everyBoxAlong(a, b, [&](std::size_t k) {
        if (visited_[k] == visit_) {
            return true;
        }
        visited_[k] = visit_;
        return test(k);
    });
}

bool PocketLinkPlanner::isPointSafeUncached(QPointF p) const {
    // A polygon whose reach the point keeps out of holds it not, and keeps
    // its clearance from it.
    bool inside = false;
    const bool clear = everyPolygonAlong(p, p, [&](std::size_t k) {
        const PocketBoundary& polygon = polygonAt(k);
        if (k < boundaries_.size()) {
            // Each boundary around the point flips the answer, so a point within an outer boundary
            // and one nested in it counts as outside.
            if (polygon.index.contains(polygon.polygon, p)) {
                inside = !inside;
            }
            return edgesClear(p, p, polygon);
        }
        return !polygon.index.contains(polygon.polygon, p) && edgesClear(p, p, polygon);
    });
    // A failed test ends the walk early and leaves `inside` half counted, so it means something
    // only when `clear` holds.
    return clear && inside;
}

// With both ends safe and no outline crossed, the whole segment stays on the safe side, so only
// the edges need testing along it. An unsafe end leaves `blocker` at kNoPolygon.
bool PocketLinkPlanner::isSegmentSafe(QPointF a, QPointF b, std::size_t* blocker) const {
    if (blocker != nullptr) {
        *blocker = kNoPolygon;
    }
    return isPointSafe(a) && isPointSafe(b) && everyPolygonAlong(a, b, [&](std::size_t k) {
               if (edgesClear(a, b, polygonAt(k))) {
                   return true;
               }
               if (blocker != nullptr) {
                   *blocker = k;
               }
               return false;
           });
}

bool PocketLinkPlanner::waypointSegmentSafe(std::size_t i, std::size_t j) {
    const std::uint64_t low = std::min(i, j);
    const std::uint64_t high = std::max(i, j);
    // Both directions share one entry: with 10 waypoints, the pairs 7,3 and 3,7 both give 37.
    const std::uint64_t key = low * waypoints_.size() + high;
    if (const auto found = segmentCache_.find(key); found != segmentCache_.end()) {
        return found->second;
    }
    const bool safe = isSegmentSafe(waypoints_[i], waypoints_[j]);
    segmentCache_.emplace(key, safe);
    return safe;
}

// Returns the points from `from` to `to`, both included, or nothing when an end is unsafe or no
// way fits the length. It is an A* search, so the result is the shortest through the kept
// waypoints.
std::optional<std::vector<QPointF>> PocketLinkPlanner::route(QPointF from, QPointF to,
                                                             double maxLength) {
    const double limit = maxLength + kLengthSlack;
    if (pointDistance(from, to) > limit) {
        return std::nullopt;
    }
    if (isSegmentSafe(from, to)) {
        return std::vector<QPointF>{from, to};
    }
    if (!isPointSafe(from) || !isPointSafe(to)) {
        return std::nullopt;
    }
    // Node 0 is `from`, node 1 is `to`, nodes 2.. are the waypoints.
    const std::size_t count = waypoints_.size() + 2;
    auto node = [&](std::size_t k) { return k == 0 ? from : (k == 1 ? to : waypoints_[k - 2]); };
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
    std::vector<double> g(count, kInfinity);
    std::vector<double> estimate(count);
    std::vector<std::size_t> previous(count, kNone);
    std::vector<bool> closed(count, false);
    for (std::size_t k = 0; k < count; ++k) {
        // The straight distance never exceeds the way left, so a node's length is final once it is
        // picked. From (0,0) to (10,0) by (5,5) the score is 14.14, and a limit of 12 leaves that
        // waypoint out.
        estimate[k] = pointDistance(node(k), to);
    }
    g[0] = 0;
    while (true) {
        std::size_t picked = kNone;
        double pickedScore = kInfinity;
        for (std::size_t k = 0; k < count; ++k) {
            if (closed[k] || !std::isfinite(g[k])) {
                continue;
            }
            const double score = g[k] + estimate[k];
            if (score <= limit && score < pickedScore) {
                picked = k;
                pickedScore = score;
            }
        }
        if (picked == kNone) {
            return std::nullopt;
        }
        // The search ends when `to` is picked, not when it is first reached, as a shorter way may
        // still turn up in between.
        if (picked == 1) {
            break;
        }
        closed[picked] = true;
        const QPointF here = node(picked);
        for (std::size_t j = 1; j < count; ++j) {
            if (closed[j]) {
                continue;
            }
            const double candidate = g[picked] + pointDistance(node(j), here);
            // The cheap length checks come before the safety test, which walks the polygons.
            if (!(candidate < g[j]) || candidate + estimate[j] > limit) {
                continue;
            }
            // Only legs between two waypoints are cached, as `from` and `to` change with each
            // call.
            const bool safe = picked >= 2 && j >= 2 ? waypointSegmentSafe(picked - 2, j - 2)
                                                    : isSegmentSafe(here, node(j));
            if (safe) {
                g[j] = candidate;
                previous[j] = picked;
            }
        }
    }
    std::vector<QPointF> path;
    // Walks back from `to`; only the start has no previous node, which ends the loop.
    for (std::size_t k = 1; k != kNone; k = previous[k]) {
        path.push_back(node(k));
    }
    std::reverse(path.begin(), path.end());
    return path;
}

}  // namespace quarv
