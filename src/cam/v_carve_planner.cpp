/*
 * Turns closed outlines into paths for a conical bit whose depth varies so that its cone just
 * touches the outline. The outlines become clean rings, which are split into independent regions;
 * each region is checked for crossings, sampled along its boundary, and every sample becomes the
 * centre and depth of the largest circle that fits there. Samples in sequence are linked into
 * paths, clearing paths for the wide areas are added, and nearby paths are chained to save lifts.
 * The bit's dimensions and the current region's rings and edges are members that generate sets
 * before the const helpers read them, so one planner handles one call at a time.
 */
#include "cam/v_carve_planner.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <numeric>

#include "cam/planning_budget.h"
#include "cam/planning_progress.h"
#include "cam/shape_program_writer.h"
#include "cam/toolpath_contours.h"
#include "cam/v_carve_spiral.h"
#include "shapes/shape_limits.h"
#include "utils/format_error.h"
#include "utils/geo_utils.h"
#include "utils/math.h"
#include "utils/tolerances.h"

namespace quarv {
namespace {

// Input limits: they bound the work and are reported, never exceeded.
constexpr std::size_t kMaxContours = 20000;
constexpr std::size_t kMaxInputPoints = 500000;
// The refusal in generateRegion spells this number out, so the two must change together.
constexpr std::size_t kMaxRegionEdges = 5000;
// With the edge limit this caps a region at 120000 × 5000 = 600 million tests of a sample against
// an edge.
constexpr std::size_t kMaxRegionSamples = 120000;
constexpr std::size_t kMaxPlanPoints = 1000000;
constexpr double kMaxPasses = 1000;

// Points closer than this are one point of a ring.
constexpr double kRingPointEpsilon = 1e-7;
// The cut stays this far inside the outline.
constexpr double kCutMargin = 0.003;
// A path that never gets deeper than this never leaves the surface.
constexpr double kSurfaceDepth = 1e-5;
// Corners turning more than this (radians) get a sample on the corner itself.
constexpr double kCornerTurn = 0.2;

// Refusals travel as exceptions from any depth of the planning, and generate turns them into a
// failed plan. The helpers that call this must therefore run inside its try block.
[[noreturn]] void fail(const char* message) {
    throw FormatError(QString::fromUtf8(message));
}

// The refusals at the limits of the planning's work, here and in the
// clearing's steps.
constexpr const char* kBoundFailures[] = {
    "Gravure en V : trop de passes demandées.",
    "Gravure en V : dessin trop détaillé ; répartir le texte sur plusieurs objets.",
    "Gravure en V : dessin trop grand ou trop détaillé.",
    "Gravure en V : plus d’un million de points ; répartir le texte sur plusieurs objets.",
    "Gravure en V : fond trop étendu, augmenter le diamètre de pointe.",
    "Escargot : fond trop détaillé ; réduire la zone à graver.",
};

double length(QPointF v) {
    return std::hypot(v.x(), v.y());
}
double squaredLength(QPointF v) {
    return v.x() * v.x() + v.y() * v.y();
}

bool finitePoint(QPointF p) {
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

// Besides the ranges, this protects the later arithmetic: a positive slope and pass depth are
// divided by, and the lower limit of 0.02 mm on the spacing keeps an edge to about 50 samples per
// millimetre.
bool validSettings(const MachiningSettings& s, double sampleSpacing) {
    // The range tests below would let an infinite depth or feed rate through, and the overlap has
    // no range test at all, so finiteness is checked for each value first.
    for (double value :
         {s.toolDiameterMm, s.vBitTipDiameterMm, s.vBitAngleDeg, s.depthMm, s.passDepthMm,
          s.feedRateMmMin, s.plungeRateMmMin, s.spindleRpm, s.toolOverlapPercent, sampleSpacing}) {
        if (!std::isfinite(value)) {
            return false;
        }
    }
    // The V-bit rule that the editor, the inspector and the readers keep.
    return s.toolType == ToolType::vBit && vbit_rule::isAngleWithin(s.vBitAngleDeg) &&
           vbit_rule::isTipWithin(s.vBitTipDiameterMm, s.toolDiameterMm) && s.depthMm > 0 &&
           s.passDepthMm > 0 && s.feedRateMmMin > 0 && s.plungeRateMmMin > 0 && s.spindleRpm > 0 &&
           sampleSpacing >= 0.02;
}

// A contour as a ring: implicitly closed, at least 3 points, consecutive
// points more than 1e-7 apart and the first point not repeated at the end.
std::vector<QPointF> ringFromContour(const PolylineContour& contour) {
    if (!contour.closed || contour.points.size() < 3) {
        fail("Gravure en V : utiliser des contours fermés.");
    }
    std::vector<QPointF> ring;
    ring.reserve(contour.points.size());
    for (const QPointF& p : contour.points) {
        if (!finitePoint(p)) {
            fail("Gravure en V : coordonnées invalides.");
        }
        // The comparison is with the last point kept, not the last point read, so a run of tiny
        // steps yields a new point once it has moved more than 1e-7 in total.
        if (ring.empty() || length(p - ring.back()) > kRingPointEpsilon) {
            ring.push_back(p);
        }
    }
    // A repeated closing point would give a last edge of almost no length, and generateRegion
    // divides by edge lengths to get its normals.
    if (ring.size() >= 2 && length(ring.back() - ring.front()) < kRingPointEpsilon) {
        ring.pop_back();
    }
    // The count is tested again because dropping close points can leave fewer than three of a
    // contour that had enough.
    if (ring.size() < 3) {
        fail("Gravure en V : contour dégénéré.");
    }
    return ring;
}

// Segments closer than 1e-7 or crossing in their interiors.
bool segmentsTouch(QPointF a1, QPointF a2, QPointF b1, QPointF b2) {
    // Two segments that do not cross are nearest to each other at an end of one of them, so four
    // distances from an end to the other segment cover every case of touching or overlapping.
    if (distancePointToSegment(a1, b1, b2) < kRingPointEpsilon ||
        distancePointToSegment(a2, b1, b2) < kRingPointEpsilon ||
        distancePointToSegment(b1, a1, a2) < kRingPointEpsilon ||
        distancePointToSegment(b2, a1, a2) < kRingPointEpsilon) {
        return true;
    }
    // They cross when the ends of each lie on opposite sides of the other. For (0,0)-(2,2) and
    // (0,2)-(2,0) the side values are 4 and -4 both ways, so both products are -16.
    return cross(a2 - a1, b1 - a1) * cross(a2 - a1, b2 - a1) < 0 &&
           cross(b2 - b1, a1 - b1) * cross(b2 - b1, a2 - b1) < 0;
}

// Two rectangles that overlap with a positive area (touching is apart).
bool boxesOverlap(const QRectF& a, const QRectF& b) {
    return !(a.right() <= b.left() || b.right() <= a.left() || a.bottom() <= b.top() ||
             b.bottom() <= a.top());
}

// Growing both boxes by the touching distance gives segments that lie on one line, or that merely
// touch, an overlap of positive area, which boxesOverlap requires.
QRectF grown(const QRectF& box, double margin) {
    return box.adjusted(-margin, -margin, margin, margin);
}

}  // namespace

// Counts one line per pass, plus each path's points and two more. Paths of 10 and 20 points in 3
// passes give (1 + 12 + 22) × 3 = 105. The sum is a double so that huge products cannot wrap
// around.
double vCarveProgramLines(const std::vector<VCarvePath>& paths, std::size_t passes) {
    double perPass = 1;
    for (const VCarvePath& path : paths) {
        perPass += static_cast<double>(path.size()) + 2;
    }
    return perPass * static_cast<double>(passes);
}

// The kind of failure is recognised by its text alone, so a message in the list must stay
// identical to the one passed to fail; rewording just one of them makes this return false. A plan
// without an error is no bound failure.
bool isVCarveBoundFailure(const VCarvePlan& plan) {
    return plan.error && std::any_of(std::begin(kBoundFailures), std::end(kBoundFailures),
                                     [&plan](const char* message) {
                                         return *plan.error == QString::fromUtf8(message);
                                     });
}

VCarvePlan VCarvePlanner::generate(const std::vector<PolylineContour>& contours,
                                   const MachiningSettings& settings) {
    // Only FormatError becomes a failed plan; other exceptions leave this method. A refusal in a
    // late region also discards the paths of the regions before it, so a plan never covers just
    // part of the drawing.
    try {
        useSpiral_ = settings.pocketStrategy == PocketStrategy::spiralOut;
        if (!validSettings(settings, sampleSpacingMm)) {
            fail("Gravure en V : géométrie ou réglages de fraise invalides.");
        }

        tip_ = settings.vBitTipDiameterMm / 2;
        // The cone's radius grows by this much per millimetre of depth: the tangent of half the
        // tip angle, hence 360 rather than 180. A 90° bit gives 1, a 60° bit about 0.577.
        slope_ = std::tan(settings.vBitAngleDeg * kPi / 360);
        // The depth at which the cone reaches the tool's full diameter; going deeper would bring
        // the part above the cone into the cut. With a 6 mm tool, a 0.2 mm tip and 90° this is (3
        // - 0.1) / 1 = 2.9 mm, so a requested 5 mm is cut to 2.9 mm and the greatest radius is 3
        // mm.
        const double fullDepth = (settings.toolDiameterMm / 2 - tip_) / slope_;
        maxDepth_ = std::min(settings.depthMm, fullDepth);
        maxRadius_ = tip_ + slope_ * maxDepth_;
        // Tested before depthPasses is called, so that a tiny pass depth cannot produce an
        // enormous list. A depth of 3 mm in passes of 0.002 mm would need 1500 passes and is
        // refused.
        if (std::ceil(maxDepth_ / settings.passDepthMm) > kMaxPasses) {
            fail("Gravure en V : trop de passes demandées.");
        }

        std::size_t pointCount = 0;
        for (const PolylineContour& contour : contours) {
            pointCount += contour.points.size();
        }
        // The raw points are counted before any ring is built, so the limit also bounds the
        // copying.
        if (contours.size() > kMaxContours || pointCount > kMaxInputPoints) {
            fail("Gravure en V : dessin trop détaillé ; répartir le texte sur plusieurs objets.");
        }
        std::vector<Ring> rings;
        rings.reserve(contours.size());
        for (const PolylineContour& contour : contours) {
            rings.push_back(ringFromContour(contour));
        }
        if (rings.empty()) {
            fail("Gravure en V : aucun contour fermé.");
        }

        // At most as many passes as the program will have: a program too
        // long to write is refused after the first regions that show it.
        const std::size_t passes = depthPasses(maxDepth_, settings.passDepthMm).size();
        VCarvePlan plan;
        std::size_t total = 0;
        for (std::vector<Ring>& region : independentRegions(rings)) {
            // From here on all geometry tests see this region alone. That loses nothing: a ring
            // that contains, crosses or touches another has an overlapping box and so belongs to
            // the same region.
            rings_ = std::move(region);
            std::vector<VCarvePath> paths = generateRegion();
            for (const VCarvePath& path : paths) {
                total += path.size();
            }
            // The limit applies to the sum over all regions, so a drawing of many small regions is
            // stopped as soon as the total passes it.
            if (total > kMaxPlanPoints) {
                fail(
                    "Gravure en V : plus d’un million de points ; répartir le texte sur "
                    "plusieurs objets.");
            }
            const double lines = vCarveProgramLines(paths, passes);
            PlanningBudget::take(lines * PlanningBudget::kProgramLineNs, lines);
            std::move(paths.begin(), paths.end(), std::back_inserter(plan.paths));
        }
        if (plan.paths.empty()) {
            fail("Gravure en V : aucun passage accessible à cette pointe.");
        }
        return plan;
    } catch (const FormatError& error) {
        return VCarvePlan::failure(error.message());
    }
}

// Groups rings whose boxes overlap, directly or through other rings, with a union-find structure
// filled by a sweep from left to right. For an outer ring spanning 0 to 10, a hole in it and a
// ring spanning 20 to 30, the result is two regions: the first two rings together and the third
// alone. Boxes may overlap where outlines do not, which only makes a region larger than needed.
std::vector<std::vector<VCarvePlanner::Ring>> VCarvePlanner::independentRegions(
    const std::vector<Ring>& rings) const {
    const int count = static_cast<int>(rings.size());
    std::vector<QRectF> boxes;
    boxes.reserve(rings.size());
    for (const Ring& ring : rings) {
        boxes.push_back(grown(boundsOfPoints(ring), kRingPointEpsilon));
    }

    std::vector<int> parent(rings.size());
    std::iota(parent.begin(), parent.end(), 0);
    auto find = [&parent](int i) {
        while (parent[i] != i) {
            // Each visited entry is pointed at its grandparent, which keeps later searches short
            // without changing the root.
            parent[i] = parent[parent[i]];
            i = parent[i];
        }
        return i;
    };
    auto unite = [&](int i, int j) { parent[find(i)] = find(j); };

    std::vector<int> order(rings.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&boxes](int a, int b) { return boxes[a].left() < boxes[b].left(); });
    std::vector<int> active;
    for (int i : order) {
        const QRectF& box = boxes[i];
        // Boxes arrive in order of their left edge, so one that ends left of the current box
        // cannot meet any later box either.
        std::erase_if(active, [&](int j) { return boxes[j].right() < box.left(); });
        for (int j : active) {
            if (boxesOverlap(box, boxes[j])) {
                unite(i, j);
            }
        }
        active.push_back(i);
    }

    std::vector<std::vector<Ring>> regions;
    std::vector<int> regionOfRoot(rings.size(), -1);
    // Walking the rings by index rather than by sweep order keeps the input order, both of the
    // regions by their first ring and of the rings within each. The order of cutting depends on
    // it.
    for (int j = 0; j < count; ++j) {
        const int root = find(j);
        if (regionOfRoot[root] < 0) {
            regionOfRoot[root] = static_cast<int>(regions.size());
            regions.emplace_back();
        }
        regions[regionOfRoot[root]].push_back(rings[j]);
    }
    return regions;
}

// The steps build on each other: the edges must exist before the crossing check, nesting is only
// meaningful once rings are known not to cross, and all samples are counted and charged before the
// first one is planned. Joining comes last so that it can chain boundary and clearing paths alike.
std::vector<VCarvePath> VCarvePlanner::generateRegion() {
    edges_.clear();
    for (std::size_t i = 0; i < rings_.size(); ++i) {
        const Ring& ring = rings_[i];
        for (std::size_t j = 0; j < ring.size(); ++j) {
            Edge edge;
            edge.start = ring[j];
            // The modulo joins the last point back to the first, which makes the ring closed
            // without a repeated point.
            edge.end = ring[(j + 1) % ring.size()];
            edge.ringIndex = static_cast<int>(i);
            edge.segmentIndex = static_cast<int>(j);
            edge.bounds = QRectF(edge.start, edge.end).normalized();
            edge.boundsCenter = edge.bounds.center();
            // Every point of the edge lies within this distance of the box centre, since half a
            // diagonal is at most 0.71 times the longer side. tangentPoint uses it to skip far
            // edges.
            edge.boundsExtent = std::max(edge.bounds.width(), edge.bounds.height());
            edges_.push_back(edge);
        }
    }
    if (edges_.size() > kMaxRegionEdges) {
        fail("Gravure en V : une zone liée dépasse 5000 segments ; simplifier ses contours.");
    }
    validateContours();

    // The boundary samples of every ring, each with the direction into the
    // material, gathered before any is planned: their count, times the
    // outline segments each one is tested against, is the region's work.
    struct Sample {
        QPointF point;
        QPointF normal;
    };
    std::vector<std::vector<Sample>> samplesOfRings(rings_.size());
    std::size_t sampleCount = 0;
    auto sample = [&](std::vector<Sample>& samples, QPointF point, QPointF normal) {
        if (++sampleCount > kMaxRegionSamples) {
            fail("Gravure en V : dessin trop grand ou trop détaillé.");
        }
        samples.push_back({point, normal});
    };

    for (std::size_t ringIndex = 0; ringIndex < rings_.size(); ++ringIndex) {
        const Ring& ring = rings_[ringIndex];
        const std::size_t n = ring.size();

        // One vertex is enough to place the whole ring, because validateContours has already
        // refused rings that touch or cross.
        int nesting = 0;
        for (std::size_t other = 0; other < rings_.size(); ++other) {
            if (other != ringIndex && pointInPolygon(rings_[other], ring.front())) {
                ++nesting;
            }
        }
        double s = 0;
        for (std::size_t j = 0; j < n; ++j) {
            // The sum is twice the signed area; its sign tells which way the ring runs, and a
            // value near zero means that it encloses nothing.
            s += cross(ring[j], ring[(j + 1) % n]);
        }
        if (std::abs(s) < 1e-8) {
            fail("Gravure en V : contour sans surface.");
        }
        // Normals point into the material to be carved: into an outer ring,
        // out of a hole (even-odd nesting).
        double o = s > 0 ? 1 : -1;
        if (nesting % 2 == 1) {
            o = -o;
        }
        std::vector<QPointF> normals(n);
        for (std::size_t j = 0; j < n; ++j) {
            const QPointF d = ring[(j + 1) % n] - ring[j];
            // The edge direction turned by a quarter and scaled to length 1. In the square (0,0),
            // (1,0), (1,1), (0,1) the sum is 2, so the first edge gets (0,1), which points inside;
            // for a hole the sign is reversed.
            normals[j] = QPointF(-d.y(), d.x()) * (o / length(d));
        }

        std::vector<Sample>& samples = samplesOfRings[ringIndex];
        for (std::size_t c = 0; c < n; ++c) {
            const QPointF p = ring[c];
            const QPointF q = ring[(c + 1) % n];
            const QPointF normal = normals[c];
            const QPointF previous = normals[(c + n - 1) % n];
            const QPointF next = normals[(c + 1) % n];

            const double turnIn = std::atan2(cross(previous, normal), dot(previous, normal));
            // A sharp corner is sampled twice, once with the normal of each adjoining edge: here
            // as the start of this edge, below as the end of it. The path can thus run right into
            // the corner.
            if (std::abs(turnIn) > kCornerTurn) {
                sample(samples, p, normal);
            }
            // Samples sit in the middle of equal parts no longer than the spacing. An edge of 1 mm
            // at 0.3 mm gives 4 parts and samples at 0.125, 0.375, 0.625 and 0.875 mm, none of
            // them on a corner.
            const int count = static_cast<int>(std::ceil(length(q - p) / sampleSpacingMm));
            for (int k = 0; k < count; ++k) {
                sample(samples, p + (q - p) * ((k + 0.5) / count), normal);
            }
            const double turnOut = std::atan2(cross(normal, next), dot(normal, next));
            if (std::abs(turnOut) > kCornerTurn) {
                sample(samples, q, normal);
            }
            // A reflex corner of the carved area: the nearest outline point
            // stays the corner for a whole fan of directions.
            if (turnOut * o < -1e-6) {
                // The number of steps is the arc that the widest circle's centre travels around
                // the corner, divided by the spacing. A quarter turn at radius 3 mm and spacing
                // 0.3 mm gives 4.71 / 0.3, rounded up to 16 steps.
                const int m = std::clamp(
                    static_cast<int>(std::ceil(std::abs(turnOut) * maxRadius_ / sampleSpacingMm)),
                    1, 720);
                const double base = std::atan2(normal.y(), normal.x());
                // Both end directions are left out, since they are the normals of the two edges; a
                // single step therefore adds no sample.
                for (int k = 1; k < m; ++k) {
                    const double angle = base + k * turnOut / m;
                    sample(samples, q, QPointF(std::cos(angle), std::sin(angle)));
                }
            }
        }
    }
    // Charged in advance because each sample will be tested against the whole outline, the most
    // repetitive part of the region's work.
    PlanningBudget::take(static_cast<double>(sampleCount) * outlineTestNs());

    std::vector<VCarvePath> paths;
    VCarvePath current;

    // Ends the current path; one that never leaves the surface is dropped.
    auto flush = [&]() {
        const bool cuts = std::any_of(current.begin(), current.end(),
                                      [](const VCarvePoint& p) { return p.depth > kSurfaceDepth; });
        if (cuts) {
            paths.push_back(std::move(current));
        }
        // A vector that has been moved from has no guaranteed content, so the path is set to an
        // empty one explicitly.
        current = VCarvePath();
    };

    // Turns a boundary sample into a path point, bridging from the previous
    // point by a safe link or starting a new path when there is none.
    auto add = [&](const Sample& boundary) {
        PlanningProgress::pulse();
        const std::optional<VCarvePoint> t = tangentPoint(boundary.point, boundary.normal);
        if (!t) {
            flush();
            return;
        }
        if (!current.empty()) {
            const VCarvePoint last = current.back();
            // Neighbouring samples often lead to the same centre, for example where a narrow tip
            // of the shape holds the circle; repeating the point would add a move of no length.
            if (length(last.position - t->position) < kSamePointMm &&
                std::abs(last.depth - t->depth) < kSameHeightMm) {
                return;
            }
            const std::optional<VCarvePath> link = shortSafeLink(last, *t);
            if (!link) {
                flush();
            } else {
                // The link ends with the new point itself, which is left out here because it is
                // appended below in every case.
                current.insert(current.end(), link->begin(), link->end() - 1);
            }
        }
        current.push_back(*t);
    };

    for (const std::vector<Sample>& samples : samplesOfRings) {
        current.clear();
        for (const Sample& boundary : samples) {
            add(boundary);
        }
        // Paths end with their ring, so no link is tried between samples of two different
        // outlines; joinNearbyPaths may still connect them.
        flush();
    }

    std::vector<VCarvePath> clearing = useSpiral_ ? spiralClearing() : surfaceClearing();
    std::move(clearing.begin(), clearing.end(), std::back_inserter(paths));
    return joinNearbyPaths(std::move(paths));
}

// Refuses the region if any two edges that are not neighbours touch or cross. Both the nesting
// count and the even-odd test rely on this.
void VCarvePlanner::validateContours() const {
    // Pairs are rejected by their grown boxes before the exact test; a sweep
    // over the boxes sorted by their left edge visits only pairs whose x
    // ranges overlap. Any touching pair refuses the region, so the order in
    // which pairs are visited does not matter.
    const std::size_t count = edges_.size();
    std::vector<QRectF> boxes;
    boxes.reserve(count);
    for (const Edge& edge : edges_) {
        boxes.push_back(grown(edge.bounds, kRingPointEpsilon));
    }
    std::vector<std::size_t> order(count);
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&boxes](std::size_t a, std::size_t b) { return boxes[a].left() < boxes[b].left(); });
    for (std::size_t oi = 0; oi < count; ++oi) {
        const std::size_t i = order[oi];
        const Edge& a = edges_[i];
        // The boxes are sorted by their left edge, so the first one starting beyond this box's
        // right edge ends the search for partners.
        for (std::size_t oj = oi + 1; oj < count && boxes[order[oj]].left() < boxes[i].right();
             ++oj) {
            const std::size_t j = order[oj];
            const Edge& b = edges_[j];
            if (a.ringIndex == b.ringIndex) {
                const int ringSize = static_cast<int>(rings_[a.ringIndex].size());
                const int gap = std::abs(a.segmentIndex - b.segmentIndex);
                // Neighbouring edges share a point and would always count as touching. The second
                // test covers the last and first edge: in a ring of 4 these are 3 and 0, with a
                // gap of 3.
                if (gap == 1 || gap == ringSize - 1) {
                    continue;
                }
            }
            if (!boxesOverlap(boxes[i], boxes[j])) {
                continue;
            }
            if (segmentsTouch(a.start, a.end, b.start, b.end)) {
                fail(
                    "Gravure en V : contours croisés ou superposés ; fusionner/nettoyer le "
                    "dessin.");
            }
        }
    }
}

// The estimated cost of testing one point against the whole outline. It reads the edges of the
// current region, so it is meaningful only after generateRegion has filled them.
double VCarvePlanner::outlineTestNs() const {
    return static_cast<double>(edges_.size()) * PlanningBudget::kVCarveEdgeTestNs;
}

// Starts with the widest circle allowed and shrinks it edge by edge until no outline point lies
// inside, then converts the radius left into a depth. Returns nothing where the bit cannot go,
// which makes the caller end its path.
std::optional<VCarvePoint> VCarvePlanner::tangentPoint(QPointF p, QPointF n) const {
    // The circle touching the outline at p has its centre at p + r n; an
    // outline point X lies strictly inside it when |X - p|² < 2r n·(X - p).
    double r = maxRadius_ + kCutMargin;
    // Shrinks the circle until it passes through the edge point at t. With p at the origin and n =
    // (0,1), a point at (0,4) gives 16 / 8 = 2: a circle centred at (0,2). Points level with p or
    // behind it never limit the circle and would divide by zero or less.
    auto consider = [&](QPointF a, QPointF d, double t) {
        if (!(t >= 0 && t <= 1)) {
            return;
        }
        const QPointF v = a + d * t;
        const double along = dot(n, v);
        if (along > 1e-9) {
            r = std::min(r, squaredLength(v) / (2 * along));
        }
    };
    for (const Edge& edge : edges_) {
        // No point of the circle is farther than 2r from p, so an edge beyond that plus its own
        // extent cannot matter; the 1 is slack. As r shrinks, more edges are skipped.
        const double filter = edge.boundsExtent + 2 * r + 1;
        if (squaredLength(p - edge.boundsCenter) > filter * filter) {
            continue;
        }
        const QPointF a = edge.start - p;
        const QPointF d = edge.end - edge.start;
        const double h = dot(n, a);
        const double g = dot(n, d);
        // These are the heights of the edge's two ends above the tangent line at p. If neither is
        // above it, the whole edge lies behind, as does the edge that p was sampled from.
        if (std::max(h, h + g) <= 1e-9) {
            continue;
        }
        if (distancePointToSegment(p, edge.start, edge.end) < 1e-8) {
            // p is a corner where this edge turns into the material.
            if (tip_ != 0) {
                // A flat tip has a width of its own and does not fit into the corner, while a
                // pointed one can rise to the surface exactly there.
                return std::nullopt;
            }
            return VCarvePoint{p, 0};
        }
        // The tightest limit lies at an end of the edge or where the ratio |v|² / (n·v) is
        // stationary. Setting its derivative to zero gives the quadratic qa t² + qb t + qc;
        // consider ignores roots that fall outside the edge.
        consider(a, d, 0);
        consider(a, d, 1);
        const double dd = squaredLength(d);
        const double qa = dd * g;
        const double qb = 2 * h * dd;
        const double qc = 2 * h * dot(a, d) - squaredLength(a) * g;
        if (std::abs(qa) >= 1e-10) {
            const double disc = qb * qb - 4 * qa * qc;
            if (disc >= 0) {
                // Adding numbers of equal sign avoids the loss of digits that the usual formula
                // suffers when qb² is much larger than 4 qa qc. The two roots are then q / qa and
                // qc / q.
                const double q = -0.5 * (qb + (qb >= 0 ? 1 : -1) * std::sqrt(disc));
                if (std::abs(q) > 1e-20) {
                    consider(a, d, q / qa);
                    consider(a, d, qc / q);
                }
            }
        } else if (std::abs(qb) > 1e-10) {
            // The edge runs parallel to the tangent line, the quadratic term vanishes, and the one
            // solution is the point of the edge's line nearest to p.
            consider(a, d, -qc / qb);
        }
    }
    if (r >= tip_ + kCutMargin) {
        const QPointF centre = p + n * r;
        if (!inside(centre)) {
            return std::nullopt;
        }
        // The margin is taken off the radius before it becomes a depth, which keeps the cut inside
        // the outline. With r = 1.103, a tip radius of 0.1 and slope 1 this gives a depth of 1 mm.
        const double depth = std::max(0.0, std::min(maxDepth_, (r - kCutMargin - tip_) / slope_));
        return VCarvePoint{centre, depth};
    }
    if (tip_ != 0) {
        // There is less room than the tip needs. A flat tip has to skip the place; a pointed one
        // follows the outline at depth 0, so the path stays connected.
        return std::nullopt;
    }
    return VCarvePoint{p, 0};
}

bool VCarvePlanner::inside(QPointF p) const {
    int count = 0;
    for (const Ring& ring : rings_) {
        if (pointInPolygon(ring, p)) {
            ++count;
        }
    }
    // Even-odd rule: a point in the ring of a letter O is inside one outline and counts, a point
    // in its hole is inside two and does not.
    return count % 2 == 1;
}

double VCarvePlanner::distanceToOutline(QPointF p) const {
    double best = std::numeric_limits<double>::infinity();
    for (const Edge& edge : edges_) {
        best = std::min(best, distancePointToSegment(p, edge.start, edge.end));
    }
    return best;
}

// Tells whether the cone stays clear of the outline along the whole straight move, not just at
// sampled places. Position and radius both change linearly, so for each edge the squared distance
// minus the squared radius is piecewise quadratic and its minimum can be found exactly. The cut
// margin is not demanded here, which leaves points from tangentPoint some room.
bool VCarvePlanner::isSafeMove(const VCarvePoint& a, const VCarvePoint& b) const {
    const QPointF origin = a.position;
    const QPointF d = b.position - a.position;
    // Distance to the outline is the same on both sides of it, so a move through a hole or outside
    // the shape has to be excluded separately.
    if (!inside(origin + d / 2)) {
        return false;
    }
    const double rA = tip_ + a.depth * slope_;
    const double dr = (b.depth - a.depth) * slope_;
    // Edges whose boxes lie farther than the widest cone from the move's box
    // cannot come within reach; skipping them changes no answer.
    const double reach = std::max(rA, rA + dr);
    const QRectF moveBox = grown(QRectF(a.position, b.position).normalized(), reach);
    constexpr double kTolerance = -1e-8;

    for (const Edge& edge : edges_) {
        if (edge.bounds.right() < moveBox.left() || edge.bounds.left() > moveBox.right() ||
            edge.bounds.bottom() < moveBox.top() || edge.bounds.top() > moveBox.bottom()) {
            continue;
        }
        const QPointF e = edge.end - edge.start;
        const double span = squaredLength(e);
        if (span <= 0) {
            continue;
        }
        // The nearest place on the edge's line is h + l t, where 0 is the edge's start and 1 its
        // end. The move is split where this passes 0 or 1, because the nearest feature changes
        // there. With h = -0.5 and l = 2 the splits are at 0.25 and 0.75.
        const double l = dot(d, e) / span;
        const double h = dot(origin - edge.start, e) / span;
        double breaks[4] = {0, 1, 0, 0};
        int breakCount = 2;
        if (std::abs(l) > 1e-12) {
            for (double t : {-h / l, (1 - h) / l}) {
                if (t > 0 && t < 1) {
                    breaks[breakCount++] = t;
                }
            }
        }
        std::sort(breaks, breaks + breakCount);
        for (int k = 0; k + 1 < breakCount; ++k) {
            const double u = breaks[k];
            const double v = breaks[k + 1];
            // The value at the middle of the interval decides whether the edge's start, its end or
            // its interior is nearest throughout.
            const double w = h + l * (u + v) / 2;
            QPointF x0;
            QPointF velocity = d;
            if (w <= 0) {
                x0 = origin - edge.start;
            } else if (w >= 1) {
                x0 = origin - edge.end;
            } else {
                // Beside the interior only the part perpendicular to the edge counts, so the part
                // along it is removed from both offset and velocity.
                x0 = (origin - edge.start) - e * h;
                velocity = d - e * l;
            }
            // Coefficients of |x0 + velocity t|² - (rA + dr t)², which is negative where the cone
            // reaches across the outline.
            const double qe = squaredLength(velocity) - dr * dr;
            const double qf = 2 * (dot(velocity, x0) - dr * rA);
            const double qg = squaredLength(x0) - rA * rA;
            auto f = [&](double t) { return (qe * t + qf) * t + qg; };
            if (f(u) < kTolerance || f(v) < kTolerance) {
                return false;
            }
            // Only a parabola opening upwards can dip below both interval ends; in the other cases
            // the two values already tested decide.
            if (qe > 1e-12) {
                const double vertex = -qf / (2 * qe);
                if (vertex > u && vertex < v && f(vertex) < kTolerance) {
                    return false;
                }
            }
        }
    }
    return true;
}

// Links a to b by a straight move or, failing that, by bending through a middle point that may be
// shallower, and then linking both halves the same way. The result leaves out a and ends with b;
// callers depend on both.
std::optional<VCarvePath> VCarvePlanner::shortSafeLink(const VCarvePoint& a, const VCarvePoint& b,
                                                       int level) const {
    if (isSafeMove(a, b)) {
        return VCarvePath{b};
    }
    // A gap over 0.5 mm gets only the straight attempt, and the level limit ends the recursion at
    // steps of about 0.5 / 2⁸ = 0.002 mm.
    if (level >= 8 || length(a.position - b.position) > 0.5) {
        return std::nullopt;
    }
    const QPointF middle = (a.position + b.position) / 2;
    if (!inside(middle)) {
        return std::nullopt;
    }
    const double average = (a.depth + b.depth) / 2;
    const double z = std::min(average, (distanceToOutline(middle) - kCutMargin - tip_) / slope_);
    // The bend must still cut and may rise at most 0.025 mm above the average. Between depths 1.0
    // and 0.9 the average is 0.95, so the middle needs room for at least 0.925; otherwise a lift
    // is preferred to a visible ridge.
    if (!(z > 1e-5 && z >= average - 0.025)) {
        return std::nullopt;
    }
    const VCarvePoint bend{middle, z};
    std::optional<VCarvePath> first = shortSafeLink(a, bend, level + 1);
    if (!first) {
        return std::nullopt;
    }
    std::optional<VCarvePath> second = shortSafeLink(bend, b, level + 1);
    if (!second) {
        return std::nullopt;
    }
    // The first half already ends with the bend and the second begins after it, so the bend
    // appears once.
    first->insert(first->end(), second->begin(), second->end());
    return first;
}

// Builds chains greedily: from the end of the current chain it tries the nearest ends of the paths
// left, runs a path backwards if its back is the nearer end, and starts a new chain when none can
// be linked. Every path is used exactly once.
std::vector<VCarvePath> VCarvePlanner::joinNearbyPaths(std::vector<VCarvePath> paths) const {
    if (paths.size() < 2) {
        return paths;
    }
    struct Candidate {
        double squaredDistance;
        int index;
        bool reversed;
    };
    constexpr std::size_t kCandidates = 64;
    // The square of four times the greatest radius, because the candidates hold squared distances.
    // A radius of 3 mm gives 144, a reach of 12 mm.
    const double reach = 16 * maxRadius_ * maxRadius_;
    // Each path ends a search among the ends of all paths left and links
    // to the nearest it can reach.
    const double count = static_cast<double>(paths.size());
    PlanningBudget::take(count * count * PlanningBudget::kVCarveJoinCandidateNs +
                         count * outlineTestNs());

    std::vector<int> remaining(paths.size());
    std::iota(remaining.begin(), remaining.end(), 0);
    std::vector<VCarvePath> finished;
    VCarvePath chain;
    int next = 0;
    bool reversed = false;
    std::vector<Candidate> candidates;

    while (true) {
        remaining.erase(std::find(remaining.begin(), remaining.end(), next));
        const VCarvePath& path = paths[next];
        if (reversed) {
            chain.insert(chain.end(), path.rbegin(), path.rend());
        } else {
            chain.insert(chain.end(), path.begin(), path.end());
        }
        if (remaining.empty()) {
            break;
        }
        const VCarvePoint end = chain.back();
        candidates.clear();
        for (int index : remaining) {
            candidates.push_back(
                {squaredLength(paths[index].front().position - end.position), index, false});
            candidates.push_back(
                {squaredLength(paths[index].back().position - end.position), index, true});
        }
        const std::size_t examined = std::min(kCandidates, candidates.size());
        std::partial_sort(candidates.begin(), candidates.begin() + examined, candidates.end(),
                          [](const Candidate& x, const Candidate& y) {
                              // Ties are broken by index and then direction, because partial_sort
                              // does not keep equal elements in order; the same input thus gives
                              // the same path order.
                              if (x.squaredDistance != y.squaredDistance) {
                                  return x.squaredDistance < y.squaredDistance;
                              }
                              return x.index != y.index ? x.index < y.index
                                                        : x.reversed < y.reversed;
                          });
        const Candidate* winner = nullptr;
        for (std::size_t k = 0; k < examined; ++k) {
            const Candidate& candidate = candidates[k];
            if (candidate.squaredDistance > reach) {
                // The candidates are sorted by distance, so all later ones are out of reach too.
                break;
            }
            const VCarvePath& target = paths[candidate.index];
            const std::optional<VCarvePath> link =
                shortSafeLink(end, candidate.reversed ? target.back() : target.front());
            if (link) {
                // The link's last point is the end at which the next path is entered, and the next
                // round appends it with that path.
                chain.insert(chain.end(), link->begin(), link->end() - 1);
                winner = &candidate;
                break;
            }
        }
        if (!winner) {
            finished.push_back(std::move(chain));
            chain = VCarvePath();
            // Without a link the tool has to lift, but continuing at the nearest end keeps that
            // travel short. The list cannot be empty here, since each path left adds two
            // candidates.
            winner = &candidates.front();
        }
        next = winner->index;
        reversed = winner->reversed;
    }
    if (!chain.empty()) {
        finished.push_back(std::move(chain));
    }
    return finished;
}

// Clears at one constant depth, the greatest allowed, so the spiral is worked out in the plane and
// the depth is added to its points afterwards.
std::vector<VCarvePath> VCarvePlanner::spiralClearing() const {
    const double depth = maxDepth_;
    auto isSafe = [this, depth](QPointF a, QPointF b) {
        // Charged on each call, since the number of moves to be tested is not known beforehand.
        PlanningBudget::take(static_cast<double>(edges_.size()) *
                             PlanningBudget::kVCarveMoveEdgeNs);
        return isSafeMove(VCarvePoint{a, depth}, VCarvePoint{b, depth});
    };
    auto fallbackLines = [this]() {
        std::vector<std::vector<QPointF>> lines;
        for (const VCarvePath& path : surfaceClearing()) {
            std::vector<QPointF> line;
            line.reserve(path.size());
            for (const VCarvePoint& point : path) {
                // Only the positions are handed over; the loop below gives each point of the
                // result the full depth.
                line.push_back(point.position);
            }
            lines.push_back(std::move(line));
        }
        return lines;
    };
    std::vector<VCarvePath> paths;
    for (const auto& points :
         VCarveSpiral::build(rings_, maxRadius_, surfaceStepMm(), isSafe, fallbackLines)) {
        VCarvePath path;
        path.reserve(points.size());
        for (const QPointF& p : points) {
            path.push_back(VCarvePoint{p, depth});
        }
        paths.push_back(std::move(path));
    }
    return paths;
}

}  // namespace quarv
