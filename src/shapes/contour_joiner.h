#pragma once

#include <QPointF>
#include <memory>
#include <vector>

#include "shapes/shape_item.h"

namespace quarv {

class PathItem;

// A run of points chained from one or more shapes, in world millimetres.
struct ContourChain {
    // The shapes it was chained from, in chain order.
    ShapeList shapes;
    std::vector<QPointF> points;
    // One per point as the shapes give them (a path may give none).
    std::vector<double> cornerRadiiMm;
    // Pairs of point indices, lower first, without repeats.
    std::vector<std::vector<int>> linkedSegments;
    bool closed = false;
};

// The outcome of chaining open entities end to end. The contour fields hold
// the single remaining chain and are empty when more than one chain is left.
struct ContourJoinResult {
    std::vector<QPointF> points;
    std::vector<double> cornerRadiiMm;
    bool closed = false;
    // The shapes of every remaining chain, chain after chain, each chain's
    // shapes in chain order; also filled when the join did not succeed.
    ShapeList consumedShapes;
    int joinCount = 0;
    int chainCount = 0;
    int ignoredTextCount = 0;
    // Starting chains that were closed already; any of them stops all joining.
    int closedChainCount = 0;

    bool success() const { return points.size() >= 2 && chainCount == 1; }
};

// Chains separate open entities (lines, open paths, other outlines) into one
// contour by repeatedly merging the closest pair of chain ends within the
// tolerance; the two meeting ends move to their midpoint. Never changes the
// shapes it is given.
class ContourJoiner {
  public:
    // The tolerance is clamped to 0..0.5 mm and raised to at least 1e-6 mm.
    // Texts are counted and left out, watermarks left out.
    static ContourJoinResult joinSelectedEntities(const ShapeList& shapes, double toleranceMm);

    // Chains the open paths of at least 2 points whose ends lie within the
    // distance (not clamped), carrying their corner radii and linked
    // segments: the first pair found joins (list order, then end to start,
    // end to end, start to start, start to end), a chain whose own ends then
    // meet closes, and the search starts again until no pair joins. Paths
    // joined with none stay chains of their own.
    static std::vector<ContourChain> joinOpenPaths(
        const std::vector<std::shared_ptr<PathItem>>& paths, double distanceMm);
};

}  // namespace quarv
