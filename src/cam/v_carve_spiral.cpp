/*
 * Clears a flat bottom with closed rings that follow the outline, helped by straight lines where
 * rings leave gaps. `build` offsets the outline inwards level by level, passes every ring through
 * the caller's clearance test and works out what the rings leave uncut. Those gaps get clipped
 * pieces of the caller's fallback lines, while the rings are chained into longer paths; the result
 * holds the chains first, then the pieces. Ring tests, band building and chaining are charged to
 * the planning budget before they run. A ring or piece that fails the clearance test, or an
 * exceeded limit, ends the build with a `FormatError`.
 */
#include "cam/v_carve_spiral.h"

#include <QString>
#include <algorithm>

#include "cam/clipper_grid.h"
#include "cam/planning_budget.h"
#include "utils/format_error.h"

namespace quarv {
namespace {

// Every clipping and offsetting runs on a 0.00001 mm grid with rounded joins.
constexpr double kGridMm = 0.00001;
constexpr double kMiterLimit = 2;
constexpr double kArcToleranceMm = 0.0005;
// Rings keep this much more than the cut radius from the outline.
constexpr double kRingClearanceMm = 0.006;
constexpr int kMaxLevels = 10000;
constexpr std::size_t kMaxRingPoints = 200000;
// Caps the safety tests per link: if the 128 nearest candidates all fail, the chain ends, even if
// a farther one within reach would pass.
constexpr std::size_t kChainCandidates = 128;

[[noreturn]] void fail(const char* message) {
    throw FormatError(QString::fromUtf8(message));
}

double squaredDistance(QPointF a, QPointF b) {
    const QPointF d = a - b;
    return d.x() * d.x() + d.y() * d.y();
}

// The point of segment a–b nearest to p.
QPointF project(QPointF p, QPointF a, QPointF b) {
    const QPointF ab = b - a;
    const double span = ab.x() * ab.x() + ab.y() * ab.y();
    // Segments shorter than 1e-8 mm count as a point, which keeps the division below away from
    // zero.
    if (span < 1e-16) {
        return a;
    }
    const QPointF ap = p - a;
    // The clamp keeps the result on the segment: for a = (0,0), b = (4,0), p = (6,3), t is 24/16 =
    // 1.5, becomes 1 and gives b.
    const double t = std::clamp((ap.x() * ab.x() + ap.y() * ab.y()) / span, 0.0, 1.0);
    return a + ab * t;
}

// Tests consecutive pairs only, so a ring must already repeat its first point or its closing edge
// goes untested. Lists of fewer than two points pass.
void requireSafe(const VCarveSpiral::Points& points, const VCarveSpiral::SafeTest& isSafe,
                 const char* message) {
    for (std::size_t k = 1; k < points.size(); ++k) {
        if (!isSafe(points[k - 1], points[k])) {
            fail(message);
        }
    }
}

// Joins the rings (innermost first) into chains: from the end of a chain the
// nearest safe point on another ring is entered, that ring is run once round
// and left at the same point.
VCarveSpiral::PointLists chainRings(VCarveSpiral::PointLists rings, double stepMm,
                                    const VCarveSpiral::SafeTest& isSafe) {
    struct Candidate {
        double squaredDistance;
        std::size_t ring;
        std::size_t segment;
        QPointF point;
    };
    // Squared, to compare with squared distances: a step of 2 mm allows links up to 6 mm, stored
    // as 36.
    const double reach = (3 * stepMm) * (3 * stepMm);
    // `build` lists the outermost level first; reversing starts the chains at the innermost.
    std::reverse(rings.begin(), rings.end());
    VCarveSpiral::PointLists chains;
    std::vector<Candidate> candidates;
    while (!rings.empty()) {
        VCarveSpiral::Points chain = std::move(rings.front());
        rings.erase(rings.begin());
        while (!rings.empty()) {
            const QPointF end = chain.back();
            // Candidates hold indices into `rings`, which shift with each erase, so they are
            // rebuilt for every link.
            candidates.clear();
            for (std::size_t j = 0; j < rings.size(); ++j) {
                const VCarveSpiral::Points& ring = rings[j];
                for (std::size_t k = 1; k < ring.size(); ++k) {
                    const QPointF p = project(end, ring[k - 1], ring[k]);
                    const double d2 = squaredDistance(end, p);
                    if (d2 <= reach) {
                        candidates.push_back({d2, j, k, p});
                    }
                }
            }
            const std::size_t tried = std::min(kChainCandidates, candidates.size());
            std::partial_sort(candidates.begin(), candidates.begin() + tried, candidates.end(),
                              [](const Candidate& a, const Candidate& b) {
                                  if (a.squaredDistance != b.squaredDistance) {
                                      return a.squaredDistance < b.squaredDistance;
                                  }
                                  // Ties are settled by ring and segment, so equal distances, as
                                  // at a vertex shared by two segments, still give a repeatable
                                  // order.
                                  return a.ring != b.ring ? a.ring < b.ring : a.segment < b.segment;
                              });
            const Candidate* winner = nullptr;
            for (std::size_t c = 0; c < tried; ++c) {
                // Only the link needs testing here; the ring's own segments were tested in
                // `build`.
                if (isSafe(end, candidates[c].point)) {
                    winner = &candidates[c];
                    break;
                }
            }
            if (!winner) {
                break;
            }
            VCarveSpiral::Points ring = std::move(rings[winner->ring]);
            const std::size_t k = winner->segment;
            const QPointF entry = winner->point;
            rings.erase(rings.begin() + static_cast<std::ptrdiff_t>(winner->ring));
            ring.pop_back();  // the closing repeat
            chain.push_back(entry);
            // Runs from the end of the entered segment round to its start. For ring A B C entered
            // on B–C, k is 2 and the chain gains entry, C, A, B, entry; on the closing segment
            // C–A, k is 3 and this first insert is empty.
            chain.insert(chain.end(), ring.begin() + static_cast<std::ptrdiff_t>(k), ring.end());
            chain.insert(chain.end(), ring.begin(), ring.begin() + static_cast<std::ptrdiff_t>(k));
            chain.push_back(entry);
        }
        chains.push_back(std::move(chain));
    }
    return chains;
}

}  // namespace

VCarveSpiral::PointLists VCarveSpiral::build(const PointLists& rings, double toolRadiusMm,
                                             double stepMm, const SafeTest& isSafe,
                                             const FallbackLines& fallbackLines) {
    try {
        const ClipperGrid grid(kGridMm, kMiterLimit, kArcToleranceMm);
        const PointLists area = grid.unionEvenOdd(rings);
        const double firstOffset = -toolRadiusMm - kRingClearanceMm;
        const PointLists allowed = grid.offsetPolygons(area, firstOffset);
        // The cutter fits nowhere in the region, so there is nothing to clear and no fallback is
        // tried.
        if (allowed.empty()) {
            return {};
        }

        // Rings from the outside inwards, each closed by repeating its start.
        PointLists ringList;
        std::size_t total = 0;
        for (int level = 0; level < kMaxLevels; ++level) {
            // Each level is offset from the original area, not from the previous ring, so rounding
            // does not build up. The factor 0.95 makes neighbouring bands overlap: with radius 1
            // and step 1.6 the offsets are -1.006, -2.526, -4.046.
            const PointLists polygons =
                level == 0 ? allowed
                           : grid.offsetPolygons(area, firstOffset - level * stepMm * 0.95);
            if (polygons.empty()) {
                break;
            }
            for (const Points& polygon : polygons) {
                if (polygon.size() < 3) {
                    continue;
                }
                PlanningBudget::take(static_cast<double>(polygon.size()) *
                                     PlanningBudget::kVCarveRingPointNs);
                Points ring = polygon;
                ring.push_back(polygon.front());
                requireSafe(ring, isSafe,
                            "Escargot : un contour calculé ne respecte pas le dégagement de la "
                            "fraise.");
                // Counts the closing repeat too, so a square adds 5.
                total += ring.size();
                // A usable ring on the last permitted level means the loop would stop before the
                // area is filled, so it is refused rather than cut short.
                if (total > kMaxRingPoints || level == kMaxLevels - 1) {
                    fail("Escargot : fond trop détaillé ; réduire la zone à graver.");
                }
                ringList.push_back(std::move(ring));
            }
        }
        if (ringList.empty()) {
            return fallbackLines();
        }

        // What the rings' bands leave uncovered is finished by scan-line
        // pieces inside a slightly grown copy of it.
        // Each ring's band is made on its own and the bands are merged by the
        // non-zero rule of the difference: the same area as one offset of all
        // rings, without one large self-overlapping clipping problem.
        PlanningBudget::take(static_cast<double>(total) * PlanningBudget::kVCarveBandPointNs);
        PointLists finishing;
        PointLists covered;
        for (const Points& ring : ringList) {
            // The closing repeat is dropped because the closed-line offset joins the ends itself.
            // The 0.001 mm taken off the half width makes the computed cover slightly narrower
            // than the step.
            const PointLists band =
                grid.offsetClosedLines({Points(ring.begin(), ring.end() - 1)}, stepMm / 2 - 0.001);
            covered.insert(covered.end(), band.begin(), band.end());
        }
        const PointLists uncovered = grid.differenceNonZero(allowed, covered);
        if (!uncovered.empty()) {
            // Growing by just over half a step lets a gap narrower than the line spacing still be
            // crossed by a line, provided the lines lie `stepMm` apart.
            const PointLists grownGaps = grid.offsetPolygons(uncovered, stepMm / 2 + 0.005);
            const std::optional<PointLists> pieces = grid.clipOpenLines(fallbackLines(), grownGaps);
            if (!pieces) {
                fail("Escargot : échec du calcul de finition du fond.");
            }
            for (const Points& piece : *pieces) {
                if (piece.size() < 2) {
                    continue;
                }
                // The grown gaps can reach beyond `allowed`, so the clipped pieces are tested
                // again.
                requireSafe(piece, isSafe, "Escargot : finition du fond hors contour.");
                finishing.push_back(piece);
            }
        }

        // Each ring is entered from the nearest point of the rings left.
        PlanningBudget::take(static_cast<double>(ringList.size()) * static_cast<double>(total) / 2 *
                             PlanningBudget::kVCarveJoinCandidateNs);
        PointLists result = chainRings(std::move(ringList), stepMm, isSafe);
        result.insert(result.end(), finishing.begin(), finishing.end());
        return result;
    } catch (const ClipperGrid::RangeError&) {
        fail("Gravure en V : coordonnées invalides.");
    }
}

}  // namespace quarv
