#pragma once

#include <QPointF>
#include <functional>
#include <optional>
#include <vector>

#include "cam/toolpath_contours.h"

namespace quarv {

class ShapeItem;

// Whether a tool centre at a world point is acceptable.
using PointPredicate = std::function<bool(QPointF)>;

// A ring is a closed list of world points without a repeated first point; a
// chain is a list of rings from consecutive levels, outermost first, each
// ring's vertex mean lying inside (or on) the ring before it.
using PocketRing = std::vector<QPointF>;
using PocketRingChain = std::vector<PocketRing>;

// Concentric rings of tool-centre positions one stepover apart, from
// `firstClearance` off the wall inwards, arranged into nested chains; every
// chain becomes one open polyline that starts near its innermost point and
// winds outwards to the ring next to the wall without lifting. `clockwise`
// asks for rings of negative signed area (world y down). A rectangle gets
// exact rounded-rectangle rings. In any other convex pocket the first ring
// is the exact inset of the boundary and every later ring is the ring
// before it inset by a stepover and thinned to the vertices needed within
// 0.005 mm, so a ring costs about its own points, not the boundary's; a
// convex pocket or a rectangle too deep for the level limit gives nothing
// at once, rather than rings around an uncut middle. When
// the rings run out more than half a stepover short of the deepest point,
// one last ring as deep as possible clears that core. A spiral that would
// still leave part of the pocket more than a stepover from every ring (its
// rings fail their clearance test early in some concave pockets) gives
// nothing, so that the caller clears the pocket with the raster fill. Holes
// are ignored: the caller clips the result. Empty for a boundary of fewer
// than 3 points or a clearance or stepover that is not positive.
ToolpathContours spiralPocketFill(const std::vector<QPointF>& boundary, bool clockwise,
                                  const ShapeItem* shape, double firstClearance, double stepover);
// The step at which a ring is sampled for its clearance.
inline constexpr double kRingSampleStepMm = 0.35;
// The planning time the levels of a spiral fill of an outline that is not
// convex take at the least, in nanoseconds (0 for a convex one, whose rings
// are cheap): the fill refuses, before its first level, a pocket whose
// levels would not fit the planning budget.
double spiralPocketWorkEstimateNs(const std::vector<QPointF>& boundary, double firstClearance,
                                  double stepover);

// The rings of one level: the boundary offset inwards by `clearance`, split
// into simple loops that keep the clearance, oriented by `clockwise`,
// largest area first.
std::vector<PocketRing> offsetPocketLoops(const std::vector<QPointF>& boundary, bool clockwise,
                                          double clearance, double stepover);

// Convex with non-zero area; collinear vertices are allowed.
bool isConvexPocketPolygon(const std::vector<QPointF>& polygon);
// The exact inset of a convex polygon by half-plane clipping; possibly empty.
std::vector<QPointF> insetConvexPocketPolygon(const std::vector<QPointF>& polygon, double distance);
// The same inset as the intersection of the half-planes of the moved edges,
// in time linear in the points: the same polygon up to rounding, running
// with positive area, possibly from another first vertex; empty when
// nothing of positive area is left.
std::vector<QPointF> insetConvexPolygonByHalfPlanes(const std::vector<QPointF>& polygon,
                                                    double distance);

// Every edge of the closed point list, closing edge included, passes
// segmentFullyValid; fewer than 2 points are invalid.
bool contourFullyValid(const std::vector<QPointF>& points, const PointPredicate& predicate);
// Samples at most `sampleStepMm` apart, both ends included, all satisfy the
// predicate; a segment of no length is invalid.
bool segmentFullyValid(QPointF a, QPointF b, const PointPredicate& predicate,
                       double sampleStepMm = kRingSampleStepMm);

// Nests the rings of consecutive levels into chains (see PocketRingChain);
// a ring that splits gives one chain per branch, each repeating the outer
// part. Largest outermost ring first.
std::vector<PocketRingChain> buildPocketSpiralRingChains(
    const std::vector<std::vector<PocketRing>>& levels);
// The chain whose last ring holds the ring's vertex mean and is the smallest
// such; none when no chain does.
std::optional<std::size_t> bestPocketSpiralParentChain(const std::vector<PocketRingChain>& chains,
                                                       const PocketRing& ring);
// One polyline through the rings, innermost first: each ring is entered at
// its vertex nearest to where the previous ring started and run once round.
// It begins at the innermost ring's vertex mean when that point and the move
// out from it are valid tool positions.
std::vector<QPointF> connectPocketSpiralRings(const std::vector<PocketRing>& rings,
                                              const PointPredicate& predicate, double stepover);
// Index of the point nearest to p (the lowest on ties); 0 for an empty list.
std::size_t nearestPointIndex(const std::vector<QPointF>& points, QPointF p);

}  // namespace quarv
