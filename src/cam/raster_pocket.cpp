/*
 * Fills a polygon with parallel passes by sweeping a scan line of constant x across it and pairing
 * the sorted edge crossings even-odd. A polygon wider than high is mirrored first, swept the same
 * way and mirrored back. The sweep builds one edge index per fill and lends it to the link test,
 * which therefore must be given the same polygon. One-way passes go out one by one; bidirectional
 * passes grow a chain, which is closed off when the next link would leave the polygon or the sweep
 * ends.
 */
#include "cam/raster_pocket.h"

#include <algorithm>
#include <cmath>

#include "cam/contour_ops.h"
#include "cam/planning_budget.h"
#include "cam/planning_progress.h"
#include "cam/polygon_edge_index.h"
#include "utils/geo_utils.h"
#include "utils/tolerances.h"

namespace quarv {
namespace {

// Mirrors a point across the line x = y. Done twice it gives the point back, so scanlineFill uses
// it in both directions.
QPointF swapped(QPointF p) {
    return QPointF(p.y(), p.x());
}

}  // namespace

bool segmentInsidePolygon(QPointF a, QPointF b, const std::vector<QPointF>& polygon,
                          double stepover) {
    return segmentInsidePolygon(a, b, polygon, PolygonEdgeIndex(polygon), stepover);
}

bool segmentInsidePolygon(QPointF a, QPointF b, const std::vector<QPointF>& polygon,
                          const PolygonEdgeIndex& index, double stepover) {
    const double length = pointDistance(a, b);
    if (length <= kSamePointMm) {
        return true;
    }
    // With a stepover of 2 the step is 1 mm, so a move of 3.5 mm gives n = 4 and samples at one,
    // two and three quarters. The floor of 2 samples has the midpoint tested on even the shortest
    // move.
    const double step = std::max(stepover / 2, 0.5);
    const double samples = std::max(std::ceil(length / step), 2.0);
    const auto n = static_cast<long long>(samples);
    long long i = 1;
    // The ends are left out because links join passes at the outline, where the crossing test may
    // fall either way. The first sample outside stops the loop, so i < n afterwards means the move
    // leaves the polygon.
    while (i < n && index.contains(polygon, a + (b - a) * (static_cast<double>(i) / n))) {
        ++i;
    }
    PlanningBudget::take(static_cast<double>(i) * PlanningBudget::kRasterSampleNs);
    return i >= n;
}

ToolpathContours scanlineFillVertical(const std::vector<QPointF>& polygon, bool bidirectional,
                                      double stepover) {
    ToolpathContours result;
    // A step that is no positive number would never advance; the dispatcher
    // guarantees at least 0.1 mm, this keeps a direct caller from hanging.
    if (polygon.size() < 3 || !(stepover > 0) || !std::isfinite(stepover)) {
        return result;
    }
    const QRectF bounds = boundsOfPoints(polygon);
    const double minX = bounds.left();
    const double maxX = bounds.right();
    // Every scan line and the two ends of its pass, taken before any pass
    // is built.
    if (const double span = maxX - minX; span >= 0) {
        // A width of 10 with a stepover of 2 gives 6 lines and 12 pass ends.
        const double lines = std::floor(span / stepover) + 1;
        PlanningBudget::take(lines * PlanningBudget::kRasterLineNs, 2 * lines);
    }
    const std::size_t n = polygon.size();
    const PolygonEdgeIndex index(polygon);

    // The edges by the left end of their x range; a sweep keeps those whose
    // range holds the scan line, so each line looks at the edges it may
    // cross, not at every edge.
    std::vector<std::size_t> byLeft;
    byLeft.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double x0 = polygon[i].x(), x1 = polygon[(i + 1) % n].x();
        // Edges of constant x are dropped because the interpolation below divides by the x
        // difference; their neighbours supply the crossings. A NaN would also break the ordering
        // that std::sort relies on.
        if (x0 != x1 && std::isfinite(x0) && std::isfinite(x1)) {
            byLeft.push_back(i);
        }
    }
    auto left = [&polygon, n](std::size_t i) {
        return std::min(polygon[i].x(), polygon[(i + 1) % n].x());
    };
    auto right = [&polygon, n](std::size_t i) {
        return std::max(polygon[i].x(), polygon[(i + 1) % n].x());
    };
    std::sort(byLeft.begin(), byLeft.end(),
              [&left](std::size_t a, std::size_t b) { return left(a) < left(b); });
    std::size_t nextEdge = 0;
    std::vector<std::size_t> active;

    std::vector<QPointF> chain;
    QPointF previousEnd;
    long long segmentCounter = 0;
    std::vector<double> crossings;
    for (double x = minX; x <= maxX; x += stepover) {
        PlanningProgress::pulse();
        while (nextEdge < byLeft.size() && left(byLeft[nextEdge]) <= x) {
            active.push_back(byLeft[nextEdge++]);
        }
        // An edge counts from its left end up to, but not including, its right end, so a vertex
        // shared by two edges running the same way is crossed once. x only grows, so a dropped
        // edge is never needed again.
        std::erase_if(active, [&right, x](std::size_t i) { return !(x < right(i)); });
        crossings.clear();
        for (const std::size_t i : active) {
            const QPointF p = polygon[i];
            const QPointF q = polygon[(i + 1) % n];
            crossings.push_back(p.y() + (q.y() - p.y()) * (x - p.x()) / (q.x() - p.x()));
        }
        std::sort(crossings.begin(), crossings.end());
        // Crossings at 0, 4, 6 and 10 give passes 0 to 4 and 6 to 10; the gap from 4 to 6 lies
        // outside.
        for (std::size_t k = 0; k + 1 < crossings.size(); k += 2) {
            QPointF start(x, crossings[k]);
            QPointF end(x, crossings[k + 1]);
            if (!bidirectional) {
                result.push_back(annotatedContour({start, end}, false));
                ++segmentCounter;
                continue;
            }
            // The counter counts passes, not scan lines, so two passes on one line also run in
            // opposite directions.
            if (segmentCounter % 2 == 1) {
                std::swap(start, end);
            }
            if (chain.empty()) {
                chain = {start, end};
            } else if (segmentInsidePolygon(previousEnd, start, polygon, index, stepover)) {
                chain.push_back(start);
                chain.push_back(end);
            } else {
                result.push_back(annotatedContour(std::move(chain), false));
                chain = {start, end};
            }
            previousEnd = end;
            ++segmentCounter;
        }
        if (x + stepover == x) {
            break;  // coordinates so large that the step no longer advances
        }
    }
    if (chain.size() >= 2) {
        result.push_back(annotatedContour(std::move(chain), false));
    }
    return result;
}

ToolpathContours scanlineFill(const std::vector<QPointF>& polygon, bool bidirectional,
                              double stepover) {
    if (polygon.size() < 3) {
        return {};
    }
    const QRectF bounds = boundsOfPoints(polygon);
    if (!(bounds.width() > bounds.height())) {
        return scanlineFillVertical(polygon, bidirectional, stepover);
    }
    // A box 30 wide and 10 high becomes 10 wide and 30 high, so the vertical passes run along its
    // long side.
    std::vector<QPointF> swappedPolygon;
    swappedPolygon.reserve(polygon.size());
    for (QPointF p : polygon) {
        swappedPolygon.push_back(swapped(p));
    }
    ToolpathContours passes = scanlineFillVertical(swappedPolygon, bidirectional, stepover);
    for (AnnotatedPolylineContour& pass : passes) {
        for (QPointF& p : pass.points) {
            p = swapped(p);
        }
    }
    return passes;
}

}  // namespace quarv
