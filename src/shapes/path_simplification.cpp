/*
 * Chooses which points of a path to keep and applies that choice to a PathItem. The selecting
 * functions return ascending indices into their input points, so corner radii and linked segments
 * can follow the same list. Clamped settings give a distance threshold and, for some methods, a
 * target count: the greedy methods remove the least-scored point step by step, the RDP method
 * keeps points that stand out from a chord, and the contour method runs RDP between anchors and
 * then thins. The PathItem part saves the source geometry before the first change and selects from
 * that copy on later calls, so repeated setting changes do not accumulate.
 */
#include "shapes/path_simplification.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <utility>

#include "utils/geo_utils.h"
#include "utils/math.h"
#include "utils/vector2d.h"

namespace quarv {
namespace path_simplification {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Lengths at or below this count as zero, which guards the divisions by leg and chord length in
// the scores. One score also applies it to a doubled triangle area.
constexpr double kPointFloor = 1e-9;

// The inputs of Settings brought into their ranges.
struct Normalized {
    double t;     // strength 0..1
    double ord;   // interpolation order 1..12
    double o;     // order as 0..1
    double cp;    // corner preservation 0..3
    int minimum;  // fewest points a result may have: 3 closed, 2 open
};

// A value that is not a number takes the setting's default.
Normalized normalize(const Settings& s) {
    Normalized n{};
    // The NaN test comes first, so that the clamp only sees real numbers. A percent of 40 gives t
    // = 0.4, and 150 gives 1.
    n.t = std::isnan(s.percent) ? 0 : clampDouble(s.percent / 100, 0, 1);
    n.ord = std::isnan(s.order) ? 4 : clampDouble(s.order, 1, 12);
    // Maps order 1 to 0 and order 12 to 1; the default order 4 gives 3/11, about 0.27.
    n.o = clampDouble((n.ord - 1) / 11, 0, 1);
    n.cp = std::isnan(s.cornerPreservation) ? 1 : clampDouble(s.cornerPreservation, 0, 3);
    n.minimum = s.closed ? 3 : 2;
    return n;
}

// The "keep everything" answer: 0, 1, ..., n - 1. A negative n gives an empty list.
std::vector<int> allIndices(int n) {
    std::vector<int> result(static_cast<std::size_t>(std::max(n, 0)));
    std::iota(result.begin(), result.end(), 0);
    return result;
}

// How many points the greedy and intelligent methods aim to keep.
int targetCount(int n, int minimum, double t) {
    // Interpolates between n at t = 0 and the minimum at t = 1. With n = 100, a minimum of 3 and t
    // = 0.5 the value is 100 - 48.5 = 51.5, which rounds to 52.
    return std::max(minimum, static_cast<int>(std::round(n - (n - minimum) * t)));
}

// Turning angle at B as a fraction of pi: 0 straight on, 1 full reversal.
double turnFraction(QPointF a, QPointF b, QPointF c) {
    // Both legs must have a length above zero, or the cosine below is 0/0. The callers test them
    // against kPointFloor first. The clamp keeps rounding errors from pushing the cosine outside
    // the domain of acos.
    const QPointF u = b - a;
    const QPointF v = c - b;
    const double cosine = clampDouble(dot(u, v) / (norm(u) * norm(v)), -1, 1);
    return clampDouble(std::acos(cosine) / kPi, 0, 1);
}

// Factor, at least 1, by which RDP enlarges the distance of a point that sits on a bend. A right
// angle has a turn fraction of 0.5, so with cp = 1 and ord = 4 the factor is 2 * 0.5^0.25 + 1,
// about 2.68. The list's first and last points and points with a zero-length leg get the neutral
// 1.
double rdpCurvatureBoost(const std::vector<QPointF>& points, int j, double cp, double ord) {
    const int last = static_cast<int>(points.size()) - 1;
    if (j <= 0 || j >= last) {
        return 1;
    }
    // The bend is measured against the direct neighbours in the list and not against the ends of
    // the RDP range, so a point's factor stays the same however the ranges are split.
    const QPointF a = points[static_cast<std::size_t>(j - 1)];
    const QPointF b = points[static_cast<std::size_t>(j)];
    const QPointF c = points[static_cast<std::size_t>(j + 1)];
    if (norm(b - a) <= kPointFloor || norm(c - b) <= kPointFloor) {
        return 1;
    }
    return (1.5 * cp + 0.5) * std::pow(turnFraction(a, b, c), 1 / ord) + 1;
}

// A ring (or open run) of positions from which points are removed one at a
// time: always the eligible one of least score, the lowest position winning
// a tie and a score that is not a number never chosen, until `target` remain
// or the least score exceeds `limit`. Eligible: alive, not locked, with two
// distinct neighbours. Only the two neighbours of a removed point change
// score, so the scores live in an ordered set.
template <typename Score>
std::vector<int> removeLeastScored(int count, bool closed, const std::vector<bool>& locked,
                                   int target, double limit, Score score) {
    // Positions form a doubly linked list in two arrays, with -1 for "no neighbour". Removing a
    // point relinks its neighbours without moving any data.
    std::vector<int> prev(static_cast<std::size_t>(count));
    std::vector<int> next(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        prev[static_cast<std::size_t>(i)] = i - 1;
        next[static_cast<std::size_t>(i)] = i + 1 < count ? i + 1 : -1;
    }
    if (closed && count > 0) {
        prev.front() = count - 1;
        next.back() = 0;
    }
    std::vector<bool> alive(static_cast<std::size_t>(count), true);
    // Holds the score under which each position currently sits in the queue, with NaN meaning "not
    // queued". The set can only erase an entry by its exact (score, position) pair, so this must
    // stay in step with the queue.
    std::vector<double> queuedScore(static_cast<std::size_t>(count),
                                    std::numeric_limits<double>::quiet_NaN());
    std::set<std::pair<double, int>> queue;

    auto unqueue = [&](int j) {
        double& s = queuedScore[static_cast<std::size_t>(j)];
        if (!std::isnan(s)) {
            queue.erase({s, j});
            s = std::numeric_limits<double>::quiet_NaN();
        }
    };
    auto enqueue = [&](int j) {
        // The old entry goes first in every case, so a position never has two entries, and one
        // that has lost its eligibility leaves the queue.
        unqueue(j);
        const std::size_t u = static_cast<std::size_t>(j);
        // The ends of an open run have a -1 neighbour and are never queued. Equal neighbours mean
        // that a ring has shrunk to two points, where no triangle is left to score.
        if (!alive[u] || locked[u] || prev[u] < 0 || next[u] < 0 || prev[u] == next[u]) {
            return;
        }
        const double s = score(prev[u], j, next[u]);
        if (!std::isnan(s)) {
            queuedScore[u] = s;
            queue.insert({s, j});
        }
    };
    for (int j = 0; j < count; ++j) {
        enqueue(j);
    }
    int aliveCount = count;
    while (aliveCount > target && !queue.empty()) {
        // Copied, not referenced, because unqueue(j) destroys this set element. Pairs order by
        // score and then by position, which gives the lowest position on a tie.
        const auto [s, j] = *queue.begin();
        // The front is the smallest score, so once it exceeds the limit no other queued point can
        // qualify. With an infinite limit this never stops the loop, and even infinite scores can
        // be removed.
        if (s > limit) {
            break;
        }
        unqueue(j);
        const std::size_t u = static_cast<std::size_t>(j);
        alive[u] = false;
        --aliveCount;
        const int p = prev[u];
        const int q = next[u];
        // Relinking must come before the two enqueue calls, because they score p and q against
        // their new neighbours. Both are valid positions, since a point with a missing neighbour
        // is never queued.
        next[static_cast<std::size_t>(p)] = q;
        prev[static_cast<std::size_t>(q)] = p;
        enqueue(p);
        enqueue(q);
    }
    std::vector<int> result;
    for (int j = 0; j < count; ++j) {
        if (alive[static_cast<std::size_t>(j)]) {
            result.push_back(j);
        }
    }
    return result;
}

// The greedy methods: remove the least-scored point until the target count or
// the threshold is reached. Ends and forced points are locked.
template <typename Score>
std::vector<int> greedySimplify(const std::vector<QPointF>& points, const Settings& s,
                                Score score) {
    const Normalized nz = normalize(s);
    const int n = static_cast<int>(points.size());
    const int target = targetCount(n, nz.minimum, nz.t);
    // Nothing to remove, for example at strength 0 where the target equals n. Past this point n is
    // at least 3, so front() and back() below are valid.
    if (n <= nz.minimum || target >= n) {
        return allIndices(n);
    }
    // Target and threshold both apply, and removal ends at whichever is met first. A high strength
    // may therefore leave more points than the target if the remaining scores are above the
    // threshold.
    const double threshold = resolvedSimplificationThresholdMm(points, nz.t, s.maxErrorMm);
    std::vector<bool> locked(static_cast<std::size_t>(n), false);
    // Index 0 is locked for closed paths too, so a ring keeps its starting point.
    locked.front() = true;
    if (!s.closed) {
        locked.back() = true;
    }
    for (int f : s.forced) {
        if (f >= 0 && f < n) {
            locked[static_cast<std::size_t>(f)] = true;
        }
    }
    return removeLeastScored(n, s.closed, locked, target, threshold, [&](int i, int j, int k) {
        return score(points[static_cast<std::size_t>(i)], points[static_cast<std::size_t>(j)],
                     points[static_cast<std::size_t>(k)], nz.ord, nz.cp);
    });
}

// Score of entry i of a kept list W: +inf for the ends of an open run,
// otherwise the point score against its neighbours in W.
double closePointImportanceScore(const std::vector<QPointF>& points, const std::vector<int>& w,
                                 int i, bool closed, double cp, double ord) {
    const int len = static_cast<int>(w.size());
    if (!closed && (i == 0 || i == len - 1)) {
        return kInfinity;
    }
    // Neighbours wrap around the list: in a closed list of 5, entry 0 lies between entries 4 and
    // 1. The wrap has no effect on open runs, whose ends have already returned.
    const int before = i == 0 ? len - 1 : i - 1;
    const int after = (i + 1) % len;
    return pointSimplificationScore(
        points[static_cast<std::size_t>(w[static_cast<std::size_t>(before)])],
        points[static_cast<std::size_t>(w[static_cast<std::size_t>(i)])],
        points[static_cast<std::size_t>(w[static_cast<std::size_t>(after)])], ord, cp);
}

// Removes the least important unprotected entries of L until `target` remain.
std::vector<int> thinIntelligentKeepIndices(const std::vector<QPointF>& points,
                                            const std::vector<int>& kept, bool closed,
                                            const std::set<int>& protectedIndices, int target,
                                            double cp, double ord) {
    const int minimum = closed ? 3 : 2;
    target = std::max(target, minimum);
    const int len = static_cast<int>(kept.size());
    // When the protected points alone fill the target, the list is returned whole and not thinned
    // part of the way, so the result can be longer than the target.
    if (target >= len || static_cast<int>(protectedIndices.size()) >= target) {
        return kept;
    }
    std::vector<bool> locked(static_cast<std::size_t>(len));
    for (int i = 0; i < len; ++i) {
        // removeLeastScored works on positions in `kept`, while protection is given as point
        // indices, so it is translated here. The score callback and the final loop translate
        // positions back in the same way.
        locked[static_cast<std::size_t>(i)] =
            protectedIndices.count(kept[static_cast<std::size_t>(i)]) > 0;
    }
    const std::vector<int> positions =
        removeLeastScored(len, closed, locked, target, kInfinity, [&](int i, int j, int k) {
            return pointSimplificationScore(
                points[static_cast<std::size_t>(kept[static_cast<std::size_t>(i)])],
                points[static_cast<std::size_t>(kept[static_cast<std::size_t>(j)])],
                points[static_cast<std::size_t>(kept[static_cast<std::size_t>(k)])], ord, cp);
        });
    if (static_cast<int>(positions.size()) < minimum) {
        return kept;
    }
    std::vector<int> result;
    result.reserve(positions.size());
    for (int p : positions) {
        result.push_back(kept[static_cast<std::size_t>(p)]);
    }
    return result;
}

// Finds the points at which the contour is split before RDP: the forced ones, sharp turns, and
// moderate turns that also score high enough. The ends of an open path are not tested here; the
// caller adds them.
std::vector<int> intelligentContourAnchorIndices(const std::vector<QPointF>& points,
                                                 const Settings& s, const Normalized& nz,
                                                 double epsilon) {
    const int n = static_cast<int>(points.size());
    std::set<int> anchors;
    for (int f : s.forced) {
        if (f >= 0 && f < n) {
            anchors.insert(f);
        }
    }
    // Higher corner preservation lowers both limits and so yields more anchors. With cp = 1 and
    // order 4, c is 1/3 and o about 0.27: the score limit is about 0.31 * epsilon and the angle
    // limit about 23 degrees.
    const double c = clampDouble(nz.cp / 3, 0, 1);
    const double minScore = std::max(0.001, epsilon * ((1 - c) * 0.22 + 0.16));
    const double minAngle = degToRad(30 - 16 * c - 6 * nz.o);
    const double sharpAngle = degToRad(70);
    const int first = s.closed ? 0 : 1;
    const int last = s.closed ? n - 1 : n - 2;
    for (int i = first; i <= last; ++i) {
        // Adding n before the modulo keeps the index from going negative at i = 0, where the
        // previous point on a ring is n - 1.
        const QPointF a = points[static_cast<std::size_t>((i - 1 + n) % n)];
        const QPointF b = points[static_cast<std::size_t>(i)];
        const QPointF cpt = points[static_cast<std::size_t>((i + 1) % n)];
        const double turn = turnAngle(a, b, cpt);
        // Written as a negation so that a NaN angle is skipped as well. Straight points and points
        // with a zero-length leg, for which turnAngle returns 0, also end here.
        if (!(turn > 1e-9)) {
            continue;
        }
        if (turn >= sharpAngle ||
            (turn >= minAngle && pointSimplificationScore(a, b, cpt, nz.ord, nz.cp) >= minScore)) {
            anchors.insert(i);
        }
    }
    return {anchors.begin(), anchors.end()};
}

// Indices from `from` forward to `to` around a ring of n points; from == to
// gives the whole ring, n + 1 indices.
std::vector<int> cyclicIndexRun(int from, int to, int n) {
    std::vector<int> run{from};
    int i = from;
    // The step comes before the test, which is what makes from == to walk the whole ring. With n =
    // 5, going from 3 to 1 gives 3, 4, 0, 1. Both ends must lie in 0..n - 1, or the loop never
    // meets `to`.
    do {
        i = (i + 1) % n;
        run.push_back(i);
    } while (i != to);
    return run;
}

}  // namespace

// Distance threshold for strength t in 0..1, scaled to the size of the bounding box with fixed
// lower bounds for small shapes. For a diagonal of 100, lo is 0.02 and hi is 2, so t = 0.5 gives
// 0.02 + 1.98 * 0.5^1.8, about 0.59. The exponent makes the threshold grow slowly at low
// strengths.
double simplificationThresholdMm(const std::vector<QPointF>& points, double t) {
    if (points.empty()) {
        return 0;
    }
    const QRectF b = boundsOfPoints(points);
    const double diagonal = std::hypot(b.width(), b.height());
    const double lo = std::max(0.005, 0.0002 * diagonal);
    const double hi = std::max(0.3, 0.02 * diagonal);
    return lo + (hi - lo) * std::pow(t, 1.8);
}

double resolvedSimplificationThresholdMm(const std::vector<QPointF>& points, double t,
                                         double maxErrorMm) {
    // A positive explicit limit replaces the derived threshold, and t then plays no part. Zero,
    // negative and NaN values all fall through to the derived one.
    if (maxErrorMm > 0) {
        return clampDouble(maxErrorMm, 0.001, 1000);
    }
    return simplificationThresholdMm(points, t);
}

double pointSimplificationScore(QPointF a, QPointF b, QPointF c, double order,
                                double cornerPreservation) {
    // The chord is tested first: if A and C coincide there is no line to measure from, and B
    // scores infinity so that it is among the last to go. Only then does a B lying on a neighbour
    // score 0, which makes it one of the first to go.
    const double chord = norm(c - a);
    if (chord <= kPointFloor) {
        return kInfinity;
    }
    if (norm(b - a) <= kPointFloor || norm(c - b) <= kPointFloor) {
        return 0;
    }
    // The cross product is twice the area of the triangle, so dividing by the chord gives B's
    // distance from the line AC. For (0,0), (1,1), (2,0) h is 1 and the turn fraction 0.5; with
    // order 4 and cornerPreservation 1 the score is 6 * 0.5^0.25 + 1, about 6.05.
    const double h = std::abs(cross(c - a, b - a)) / chord;
    const double tau = turnFraction(a, b, c);
    return h * ((4 * cornerPreservation + 2) * std::pow(tau, 1 / order) + 1);
}

double visvalingamWeightedScore(QPointF a, QPointF b, QPointF c, double order,
                                double cornerPreservation) {
    const double ab = norm(a - b);
    // Unlike in pointSimplificationScore, coinciding neighbours A and C give 0 here too, as do
    // three points in a line. Such points are removed first.
    const double cb = norm(c - b);
    const double ca = norm(c - a);
    if (ab <= kPointFloor || cb <= kPointFloor || ca <= kPointFloor) {
        return 0;
    }
    const double area2 = std::abs(cross(b - a, c - a));
    if (area2 <= kPointFloor) {
        return 0;
    }
    const double o = clampDouble((order - 1) / 11, 0, 1);
    const double cosine = clampDouble(dot(a - b, c - b) / (ab * cb), -1, 1);
    const double alpha = clampDouble(std::acos(cosine) / kPi, 0, 1);
    // Twice the area over the chord is the height of B above AC, so the score is a weighted length
    // and can be compared with the same distance threshold as the adaptive score.
    return (area2 / ca) * ((2.2 * cornerPreservation + 1.2 + 0.8 * o) * std::pow(alpha, 0.7) + 1);
}

// Turn at B in radians, from 0 for straight on to pi for a full reversal. A leg of no length has
// no direction and gives 0, so callers see duplicate points as straight.
double turnAngle(QPointF a, QPointF b, QPointF c) {
    const QPointF u = b - a;
    const QPointF v = c - b;
    const double lu = norm(u);
    const double lv = norm(v);
    if (lu <= kPointFloor || lv <= kPointFloor) {
        return 0;
    }
    return std::acos(clampDouble(dot(u, v) / (lu * lv), -1, 1));
}

// Ramer-Douglas-Peucker with an explicit stack instead of recursion, so long paths do not deepen
// the call stack. The first and last points are always kept, and the result is ascending because
// it is read from the flags.
std::vector<int> rdpKeepIndices(const std::vector<QPointF>& points, double epsilon,
                                double cornerPreservation, double order) {
    const int count = static_cast<int>(points.size());
    if (count < 3) {
        return allIndices(count);
    }
    const int last = count - 1;
    std::vector<bool> keep(static_cast<std::size_t>(count), false);
    keep.front() = true;
    keep.back() = true;
    // Ranges (start, end) still to split; the last pushed is taken first.
    std::vector<std::pair<int, int>> stack{{0, last}};
    while (!stack.empty()) {
        const auto [s, e] = stack.back();
        stack.pop_back();
        if (e - s <= 1) {
            continue;
        }
        int best = -1;
        double bestValue = 0;
        for (int j = s + 1; j < e; ++j) {
            // The boost lets a bend survive although its plain distance is below epsilon: at
            // epsilon 1, a right angle at distance 0.4 with a boost of 2.68 counts as 1.07 and is
            // kept.
            const double value = distancePointToSegment(points[static_cast<std::size_t>(j)],
                                                        points[static_cast<std::size_t>(s)],
                                                        points[static_cast<std::size_t>(e)]) *
                                 rdpCurvatureBoost(points, j, cornerPreservation, order);
            // NaN values never win, and the strict comparison leaves the lowest index on a tie.
            if (!std::isnan(value) && (best < 0 || value > bestValue)) {
                best = j;
                bestValue = value;
            }
        }
        // No usable point, or none above epsilon: everything strictly between s and e is dropped.
        // Otherwise the range is split at the best point, which becomes an end of both halves.
        if (best < 0 || !(bestValue > epsilon)) {
            continue;
        }
        keep[static_cast<std::size_t>(best)] = true;
        stack.push_back({s, best});
        stack.push_back({best, e});
    }
    std::vector<int> result;
    for (int i = 0; i < count; ++i) {
        if (keep[static_cast<std::size_t>(i)]) {
            result.push_back(i);
        }
    }
    return result;
}

std::vector<int> adaptiveSimplifyIndices(const std::vector<QPointF>& points, const Settings& s) {
    return greedySimplify(points, s, pointSimplificationScore);
}

std::vector<int> visvalingamWhyattSimplifyIndices(const std::vector<QPointF>& points,
                                                  const Settings& s) {
    return greedySimplify(points, s, visvalingamWeightedScore);
}

std::vector<int> rdpSimplifyIndices(const std::vector<QPointF>& points, const Settings& s) {
    const Normalized nz = normalize(s);
    const int n = static_cast<int>(points.size());
    if (n <= nz.minimum) {
        return allIndices(n);
    }
    // The order scales the threshold from 0.8 times at order 1 to 1.2 times at order 12. There is
    // no target count here; the strength acts only through this value.
    const double epsilon = resolvedSimplificationThresholdMm(points, nz.t, s.maxErrorMm) *
                           (0.8 + 0.4 * std::pow(nz.o, 0.6));
    std::set<int> kept;
    for (int f : s.forced) {
        if (f >= 0 && f < n) {
            kept.insert(f);
        }
    }
    if (!s.closed) {
        // Forced points are merged into the result but do not split the run, so they do not change
        // which other points RDP selects.
        for (int i : rdpKeepIndices(points, epsilon, nz.cp, nz.ord)) {
            kept.insert(i);
        }
        return {kept.begin(), kept.end()};
    }
    // A ring is cut open at point 0, and that point is repeated at the end so the closing edge is
    // examined too. The copy has index n, which is not a real point and is filtered out below.
    std::vector<QPointF> run = points;
    run.push_back(points.front());
    for (int i : rdpKeepIndices(run, epsilon, nz.cp, nz.ord)) {
        if (i < n) {
            kept.insert(i);
        }
    }
    kept.insert(0);
    // A ring needs three points. If fewer stand out, the path is left unsimplified.
    if (kept.size() < 3) {
        return allIndices(n);
    }
    return {kept.begin(), kept.end()};
}

std::vector<int> intelligentContourSimplifyIndices(const std::vector<QPointF>& scaledPoints,
                                                   const std::vector<QPointF>& unscaledPoints,
                                                   const Settings& s) {
    const Normalized nz = normalize(s);
    const std::vector<QPointF>& points = scaledPoints;
    const int n = static_cast<int>(points.size());
    const int target = targetCount(n, nz.minimum, nz.t);
    if (n <= nz.minimum || target >= n) {
        return allIndices(n);
    }
    // The factor runs from 0.75 at order 1 to 1.1 at order 12. Geometry is measured on the scaled
    // points; the unscaled ones serve only the RDP fallback further down.
    const double epsilon = resolvedSimplificationThresholdMm(points, nz.t, s.maxErrorMm) *
                           (0.75 + 0.35 * std::pow(nz.o, 0.65));

    std::set<int> anchorSet;
    for (int a : intelligentContourAnchorIndices(points, s, nz, epsilon)) {
        anchorSet.insert(a);
    }
    // Point 0, and the last point of an open path, are always anchors, so the list is never empty
    // and the runs between anchors cover the whole path.
    anchorSet.insert(0);
    if (!s.closed) {
        anchorSet.insert(n - 1);
    }
    const std::vector<int> anchors(anchorSet.begin(), anchorSet.end());

    std::set<int> kept;
    auto addRun = [&](const std::vector<int>& run) {
        if (run.size() <= 2) {
            kept.insert(run.begin(), run.end());
            return;
        }
        std::vector<QPointF> runPoints;
        runPoints.reserve(run.size());
        for (int i : run) {
            runPoints.push_back(points[static_cast<std::size_t>(i)]);
        }
        // RDP returns positions within the run, which are mapped back to point indices.
        // Neighbouring runs share an anchor, and the set absorbs the duplicate.
        for (int position : rdpKeepIndices(runPoints, epsilon, nz.cp, nz.ord)) {
            kept.insert(run[static_cast<std::size_t>(position)]);
        }
    };
    if (!s.closed) {
        for (std::size_t k = 0; k + 1 < anchors.size(); ++k) {
            std::vector<int> run(static_cast<std::size_t>(anchors[k + 1] - anchors[k] + 1));
            std::iota(run.begin(), run.end(), anchors[k]);
            addRun(run);
        }
    } else if (anchors.size() == 1) {
        addRun(cyclicIndexRun(anchors.front(), anchors.front(), n));
    } else {
        // The modulo adds the run from the last anchor across the seam back to the first.
        for (std::size_t k = 0; k < anchors.size(); ++k) {
            addRun(cyclicIndexRun(anchors[k], anchors[(k + 1) % anchors.size()], n));
        }
    }
    kept.insert(anchors.begin(), anchors.end());
    // Too few points can remain on a ring, for example when two anchors have nothing standing out
    // between them. Plain RDP then decides, with its own fallback to all points.
    if (static_cast<int>(kept.size()) < nz.minimum) {
        return rdpSimplifyIndices(unscaledPoints, s);
    }

    std::vector<int> list(kept.begin(), kept.end());
    if (static_cast<int>(list.size()) > target) {
        // Anchors and forced points are exempt from thinning, so a contour with many corners can
        // end up above the target.
        std::set<int> protectedIndices = anchorSet;
        for (int f : s.forced) {
            protectedIndices.insert(f);
        }
        list = thinIntelligentKeepIndices(points, list, s.closed, protectedIndices, target, nz.cp,
                                          nz.ord);
    }
    if (static_cast<int>(list.size()) < nz.minimum) {
        return allIndices(n);
    }
    return list;
}

std::vector<int> pruneCloseSimplifiedPoints(const std::vector<QPointF>& scaledPoints,
                                            const std::vector<int>& kept, const Settings& s,
                                            double minDistanceMm) {
    const Normalized nz = normalize(s);
    // The negated test also turns away a NaN distance. At or below the minimum count nothing may
    // be removed.
    if (!(minDistanceMm > 0) || static_cast<int>(kept.size()) <= nz.minimum) {
        return kept;
    }
    const int n = static_cast<int>(scaledPoints.size());
    std::set<int> protectedIndices(s.forced.begin(), s.forced.end());
    protectedIndices.insert(0);
    if (!s.closed) {
        protectedIndices.insert(n - 1);
    }
    std::vector<int> w = kept;
    auto point = [&](int position) {
        return scaledPoints[static_cast<std::size_t>(w[static_cast<std::size_t>(position)])];
    };
    auto isProtected = [&](int position) {
        return protectedIndices.count(w[static_cast<std::size_t>(position)]) > 0;
    };
    // The entry of the pair (i, j) to remove, or -1 when both are protected.
    auto removalPosition = [&](int i, int j) {
        const bool pi = isProtected(i);
        const bool pj = isProtected(j);
        if (pi && pj) {
            return -1;
        }
        if (pi || pj) {
            return pi ? j : i;
        }
        const double si = closePointImportanceScore(scaledPoints, w, i, s.closed, nz.cp, nz.ord);
        const double sj = closePointImportanceScore(scaledPoints, w, j, s.closed, nz.cp, nz.ord);
        // The less important point goes; on equal scores it is the first of the pair.
        return si > sj ? j : i;
    };
    // Each round removes one point from the closest pair and then measures again, since the
    // removal creates a new neighbour pair. For an open line at 0, 0.6, 1 and 5 with a minimum
    // distance of 1, the pair 0.6 and 1 is closest; both score 0, so 0.6 goes. The gap from 0 to 1
    // is then not below 1, and pruning ends.
    while (static_cast<int>(w.size()) > nz.minimum) {
        const int len = static_cast<int>(w.size());
        // A closed list has one more pair, from its last entry back to the first.
        const int pairs = s.closed ? len : len - 1;
        int bestPair = -1;
        double bestDistance = 0;
        for (int i = 0; i < pairs; ++i) {
            const int j = (i + 1) % len;
            const double distance = norm(point(j) - point(i));
            // Pairs with two protected points must be skipped here. They could otherwise be chosen
            // as the closest again and again, and removalPosition would return -1, which is not a
            // valid position to erase.
            if (!(distance < minDistanceMm) || (isProtected(i) && isProtected(j))) {
                continue;
            }
            if (bestPair < 0 || distance < bestDistance) {
                bestPair = i;
                bestDistance = distance;
            }
        }
        if (bestPair < 0) {
            break;
        }
        const int removal = removalPosition(bestPair, (bestPair + 1) % len);
        w.erase(w.begin() + removal);
    }
    if (static_cast<int>(w.size()) < nz.minimum) {
        return kept;
    }
    return w;
}

// Translates segment ends from source indices to positions in the simplified path. With kept = {0,
// 3, 7}, a segment 7-3 becomes 1-2. Segments that lost an end are dropped.
std::vector<PathLinkSegment> remapLinkedSegmentsAfterSimplification(
    const std::vector<PathLinkSegment>& segments, const std::vector<int>& kept) {
    std::vector<PathLinkSegment> result;
    std::set<std::pair<int, int>> seen;
    auto positionOf = [&](int index) {
        // The binary search requires `kept` to be in ascending order.
        const auto it = std::lower_bound(kept.begin(), kept.end(), index);
        return (it != kept.end() && *it == index) ? static_cast<int>(it - kept.begin()) : -1;
    };
    for (const PathLinkSegment& segment : segments) {
        const int a = positionOf(segment.a);
        const int b = positionOf(segment.b);
        if (a < 0 || b < 0 || a == b) {
            continue;
        }
        // Ends are stored smaller first, so 1-2 and 2-1 count as the same link and only the first
        // is returned.
        const PathLinkSegment remapped{std::min(a, b), std::max(a, b)};
        if (seen.insert({remapped.a, remapped.b}).second) {
            result.push_back(remapped);
        }
    }
    return result;
}

}  // namespace path_simplification

// PathItem's simplification state: the settings, the saved source state and
// the application that always starts again from that source.

void PathItem::ensureSimplificationBackup() {
    touchGeometry();
    // An existing backup is never overwritten. By then basePoints_ may already be simplified, and
    // saving it would lose the real source.
    if (simplificationSourcePoints_ && simplificationSourceCornerRadiiMm_) {
        return;
    }
    simplificationSourcePoints_ = basePoints_;
    simplificationSourceCornerRadiiMm_ = cornerRadiiMm_;
    simplificationSourceLinkedSegments_ = linkedSegments_;
    simplificationSourceScaleX_ = scaleX;
    simplificationSourceScaleY_ = scaleY;
    simplificationSourceClosed_ = closed_;
}

void PathItem::clearSimplification() {
    touchGeometry();
    // The geometry is restored only if the backup has points and one radius for each. Otherwise
    // the current geometry stays, but the backup and the strength are still cleared.
    if (simplificationSourcePoints_ && simplificationSourceCornerRadiiMm_ &&
        !simplificationSourcePoints_->empty() &&
        simplificationSourcePoints_->size() == simplificationSourceCornerRadiiMm_->size()) {
        basePoints_ = *simplificationSourcePoints_;
        cornerRadiiMm_ = *simplificationSourceCornerRadiiMm_;
        linkedSegments_ =
            simplificationSourceLinkedSegments_.value_or(std::vector<PathLinkSegment>{});
        scaleX = simplificationSourceScaleX_.value_or(scaleX);
        scaleY = simplificationSourceScaleY_.value_or(scaleY);
        closed_ = simplificationSourceClosed_.value_or(closed_);
    }
    simplificationSourcePoints_.reset();
    simplificationSourceCornerRadiiMm_.reset();
    simplificationSourceLinkedSegments_.reset();
    simplificationSourceScaleX_.reset();
    simplificationSourceScaleY_.reset();
    simplificationSourceClosed_.reset();
    simplificationPercent_ = 0;
}

void PathItem::applySimplification(double percent, double order) {
    touchGeometry();
    namespace ps = path_simplification;
    // A strength that is not a number means none; an order that is not a
    // number keeps the current one.
    const double applied = std::isnan(percent) ? 0 : clampDouble(percent, 0, 100);
    const double ord =
        std::isnan(order) ? simplificationInterpolationOrder_ : clampDouble(order, 1, 12);
    const double minDistance = clampDouble(simplificationMinDistanceMm_, 0, 10);
    simplificationInterpolationOrder_ = ord;
    // Strength and minimum distance can each thin the path alone, so the source is restored only
    // when both are zero.
    if (!(applied > 0) && !(minDistance > 0)) {
        clearSimplification();
        return;
    }
    ensureSimplificationBackup();
    const std::vector<QPointF> source = *simplificationSourcePoints_;
    const std::vector<double> sourceRadii = *simplificationSourceCornerRadiiMm_;
    const std::vector<PathLinkSegment> sourceSegments =
        simplificationSourceLinkedSegments_.value_or(std::vector<PathLinkSegment>{});
    const int n = static_cast<int>(source.size());
    const int minimum = closed_ ? 3 : 2;
    // The path already has no more points than its minimum, so nothing can be removed and the
    // strength is recorded as 0.
    if (n < minimum + 1) {
        simplificationPercent_ = 0;
        if (applied == 0) {
            clearSimplification();
        }
        return;
    }

    ps::Settings settings;
    settings.closed = closed_;
    settings.percent = applied;
    settings.cornerPreservation = simplificationCornerPreservation_;
    settings.order = ord;
    settings.maxErrorMm = simplificationMaxErrorMm_;
    // Both ends of every linked segment are forced to stay, so the links can be remapped
    // afterwards. Indices outside the source are ignored.
    for (const PathLinkSegment& segment : sourceSegments) {
        for (int index : {segment.a, segment.b}) {
            if (index >= 0 && index < n) {
                settings.forced.insert(index);
            }
        }
    }
    // Points at the item's current scale, so that the contour method and the minimum distance
    // measure the shape as scaled. The other three methods work on the unscaled source.
    std::vector<QPointF> scaled;
    scaled.reserve(source.size());
    for (const QPointF& p : source) {
        scaled.emplace_back(p.x() * scaleX, p.y() * scaleY);
    }

    std::vector<int> kept;
    if (applied > 0) {
        switch (simplificationAlgorithm_) {
            case PathSimplificationAlgorithm::adaptiveCurvature:
                kept = ps::adaptiveSimplifyIndices(source, settings);
                break;
            case PathSimplificationAlgorithm::intelligentContour:
                kept = ps::intelligentContourSimplifyIndices(scaled, source, settings);
                break;
            case PathSimplificationAlgorithm::ramerDouglasPeucker:
                kept = ps::rdpSimplifyIndices(source, settings);
                break;
            case PathSimplificationAlgorithm::visvalingamWhyatt:
                kept = ps::visvalingamWhyattSimplifyIndices(source, settings);
                break;
        }
    } else {
        // At strength 0 the full list goes into pruning, and the minimum distance alone decides
        // what is removed.
        kept.resize(static_cast<std::size_t>(n));
        std::iota(kept.begin(), kept.end(), 0);
    }
    kept = ps::pruneCloseSimplifiedPoints(scaled, kept, settings, minDistance);

    // Nothing was removed and no strength is set, so the item returns to its unsimplified state
    // and the backup is dropped.
    if (applied == 0 && static_cast<int>(kept.size()) == n) {
        clearSimplification();
        return;
    }
    if (static_cast<int>(kept.size()) < minimum) {
        return;
    }
    std::vector<QPointF> points;
    std::vector<double> radii;
    points.reserve(kept.size());
    radii.reserve(kept.size());
    for (int index : kept) {
        const std::size_t u = static_cast<std::size_t>(index);
        // Points come from the unscaled source, since the item keeps its scale separately. A point
        // without a stored radius gets 0.
        points.push_back(source[u]);
        radii.push_back(u < sourceRadii.size() ? sourceRadii[u] : 0.0);
    }
    basePoints_ = std::move(points);
    cornerRadiiMm_ = std::move(radii);
    linkedSegments_ = ps::remapLinkedSegmentsAfterSimplification(sourceSegments, kept);
    simplificationPercent_ = applied;
}

void PathItem::reapplySimplificationIfActive() {
    touchGeometry();
    // The backup is tested as well as the strength, because pruning by minimum distance alone
    // leaves the strength at 0 while a simplification is in effect.
    if (hasSimplificationSource() || simplificationPercent_ > 0) {
        applySimplification(simplificationPercent_, simplificationInterpolationOrder_);
    }
}

void PathItem::setSimplificationInterpolationOrder(double order) {
    touchGeometry();
    if (std::isnan(order)) {
        return;
    }
    // The field is set before reapplying, because reapplySimplificationIfActive passes it on as
    // the order.
    simplificationInterpolationOrder_ = clampDouble(order, 1, 12);
    reapplySimplificationIfActive();
}

void PathItem::setSimplificationCornerPreservation(double value) {
    touchGeometry();
    if (std::isnan(value)) {
        return;
    }
    value = clampDouble(value, 0, 3);
    // A change too small to matter returns early and avoids a full new selection.
    if (std::abs(value - simplificationCornerPreservation_) < 1e-9) {
        return;
    }
    simplificationCornerPreservation_ = value;
    reapplySimplificationIfActive();
}

void PathItem::setSimplificationMaxErrorMm(double value) {
    touchGeometry();
    if (std::isnan(value)) {
        return;
    }
    // Zero is a valid value and means that the threshold is derived from the strength and the size
    // of the path.
    value = clampDouble(value, 0, 1000);
    if (std::abs(value - simplificationMaxErrorMm_) < 1e-9) {
        return;
    }
    simplificationMaxErrorMm_ = value;
    reapplySimplificationIfActive();
}

void PathItem::setSimplificationAlgorithm(PathSimplificationAlgorithm algorithm) {
    touchGeometry();
    if (algorithm == simplificationAlgorithm_) {
        return;
    }
    simplificationAlgorithm_ = algorithm;
    reapplySimplificationIfActive();
}

void PathItem::setSimplificationMinDistanceMm(double value) {
    touchGeometry();
    if (std::isnan(value)) {
        return;
    }
    // Only stored: unlike the setters above, this does not reapply, so the new distance takes
    // effect at the next applySimplification.
    simplificationMinDistanceMm_ = clampDouble(value, 0, 10);
}

void PathItem::setBezierTangentStabilization(double value) {
    touchGeometry();
    if (std::isnan(value)) {
        return;
    }
    bezierTangentStabilization_ = clampDouble(value, 0, 100);
}

}  // namespace quarv
