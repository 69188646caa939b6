#include "cam/spiral_pocket.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "cam/clearance_clipping.h"
#include "cam/contour_ops.h"
#include "cam/polygon_edge_index.h"
#include "cam/polygon_offset.h"
#include "cam/wall_contours.h"
#include "shapes/rect_item.h"
#include "utils/geo_utils.h"

namespace quarv {
namespace {

constexpr int kMaxSpiralLevels = 600;
constexpr double kMinRingAreaMm2 = 0.02;
constexpr int kCoreBisectionSteps = 20;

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
    return index.contains(boundary, p) && index.keepsDistance(boundary, p, clearance - 0.001);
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

std::vector<QPointF> insetConvexPocketPolygon(const std::vector<QPointF>& polygon,
                                              double distance) {
    std::vector<QPointF> working = polygon;
    const double s = sign(signedArea(polygon));
    const std::size_t n = polygon.size();
    for (std::size_t i = 0; i < n && !working.empty(); ++i) {
        const QPointF origin = polygon[i];
        const QPointF delta = polygon[(i + 1) % n] - origin;
        const double length = std::hypot(delta.x(), delta.y());
        if (length <= 1e-9) {
            continue;
        }
        const QPointF normal = QPointF(-delta.y(), delta.x()) * (s / length);
        auto height = [&](QPointF q) { return dot(q - origin, normal) - distance; };
        std::vector<QPointF> kept;
        auto add = [&kept](QPointF p) {
            if (kept.empty() || pointDistance(kept.back(), p) > 1e-6) {
                kept.push_back(p);
            }
        };
        QPointF previous = working.back();
        double previousHeight = height(previous);
        for (QPointF current : working) {
            const double currentHeight = height(current);
            if ((previousHeight >= 0) != (currentHeight >= 0)) {
                add(previous +
                    (current - previous) * (previousHeight / (previousHeight - currentHeight)));
            }
            if (currentHeight >= 0) {
                add(current);
            }
            previous = current;
            previousHeight = currentHeight;
        }
        working = dedupeContour(kept);
    }
    return working;
}

bool segmentFullyValid(QPointF a, QPointF b, const PointPredicate& predicate, double sampleStepMm) {
    const double length = pointDistance(a, b);
    if (length <= 1e-6) {
        return false;
    }
    const auto n = static_cast<long long>(std::max(std::ceil(length / sampleStepMm), 2.0));
    for (long long i = 0; i <= n; ++i) {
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
        if (loop.size() >= 2 && pointDistance(loop.front(), loop.back()) < 1e-6) {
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
            for (const PocketRing* child : found->second) {
                PocketRingChain branch = active[i];
                branch.push_back(*child);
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
        if (polyline.empty() || pointDistance(polyline.back(), p) > 1e-6) {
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

ToolpathContours spiralPocketFill(const std::vector<QPointF>& boundary, bool clockwise,
                                  const ShapeItem* shape, double firstClearance, double stepover) {
    ToolpathContours result;
    if (boundary.size() < 3 || !(firstClearance > 0) || !(stepover > 0) ||
        !std::isfinite(firstClearance) || !std::isfinite(stepover)) {
        return result;
    }
    const PolygonEdgeIndex index(boundary);
    const PointPredicate valid = [&boundary, &index, firstClearance](QPointF p) {
        return insideAtClearance(boundary, index, p, firstClearance);
    };
    const bool rectangle = shape != nullptr && dynamic_cast<const RectItem*>(shape) != nullptr;
    const QRectF bounds = boundsOfPoints(boundary);
    const double diagonal = std::hypot(bounds.width(), bounds.height());

    const auto levelAt = [&](double clearance) {
        return rectangle ? rectangleLevel(*shape, clearance)
                         : offsetPocketLoops(boundary, clockwise, clearance, stepover);
    };
    std::vector<std::vector<PocketRing>> levels;
    double clearance = firstClearance;
    bool ranOutOfRings = false;
    for (int k = 0; k < kMaxSpiralLevels && !(clearance > diagonal); ++k) {
        std::vector<PocketRing> level = levelAt(clearance);
        if (level.empty()) {
            ranOutOfRings = true;
            break;
        }
        levels.push_back(std::move(level));
        clearance += stepover;
    }
    if (levels.empty()) {
        return result;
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
        for (int step = 0; step < kCoreBisectionSteps; ++step) {
            const double middle = (low + high) / 2;
            std::vector<PocketRing> level = levelAt(middle);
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
