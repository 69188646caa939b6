#pragma once

#include <QPointF>
#include <vector>

#include "shapes/shape_item.h"

namespace quarv {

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
};

}  // namespace quarv
