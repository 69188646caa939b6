// The section of one milled shape: comments, spindle start and its contours
// cut level by level, ordered nearest-first and linked at depth where safe.

#include "cam/shape_program_writer.h"

#include <algorithm>
#include <cmath>

#include "cam/contour_ops.h"
#include "cam/contour_tabs.h"
#include "cam/gcode_writer.h"
#include "utils/geo_utils.h"
#include "utils/number_format.h"
#include "utils/tolerances.h"

namespace quarv {
namespace {

// Height for travel between cuts. Depth passes are negative Z values, so this lies above all of
// them.
constexpr double kSafeZ = 5;

// Asked before a lift, so that a tool already at the safe height gets no second retract. It judges
// the height the writers track in currentZ, which must therefore follow every Z move they write.
bool awayFromSafeHeight(double z) {
    return std::abs(z - kSafeZ) > kSameHeightMm;
}

bool allFinite(const std::vector<QPointF>& points) {
    return std::all_of(points.begin(), points.end(),
                       [](QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()); });
}

// Gives X and Y only, so the tool travels at whatever height it has: retract before calling this
// with the tool in the material.
void rapidTo(ToolpathOutput& output, QPointF p) {
    output.move(0, {.x = p.x(), .y = p.y()});
}

// A move, not a plain line, so that the Z-lift preview sees the tool rise.
void retractToSafeHeight(ToolpathOutput& output) {
    output.move(0, {.z = kSafeZ});
}

}  // namespace

namespace {

// The step between passes: the pass depth, or the whole depth at once when
// the pass depth is not a positive finite number.
double passStep(double total, double passDepthMm) {
    const double step = std::abs(passDepthMm);
    return step > 0 && std::isfinite(step) ? step : total;
}

}  // namespace

// A depth of zero or one that is not finite answers false here, since depthPasses gives no passes
// for it anyway. A depth of 10 with a pass depth of 3 counts as ceil(3.33) = 4 passes.
bool hasTooManyDepthPasses(double depthMm, double passDepthMm) {
    const double total = std::abs(depthMm);
    if (!(total > 0) || !std::isfinite(total)) {
        return false;
    }
    // The count stays a double and is compared before any list is built, so a tiny pass depth
    // costs neither memory nor a long loop.
    return std::ceil(total / passStep(total, passDepthMm)) > kMaxDepthPasses;
}

// Gives the Z of each pass from the top down, negative whatever the sign of the depth. Depth 10
// with pass depth 3 gives -3, -6, -9 and -10: the last pass takes the remainder and lands exactly
// on the full depth. The list is empty when the depth is zero or not finite, or when there would
// be too many passes.
std::vector<double> depthPasses(double depthMm, double passDepthMm) {
    const double total = std::abs(depthMm);
    std::vector<double> passes;
    if (!(total > 0) || !std::isfinite(total) || hasTooManyDepthPasses(depthMm, passDepthMm)) {
        return passes;
    }
    const double step = passStep(total, passDepthMm);
    // The margin absorbs the rounding of the running sum. Ten steps of 0.1 add up to slightly less
    // than 1, and without the margin a depth of 1 would be cut twice at the bottom.
    for (double sum = step; sum < total - kSameHeightMm; sum += step) {
        passes.push_back(-sum);
    }
    passes.push_back(-total);
    return passes;
}

// Finds where a program would be entered from `position` without copying its points. A closed
// program may start at any vertex and keeps its direction; an open one may only start at either
// end, the far end meaning it is run backwards. The returned vertex index therefore matters for
// closed programs and the reversed flag for open ones.
ProgramStart programStartToward(const ContourProgram& program, QPointF position,
                                ProgramStartRule rule) {
    if (program.points.empty()) {
        return {};
    }
    if (program.points.size() < 2) {
        return {0, false, program.points.front()};
    }
    if (program.closed) {
        std::size_t best = 0;
        double bestDistance = pointDistance(position, program.points[0]);
        for (std::size_t k = 1; k < program.points.size(); ++k) {
            const double d = pointDistance(position, program.points[k]);
            // A later vertex must be nearer by more than closerByMm, so near ties stay with the
            // lower index. With closerByMm at 0.1 and distances 5.0, 4.95 and 4.8, vertex 1 is
            // refused and vertex 2 is taken, since 4.9 < 5.0.
            if (d + rule.closerByMm < bestDistance) {
                best = k;
                bestDistance = d;
            }
        }
        return {best, false, program.points[best]};
    }
    // A fixed direction holds a program back only under a rule that asks for it. Otherwise the far
    // end wins when it is nearer by more than kNearTieMm, so a tie keeps the given direction.
    const bool reversible = !rule.keepFixedDirection || !program.fixedDirection;
    if (reversible && pointDistance(position, program.points.back()) + kNearTieMm <
                          pointDistance(position, program.points.front())) {
        return {0, true, program.points.back()};
    }
    return {0, false, program.points.front()};
}

// Carries out the choice of programStartToward on a copy: an open program is reversed if needed, a
// closed one rotated so that the chosen vertex comes first.
ContourProgram orientProgramToward(const ContourProgram& program, QPointF position,
                                   ProgramStartRule rule) {
    if (program.points.size() < 2) {
        return program;
    }
    const ProgramStart start = programStartToward(program, position, rule);
    if (start.reversed) {
        // Only open programs are ever reversed, hence closed is false. Under a rule that keeps
        // fixed directions a fixed program does not get here, so clearing the flag loses nothing
        // in that case.
        return {std::vector<QPointF>(program.points.rbegin(), program.points.rend()), false, false};
    }
    if (!program.closed || start.vertex == 0) {
        return program;
    }
    return {rotateClosedContour(program.points, static_cast<long long>(start.vertex)), true,
            rule.keepFixedDirection && program.fixedDirection};
}

namespace {

// A link longer than this is never fed at depth: the tool lifts instead.
constexpr double kMaxLinkAtDepthMm = 20;

// A candidate without its oriented copy: the ordering compares hundreds of
// candidates for every program it places and copies only the chosen one.
struct CandidateStart {
    // Straight distance from the tool to the start that programStartToward picks.
    double distanceMm = 0;
    // Whether the tool may go to that start without lifting.
    bool linkable = false;
};

// The tests run from cheap to costly. A start within the tolerance needs no link and passes even
// without a context; the length limit comes before the sampled check, so far candidates never
// reach the cache. A NaN distance fails both comparisons and is not linkable.
bool isLinkableStart(QPointF position, QPointF first, double distanceMm,
                     const ContourLinkContext* context, ContourLinkCache& cache, double tolerance) {
    return distanceMm <= tolerance ||
           (context != nullptr && distanceMm <= kMaxLinkAtDepthMm &&
            isContourLinkSegmentSafeCached(position, first, *context, cache));
}

CandidateStart evaluateCandidateStart(const ContourProgram& program,
                                      const ContourLinkContext* context, ContourLinkCache& cache,
                                      QPointF position, double tolerance) {
    const QPointF first = programStartToward(program, position, kMillingStartRule).point;
    CandidateStart candidate;
    candidate.distanceMm = pointDistance(position, first);
    candidate.linkable =
        isLinkableStart(position, first, candidate.distanceMm, context, cache, tolerance);
    return candidate;
}

// The candidates of one choice with their distances, each one's link checked
// at most once and only when asked.
class CandidateStarts {
  public:
    // Distances are cheap and are all measured here, while links stay unknown until asked for. The
    // three lists run parallel to `remaining`, so a candidate's index is also its index there. The
    // context and the cache are only referred to and must outlive this object.
    CandidateStarts(const std::vector<ContourProgram>& remaining, const ContourLinkContext* context,
                    ContourLinkCache& cache, QPointF position, double tolerance)
        : context_(context), cache_(cache), position_(position), tolerance_(tolerance) {
        starts_.reserve(remaining.size());
        distances_.reserve(remaining.size());
        for (const ContourProgram& program : remaining) {
            starts_.push_back(programStartToward(program, position, kMillingStartRule).point);
            distances_.push_back(pointDistance(position, starts_.back()));
        }
        linkable_.assign(remaining.size(), kUnknown);
    }

    std::size_t size() const { return distances_.size(); }
    double distance(std::size_t k) const { return distances_[k]; }
    // A test without the cache: where it is false, linkable() is false too. It repeats the
    // distance conditions of isLinkableStart and must change along with them, or chooseCandidate
    // would leave out candidates that can be linked.
    bool mayBeLinkable(std::size_t k) const {
        return distances_[k] <= tolerance_ ||
               (context_ != nullptr && distances_[k] <= kMaxLinkAtDepthMm);
    }
    // Fills linkable_ on the first question and answers from it afterwards, so scans may ask
    // repeatedly at no cost.
    bool linkable(std::size_t k) {
        if (linkable_[k] == kUnknown) {
            linkable_[k] =
                isLinkableStart(position_, starts_[k], distances_[k], context_, cache_, tolerance_)
                    ? kYes
                    : kNo;
        }
        return linkable_[k] == kYes;
    }

  private:
    // The third state separates a link not yet checked from one found unsafe.
    static constexpr signed char kUnknown = -1, kNo = 0, kYes = 1;
    const ContourLinkContext* context_;
    ContourLinkCache& cache_;
    QPointF position_;
    double tolerance_;
    std::vector<QPointF> starts_;
    std::vector<double> distances_;
    std::vector<signed char> linkable_;
};

// The defining scan in list order: the first candidate stays chosen unless a
// later one is linkable where it is not, or is as linkable and nearer by more
// than kNearTieMm.
std::size_t scanCandidates(CandidateStarts& candidates) {
    // Needs at least one candidate. Being linkable outranks distance: a linkable start 9 mm away
    // replaces one 3 mm away that would need a lift.
    std::size_t best = 0;
    bool bestLinkable = candidates.linkable(0);
    for (std::size_t k = 1; k < candidates.size(); ++k) {
        const bool linkable = candidates.linkable(k);
        if ((linkable && !bestLinkable) ||
            (linkable == bestLinkable &&
             candidates.distance(k) + kNearTieMm < candidates.distance(best))) {
            best = k;
            bestLinkable = linkable;
        }
    }
    return best;
}

// The choice of scanCandidates, checking only the links that can change it.
// Once a linkable candidate is chosen only linkable ones replace it, so the
// choice is that of the same scan over the linkable candidates alone. Let m
// be the distance of the nearest linkable one (found checking the links in
// order of distance) and `limit` a distance of at least m + kNearTieMm such
// that every candidate within it is still within it once kNearTieMm is added:
// no candidate beyond the limit can replace one within it, one within it
// replaces one beyond it exactly when it comes first there, and the scan ends
// within it. The scan over the linkable candidates within the limit then
// chooses the same, and it checks a link only when that candidate is nearer
// than the one chosen so far.
std::size_t chooseCandidate(CandidateStarts& candidates) {
    const std::size_t n = candidates.size();
    std::vector<std::size_t> byDistance;
    for (std::size_t k = 0; k < n; ++k) {
        // A NaN distance would break the strict ordering that the sort below needs, so such a list
        // goes to the plain scan.
        if (std::isnan(candidates.distance(k))) {
            return scanCandidates(candidates);
        }
        if (candidates.mayBeLinkable(k)) {
            byDistance.push_back(k);
        }
    }
    std::stable_sort(byDistance.begin(), byDistance.end(), [&](std::size_t a, std::size_t b) {
        return candidates.distance(a) < candidates.distance(b);
    });
    // Checks links from the nearest candidate outwards and stops at the first that holds, which
    // gives the distance m and leaves the farther links unchecked.
    const auto nearest = std::find_if(byDistance.begin(), byDistance.end(),
                                      [&](std::size_t k) { return candidates.linkable(k); });
    if (nearest == byDistance.end()) {
        // Nothing is linkable, and every candidate that might be is known.
        return scanCandidates(candidates);
    }
    double limit = candidates.distance(*nearest) + kNearTieMm;
    // Each candidate within the limit pushes it out by its own near tie. With t for kNearTieMm and
    // distances m, m + 0.6t, m + 1.5t and m + 3t, the limit grows from m + t to m + 1.6t and then
    // m + 2.5t, and the last candidate stays out.
    for (auto it = nearest; it != byDistance.end() && candidates.distance(*it) <= limit; ++it) {
        limit = std::max(limit, candidates.distance(*it) + kNearTieMm);
    }
    std::optional<std::size_t> best;
    for (std::size_t k = 0; k < n; ++k) {
        const double d = candidates.distance(k);
        // Both distance tests come before the link check, so a candidate that could not replace
        // the chosen one costs no sampling.
        if (!(d <= limit) || (best && !(d + kNearTieMm < candidates.distance(*best)))) {
            continue;
        }
        if (candidates.linkable(k)) {
            best = k;
        }
    }
    // A choice always exists here: `nearest` is linkable and within the limit, so the scan either
    // takes it or already holds another.
    return *best;
}

}  // namespace

// The answer for a single program, with the oriented copy included. Choosing among many goes
// through selectNextMillingProgram, which copies only the winner.
MillingProgramCandidate evaluateMillingProgramCandidate(const ContourProgram& program,
                                                        const ContourLinkContext* context,
                                                        ContourLinkCache& cache, QPointF position,
                                                        double tolerance) {
    const CandidateStart start =
        evaluateCandidateStart(program, context, cache, position, tolerance);
    return {orientMillingProgramToward(program, position), start.distanceMm, start.linkable};
}

// `remaining` must not be empty, since the choice starts from candidate 0. The returned index
// refers to `remaining` as passed in, so the caller has to use it before changing the list.
IndexedMillingProgramCandidate selectNextMillingProgram(
    const std::vector<ContourProgram>& remaining, const ContourLinkContext* context,
    ContourLinkCache& cache, QPointF position, double tolerance) {
    CandidateStarts candidates(remaining, context, cache, position, tolerance);
    const std::size_t best = chooseCandidate(candidates);
    return {best,
            {orientMillingProgramToward(remaining[best], position), candidates.distance(best),
             candidates.linkable(best)}};
}

// Builds the order greedily: from the current position it takes the best next program, moves the
// position to where that program ends and repeats. Each program must have points, as its ends are
// read. The order is not searched further, so it depends on the starting position.
std::vector<ContourProgram> orderMillingProgramsForPass(const std::vector<ContourProgram>& programs,
                                                        const ContourLinkContext* context,
                                                        ContourLinkCache& cache, QPointF position,
                                                        double tolerance) {
    std::vector<ContourProgram> remaining = programs;
    std::vector<ContourProgram> ordered;
    ordered.reserve(programs.size());
    while (!remaining.empty()) {
        IndexedMillingProgramCandidate next =
            selectNextMillingProgram(remaining, context, cache, position, tolerance);
        ContourProgram& chosen = next.candidate.program;
        // A closed program ends where it began, an open one at its last point. This is read before
        // the next line moves the points away.
        position = chosen.closed ? chosen.points.front() : chosen.points.back();
        ordered.push_back(std::move(chosen));
        // Erasing keeps the others in list order, which decides near ties; filling the gap with
        // the last program would change the result.
        remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(next.index));
    }
    return ordered;
}

// The borders count as within, and a NaN coordinate is never within. The link tests use this to
// pass over polygons too far away to matter.
bool isPointWithinExpandedRect(QPointF p, const QRectF& rect, double margin) {
    return rect.left() - margin <= p.x() && p.x() <= rect.right() + margin &&
           rect.top() - margin <= p.y() && p.y() <= rect.bottom() + margin;
}

// Builds one index per polygon and per forbidden area, in the same order as those lists. The
// indexes hold no copy of the points, and isIndexed compares only the counts, so this must be
// called again after a polygon is changed.
void indexContourLinkContext(ContourLinkContext& context) {
    context.polygonIndexes.clear();
    context.forbiddenIndexes.clear();
    for (const std::vector<QPointF>& polygon : context.polygons) {
        context.polygonIndexes.emplace_back(polygon);
    }
    for (const ForbiddenArea& area : context.forbiddenAreas) {
        context.forbiddenIndexes.emplace_back(area.polygon);
    }
}

namespace {

// Both lists must match in length, since the tests below use the indexes by position. Without them
// the plain tests over every edge are used.
bool isIndexed(const ContourLinkContext& context) {
    return context.polygonIndexes.size() == context.polygons.size() &&
           context.forbiddenIndexes.size() == context.forbiddenAreas.size();
}

}  // namespace

// Counts the polygons holding the point, with points on an edge counted as held. Inside an outline
// but not its island the count is 1 and the point is in the fill; on the island it is 2 and the
// point is out. polygonBounds must run parallel to polygons.
bool isPointInsideEvenOddFill(const ContourLinkContext& context, QPointF p) {
    const bool indexed = isIndexed(context);
    int count = 0;
    for (std::size_t k = 0; k < context.polygons.size(); ++k) {
        if (isPointWithinExpandedRect(p, context.polygonBounds[k], 0) &&
            (indexed ? context.polygonIndexes[k].containsOrTouches(context.polygons[k], p)
                     : pointInPolygonOrOnEdge(context.polygons[k], p))) {
            ++count;
        }
    }
    return count % 2 == 1;
}

// A tool position is valid when it lies on the wanted side of the fill, keeps the clearance from
// every outline and stays out of each forbidden area with that area's own clearance. The first
// test that fails ends the check.
bool isContourLinkPointValid(QPointF p, const ContourLinkContext& context) {
    if (isPointInsideEvenOddFill(context, p) != context.insideFill) {
        return false;
    }
    const bool indexed = isIndexed(context);
    // Toolpath points usually lie right at the clearance distance. The slack keeps rounding from
    // rejecting them.
    const double margin = context.clearanceMm - kClearanceSlackMm;
    for (std::size_t k = 0; k < context.polygons.size(); ++k) {
        if (isPointWithinExpandedRect(p, context.polygonBounds[k], context.clearanceMm) &&
            (indexed ? context.polygonIndexes[k].hasEdgeNearerThan(context.polygons[k], p, margin)
                     : distanceToPolygonEdges(p, context.polygons[k]) < margin)) {
            return false;
        }
    }
    for (std::size_t k = 0; k < context.forbiddenAreas.size(); ++k) {
        const ForbiddenArea& area = context.forbiddenAreas[k];
        // Outside the box grown by the clearance the point can neither be in the area nor too near
        // its edges.
        if (!isPointWithinExpandedRect(p, context.forbiddenBounds[k], area.clearanceMm)) {
            continue;
        }
        const double areaMargin = area.clearanceMm - kClearanceSlackMm;
        if (indexed) {
            const PolygonEdgeIndex& index = context.forbiddenIndexes[k];
            // The inside test is needed beside the distance test: the middle of a large area may
            // be farther from its edges than the margin and is forbidden all the same.
            if (index.contains(area.polygon, p) ||
                index.hasEdgeNearerThan(area.polygon, p, areaMargin) || std::isnan(areaMargin)) {
                return false;
            }
        } else if (pointInPolygon(area.polygon, p) ||
                   !(distanceToPolygonEdges(p, area.polygon) >= areaMargin)) {
            return false;
        }
    }
    return true;
}

namespace {

// With every margin above this, two samples (at most 0.5 mm apart) that both
// keep their margins cannot lie on two sides of an edge: the side of the
// outline and of each forbidden area is then the same for every sample.
constexpr double kSideKeepingMarginMm = 0.3;

// The link sampled along its length, for an indexed context whose margins
// all keep the side: once both ends and the midpoint are valid, every sample
// is valid when every sample keeps its distances.
bool keepsDistancesAlong(QPointF a, QPointF b, long long n, const ContourLinkContext& context) {
    const QRectF link = QRectF(a, b).normalized();
    const double margin = context.clearanceMm - kClearanceSlackMm;
    for (std::size_t k = 0; k < context.polygons.size(); ++k) {
        if (link.intersects(
                context.polygonBounds[k].adjusted(-context.clearanceMm, -context.clearanceMm,
                                                  context.clearanceMm, context.clearanceMm)) &&
            context.polygonIndexes[k].hasEdgeNearerThanAlong(context.polygons[k], a, b, n,
                                                             margin)) {
            return false;
        }
    }
    for (std::size_t k = 0; k < context.forbiddenAreas.size(); ++k) {
        const ForbiddenArea& area = context.forbiddenAreas[k];
        const double c = area.clearanceMm;
        if (link.intersects(context.forbiddenBounds[k].adjusted(-c, -c, c, c)) &&
            context.forbiddenIndexes[k].hasEdgeNearerThanAlong(area.polygon, a, b, n,
                                                               c - kClearanceSlackMm)) {
            return false;
        }
    }
    return true;
}

// Two samples on opposite sides of an edge, at most 0.5 mm apart, would put one of them within
// 0.25 mm of it, which a margin of 0.3 rules out. Every margin must therefore reach the limit, the
// outline's and each forbidden area's. The comparison is written so that a NaN clearance fails.
bool keepsSideAlongLinks(const ContourLinkContext& context) {
    if (!isIndexed(context) || !(context.clearanceMm - kClearanceSlackMm >= kSideKeepingMarginMm) ||
        !std::isfinite(context.clearanceMm)) {
        return false;
    }
    return std::all_of(context.forbiddenAreas.begin(), context.forbiddenAreas.end(),
                       [](const ForbiddenArea& area) {
                           return area.clearanceMm - kClearanceSlackMm >= kSideKeepingMarginMm &&
                                  std::isfinite(area.clearanceMm);
                       });
}

}  // namespace

bool isContourLinkSegmentSafe(QPointF a, QPointF b, const ContourLinkContext& context) {
    const double length = pointDistance(a, b);
    if (length <= kSamePointMm) {
        return true;
    }
    // The ends and the midpoint are tested in full first, which turns away many unsafe links
    // before the finer sampling starts.
    if (!isContourLinkPointValid(a, context) || !isContourLinkPointValid(b, context) ||
        !isContourLinkPointValid((a + b) / 2, context)) {
        return false;
    }
    // Gives pieces of at most 0.5 mm: a link of 3.2 mm gets ceil(6.4) = 7 pieces of about 0.46 mm.
    const auto n = static_cast<long long>(std::max(2.0, std::ceil(length / 0.5)));
    if (keepsSideAlongLinks(context) && std::isfinite(length)) {
        return keepsDistancesAlong(a, b, n, context);
    }
    for (long long k = 0; k <= n; ++k) {
        if (!isContourLinkPointValid(segmentSample(a, b, k, n), context)) {
            return false;
        }
    }
    return true;
}

// The key holds only the two ends, so a cache may serve one context only. Ends that round to the
// same hundredth of a millimetre share the answer of the first link checked.
bool isContourLinkSegmentSafeCached(QPointF a, QPointF b, const ContourLinkContext& context,
                                    ContourLinkCache& cache) {
    const ContourLinkKey key = contourLinkCacheKey(a, b);
    if (const auto found = cache.find(key); found != cache.end()) {
        return found->second;
    }
    const bool safe = isContourLinkSegmentSafe(a, b, context);
    cache.emplace(key, safe);
    return safe;
}

// Makes one key for both directions of a link by putting the end with the smaller x first, or the
// smaller y where x is equal. From (1.234, 5) to (0, 2) gives 123, 500, 0, 200, which is swapped
// to 0, 200, 123, 500. Coordinates must be finite, as llround has no defined result otherwise.
ContourLinkKey contourLinkCacheKey(QPointF a, QPointF b) {
    long long ax = std::llround(a.x() * 100), ay = std::llround(a.y() * 100);
    long long bx = std::llround(b.x() * 100), by = std::llround(b.y() * 100);
    if (bx < ax || (bx == ax && by < ay)) {
        std::swap(ax, bx);
        std::swap(ay, by);
    }
    return {ax, ay, bx, by};
}

std::size_t ContourLinkKeyHash::operator()(const ContourLinkKey& key) const {
    std::size_t h = 0;
    for (const long long v : {key.ax, key.ay, key.bx, key.by}) {
        // Multiplying after each field makes the order of the fields count; a plain XOR would give
        // the same hash when x and y trade places. The unsigned product may wrap around.
        h = (h ^ std::hash<long long>{}(v)) * 0x100000001b3ULL;
    }
    return h;
}

namespace {

// The whole arc program as one polyline, arcs sampled, every segment's points
// kept as they are (a point repeated where one segment ends and the next
// begins adds a segment of no length, which is not cut).
std::vector<QPointF> sampledArcProgramPoints(const ArcContourProgram& program) {
    std::vector<QPointF> points;
    for (const ArcContourSegment& segment : program.segments) {
        if (segment.isArc()) {
            // Note the argument order: the end of the arc goes before its start.
            const std::vector<QPointF> arc =
                sampleArcCncPoints(*segment.center, *segment.clockwise, segment.end, segment.start);
            points.insert(points.end(), arc.begin(), arc.end());
        } else {
            points.push_back(segment.start);
            points.push_back(segment.end);
        }
    }
    return points;
}

// The program's lines as G1 moves and its arcs as G2/G3 moves, at `z`.
void writeArcSegments(ToolpathOutput& output, const ArcContourProgram& program, double z,
                      const MachiningSettings& settings, QPointF& position, double& currentZ) {
    for (const ArcContourSegment& segment : program.segments) {
        if (!segment.isArc()) {
            const QPointF line[] = {segment.start, segment.end};
            writeContourWithTabs(output, line, false, {}, z, settings, position, currentZ);
            continue;
        }
        if (pointDistance(position, segment.start) > kSamePositionMm) {
            output.move(
                1,
                {.x = segment.start.x(), .y = segment.start.y(), .feed = settings.feedRateMmMin});
        }
        output.move(*segment.clockwise ? 2 : 3, {.x = segment.end.x(),
                                                 .y = segment.end.y(),
                                                 .i = segment.center->x() - segment.start.x(),
                                                 .j = segment.center->y() - segment.start.y(),
                                                 .feed = settings.feedRateMmMin});
        // Lets the next segment see that the tool already stands at its start, so no extra feed
        // move is written between joined segments.
        position = segment.end;
    }
}

}  // namespace

// Cuts the whole program once per pass, plunging at its start and lifting after each pass. The
// tool must be at the safe height on entry, because the first move is a rapid. Arcs go out as
// G2/G3 only when neither tabs nor linearized arcs are asked for.
void writeArcContourProgram(ToolpathOutput& output, const std::vector<double>& passes,
                            const ArcContourProgram& program, const MachiningSettings& settings,
                            const ArcProgramWriteOptions& options) {
    if (program.segments.empty() || passes.empty()) {
        return;
    }
    const QPointF start = program.segments.front().start;
    // Tabs are laid out as stretches of a polyline, so a program with tabs is sampled even where
    // its arcs could be written directly.
    const bool sampled = options.linearizeArcs || options.applyTabs;
    const std::vector<QPointF> points =
        sampled ? sampledArcProgramPoints(program) : std::vector<QPointF>{};
    const bool closed =
        !points.empty() && pointDistance(points.front(), points.back()) <= kSamePointMm;
    const std::vector<TabSpan> spans =
        options.applyTabs ? tabSpansOnContour(points, closed, options.contourTabPointsCnc,
                                              settings.contourTabWidthMm)
                          : std::vector<TabSpan>{};
    rapidTo(output, start);
    QPointF position = start;
    double currentZ = kSafeZ;
    const std::size_t n = passes.size();
    for (std::size_t i = 0; i < n; ++i) {
        const double z = passes[i];
        output.writeln("; Pass " + std::to_string(i + 1) + "/" + std::to_string(n) + " Z" +
                       formatFixed(z, 3));
        if (awayFromSafeHeight(currentZ)) {
            retractToSafeHeight(output);
        }
        if (pointDistance(position, start) > kSamePositionMm) {
            rapidTo(output, start);
        }
        // A start under a tab is entered at the tab's top, not through it.
        currentZ = startsOnTab(spans) ? tabTopZ(z, settings.contourTabLiftMm) : z;
        output.move(1, {.z = currentZ, .feed = settings.plungeRateMmMin});
        if (sampled) {
            writeContourWithTabs(output, points, closed, spans, z, settings, position, currentZ);
        } else {
            writeArcSegments(output, program, z, settings, position, currentZ);
        }
        if (awayFromSafeHeight(currentZ)) {
            retractToSafeHeight(output);
            currentZ = kSafeZ;
        }
    }
}

// Settles first whether there is anything to cut, then writes the shape in one of three ways: a
// rounded path, a rounded rectangle or a set of contours. For contours each pass orders the
// programs, plunges at the first and goes from one to the next, by a feed move at depth where the
// link is safe and by a lift otherwise.
void GCodeWriter::writeMilledShape(ToolpathOutput& output, const PlannedShape& planned,
                                   const GcodeJob& job) {
    const ShapeItem& shape = *planned.shape;
    const MachiningSettings& m = shape.machining;
    const std::string id = shape.id().toStdString();
    // depthPasses gives an empty list both for too many passes and for no depth. Testing this
    // first lets the output name the one case, while the other writes nothing.
    if (hasTooManyDepthPasses(m.depthMm, m.passDepthMm)) {
        output.writeln("; Skip " + id + ": too many passes");
        return;
    }
    const std::vector<double> passes = depthPasses(m.depthMm, m.passDepthMm);
    if (passes.empty()) {
        return;
    }
    const bool tabs = hasContourTabs(shape);
    // Called only once it is certain that something will be cut, so a skipped shape neither opens
    // its section nor starts the spindle.
    auto writeIntro = [&](const std::string& comment) {
        output.beginShape(shape);
        output.writeln("; Tool " + formatFixed(m.toolDiameterMm, 2) + "mm, depth " +
                       formatFixed(m.depthMm, 2) + "mm");
        if (!comment.empty()) {
            output.writeln(comment);
        }
        output.writeln("M3 P0 S" + formatFixed(m.spindleRpm, 0));
    };

    if (const auto& program = planned.roundedPathProgram) {
        writeIntro("; Rounded path exported with G2/G3 arcs");
        writeArcContourProgram(output, passes, *program, m);
        return;
    }
    if (const auto& program = planned.roundedRectProgram) {
        writeIntro(program->hasArc() ? "; Rounded corners exported with sampled G1 moves"
                                     : "; Rectangle exported with direct G1 moves");
        // A rectangle without arcs or tabs is written from its own segments; either of the two
        // switches to sampled points.
        writeArcContourProgram(output, passes, *program, m,
                               {.applyTabs = tabs,
                                .contourTabPointsCnc = job.toCncPoints(m.contourTabsMm),
                                .linearizeArcs = program->hasArc()});
        return;
    }

    const ToolpathContours& toolpaths = planned.toolpaths;
    if (toolpaths.empty()) {
        output.skipWithoutToolpath(shape, "no toolpath");
        return;
    }
    // Such a pocket keeps its contours as planned: the points are not thinned out and the programs
    // are cut in list order on every pass.
    const bool keepDown = m.area == CutArea::pocket && m.keepsToolDownInPocket();
    std::vector<ContourProgram> programs;
    for (const AnnotatedPolylineContour& contour : toolpaths) {
        std::vector<QPointF> points = job.toCncPoints(contour.points);
        if (!keepDown) {
            points = optimizeLinearPolyline(points, contour.closed);
        }
        // A contour holding a coordinate that is no finite number is not cut.
        if (points.size() < 2 || !allFinite(points)) {
            continue;
        }
        // A closed contour left with two points is cut as an open line. The flag is worked out
        // before the points are moved away below.
        const bool closed = contour.closed && points.size() >= 3;
        // A contour that knows its source direction is marked as fixed, so a rule that keeps fixed
        // directions will not reverse it.
        programs.push_back({std::move(points), closed, contour.sourceClockwise.has_value()});
    }
    if (programs.empty()) {
        output.skipWithoutToolpath(shape, "no valid contour");
        return;
    }

    writeIntro("");
    const ContourLinkContext* linkContext = planned.linkContext ? &*planned.linkContext : nullptr;
    // One cache serves the ordering and the cutting of every pass. That holds because the link
    // context stays the same for the whole shape.
    ContourLinkCache cache;
    if (tabs) {
        output.writeln("; Tabs: " + std::to_string(m.contourTabsMm.size()) + ", width " +
                       formatFixed(m.contourTabWidthMm, 2) + "mm, lift " +
                       formatFixed(m.contourTabLiftMm, 2) + "mm");
    }
    QPointF position = programs.front().points.front();
    rapidTo(output, position);
    const std::vector<QPointF> tabPoints = job.toCncPoints(m.contourTabsMm);
    // Starts no farther away than this count as the place where the tool stands: the loop below
    // writes neither a link nor a lift for them.
    const double tolerance = m.area == CutArea::pocket ? kSamePositionMm : 0.05;
    double currentZ = kSafeZ;
    // The latest order together with the position it was made from, which is all that can change
    // between passes.
    std::optional<std::pair<QPointF, std::vector<ContourProgram>>> lastOrder;
    // The stretches the tabs cover on each program of the latest order.
    std::vector<std::vector<TabSpan>> orderSpans;

    for (std::size_t i = 0; i < passes.size(); ++i) {
        const double z = passes[i];
        output.writeln("; Pass " + std::to_string(i + 1) + "/" + std::to_string(passes.size()) +
                       " Z" + formatFixed(z, 3));
        if (tabs) {
            output.writeln("; Tabs active on this pass");
        }
        // A pass that starts where an earlier one started finds every link
        // it asks about in the cache, as that pass left it: it would order
        // the programs the same way.
        if (!keepDown && (!lastOrder || lastOrder->first.x() != position.x() ||
                          lastOrder->first.y() != position.y())) {
            lastOrder.emplace(position, orderMillingProgramsForPass(programs, linkContext, cache,
                                                                    position, tolerance));
            // The spans belong to the programs by their place in the order, so they are rebuilt
            // with it. Without tabs the list stays empty.
            orderSpans.clear();
            for (const ContourProgram& program : lastOrder->second) {
                if (tabs) {
                    orderSpans.push_back(tabSpansOnContour(program.points, program.closed,
                                                           tabPoints, m.contourTabWidthMm));
                }
            }
        }
        // Unless the tool is kept down, the first pass has always filled lastOrder by now.
        const std::vector<ContourProgram>& ordered = keepDown ? programs : lastOrder->second;
        if (ordered.empty()) {
            continue;
        }
        // Static, because spansOf returns a reference that has to stay valid after the call.
        static const std::vector<TabSpan> kNoSpans;
        auto spansOf = [&](std::size_t k) -> const std::vector<TabSpan>& {
            return k < orderSpans.size() ? orderSpans[k] : kNoSpans;
        };
        // A program that starts under a tab is entered at the tab's top.
        const double top = tabTopZ(z, m.contourTabLiftMm);
        auto entryZ = [&](std::size_t k) { return startsOnTab(spansOf(k)) ? top : z; };
        const QPointF start = ordered.front().points.front();
        if (awayFromSafeHeight(currentZ)) {
            retractToSafeHeight(output);
        }
        // Comes after the lift, as the rapid travels at the current height.
        if (pointDistance(position, start) > kSamePositionMm) {
            rapidTo(output, start);
            position = start;
        }
        currentZ = entryZ(0);
        output.move(1, {.z = currentZ, .feed = m.plungeRateMmMin});

        for (std::size_t k = 0; k < ordered.size(); ++k) {
            const ContourProgram& program = ordered[k];
            const QPointF first = program.points.front();
            if (pointDistance(position, first) > tolerance) {
                const bool safe =
                    linkContext != nullptr &&
                    isContourLinkSegmentSafeCached(position, first, *linkContext, cache);
                if (safe) {
                    // A program starting under a tab must be met at the tab's top, so the tool
                    // rises before the link, not at its end. Where the entry is lower, the link
                    // runs at the present height, and currentZ tells writeContourWithTabs where
                    // the tool is.
                    if (entryZ(k) > currentZ + kSameHeightMm) {
                        currentZ = entryZ(k);
                        output.move(1, {.z = currentZ, .feed = m.plungeRateMmMin});
                    }
                    output.move(1, {.x = first.x(), .y = first.y(), .feed = m.feedRateMmMin});
                } else {
                    // The order matters: lift, travel, then plunge at the new start. currentZ is
                    // set to the new entry height together with the plunge.
                    if (awayFromSafeHeight(currentZ)) {
                        retractToSafeHeight(output);
                    }
                    rapidTo(output, first);
                    currentZ = entryZ(k);
                    output.move(1, {.z = currentZ, .feed = m.plungeRateMmMin});
                }
                // Both ways end at the start of the program, from where the contour is written.
                position = first;
            }
            writeContourWithTabs(output, program.points, program.closed, spansOf(k), z, m, position,
                                 currentZ);
        }
        // Each pass ends at the safe height, also for a pocket that keeps the tool down, so the
        // rapid to the next pass's start clears the material.
        if (awayFromSafeHeight(currentZ)) {
            retractToSafeHeight(output);
            currentZ = kSafeZ;
        }
    }
    if (awayFromSafeHeight(currentZ)) {
        retractToSafeHeight(output);
    }
}

}  // namespace quarv
