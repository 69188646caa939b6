#include "cam/pocket_linking.h"

#include <algorithm>
#include <cmath>
#include <deque>

#include "cam/contour_ops.h"
#include "cam/planning_budget.h"
#include "utils/geo_utils.h"
#include "utils/tolerances.h"

namespace quarv {
namespace {

constexpr double kNoLength = kSamePointMm;
constexpr std::size_t kMaxRoutedCandidates = 8;
constexpr int kMaxRoutesPerConnection = 8;

QPointF endOf(const AnnotatedPolylineContour& contour) {
    return contour.closed ? contour.points.front() : contour.points.back();
}

// Links the contours of one group (all finish contours, or none) at one
// clearance, continuing from `position`.
void linkGroup(ToolpathContours contours, const std::vector<std::vector<QPointF>>& polygons,
               const std::vector<ForbiddenArea>& areas, const MachiningSettings& settings,
               double clearance, std::optional<QPointF>& position, ToolpathContours& output) {
    std::vector<PocketBoundary> obstacles;
    for (const ForbiddenArea& area : areas) {
        obstacles.emplace_back(area.polygon, area.clearanceMm);
    }
    std::vector<PocketBoundary> boundaries;
    for (const auto& polygon : polygons) {
        boundaries.emplace_back(polygon, clearance);
    }
    std::vector<QPointF> candidates;
    for (const AnnotatedPolylineContour& contour : contours) {
        candidates.insert(candidates.end(), contour.points.begin(), contour.points.end());
    }
    // The points of the contours still to link: a search through all of
    // them looks at each.
    auto remainingPoints = static_cast<double>(candidates.size());
    // Mostly the first contour is taken next: a deque lets it go at no cost.
    std::deque<AnnotatedPolylineContour> group(std::make_move_iterator(contours.begin()),
                                               std::make_move_iterator(contours.end()));
    PocketLinkPlanner planner(std::move(obstacles), std::move(boundaries), candidates);

    const PocketStrategy strategy = settings.pocketStrategy;
    const bool reversalAllowed = settings.bidirectionalPocket && settings.sweepsPocketInRows();
    const double toolDiameter = settings.toolDiameterMm;

    // Each contour is linked through a route checked against the walls and
    // the islands: all of them are refused before the first is linked when
    // they would not fit.
    PlanningBudget::expect(static_cast<double>(group.size()) * PlanningBudget::kLinkContourNs);
    while (!group.empty()) {
        PlanningBudget::take(PlanningBudget::kLinkContourNs);
        std::size_t chosen = 0;
        std::optional<PocketContourConnection> connection;
        if (position) {
            if (strategy != PocketStrategy::continuous) {
                connection =
                    choosePocketConnection(*position, group.front(), planner, reversalAllowed);
                if (connection && strategy != PocketStrategy::spiralOut &&
                    !(connection->cost <= 1.5 * toolDiameter)) {
                    connection.reset();
                }
            }
            if (!connection) {
                PlanningBudget::take(remainingPoints * PlanningBudget::kLinkPointNs);
                for (std::size_t k = 0; k < group.size(); ++k) {
                    const double bound =
                        connection ? connection->cost : std::numeric_limits<double>::infinity();
                    auto candidate = choosePocketConnection(*position, group[k], planner,
                                                            reversalAllowed, 0, bound);
                    if (candidate &&
                        (!connection || candidate->cost < connection->cost - kNearTieMm)) {
                        connection = std::move(candidate);
                        chosen = k;
                    }
                }
            }
            if (!connection) {
                // Nearest entries first; routed detours for the closest few.
                PlanningBudget::take(remainingPoints * PlanningBudget::kLinkPointNs);
                std::vector<std::pair<double, std::size_t>> order;
                for (std::size_t k = 0; k < group.size(); ++k) {
                    const auto entries = pocketEntries(*position, group[k], reversalAllowed);
                    order.emplace_back(entries.empty() ? std::numeric_limits<double>::infinity()
                                                       : entries.front().distance,
                                       k);
                }
                std::stable_sort(order.begin(), order.end(),
                                 [](const auto& a, const auto& b) { return a.first < b.first; });
                const std::size_t tries = std::min(order.size(), kMaxRoutedCandidates);
                for (std::size_t t = 0; t < tries; ++t) {
                    const double bound =
                        connection ? connection->cost : std::numeric_limits<double>::infinity();
                    auto candidate =
                        choosePocketConnection(*position, group[order[t].second], planner,
                                               reversalAllowed, 4 * toolDiameter, bound);
                    if (candidate && (!connection || candidate->cost < connection->cost)) {
                        connection = std::move(candidate);
                        chosen = order[t].second;
                    }
                }
                if (!connection) {
                    chosen = order.front().second;
                }
            }
        }

        AnnotatedPolylineContour contour = std::move(group[chosen]);
        group.erase(group.begin() + static_cast<std::ptrdiff_t>(chosen));
        remainingPoints -= static_cast<double>(contour.points.size());
        if (connection) {
            if (connection->link) {
                output.push_back(std::move(*connection->link));
            }
            output.push_back(std::move(connection->contour));
        } else if (position) {
            const auto entries = pocketEntries(*position, contour, reversalAllowed);
            output.push_back(entries.empty() ? contour
                                             : pocketEntryContour(contour, entries.front()));
        } else {
            output.push_back(std::move(contour));
        }
        position = endOf(output.back());
    }
}

}  // namespace

std::vector<PocketEntry> pocketEntries(QPointF position, const AnnotatedPolylineContour& contour,
                                       bool reversalAllowed) {
    std::vector<PocketEntry> entries;
    const std::vector<QPointF>& p = contour.points;
    if (p.empty()) {
        return entries;
    }
    if (contour.closed) {
        const std::size_t n = p.size();
        for (std::size_t i = 0; i < n; ++i) {
            const QPointF a = p[i];
            const QPointF b = p[(i + 1) % n];
            const QPointF projected = a + (b - a) * projectPointOnSegmentT(position, a, b);
            entries.push_back({projected, i, pointDistance(position, projected)});
            if (pointDistance(projected, a) > kNoLength) {
                entries.push_back({a, i, pointDistance(position, a)});
            }
        }
    } else {
        entries.push_back({p.front(), 0, pointDistance(position, p.front())});
        if (reversalAllowed && !contour.sourceClockwise && p.size() > 1) {
            entries.push_back({p.back(), p.size() - 1, pointDistance(position, p.back())});
        }
    }
    std::stable_sort(
        entries.begin(), entries.end(),
        [](const PocketEntry& a, const PocketEntry& b) { return a.distance < b.distance; });
    return entries;
}

AnnotatedPolylineContour pocketEntryContour(const AnnotatedPolylineContour& contour,
                                            const PocketEntry& entry) {
    const std::vector<QPointF>& p = contour.points;
    if (!contour.closed) {
        if (entry.index == 0) {
            return contour;
        }
        return copyContourWithPoints(contour, std::vector<QPointF>(p.rbegin(), p.rend()));
    }
    if (p.empty()) {
        return contour;
    }
    const std::size_t n = p.size();
    const std::size_t index = entry.index % n;
    const std::size_t next = (index + 1) % n;
    if (pointDistance(entry.point, p[index]) <= kNoLength) {
        return copyContourWithPoints(contour,
                                     rotateClosedContour(p, static_cast<long long>(index)));
    }
    if (pointDistance(entry.point, p[next]) <= kNoLength) {
        return copyContourWithPoints(contour,
                                     rotateClosedContour(p, static_cast<long long>(index + 1)));
    }
    // Start on the edge, run round and come back along the same edge.
    std::vector<QPointF> points{entry.point};
    points.insert(points.end(), p.begin() + static_cast<std::ptrdiff_t>(index + 1), p.end());
    points.insert(points.end(), p.begin(), p.begin() + static_cast<std::ptrdiff_t>(index + 1));
    return copyContourWithPoints(contour, std::move(points));
}

std::optional<PocketContourConnection> choosePocketConnection(
    QPointF position, const AnnotatedPolylineContour& contour, PocketLinkPlanner& planner,
    bool reversalAllowed, double detourMm, double maxDistance) {
    std::optional<PocketContourConnection> best;
    // Every entry lies at least as far as the contour's bounding box, and no
    // move starts from an unsafe tool position: both settle the answer
    // before the entries are listed.
    const QRectF box = boundsOfPoints(contour.points);
    const double dx = std::max({box.left() - position.x(), 0.0, position.x() - box.right()});
    const double dy = std::max({box.top() - position.y(), 0.0, position.y() - box.bottom()});
    if (contour.points.empty() || std::hypot(dx, dy) > maxDistance + kNoLength ||
        !planner.isPointSafe(position)) {
        return best;
    }
    int routes = 0;
    for (const PocketEntry& entry : pocketEntries(position, contour, reversalAllowed)) {
        const double bound = best ? best->cost : maxDistance;
        if (entry.distance > bound + kNoLength) {
            break;  // the straight distance bounds every link from here on
        }
        std::optional<std::vector<QPointF>> path;
        if (planner.isSegmentSafe(position, entry.point)) {
            path = std::vector<QPointF>{position, entry.point};
        } else if (detourMm > 0) {
            if (routes < kMaxRoutesPerConnection) {
                path = planner.route(position, entry.point,
                                     std::min(entry.distance + detourMm, bound));
            }
            ++routes;
        }
        if (!path) {
            continue;
        }
        const double cost = polylineLength(*path);
        if (!best || cost < best->cost) {
            PocketContourConnection connection;
            connection.contour = pocketEntryContour(contour, entry);
            connection.cost = cost;
            if (cost > kNoLength) {
                connection.link = annotatedContour(std::move(*path), false);
            }
            best = std::move(connection);
        }
        if (detourMm == 0) {
            return best;
        }
    }
    return best;
}

ToolpathContours optimizePocketLinks(const ToolpathContours& contours,
                                     const std::vector<std::vector<QPointF>>& polygons,
                                     const std::vector<ForbiddenArea>& areas,
                                     const MachiningSettings& settings) {
    const DerivedMachiningValues v = DerivedMachiningValues::from(settings);
    const double radius = settings.toolDiameterMm / 2;
    ToolpathContours output;
    std::optional<QPointF> position;
    std::size_t i = 0;
    while (i < contours.size()) {
        // A maximal run of contours that all carry a direction override (the
        // finish pass) or all carry none.
        const bool finish = contours[i].directionOverride.has_value();
        ToolpathContours group;
        for (; i < contours.size() && contours[i].directionOverride.has_value() == finish; ++i) {
            AnnotatedPolylineContour oriented = ensureOrientation(contours[i], settings);
            if (oriented.points.size() >= 2) {
                group.push_back(std::move(oriented));
            }
        }
        if (group.empty()) {
            continue;
        }
        const double clearance =
            radius + (finish ? v.contourAllowance : v.stockAllowance + v.finishAllowance);
        linkGroup(std::move(group), polygons, areas, settings, clearance, position, output);
    }
    return output;
}

}  // namespace quarv
