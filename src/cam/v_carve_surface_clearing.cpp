#include <QString>
#include <algorithm>
#include <cmath>
#include <limits>

#include "cam/planning_budget.h"
#include "cam/v_carve_planner.h"
#include "utils/format_error.h"
#include "utils/geo_utils.h"

namespace quarv {

// Scan lines of constant y, one surface step apart, cut at the depth limit
// wherever the tool centre keeps R = max radius + 0.003 from every segment.
// Pieces alternate in direction across the whole call.
std::vector<VCarvePath> VCarvePlanner::surfaceClearing() const {
    std::vector<QPointF> all;
    for (const Ring& ring : rings_) {
        all.insert(all.end(), ring.begin(), ring.end());
    }
    const QRectF box = boundsOfPoints(all);
    const double step = surfaceStepMm();
    if ((box.bottom() - box.top()) / step > 10000) {
        throw FormatError(
            QString::fromUtf8("Gravure en V : fond trop étendu, augmenter le diamètre de pointe."));
    }

    const double reach = maxRadius_ + 0.003;
    // Every scan line is crossed with every segment of the outline.
    const double lines = std::max(0.0, std::floor((box.height() - 2 * reach) / step) + 1);
    PlanningBudget::take(lines * outlineTestNs());
    std::vector<VCarvePath> result;
    bool backwards = false;
    std::vector<double> crossings;
    std::vector<std::pair<double, double>> blocked;

    auto append = [&](double y, double a, double b) {
        if (b - a < 0.005) {
            return;
        }
        const VCarvePoint p1{QPointF(a, y), maxDepth_};
        const VCarvePoint p2{QPointF(b, y), maxDepth_};
        if (isSafeMove(p1, p2)) {
            result.push_back(backwards ? VCarvePath{p2, p1} : VCarvePath{p1, p2});
        }
        backwards = !backwards;
    };

    for (int line = 0;; ++line) {
        const double y = box.top() + reach + line * step;
        if (!(y < box.bottom() - reach)) {
            break;
        }
        crossings.clear();
        for (const Edge& edge : edges_) {
            const QPointF e0 = edge.start;
            const QPointF e1 = edge.end;
            if ((e0.y() > y) != (e1.y() > y)) {
                crossings.push_back(e0.x() + (y - e0.y()) * (e1.x() - e0.x()) / (e1.y() - e0.y()));
            }
        }
        std::sort(crossings.begin(), crossings.end());

        // Where the tool centre would come within `reach` of a segment: the
        // discs around its ends and the band along its interior.
        blocked.clear();
        const double reach2 = reach * reach;
        for (const Edge& edge : edges_) {
            if (y < edge.bounds.top() - reach || y > edge.bounds.bottom() + reach) {
                continue;
            }
            for (const QPointF& p : {edge.start, edge.end}) {
                const double f = reach2 - (y - p.y()) * (y - p.y());
                if (f > 0) {
                    blocked.emplace_back(p.x() - std::sqrt(f), p.x() + std::sqrt(f));
                }
            }
            const QPointF e0 = edge.start;
            const double dx = edge.end.x() - e0.x();
            const double dy = edge.end.y() - e0.y();
            const double len = std::hypot(dx, dy);
            double lo = -std::numeric_limits<double>::infinity();
            double hi = std::numeric_limits<double>::infinity();
            // Perpendicular distance: dx (y - y0) - dy (x - x0) in [-R L, R L].
            const double across = dx * (y - e0.y());
            if (std::abs(dy) < 1e-12) {
                if (std::abs(across) > reach * len) {
                    continue;
                }
            } else {
                const double x1 = e0.x() + (across - reach * len) / dy;
                const double x2 = e0.x() + (across + reach * len) / dy;
                lo = std::max(lo, std::min(x1, x2));
                hi = std::min(hi, std::max(x1, x2));
            }
            // Projection on the segment: dx (x - x0) + dy (y - y0) in [0, L²].
            const double along = dy * (y - e0.y());
            if (std::abs(dx) < 1e-12) {
                if (along < 0 || along > len * len) {
                    continue;
                }
            } else {
                const double x1 = e0.x() + (0 - along) / dx;
                const double x2 = e0.x() + (len * len - along) / dx;
                lo = std::max(lo, std::min(x1, x2));
                hi = std::min(hi, std::max(x1, x2));
            }
            if (lo < hi) {
                blocked.emplace_back(lo, hi);
            }
        }
        std::sort(blocked.begin(), blocked.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });

        for (std::size_t k = 0; k + 1 < crossings.size(); k += 2) {
            const double s = crossings[k];
            const double e = crossings[k + 1];
            double cursor = s;
            for (const auto& [lo, hi] : blocked) {
                if (hi <= cursor || lo >= e) {
                    continue;
                }
                if (lo > cursor) {
                    append(y, cursor, std::min(lo, e));
                }
                cursor = std::max(cursor, hi);
                if (cursor >= e) {
                    break;
                }
            }
            if (cursor < e) {
                append(y, cursor, e);
            }
        }
    }
    return result;
}

}  // namespace quarv
