#include "cam/clearance_clipping.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <list>
#include <unordered_map>

#include "cam/clipper_grid.h"
#include "cam/contour_ops.h"
#include "cam/planning_budget.h"
#include "cam/polygon_edge_index.h"
#include "utils/geo_utils.h"
#include "utils/tolerances.h"
#include "utils/vector2d.h"

namespace quarv {
namespace {

// How far the clipped run strays from its simplified form: the largest
// distance of a run point from the simplified segment that replaces it. The
// simplified points are a subsequence of the run's points (possibly less
// exact duplicates), which keeps this a single walk.
double simplificationDeviation(const std::vector<QPointF>& run,
                               const std::vector<QPointF>& simplified) {
    double worst = 0;
    std::size_t j = 0;
    for (std::size_t k = 0; k + 1 < simplified.size(); ++k) {
        const QPointF a = simplified[k], b = simplified[k + 1];
        for (; j < run.size() && run[j] != b; ++j) {
            worst = std::max(worst, distancePointToSegment(run[j], a, b));
        }
    }
    return worst;
}

// Clipped runs are wall contours that sit exactly at the clearance; a
// simplification that cuts a corner by more than this moves the tool into
// the wall.
constexpr double kMaxClippedRunDeviationMm = 0.0002;

bool isFinitePoint(QPointF p) {
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

// The fraction of `points` inside or on the edge of `polygon`.
double fractionInsideOrOnEdge(const std::vector<QPointF>& points,
                              const std::vector<QPointF>& polygon) {
    const PolygonEdgeIndex index(polygon);
    const PolygonEdgeTree tree(polygon);
    std::size_t count = 0;
    for (const QPointF& p : points) {
        if (tree.containsOrTouches(polygon, index, p)) {
            ++count;
        }
    }
    return static_cast<double>(count) / static_cast<double>(points.size());
}

// Far more samples than any real segment needs (a 100 m segment takes two
// million); past it the coordinates are absurd, not the job.
constexpr double kMaxSamplesPerSegment = 1e9;

// How many clearance tests a segment makes between two charges to the
// planning budget.
constexpr double kTestsPerCharge = 4096;

// Kept off the steady radius, so that rounding never carries a sample across
// the clearance.
constexpr double kSteadySlackMm = 1e-6;

// The steady radius of the clearance tests of one polygon: valid = on the
// wanted side (inside or outside) and at least `margin` from every edge.
// A valid point at distance d keeps the validity within d - margin; a point
// on the other side within d (no edge can be crossed). Points on the wanted
// side but too near the wall are not skipped.
SteadyRadius steadyRadiusFor(const std::vector<QPointF>& polygon, const PolygonEdgeIndex& index,
                             const PolygonEdgeTree& tree, double margin, bool inside) {
    return [&polygon, &index, &tree, margin, inside](QPointF p, bool valid) -> double {
        if (!std::isfinite(margin)) {
            return 0;
        }
        if (!valid && index.contains(polygon, p) == inside) {
            return 0;
        }
        // The nearest edge, or at least four fifths of it where many
        // edges are almost as near (far inside a round pocket).
        const double distance = tree.distanceAtLeast(polygon, p, 1.25);
        const double radius = (valid ? distance - margin : distance) - kSteadySlackMm;
        return radius > 0 ? radius : 0;
    };
}

// The step at which an edge is sampled for `clearance`.
double clearanceSamplingStep(double clearance) {
    return std::clamp(clearance / 8, 0.05, 0.25);
}

// Segments sampled more often than this have their clearance tests reckoned
// before the first is made: 25 m at the longest step. Shorter ones are left
// out of the reckoning, which only ever counts too few.
constexpr double kReckonedSamples = 1e5;

// The polygon edges the reckoning looks at, at most, for all the segments
// of one clipping (some tens of milliseconds): past them the rest is left
// out.
constexpr double kMaxReckonedEdgeVisits = 1e7;

// The distance between the segments p..q and a..b: 0 when they cross.
double segmentDistance(QPointF p, QPointF q, QPointF a, QPointF b) {
    const auto side = [](QPointF from, QPointF to, QPointF x) {
        return cross(to - from, x - from);
    };
    if (side(a, b, p) * side(a, b, q) < 0 && side(p, q, a) * side(p, q, b) < 0) {
        return 0;
    }
    return std::sqrt(std::min({squaredDistanceToEdge(p, a, b), squaredDistanceToEdge(q, a, b),
                               squaredDistanceToEdge(a, p, q), squaredDistanceToEdge(b, p, q)}));
}

// The fewest tests clipSegmentToClearance makes along a..b at `step` with
// the steady radius of steadyRadiusFor(polygon, ..., margin, inside); 0 for
// a segment of fewer than kReckonedSamples samples. A sample lets the
// sampling skip at most its distance to the polygon's edges, less the
// margin on the wanted side: at most `far`, the larger distance of the
// segment's ends to the one edge that makes it least (a distance to one
// edge is largest at an end). Past a sample's spacing from its ends, a
// segment no edge comes near lies on one side, the side of its middle.
// Each skip costs two tests.
double leastTestsAlong(QPointF a, QPointF b, const std::vector<QPointF>& polygon,
                       const PolygonEdgeIndex& index, double margin, bool inside, double step) {
    const double length = pointDistance(a, b);
    const double count = std::ceil(length / step);
    if (!(count >= kReckonedSamples) || polygon.size() < 3 || !(margin >= 0)) {
        return 0;
    }
    const double spacing = length / count;
    const QPointF from = lerp(a, b, spacing / length);
    const QPointF to = lerp(a, b, 1 - spacing / length);
    double far = std::numeric_limits<double>::infinity();
    bool touched = false;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const QPointF p = polygon[i];
        const QPointF q = polygon[(i + 1) % polygon.size()];
        far = std::min(far, std::sqrt(std::max(squaredDistanceToEdge(a, p, q),
                                               squaredDistanceToEdge(b, p, q))));
        touched = touched || !(segmentDistance(p, q, from, to) > 0);
    }
    if (!std::isfinite(far)) {
        return 0;
    }
    const bool wanted = !touched && index.contains(polygon, lerp(a, b, 0.5)) == inside;
    // On the wanted side, a skip into the stretch from before it counts
    // once at its full reach.
    const double reach = spacing + (wanted ? std::max(far - margin, 0.0) : far);
    const double span = wanted ? length - 3 * spacing - far : length;
    return span > 0 ? 2 * std::floor(span / reach) : 0;
}

// Throws PlanningBudgetExceeded, before any test is made, when the tests of
// clipping `contours` to the clearance of `polygon` (see steadyRadiusFor)
// cannot fit in the budget: a pass kilometres long beside a wall tests a
// sample at every step, for minutes.
void expectClearanceTests(const ToolpathContours& contours, const std::vector<QPointF>& polygon,
                          const PolygonEdgeIndex& index, double margin, bool inside, double step) {
    // A segment past the sampling's range is refused as such when it comes.
    for (const AnnotatedPolylineContour& contour : contours) {
        const std::vector<QPointF>& pts = contour.points;
        for (std::size_t i = 0; i < pts.size(); ++i) {
            const std::size_t next = i + 1 < pts.size() ? i + 1 : 0;
            if ((next != 0 || contour.closed) &&
                !(std::ceil(pointDistance(pts[i], pts[next]) / step) <= kMaxSamplesPerSegment)) {
                return;
            }
        }
    }
    double tests = 0;
    double visits = 0;
    for (const AnnotatedPolylineContour& contour : contours) {
        const std::vector<QPointF>& pts = contour.points;
        const std::size_t edges = contour.closed ? pts.size() : (pts.empty() ? 0 : pts.size() - 1);
        for (std::size_t i = 0; i < edges && pts.size() >= 2; ++i) {
            if (visits > kMaxReckonedEdgeVisits) {
                break;
            }
            const QPointF a = pts[i];
            const QPointF b = pts[(i + 1) % pts.size()];
            if (pointDistance(a, b) >= kReckonedSamples * step) {
                visits += static_cast<double>(polygon.size());
                tests += leastTestsAlong(a, b, polygon, index, margin, inside, step);
            }
        }
    }
    if (tests > 0) {
        PlanningBudget::expect(tests * PlanningBudget::kClearanceTestNs);
    }
}

}  // namespace

double Segment::length() const {
    return pointDistance(start, end);
}

double distanceToPolygonEdges(QPointF p, const std::vector<QPointF>& polygon) {
    const std::size_t n = polygon.size();
    if (n < 2) {
        return 0;
    }
    // Squared distances in the loop, one square root at the end: this runs
    // for every sample of every clipped contour.
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0, j = 1; i < n; ++i, j = (j + 1 == n) ? 0 : j + 1) {
        best = std::min(best, squaredDistanceToEdge(p, polygon[i], polygon[j]));
    }
    return std::sqrt(best);
}

bool isToolCenterInsideBoundary(QPointF p, const std::vector<QPointF>& boundary, double clearance) {
    return pointInPolygon(boundary, p) &&
           distanceToPolygonEdges(p, boundary) >= clearance - kClearanceSlackMm;
}

bool isToolCenterOutsideBoundary(QPointF p, const std::vector<QPointF>& polygon, double clearance) {
    return !pointInPolygon(polygon, p) &&
           distanceToPolygonEdges(p, polygon) >= clearance - kClearanceSlackMm;
}

bool isPolygonMostlyInsidePolygon(const std::vector<QPointF>& inner,
                                  const std::vector<QPointF>& outer) {
    if (inner.size() < 3 || outer.size() < 3) {
        return false;
    }
    return isPolygonMostlyInsidePolygon(inner, boundsOfPoints(inner), outer, boundsOfPoints(outer));
}

bool isBoundsWithinBounds(const QRectF& inner, const QRectF& outer) {
    return inner.left() >= outer.left() - kOnEdgeMm && inner.right() <= outer.right() + kOnEdgeMm &&
           inner.top() >= outer.top() - kOnEdgeMm && inner.bottom() <= outer.bottom() + kOnEdgeMm;
}

bool isPolygonMostlyInsidePolygon(const std::vector<QPointF>& inner, const QRectF& innerBounds,
                                  const std::vector<QPointF>& outer, const QRectF& outerBounds) {
    if (inner.size() < 3 || outer.size() < 3 || !isBoundsWithinBounds(innerBounds, outerBounds)) {
        return false;
    }
    return fractionInsideOrOnEdge(inner, outer) >= 0.95;
}

bool isPolygonInsideAnyBoundary(const std::vector<QPointF>& polygon,
                                const std::vector<std::vector<QPointF>>& boundaries) {
    if (polygon.size() < 3) {
        return false;
    }
    const QPointF mean = polygonCentroid(polygon);
    const QRectF bounds = boundsOfPoints(polygon);
    for (const std::vector<QPointF>& boundary : boundaries) {
        if (boundary.size() < 3) {
            continue;
        }
        // No point inside or on a boundary whose box, grown by far more than
        // the on-edge tolerance, the polygon's box does not meet: a contour
        // group's far members are passed over without building its lookups.
        const QRectF reach = boundsOfPoints(boundary).adjusted(-10 * kOnEdgeMm, -10 * kOnEdgeMm,
                                                               10 * kOnEdgeMm, 10 * kOnEdgeMm);
        if (bounds.right() < reach.left() || bounds.left() > reach.right() ||
            bounds.bottom() < reach.top() || bounds.top() > reach.bottom()) {
            continue;
        }
        if (fractionInsideOrOnEdge(polygon, boundary) >= 0.9 &&
            pointInPolygonOrOnEdge(boundary, mean)) {
            return true;
        }
    }
    return false;
}

std::vector<ForbiddenArea> directHoleForbiddenAreasForHost(
    std::size_t hostIndex, const std::vector<int>& depths,
    const std::vector<std::vector<QPointF>>& polygons, double clearance) {
    std::vector<ForbiddenArea> areas;
    if (hostIndex >= polygons.size() || depths.size() != polygons.size()) {
        return areas;
    }
    const double c = std::max(kMinClearanceMm, clearance);
    for (std::size_t k = 0; k < polygons.size(); ++k) {
        if (k != hostIndex && depths[k] == depths[hostIndex] + 1 &&
            isPolygonMostlyInsidePolygon(polygons[k], polygons[hostIndex])) {
            areas.push_back({polygons[k], c});
        }
    }
    return areas;
}

ToolpathContours clipContoursToClearance(const ToolpathContours& contours, const ValidityTest& test,
                                         double clearance, const SteadyRadius& steady) {
    if (!(clearance > 0)) {
        return contours;
    }
    const double step = clearanceSamplingStep(clearance);
    ToolpathContours result;
    for (const AnnotatedPolylineContour& contour : contours) {
        ToolpathContours pieces = clipContourToClearance(contour, test, step, steady);
        result.insert(result.end(), std::make_move_iterator(pieces.begin()),
                      std::make_move_iterator(pieces.end()));
    }
    return result;
}

namespace {

// clipContourToClearance with the pieces of each segment given by
// `segmentPieces` (a, b -> pieces).
template <typename SegmentPieces>
ToolpathContours clipContourBySegments(const AnnotatedPolylineContour& contour,
                                       SegmentPieces&& segmentPieces) {
    ToolpathContours output;
    const std::vector<QPointF>& pts = contour.points;
    if (pts.size() < 2) {
        return output;
    }
    const std::optional<bool> source = contour.closed && pts.size() >= 3
                                           ? std::optional<bool>(signedArea(pts) < 0)
                                           : contour.sourceClockwise;
    const std::optional<CutDirection> override = contour.directionOverride;
    const std::size_t edgeCount = contour.closed ? pts.size() : pts.size() - 1;
    std::vector<QPointF> run;
    for (std::size_t i = 0; i < edgeCount; ++i) {
        const QPointF a = pts[i], b = pts[(i + 1) % pts.size()];
        // A repeated point is no gap: the run goes on from the same spot.
        if (pointDistance(a, b) <= kSamePointMm) {
            continue;
        }
        const auto pieces = segmentPieces(a, b);
        if (pieces.empty()) {
            appendClippedContour(output, run, override, source);
            run.clear();
            continue;
        }
        for (const std::vector<QPointF>& piece : pieces) {
            if (!run.empty() && pointDistance(run.back(), piece.front()) <= kClippedJoinMm) {
                run.insert(run.end(), piece.begin() + 1, piece.end());
            } else {
                appendClippedContour(output, run, override, source);
                run = piece;
            }
        }
    }
    appendClippedContour(output, run, override, source);

    if (contour.closed && output.size() == 1 && output.front().points.size() >= 3 &&
        pointDistance(output.front().points.front(), output.front().points.back()) <= 0.001) {
        std::vector<QPointF> loop = output.front().points;
        loop.pop_back();
        return {copyContourWithPoints(contour, std::move(loop), {.closed = true})};
    }
    return output;
}

}  // namespace

ToolpathContours clipContourToClearance(const AnnotatedPolylineContour& contour,
                                        const ValidityTest& test, double step,
                                        const SteadyRadius& steady) {
    return clipContourBySegments(contour, [&](QPointF a, QPointF b) {
        return clipSegmentToClearance(a, b, test, step, steady);
    });
}

std::vector<std::vector<QPointF>> clipSegmentToClearance(QPointF a, QPointF b,
                                                         const ValidityTest& test, double step,
                                                         const SteadyRadius& steady) {
    std::vector<std::vector<QPointF>> pieces;
    const double length = pointDistance(a, b);
    if (!(length > kSamePointMm)) {
        return pieces;
    }
    const double count = std::max(2.0, std::ceil(length / step));
    if (!(count <= kMaxSamplesPerSegment)) {
        throw ClipperGrid::RangeError("segment too long for the clearance test");
    }
    // Samples i = 0 .. n at i / n along the segment. A run of samples known
    // to share one validity (within the steady radius of the first) is not
    // tested; a change of validity between two samples is found by bisection.
    const auto n = static_cast<std::size_t>(count);
    const auto dn = static_cast<double>(n);
    const double spacing = length / dn;
    auto knownAhead = [&](std::size_t i, bool valid) -> std::size_t {
        if (!steady) {
            return 0;
        }
        const double radius = steady(lerp(a, b, static_cast<double>(i) / dn), valid);
        if (!(radius > spacing)) {
            return 0;
        }
        return static_cast<std::size_t>(std::min(radius / spacing, dn));
    };
    // The tests made along the segment (a bisection makes twenty) are
    // charged to the planning budget every few thousand; a long segment
    // whose rest would not fit at the rate so far is refused then.
    double tests = 1;
    double charged = 0;
    auto charge = [&tests, &charged, n](std::size_t at) {
        PlanningBudget::take((tests - charged) * PlanningBudget::kClearanceTestNs);
        charged = tests;
        const double rate = tests / static_cast<double>(std::max<std::size_t>(at, 1));
        PlanningBudget::expect(static_cast<double>(n - at) * rate *
                               PlanningBudget::kClearanceTestNs);
    };
    bool previous = test(a);
    bool anyValid = previous, allValid = previous;
    std::optional<QPointF> start;
    if (previous) {
        start = a;
    }
    std::size_t i = 0;
    while (i < n) {
        const std::size_t last = std::min(n, i + knownAhead(i, previous));
        tests += steady ? 2 : 1;
        if (last == n) {
            break;
        }
        const std::size_t j = last + 1;
        const bool valid = test(lerp(a, b, static_cast<double>(j) / dn));
        anyValid = anyValid || valid;
        allValid = allValid && valid;
        const double t0 = static_cast<double>(j - 1) / dn, t1 = static_cast<double>(j) / dn;
        if (previous != valid) {
            tests += 20;
        }
        if (previous && !valid) {
            const QPointF exit = findTransitionPoint(a, b, test, true, t0, t1);
            const QPointF from = start.value_or(lerp(a, b, t0));
            if (pointDistance(exit, from) > kSamePointMm) {
                pieces.push_back({from, exit});
            }
            start.reset();
        } else if (!previous && valid) {
            start = findTransitionPoint(a, b, test, false, t0, t1);
        }
        previous = valid;
        i = j;
        if (tests - charged >= kTestsPerCharge) {
            charge(i);
        }
    }
    charge(n);
    if (!anyValid) {
        return {};
    }
    if (allValid) {
        return {{a, b}};
    }
    if (previous && start && pointDistance(b, *start) > kSamePointMm) {
        pieces.push_back({*start, b});
    }
    return pieces;
}

QPointF findTransitionPoint(QPointF a, QPointF b, const ValidityTest& test, bool startsValid,
                            double t0, double t1) {
    for (int i = 0; i < 20; ++i) {
        const double mid = (t0 + t1) / 2;
        if (test(lerp(a, b, mid)) == startsValid) {
            t0 = mid;
        } else {
            t1 = mid;
        }
    }
    return lerp(a, b, startsValid ? t0 : t1);
}

void appendClippedContour(ToolpathContours& output, const std::vector<QPointF>& run,
                          std::optional<CutDirection> directionOverride,
                          std::optional<bool> sourceClockwise) {
    if (run.size() < 2) {
        return;
    }
    std::vector<QPointF> points = optimizeLinearPolyline(run, false, 0.05, 0.001);
    // Merging a short last step (a transition point next to a vertex) slides
    // the vertex onto the step's end; on a curve bent towards the wall that
    // chord comes nearer to the wall than the clearance. Such a run keeps its
    // points, only exact repeats and exactly collinear points going.
    if (simplificationDeviation(run, points) > kMaxClippedRunDeviationMm) {
        points = optimizeLinearPolyline(run, false, 0, 0);
    }
    if (points.size() < 2 || polylineLength(points) < 0.2) {
        return;
    }
    output.push_back(
        annotatedContour(std::move(points), false, directionOverride, sourceClockwise));
}

ToolpathContours clipContoursToInsideClearance(const ToolpathContours& contours,
                                               const std::vector<QPointF>& boundary,
                                               double clearance) {
    if (boundary.size() < 3 || !std::isfinite(clearance)) {
        return clipContoursToClearance(
            contours,
            [&boundary, clearance](QPointF p) {
                return isToolCenterInsideBoundary(p, boundary, clearance);
            },
            clearance);
    }
    // The same test, looking only at the edges near each sample.
    const PolygonEdgeIndex index(boundary);
    expectClearanceTests(contours, boundary, index, clearance - kClearanceSlackMm, true,
                         clearanceSamplingStep(clearance));
    const PolygonEdgeTree tree(boundary);
    return clipContoursToClearance(
        contours,
        [&boundary, &index, &tree, clearance](QPointF p) {
            return index.contains(boundary, p) &&
                   tree.keepsDistance(boundary, p, clearance - kClearanceSlackMm);
        },
        clearance, steadyRadiusFor(boundary, index, tree, clearance - kClearanceSlackMm, true));
}

namespace {

// clipContoursToOutsideClearance with the polygon's lookups built.
ToolpathContours clipContoursToOutsideClearance(const ToolpathContours& contours,
                                                const std::vector<QPointF>& polygon,
                                                const PolygonEdgeIndex& index,
                                                const PolygonEdgeTree& tree, double clearance) {
    return clipContoursToClearance(
        contours,
        [&polygon, &index, &tree, clearance](QPointF p) {
            return !index.contains(polygon, p) &&
                   tree.keepsDistance(polygon, p, clearance - kClearanceSlackMm);
        },
        clearance, steadyRadiusFor(polygon, index, tree, clearance - kClearanceSlackMm, false));
}

// What clipSegmentToClearance gives for a segment all of whose samples are
// valid.
std::vector<std::vector<QPointF>> wholeSegment(QPointF a, QPointF b, double step) {
    const double length = pointDistance(a, b);
    if (!(length > kSamePointMm)) {
        return {};
    }
    if (!(std::max(2.0, std::ceil(length / step)) <= kMaxSamplesPerSegment)) {
        throw ClipperGrid::RangeError("segment too long for the clearance test");
    }
    return {{a, b}};
}

bool sameContour(const AnnotatedPolylineContour& a, const AnnotatedPolylineContour& b) {
    if (a.closed != b.closed || a.directionOverride != b.directionOverride ||
        a.sourceClockwise != b.sourceClockwise || a.points.size() != b.points.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.points.size(); ++i) {
        if (a.points[i].x() != b.points[i].x() || a.points[i].y() != b.points[i].y()) {
            return false;
        }
    }
    return true;
}

// The smallest sampling step of any clearance: clamp(clearance / 8, 0.05, 0.25).
constexpr double kSmallestStep = 0.05;
// Added to an area's reach beyond its clearance: far more than any rounding
// of the tests.
constexpr double kReachSlackMm = 1e-3;

}  // namespace

ToolpathContours clipContoursToOutsideClearance(const ToolpathContours& contours,
                                                const std::vector<QPointF>& polygon,
                                                double clearance) {
    if (polygon.size() < 3 || !std::isfinite(clearance)) {
        return clipContoursToClearance(
            contours,
            [&polygon, clearance](QPointF p) {
                return isToolCenterOutsideBoundary(p, polygon, clearance);
            },
            clearance);
    }
    // The same test, looking only at the edges near each sample.
    const PolygonEdgeIndex index(polygon);
    const PolygonEdgeTree tree(polygon);
    return clipContoursToOutsideClearance(contours, polygon, index, tree, clearance);
}

ToolpathContours clipContoursAgainstForbiddenAreas(const ToolpathContours& contours,
                                                   const std::vector<ForbiddenArea>& areas) {
    if (contours.empty() || areas.empty()) {
        return contours;
    }
    return ForbiddenAreaClipper(areas).clip(contours);
}

// A contour being clipped, or a piece of it: its box, its longest segment,
// and whether passing a far area is known to leave it as it is.
struct ForbiddenAreaClipper::Piece {
    AnnotatedPolylineContour contour;
    QRectF box;
    bool finite = true;
    double longest = 0;
    bool settled = false;

    explicit Piece(AnnotatedPolylineContour c) : contour(std::move(c)) {
        const std::vector<QPointF>& p = contour.points;
        finite = std::all_of(p.begin(), p.end(), isFinitePoint);
        box = boundsOfPoints(p);
        const std::size_t n = p.size();
        for (std::size_t i = 0; i + 1 < n || (contour.closed && i < n && n > 1); ++i) {
            longest = std::max(longest, pointDistance(p[i], p[(i + 1) % n]));
        }
    }

    // Whether passing an area sampled at `step` could throw for too many
    // samples.
    bool tooLongFor(double step) const {
        return !(std::max(2.0, std::ceil(longest / step)) <= kMaxSamplesPerSegment);
    }
};

namespace {

using Piece = ForbiddenAreaClipper::Piece;

// Passes one piece through an area it keeps far from, as the clipping would:
// rejoined and simplified. A piece left as it was is settled: every further
// far area leaves it so too.
void passFar(Piece& piece, double step, std::vector<Piece>& out) {
    if (piece.settled && !piece.tooLongFor(step)) {
        out.push_back(std::move(piece));
        return;
    }
    ToolpathContours passed = clipContourBySegments(
        piece.contour, [step](QPointF a, QPointF b) { return wholeSegment(a, b, step); });
    if (passed.size() == 1 && sameContour(passed.front(), piece.contour)) {
        piece.settled = true;
        out.push_back(std::move(piece));
        return;
    }
    for (AnnotatedPolylineContour& contour : passed) {
        out.emplace_back(std::move(contour));
    }
}

}  // namespace

ForbiddenAreaClipper::ForbiddenAreaClipper(std::vector<ForbiddenArea> areas)
    : areas_(std::move(areas)) {
    std::vector<QRectF> boxes;
    for (std::size_t k = 0; k < areas_.size(); ++k) {
        const ForbiddenArea& area = areas_[k];
        const QRectF bounds = boundsOfPoints(area.polygon);
        const bool regular = area.polygon.size() >= 3 && std::isfinite(area.clearanceMm) &&
                             area.clearanceMm > 0 &&
                             std::all_of(area.polygon.begin(), area.polygon.end(), isFinitePoint) &&
                             std::isfinite(bounds.width()) && std::isfinite(bounds.height());
        regular_.push_back(regular);
        steps_.push_back(std::clamp(area.clearanceMm / 8, 0.05, 0.25));
        if (!regular) {
            indexes_.emplace_back();
            trees_.emplace_back();
            reach_.emplace_back();
            irregular_.push_back(k);
            continue;
        }
        indexes_.emplace_back(area.polygon);
        trees_.emplace_back(area.polygon);
        const double scale = std::max({std::abs(bounds.left()), std::abs(bounds.right()),
                                       std::abs(bounds.top()), std::abs(bounds.bottom())});
        const double margin = area.clearanceMm + kReachSlackMm + 1e-9 * scale;
        reach_.push_back(bounds.adjusted(-margin, -margin, margin, margin));
        gridAreas_.push_back(k);
        boxes.push_back(reach_.back());
    }
    grid_ = BoxGrid(boxes);
}

namespace {

// Replaces the piece at `at` by `out`, in place; returns the piece after.
std::list<Piece>::iterator replacePiece(std::list<Piece>& pieces, std::list<Piece>::iterator at,
                                        std::vector<Piece>& out) {
    for (Piece& piece : out) {
        pieces.insert(at, std::move(piece));
    }
    out.clear();
    return pieces.erase(at);
}

}  // namespace

void ForbiddenAreaClipper::passFarAreas(std::list<Piece>& pieces, std::size_t from, std::size_t to,
                                        std::optional<std::size_t> skip) const {
    std::size_t count = to > from ? to - from : 0;
    if (skip && *skip >= from && *skip < to) {
        --count;
    }
    const bool tooLong = std::any_of(pieces.begin(), pieces.end(),
                                     [](const Piece& p) { return p.tooLongFor(kSmallestStep); });
    std::vector<Piece> out;
    auto passAll = [&](double step) {
        for (auto it = pieces.begin(); it != pieces.end();) {
            if (it->settled && !it->tooLongFor(step)) {
                ++it;
                continue;
            }
            passFar(*it, step, out);
            it = replacePiece(pieces, it, out);
        }
    };
    if (tooLong) {
        // Segments so long that an area's step may refuse them: each area
        // in turn, with its own step.
        for (std::size_t k = from; k < to; ++k) {
            if (!skip || *skip != k) {
                passAll(steps_[k]);
            }
        }
        return;
    }
    for (std::size_t pass = 0; pass < count; ++pass) {
        if (std::all_of(pieces.begin(), pieces.end(), [](const Piece& p) { return p.settled; })) {
            return;
        }
        passAll(kSmallestStep);
    }
}

void ForbiddenAreaClipper::passArea(std::list<Piece>& pieces, std::size_t k) const {
    const ForbiddenArea& area = areas_[k];
    const QRectF& r = reach_[k];
    auto isFar = [&](const Piece& piece) {
        return regular_[k] && piece.finite &&
               (piece.box.right() < r.left() || piece.box.left() > r.right() ||
                piece.box.bottom() < r.top() || piece.box.top() > r.bottom());
    };
    std::vector<Piece> out;
    for (auto it = pieces.begin(); it != pieces.end();) {
        if (isFar(*it)) {
            if (it->settled && !it->tooLongFor(steps_[k])) {
                ++it;  // mostly: nothing changes
                continue;
            }
            passFar(*it, steps_[k], out);
        } else {
            const ToolpathContours one{std::move(it->contour)};
            ToolpathContours clipped =
                regular_[k] ? clipContoursToOutsideClearance(one, area.polygon, indexes_[k],
                                                             trees_[k], area.clearanceMm)
                            : clipContoursToOutsideClearance(one, area.polygon, area.clearanceMm);
            for (AnnotatedPolylineContour& contour : clipped) {
                out.emplace_back(std::move(contour));
            }
        }
        it = replacePiece(pieces, it, out);
    }
}

ToolpathContours ForbiddenAreaClipper::clip(const ToolpathContours& contours,
                                            std::optional<std::size_t> skip) const {
    if (skip && *skip >= areas_.size()) {
        skip.reset();
    }
    if (contours.empty() || areas_.size() == (skip ? 1u : 0u)) {
        return contours;
    }
    ToolpathContours result;
    std::vector<std::size_t> near;
    std::vector<std::size_t> found;
    for (const AnnotatedPolylineContour& contour : contours) {
        std::list<Piece> pieces;
        pieces.emplace_back(contour);
        // The areas that may come near the contour, in order: the pieces
        // stay within its box.
        near.clear();
        if (pieces.front().finite) {
            grid_.boxesNear(pieces.front().box, found);
            for (const std::size_t g : found) {
                near.push_back(gridAreas_[g]);
            }
            near.insert(near.end(), irregular_.begin(), irregular_.end());
            std::sort(near.begin(), near.end());
        } else {
            for (std::size_t k = 0; k < areas_.size(); ++k) {
                near.push_back(k);
            }
        }
        std::size_t next = 0;
        for (const std::size_t k : near) {
            if (skip && *skip == k) {
                continue;
            }
            passFarAreas(pieces, next, k, skip);
            passArea(pieces, k);
            next = k + 1;
            if (pieces.empty()) {
                break;
            }
        }
        if (!pieces.empty()) {
            passFarAreas(pieces, next, areas_.size(), skip);
        }
        for (Piece& piece : pieces) {
            result.push_back(std::move(piece.contour));
        }
    }
    return result;
}

std::vector<std::vector<QPointF>> cleanContourSelfIntersectionLoops(
    const std::vector<QPointF>& points, const std::vector<QPointF>& source, bool keepInside,
    double minSegmentMm) {
    if (points.size() < 3) {
        return {};
    }
    const std::vector<Segment> segments = splitSegmentsAtIntersections(points);
    const PolygonEdgeIndex sourceIndex(source);
    std::vector<Segment> kept;
    for (const Segment& s : segments) {
        if (s.length() >= minSegmentMm &&
            sourceIndex.contains(source, (s.start + s.end) / 2) == keepInside) {
            kept.push_back(s);
        }
    }
    if (kept.empty()) {
        return {};
    }
    std::vector<std::vector<QPointF>> loops;
    for (const std::vector<QPointF>& loop : buildLoops(kept)) {
        std::vector<QPointF> pruned = pruneTinySegmentsClosed(loop, minSegmentMm);
        if (pruned.size() >= 3) {
            loops.push_back(std::move(pruned));
        }
    }
    std::stable_sort(loops.begin(), loops.end(), [](const auto& l, const auto& r) {
        return std::abs(signedArea(l)) > std::abs(signedArea(r));
    });
    return loops;
}

std::vector<QPointF> cleanContourSelfIntersections(const std::vector<QPointF>& points,
                                                   const std::vector<QPointF>& source,
                                                   bool keepInside) {
    if (points.size() < 3) {
        return points;
    }
    auto loops = cleanContourSelfIntersectionLoops(points, source, keepInside, 1.0);
    return loops.empty() ? points : loops.front();
}

std::vector<Segment> splitSegmentsAtIntersections(const std::vector<QPointF>& input) {
    const std::vector<QPointF> points = dedupeContour(input);
    const std::size_t n = points.size();
    std::vector<Segment> segments;
    if (n < 2) {
        return segments;
    }
    struct SplitPoint {
        double t;
        QPointF point;
    };
    std::vector<std::vector<SplitPoint>> splits(n);
    auto testPair = [&](std::size_t i, std::size_t j) {
        if (j == (i + 1) % n || i == (j + 1) % n) {
            return;
        }
        const auto hit =
            segmentIntersection(points[i], points[(i + 1) % n], points[j], points[(j + 1) % n]);
        if (hit) {
            splits[i].push_back({hit->t, hit->point});
            splits[j].push_back({hit->u, hit->point});
        }
    };
    if (!std::all_of(points.begin(), points.end(), isFinitePoint)) {
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = i + 1; j < n; ++j) {
                testPair(i, j);
            }
        }
    } else {
        // Segments cross only where their boxes meet: each segment is tested
        // against the edges near its box (grown by a margin far above
        // rounding), in the same order as every pair in turn, so the split
        // points come out in the same order too.
        constexpr double kMargin = 1e-3;
        const PolygonEdgeTree tree(points);
        std::vector<std::size_t> near;
        for (std::size_t i = 0; i < n; ++i) {
            const QPointF a = points[i], b = points[(i + 1) % n];
            const QRectF box(
                QPointF(std::min(a.x(), b.x()) - kMargin, std::min(a.y(), b.y()) - kMargin),
                QPointF(std::max(a.x(), b.x()) + kMargin, std::max(a.y(), b.y()) + kMargin));
            tree.edgesNear(box, near);
            for (std::size_t j : near) {
                if (j > i) {
                    testPair(i, j);
                }
            }
        }
    }
    std::size_t pieceCount = n;
    for (const std::vector<SplitPoint>& s : splits) {
        pieceCount += s.size();
    }
    segments.reserve(pieceCount);
    std::vector<SplitPoint> along;
    for (std::size_t i = 0; i < n; ++i) {
        along.assign(1, {0, points[i]});
        along.insert(along.end(), splits[i].begin(), splits[i].end());
        along.push_back({1, points[(i + 1) % n]});
        std::stable_sort(along.begin(), along.end(),
                         [](const SplitPoint& l, const SplitPoint& r) { return l.t < r.t; });
        for (std::size_t k = 1; k < along.size(); ++k) {
            if (pointDistance(along[k - 1].point, along[k].point) > kSamePointMm) {
                segments.push_back({along[k - 1].point, along[k].point});
            }
        }
    }
    return segments;
}

std::optional<Intersection> segmentIntersection(QPointF a1, QPointF a2, QPointF b1, QPointF b2) {
    const QPointF r = a2 - a1, q = b2 - b1;
    const double d = cross(r, q);
    if (!(std::abs(d) >= 1e-10)) {
        return std::nullopt;
    }
    const double t = cross(b1 - a1, q) / d;
    const double u = cross(b1 - a1, r) / d;
    if (!(t > 1e-6 && t < 0.999999 && u > 1e-6 && u < 0.999999)) {
        return std::nullopt;
    }
    return Intersection{t, u, a1 + r * t};
}

namespace {

// A coordinate on the 0.1 micrometre grid of the keys. Values past the
// integer range (or not finite) key by their own digits: converting them
// would be undefined, and such points never meet others anyway.
std::string gridKeyPart(double mm) {
    const double units = std::round(mm * 10000);
    if (std::isfinite(units) && std::abs(units) < 9e18) {
        return std::to_string(static_cast<long long>(units));
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", mm);
    return text;
}

}  // namespace

std::string ptKey(QPointF p) {
    return gridKeyPart(p.x()) + "," + gridKeyPart(p.y());
}

std::vector<std::vector<QPointF>> buildLoops(const std::vector<Segment>& segments) {
    std::unordered_map<std::string, std::vector<std::size_t>> index;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        index[ptKey(segments[i].start)].push_back(i);
        index[ptKey(segments[i].end)].push_back(i);
    }
    std::vector<char> used(segments.size(), 0);
    std::vector<std::vector<QPointF>> loops;
    const std::size_t stepLimit = 2 * segments.size();
    for (std::size_t s = 0; s < segments.size(); ++s) {
        if (used[s]) {
            continue;
        }
        used[s] = 1;
        std::vector<QPointF> chain{segments[s].start, segments[s].end};
        QPointF previous = segments[s].start;
        QPointF current = segments[s].end;
        for (std::size_t stepCount = 0; stepCount < stepLimit; ++stepCount) {
            if (pointDistance(current, chain.front()) <= kClippedJoinMm) {
                chain.pop_back();
                if (chain.size() >= 3) {
                    loops.push_back(std::move(chain));
                }
                break;
            }
            std::optional<std::size_t> chosen;
            QPointF chosenNext;
            double bestScore = 0;
            const auto bucket = index.find(ptKey(current));
            if (bucket != index.end()) {
                for (std::size_t candidate : bucket->second) {
                    if (used[candidate]) {
                        continue;
                    }
                    QPointF next;
                    if (pointDistance(segments[candidate].start, current) <= kClippedJoinMm) {
                        next = segments[candidate].end;
                    } else if (pointDistance(segments[candidate].end, current) <= kClippedJoinMm) {
                        next = segments[candidate].start;
                    } else {
                        continue;
                    }
                    const double score = dot(next - current, current - previous);
                    if (!chosen || score > bestScore) {
                        chosen = candidate;
                        chosenNext = next;
                        bestScore = score;
                    }
                }
            }
            if (!chosen) {
                break;
            }
            used[*chosen] = 1;
            chain.push_back(chosenNext);
            previous = current;
            current = chosenNext;
        }
    }
    return loops;
}

}  // namespace quarv
