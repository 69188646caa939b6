#include "cam/pocket_linking.h"

#include <QRectF>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <queue>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "cam/box_grid.h"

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

// The distance from p to a box, as choosePocketConnection measures it: no
// entry of a contour lies nearer than that of its box.
double boxDistance(QPointF p, const QRectF& box) {
    const double dx = std::max({box.left() - p.x(), 0.0, p.x() - box.right()});
    const double dy = std::max({box.top() - p.y(), 0.0, p.y() - box.bottom()});
    return std::hypot(dx, dy);
}

// The contour started at `entry`, reached along `path`.
PocketContourConnection connectionAlong(std::vector<QPointF> path,
                                        const AnnotatedPolylineContour& contour,
                                        const PocketEntry& entry) {
    PocketContourConnection connection;
    connection.contour = pocketEntryContour(contour, entry);
    connection.cost = polylineLength(path);
    if (connection.cost > kNoLength) {
        connection.link = annotatedContour(std::move(path), false);
    }
    return connection;
}

// Far more than the rounding of a distance, far less than kNearTieMm.
constexpr double kDistanceSlackMm = 1e-9;

// The contours of a group still to link, in their order (their place in the
// group), their boxes in a grid: a search for the contours nearest the tool
// looks at those near it rather than at all that are left. The grid is
// rebuilt over the contours left once most of those it holds are linked.
class RemainingContours {
  public:
    explicit RemainingContours(ToolpathContours contours)
        : contours_(std::move(contours)), live_(contours_.size(), true), count_(contours_.size()) {
        boxes_.reserve(contours_.size());
        for (const AnnotatedPolylineContour& contour : contours_) {
            boxes_.push_back(boundsOfPoints(contour.points));
        }
        rebuild();
    }

    bool empty() const { return count_ == 0; }
    std::size_t size() const { return count_; }
    std::size_t front() const { return first_; }
    const AnnotatedPolylineContour& at(std::size_t k) const { return contours_[k]; }
    const QRectF& box(std::size_t k) const { return boxes_[k]; }

    AnnotatedPolylineContour take(std::size_t k) {
        live_[k] = false;
        --count_;
        while (first_ < contours_.size() && !live_[first_]) {
            ++first_;
        }
        if (count_ > 0 && count_ * 2 < gridded_.size()) {
            rebuild();
        }
        return std::move(contours_[k]);
    }

    // The contours left whose boxes lie within `radius` of p, unordered;
    // `all` tells whether that is every contour left.
    void near(QPointF p, double radius, std::vector<std::size_t>& out, bool& all) const {
        out.clear();
        all = std::isinf(radius) || !(radius < farthest(p));
        grid_.boxesNear(QRectF(p.x() - radius, p.y() - radius, 2 * radius, 2 * radius), found_);
        for (const std::size_t g : found_) {
            const std::size_t k = gridded_[g];
            if (live_[k] && !(boxDistance(p, boxes_[k]) > radius)) {
                out.push_back(k);
            }
        }
    }

    // Calls `visit` for each contour left whose box may lie within `radius`
    // of p (every one that does, and others), a contour possibly more than
    // once, leaving out those of the grid cells the call for `inner` (below
    // `radius`; negative for none) looked at. `all` tells whether every
    // contour left has been met by now.
    template <typename Visit>
    void widen(QPointF p, double inner, double radius, bool& all, Visit&& visit) const {
        all = std::isinf(radius) || !(radius < farthest(p));
        const QRectF outer(p.x() - radius, p.y() - radius, 2 * radius, 2 * radius);
        const QRectF before(p.x() - inner, p.y() - inner, 2 * inner, 2 * inner);
        grid_.everyBoxNear(outer, inner >= 0 ? &before : nullptr, [&](std::size_t g) {
            const std::size_t k = gridded_[g];
            if (live_[k]) {
                visit(k);
            }
        });
    }

    // A mark no contour carries yet, for markOnce.
    std::uint32_t newMark() const {
        if (++mark_ == 0) {
            std::fill(marks_.begin(), marks_.end(), 0);
            mark_ = 1;
        }
        return mark_;
    }
    // Marks the contour; false when it was marked already.
    bool markOnce(std::size_t k) const {
        if (marks_[k] == mark_) {
            return false;
        }
        marks_[k] = mark_;
        return true;
    }

    // Every contour left, in order.
    void every(std::vector<std::size_t>& out) const {
        out.clear();
        for (std::size_t k = first_; k < contours_.size(); ++k) {
            if (live_[k]) {
                out.push_back(k);
            }
        }
    }

  private:
    void rebuild() {
        gridded_.clear();
        std::vector<QRectF> boxes;
        for (std::size_t k = first_; k < contours_.size(); ++k) {
            if (live_[k]) {
                gridded_.push_back(k);
                boxes.push_back(boxes_[k]);
            }
        }
        grid_ = BoxGrid(boxes);
    }

    // A distance beyond which every finite box held lies: any search that
    // far reaches them all (the grid gives the others to every search).
    double farthest(QPointF p) const {
        const QRectF& bounds = grid_.bounds();
        const double dx =
            std::max(std::abs(p.x() - bounds.left()), std::abs(p.x() - bounds.right()));
        const double dy =
            std::max(std::abs(p.y() - bounds.top()), std::abs(p.y() - bounds.bottom()));
        const double reach = std::hypot(dx, dy);
        // NaN coordinates: only an endless radius reaches them.
        return std::isfinite(reach) ? reach : std::numeric_limits<double>::infinity();
    }

    ToolpathContours contours_;
    std::vector<QRectF> boxes_;
    std::vector<bool> live_;
    std::size_t count_ = 0;
    std::size_t first_ = 0;
    std::vector<std::size_t> gridded_;
    BoxGrid grid_;
    mutable std::vector<std::size_t> found_;
    mutable std::vector<std::uint32_t> marks_ = std::vector<std::uint32_t>(contours_.size(), 0);
    mutable std::uint32_t mark_ = 0;
};

// Calls `visit` for the contours left in increasing distance of their boxes
// from p, in rounds of doubling radius, each contour once, until `enough`
// (given the radius searched so far) says so or every contour was seen.
template <typename Visit, typename Enough>
void searchNearest(const RemainingContours& remaining, QPointF p, double startRadius, Visit&& visit,
                   Enough&& enough) {
    std::vector<std::size_t> list;
    std::vector<std::pair<double, std::size_t>> order;
    std::unordered_set<std::size_t> done;
    double radius = startRadius;
    while (true) {
        bool all = false;
        remaining.near(p, radius, list, all);
        order.clear();
        for (const std::size_t k : list) {
            if (!done.count(k)) {
                // An odd box comes first, measured as nothing.
                const double distance = boxDistance(p, remaining.box(k));
                order.emplace_back(std::isnan(distance) ? 0.0 : distance, k);
            }
        }
        std::sort(order.begin(), order.end());
        for (const auto& [distance, k] : order) {
            done.insert(k);
            visit(k, distance);
        }
        if (all || enough(radius)) {
            return;
        }
        radius *= 2;
    }
}

// The directions from a tool position in which a straight move crosses an
// edge of the outlines met so far, or passes within their margin of one of
// their corners, and the distance beyond which it does, in bins of angle.
// Such a move is refused by the safety test, so no entry hidden that way
// needs a test of its own. A bin counts for an edge or a corner only when
// all of it lies within the directions it hides, kept a little inside them
// against rounding, and only for outlines whose margin stands far above the
// rounding of the coordinates.
class Shadows {
  public:
    explicit Shadows(QPointF from) : from_(from) {}

    void add(const PocketBoundary& boundary) {
        const std::vector<QPointF>& points = boundary.polygon;
        const double margin = boundary.clearanceMm - kClearanceSlackMm;
        const QRectF& b = boundary.bounds;
        const double scale =
            std::max({1.0, std::abs(from_.x()), std::abs(from_.y()), std::abs(b.left()),
                      std::abs(b.right()), std::abs(b.top()), std::abs(b.bottom())});
        if (!(margin >= 1e-6 * scale) || !std::isfinite(scale) || points.size() > kMaxEdges) {
            return;
        }
        if (beyond_.empty()) {
            beyond_.assign(kBins, std::numeric_limits<double>::infinity());
        }
        // A move that passes this near a corner comes within the margin of
        // it: far enough below the margin for any rounding of the test.
        const double near = 0.999 * margin;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const QPointF c = points[i] - from_;
            const QPointF d = points[(i + 1) % points.size()] - from_;
            const double toC = std::hypot(c.x(), c.y());
            const double far = std::max(toC, std::hypot(d.x(), d.y()));
            double start = std::atan2(c.y(), c.x());
            double sweep = std::atan2(d.y(), d.x()) - start;
            if (!std::isfinite(far) || !std::isfinite(sweep)) {
                continue;
            }
            // The directions in which a move passes within `near` of the
            // corner c before it has gone as far as c.
            if (toC > near) {
                const double half = std::asin(near / toC);
                cover(start - half, 2 * half, toC);
            }
            // The arc from one end to the other of less than half a turn.
            if (sweep > M_PI) {
                sweep -= 2 * M_PI;
            } else if (sweep < -M_PI) {
                sweep += 2 * M_PI;
            }
            if (sweep < 0) {
                start += sweep;
                sweep = -sweep;
            }
            cover(start, sweep, far);
        }
    }

    // Whether the straight move to every point of the box crosses an edge
    // added.
    bool hidesBox(const QRectF& box) const {
        if (beyond_.empty()) {
            return false;
        }
        const double distance = boxDistance(from_, box);
        const QPointF centre = box.center() - from_;
        const double middle = std::atan2(centre.y(), centre.x());
        if (!(distance > 0) || !std::isfinite(distance) || !std::isfinite(middle)) {
            return false;
        }
        // The box, which does not hold the tool, is seen within less than
        // half a turn about the direction of its centre.
        double low = 0, high = 0;
        for (const QPointF corner :
             {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()}) {
            const QPointF v = corner - from_;
            double turn = std::atan2(v.y(), v.x()) - middle;
            if (turn > M_PI) {
                turn -= 2 * M_PI;
            } else if (turn < -M_PI) {
                turn += 2 * M_PI;
            }
            low = std::min(low, turn);
            high = std::max(high, turn);
        }
        const double width = 2 * M_PI / kBins;
        const auto b0 = static_cast<long long>(
            std::floor((middle + low - kAngleSlack + M_PI + 2 * M_PI) / width));
        const auto b1 = static_cast<long long>(
            std::floor((middle + high + kAngleSlack + M_PI + 2 * M_PI) / width));
        if (!(high - low < M_PI) || b1 - b0 >= static_cast<long long>(kBins)) {
            return false;
        }
        for (long long bin = b0; bin <= b1; ++bin) {
            const double far = beyond_[static_cast<std::size_t>(bin) % kBins];
            if (!(distance > far * (1 + 1e-9) + kDistanceSlackMm)) {
                return false;
            }
        }
        return true;
    }

    // Whether the straight move to p crosses an edge added.
    bool hides(QPointF p) const {
        if (beyond_.empty()) {
            return false;
        }
        const QPointF v = p - from_;
        const double distance = std::hypot(v.x(), v.y());
        const double angle = std::atan2(v.y(), v.x());
        if (!std::isfinite(distance) || !std::isfinite(angle)) {
            return false;
        }
        const double bin = std::floor((angle + M_PI) / (2 * M_PI / kBins));
        const double far =
            beyond_[static_cast<std::size_t>(std::clamp(bin, 0.0, static_cast<double>(kBins - 1)))];
        return distance > far * (1 + 1e-9) + kDistanceSlackMm;
    }

  private:
    // Every move in the directions from `start` to `start + sweep` (less
    // than half a turn) that goes farther than `far` is hidden.
    void cover(double start, double sweep, double far) {
        if (!(sweep < M_PI - 2 * kAngleSlack)) {
            return;
        }
        const double width = 2 * M_PI / kBins;
        const double first = start + kAngleSlack + M_PI + 2 * M_PI;
        const double last = start + sweep - kAngleSlack + M_PI + 2 * M_PI;
        const auto b0 = static_cast<long long>(std::ceil(first / width));
        const auto b1 = static_cast<long long>(std::floor(last / width)) - 1;
        for (long long bin = b0; bin <= b1; ++bin) {
            double& slot = beyond_[static_cast<std::size_t>(bin) % kBins];
            slot = std::min(slot, far);
        }
    }

    static constexpr std::size_t kBins = 4096;
    // An outline of more edges than this is not added: finer than the
    // bins, its edges would take longer to add than the tests they save.
    static constexpr std::size_t kMaxEdges = 1024;
    static constexpr double kAngleSlack = 1e-9;

    QPointF from_;
    // Per bin: the distance beyond which every move in its directions
    // crosses an edge; empty until an outline is added.
    std::vector<double> beyond_;
};

// What the scan of every contour left in order (below) chooses, found by
// looking only at the contours near the tool: the nearest straight
// connection, the first in order among those within kNearTieMm of the
// nearest. That is the scan's choice whenever no connection lies between
// one and two kNearTieMm beyond the nearest; otherwise the scan itself
// decides.
struct NearestConnection {
    bool settled = true;  // false: a near tie the scan must settle
    std::optional<std::pair<std::size_t, PocketContourConnection>> chosen;
};

NearestConnection nearestStraightConnection(QPointF position, const RemainingContours& remaining,
                                            PocketLinkPlanner& planner, bool reversalAllowed,
                                            double startRadius) {
    NearestConnection result;
    auto& chosen = result.chosen;
    if (!planner.isPointSafe(position)) {
        return result;  // no move starts from there
    }
    // Contours by the distance of their boxes, and once listed their entries
    // by their own distance, all in one queue nearest first: an entry is
    // tested only when no entry nearer is left to test, so that far entries
    // (the other end of a long pass) are never tried while a near one
    // serves. A contour's entries leave the queue in the order
    // choosePocketConnection tries them, and its first safe one is its
    // connection, as there.
    constexpr std::size_t kBox = std::numeric_limits<std::size_t>::max();
    struct Waiting {
        double distance;
        std::size_t k;
        std::size_t entry;  // kBox: the contour itself, not yet listed
        bool operator>(const Waiting& other) const {
            return std::tie(distance, k, entry) > std::tie(other.distance, other.k, other.entry);
        }
    };
    std::priority_queue<Waiting, std::vector<Waiting>, std::greater<>> waiting;
    std::unordered_map<std::size_t, std::vector<PocketEntry>> entries;
    std::unordered_set<std::size_t> connected;
    std::vector<std::pair<std::size_t, PocketContourConnection>> found;
    double nearest = std::numeric_limits<double>::infinity();
    auto reach = [&nearest] { return nearest + 2 * kNearTieMm + kDistanceSlackMm; };
    Shadows shadows(position);
    std::unordered_set<std::size_t> shadowing;
    remaining.newMark();
    double inner = -1;
    double radius = startRadius;
    while (true) {
        bool all = false;
        remaining.widen(position, inner, radius, all, [&](std::size_t k) {
            if (remaining.markOnce(k)) {
                const QRectF& box = remaining.box(k);
                if (shadows.hidesBox(box)) {
                    return;  // every entry of it is hidden
                }
                // An odd box comes first, measured as nothing.
                const double distance = boxDistance(position, box);
                waiting.push({std::isnan(distance) ? 0.0 : distance, k, kBox});
            }
        });
        inner = radius;
        // Every contour not yet listed lies beyond the radius.
        const double listedUpTo = all ? std::numeric_limits<double>::infinity() : radius;
        while (!waiting.empty() && waiting.top().distance <= listedUpTo &&
               waiting.top().distance <= reach()) {
            const Waiting next = waiting.top();
            waiting.pop();
            const AnnotatedPolylineContour& contour = remaining.at(next.k);
            if (next.entry == kBox) {
                PlanningBudget::take(static_cast<double>(contour.points.size()) *
                                     PlanningBudget::kLinkPointNs);
                std::vector<PocketEntry> list = pocketEntries(position, contour, reversalAllowed);
                const bool ordered =
                    std::all_of(list.begin(), list.end(),
                                [](const PocketEntry& e) { return std::isfinite(e.distance); });
                if (!ordered) {
                    // Odd points: their entries have no order to follow,
                    // the contour is settled as a whole.
                    auto candidate = choosePocketConnection(position, contour, planner,
                                                            reversalAllowed, 0, reach());
                    if (candidate) {
                        nearest = std::min(nearest, candidate->cost);
                        found.emplace_back(next.k, std::move(*candidate));
                    }
                    continue;
                }
                for (std::size_t j = 0; j < list.size(); ++j) {
                    waiting.push({list[j].distance, next.k, j});
                }
                entries.emplace(next.k, std::move(list));
                continue;
            }
            if (connected.count(next.k)) {
                continue;
            }
            const PocketEntry& entry = entries.at(next.k)[next.entry];
            if (shadows.hides(entry.point)) {
                continue;
            }
            std::size_t blocker = PocketLinkPlanner::kNoPolygon;
            if (!planner.isSegmentSafe(position, entry.point, &blocker)) {
                // What hid this entry may hide others.
                if (blocker != PocketLinkPlanner::kNoPolygon && shadowing.insert(blocker).second) {
                    shadows.add(planner.polygonAt(blocker));
                }
            } else {
                PocketContourConnection connection =
                    connectionAlong({position, entry.point}, contour, entry);
                nearest = std::min(nearest, connection.cost);
                found.emplace_back(next.k, std::move(connection));
                connected.insert(next.k);
            }
        }
        if ((all || reach() <= radius) && (waiting.empty() || waiting.top().distance > reach())) {
            break;
        }
        radius *= 2;
    }
    for (auto& [k, connection] : found) {
        if (connection.cost > nearest + kNearTieMm) {
            if (connection.cost <= nearest + 2 * kNearTieMm) {
                return {false, std::nullopt};  // a near tie only the scan settles
            }
            continue;
        }
        if (!chosen || k < chosen->first) {
            chosen.emplace(k, std::move(connection));
        }
    }
    return result;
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
    RemainingContours group(std::move(contours));
    PocketLinkPlanner planner(std::move(obstacles), std::move(boundaries), candidates);

    const PocketStrategy strategy = settings.pocketStrategy;
    const bool reversalAllowed = settings.bidirectionalPocket && settings.sweepsPocketInRows();
    const double toolDiameter = settings.toolDiameterMm;
    // The searches for the nearest contours start this far from the tool.
    const double startRadius =
        std::isfinite(toolDiameter) && toolDiameter > 0 ? 4 * toolDiameter : 1;
    std::vector<std::size_t> every;

    // Each contour is linked through a route checked against the walls and
    // the islands: all of them are refused before the first is linked when
    // they would not fit.
    PlanningBudget::expect(static_cast<double>(group.size()) * PlanningBudget::kLinkContourNs);
    while (!group.empty()) {
        PlanningBudget::take(PlanningBudget::kLinkContourNs);
        std::size_t chosen = group.front();
        std::optional<PocketContourConnection> connection;
        if (position) {
            if (strategy != PocketStrategy::continuous) {
                connection =
                    choosePocketConnection(*position, group.at(chosen), planner, reversalAllowed);
                if (connection && strategy != PocketStrategy::spiralOut &&
                    !(connection->cost <= 1.5 * toolDiameter)) {
                    connection.reset();
                }
            }
            if (!connection) {
                // The nearest straight connection; among near ties, the
                // first contour in order.
                auto nearest = nearestStraightConnection(*position, group, planner, reversalAllowed,
                                                         startRadius);
                if (nearest.chosen) {
                    chosen = nearest.chosen->first;
                    connection = std::move(nearest.chosen->second);
                } else if (!nearest.settled) {
                    // A near tie: every contour in order.
                    group.every(every);
                    for (const std::size_t k : every) {
                        PlanningBudget::take(static_cast<double>(group.at(k).points.size()) *
                                             PlanningBudget::kLinkPointNs);
                        const double bound =
                            connection ? connection->cost : std::numeric_limits<double>::infinity();
                        auto candidate = choosePocketConnection(*position, group.at(k), planner,
                                                                reversalAllowed, 0, bound);
                        if (candidate &&
                            (!connection || candidate->cost < connection->cost - kNearTieMm)) {
                            connection = std::move(candidate);
                            chosen = k;
                        }
                    }
                }
            }
            if (!connection) {
                // Nearest entries first; routed detours for the closest few.
                std::vector<std::pair<double, std::size_t>> order;
                searchNearest(
                    group, *position, startRadius,
                    [&](std::size_t k, double) {
                        const AnnotatedPolylineContour& contour = group.at(k);
                        PlanningBudget::take(static_cast<double>(contour.points.size()) *
                                             PlanningBudget::kLinkPointNs);
                        const auto entries = pocketEntries(*position, contour, reversalAllowed);
                        order.emplace_back(entries.empty() ? std::numeric_limits<double>::infinity()
                                                           : entries.front().distance,
                                           k);
                    },
                    [&](double radius) {
                        return std::count_if(order.begin(), order.end(), [radius](const auto& o) {
                                   return o.first + kDistanceSlackMm <= radius;
                               }) >= static_cast<std::ptrdiff_t>(kMaxRoutedCandidates);
                    });
                // By distance, then in the group's order.
                std::sort(order.begin(), order.end());
                const std::size_t tries = std::min(order.size(), kMaxRoutedCandidates);
                for (std::size_t t = 0; t < tries; ++t) {
                    const double bound =
                        connection ? connection->cost : std::numeric_limits<double>::infinity();
                    auto candidate =
                        choosePocketConnection(*position, group.at(order[t].second), planner,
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

        AnnotatedPolylineContour contour = group.take(chosen);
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
        if (!best || polylineLength(*path) < best->cost) {
            best = connectionAlong(std::move(*path), contour, entry);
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
