/*
 * Cleans up, orients and compares tool-centre polylines, and turns a shape's allowances into
 * offset distances. Raw points go through optimizeLinearPolyline, which drops repeats and short
 * segments and then passes closed rings to removeCollinearRingPoints; dedupeContoursBySignature
 * does this before it compares rounded keys, so redundant points do not make two contours differ.
 * Orientation works on copies made by copyContourWithPoints, which drops sourceClockwise from
 * anything closed. Inputs are left unchanged and results are new values.
 */
#include "cam/toolpath_contours.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <queue>
#include <unordered_set>

#include "cam/contour_ops.h"
#include "cam/planning_progress.h"
#include "shapes/rect_item.h"
#include "utils/math.h"
#include "utils/tolerances.h"

namespace quarv {
namespace {

// Infinity survives std::max and a NaN comes straight out of std::clamp, so both are replaced
// before any arithmetic.
double finiteOr(double value, double fallback) {
    return std::isfinite(value) ? value : fallback;
}

// Removes, one at a time, the first point (in ring order) that is nearly
// collinear with its current neighbours, until none is left or fewer than
// three points remain. Removing a point changes only its two neighbours'
// tests, so only they are tested again: a point that passed keeps passing
// until a neighbour goes. Taking the smallest index still waiting for a test
// removes the same points in the same order as rescanning the whole ring
// after every removal, in n log n instead of n squared.
std::vector<QPointF> removeCollinearRingPoints(const std::vector<QPointF>& ring,
                                               double collinearSinTol) {
    const std::size_t n = ring.size();
    // The ring is a doubly linked list over indices: the points stay where they are and a removal
    // only relinks two neighbours.
    std::vector<std::size_t> prev(n), next(n);
    for (std::size_t j = 0; j < n; ++j) {
        prev[j] = (j + n - 1) % n;
        next[j] = (j + 1) % n;
    }
    // A set waiting flag means the index is in the queue, so none is queued twice.
    std::vector<char> alive(n, 1), waiting(n, 1);
    std::priority_queue<std::size_t, std::vector<std::size_t>, std::greater<>> pending;
    for (std::size_t j = 0; j < n; ++j) {
        pending.push(j);
    }
    std::size_t count = n;
    // With at least three points left, the previous, current and next index are distinct. For
    // (0,0), (5,0), (10,0), (10,10), (0,10), index 0 passes as a corner, index 1 is removed, index
    // 0 is queued again and passes, and four corners remain.
    while (count >= 3 && !pending.empty()) {
        const std::size_t j = pending.top();
        pending.pop();
        waiting[j] = 0;
        if (!isNearlyCollinear(ring[prev[j]], ring[j], ring[next[j]], collinearSinTol)) {
            continue;
        }
        alive[j] = 0;
        --count;
        next[prev[j]] = next[j];
        prev[next[j]] = prev[j];
        for (const std::size_t k : {prev[j], next[j]}) {
            if (!waiting[k]) {
                waiting[k] = 1;
                pending.push(k);
            }
        }
    }
    std::vector<QPointF> kept;
    kept.reserve(count);
    for (std::size_t j = 0; j < n; ++j) {
        if (alive[j]) {
            kept.push_back(ring[j]);
        }
    }
    return kept;
}

}  // namespace

// A negative contour allowance never eats into the stock: stock 0.5 with contour -0.2 gives 0.5,
// with 0.2 it gives 0.7.
double resolveContourEdgeAllowance(const MachiningSettings& settings) {
    const double e = std::max(0.0, finiteOr(settings.stockAllowanceMm, 0));
    return std::max(e, e + finiteOr(settings.contourAllowanceMm, 0));
}

DerivedMachiningValues DerivedMachiningValues::from(const MachiningSettings& settings) {
    DerivedMachiningValues v;
    v.toolRadius = settings.toolDiameterMm / 2;
    const double overlap = std::clamp(finiteOr(settings.toolOverlapPercent, 0), 0.0, 95.0);
    // A 6 mm tool at 40 percent overlap steps 3.6 mm. The floor matters for small tools: 1 mm at
    // 95 percent would step 0.05 and gets 0.1.
    v.stepover = std::max(0.1, settings.toolDiameterMm * (1 - overlap / 100));
    v.stockAllowance = std::max(0.0, finiteOr(settings.stockAllowanceMm, 0));
    v.contourAllowance = resolveContourEdgeAllowance(settings);
    v.finishAllowance = settings.pocketFinishEnabled
                            ? std::max(0.0, finiteOr(settings.pocketFinishRadialMm, 0))
                            : 0;
    // With a 6 mm tool, stock 0.2, contour allowance 0.1 and finish 0.5, the profile offset is 3.3
    // and the pocket offset 3.7; the contour allowance does not enter the latter.
    v.profileOffset = v.toolRadius + v.contourAllowance;
    v.pocketOffset = v.stockAllowance + v.toolRadius + v.finishAllowance;
    return v;
}

bool isNearlyCollinear(QPointF a, QPointF b, QPointF c, double tolerance) {
    const QPointF u = b - a;
    const QPointF v = c - b;
    const double lu = std::hypot(u.x(), u.y());
    const double lv = std::hypot(v.x(), v.y());
    if (lu <= kSamePointMm || lv <= kSamePointMm) {
        return true;
    }
    // A reversal has a sine near zero too, so without this test the tip of a spike would count as
    // collinear.
    if (dot(u, v) < 0) {
        return false;
    }
    // For legs (10, 0) and (10, 0.005) the sine is about 0.0005, within a tolerance of 0.0008;
    // with 0.01 it is about 0.001 and the bend stays.
    return std::abs(cross(u, v)) / (lu * lv) <= tolerance;
}

std::vector<QPointF> optimizeLinearPolyline(const std::vector<QPointF>& points, bool closed,
                                            double minSegmentMm, double collinearSinTol) {
    if (points.size() < 2) {
        return points;
    }
    std::vector<QPointF> kept{points.front()};
    for (std::size_t i = 1; i < points.size(); ++i) {
        if (pointDistance(points[i], kept.back()) > kSamePointMm) {
            kept.push_back(points[i]);
        }
    }
    if (kept.size() < 2) {
        return kept;
    }
    if (closed && kept.size() >= 3 && pointDistance(kept.back(), kept.front()) <= kClippedJoinMm) {
        kept.pop_back();
    }
    if (kept.size() < 2) {
        return kept;
    }
    std::vector<QPointF> merged{kept.front()};
    for (std::size_t i = 1; i < kept.size(); ++i) {
        if (pointDistance(kept[i], merged.back()) >= minSegmentMm) {
            merged.push_back(kept[i]);
        } else {
            // The newer point replaces the last one, so an open line keeps its exact end: at 0.02
            // mm, x values 0, 1, 1.01 become 0, 1.01.
            merged.back() = kept[i];
        }
    }
    if (merged.size() < 2) {
        return merged;
    }
    if (!closed) {
        std::vector<QPointF> result{merged.front()};
        for (std::size_t j = 1; j + 1 < merged.size(); ++j) {
            // Compared with the last point kept, not the original neighbour, so small bends in one
            // direction add up until a point is kept. Both ends stay.
            if (!isNearlyCollinear(result.back(), merged[j], merged[j + 1], collinearSinTol)) {
                result.push_back(merged[j]);
            }
        }
        result.push_back(merged.back());
        return result;
    }
    std::vector<QPointF> ring = removeCollinearRingPoints(merged, collinearSinTol);
    // A flat ring can shrink below three points: of (0,0), (5,0), (10,0) the middle one goes. The
    // merged points are then returned unreduced.
    return ring.size() >= 3 ? ring : merged;
}

AnnotatedPolylineContour annotatedContour(std::vector<QPointF> points, bool closed,
                                          std::optional<CutDirection> directionOverride,
                                          std::optional<bool> sourceClockwise) {
    AnnotatedPolylineContour contour;
    contour.points = std::move(points);
    contour.closed = closed;
    contour.directionOverride = directionOverride;
    contour.sourceClockwise = sourceClockwise;
    return contour;
}

AnnotatedPolylineContour copyContourWithPoints(const AnnotatedPolylineContour& contour,
                                               std::vector<QPointF> points,
                                               const ContourCopyChanges& changes) {
    const bool closed = changes.closed.value_or(contour.closed);
    // Two levels of optional: an outer value that holds nullopt clears the override, while no
    // outer value keeps the contour's own.
    const std::optional<CutDirection> direction =
        changes.directionOverride.value_or(contour.directionOverride);
    const std::optional<bool> source = changes.sourceClockwise.value_or(contour.sourceClockwise);
    return annotatedContour(std::move(points), closed, direction, closed ? std::nullopt : source);
}

AnnotatedPolylineContour withDirectionOverride(const AnnotatedPolylineContour& contour,
                                               CutDirection direction) {
    return copyContourWithPoints(contour, contour.points,
                                 {.directionOverride = std::optional<CutDirection>(direction)});
}

AnnotatedPolylineContour ensureOrientation(const AnnotatedPolylineContour& contour,
                                           const MachiningSettings& settings) {
    const CutDirection direction = contour.directionOverride.value_or(settings.direction);
    // An outside cut has the material on the other side of the tool, so the same direction needs
    // the opposite turn: climb is counter-clockwise outside and clockwise elsewhere.
    const bool wantedClockwise = settings.area == CutArea::contourOutside
                                     ? direction == CutDirection::conventional
                                     : direction == CutDirection::climb;
    std::vector<QPointF> reversed(contour.points.rbegin(), contour.points.rend());
    if (contour.closed) {
        if ((signedArea(contour.points) < 0) != wantedClockwise) {
            return copyContourWithPoints(contour, std::move(reversed), {.closed = true});
        }
        return contour;
    }
    if (contour.sourceClockwise && *contour.sourceClockwise != wantedClockwise) {
        // The piece records its new orientation, so orienting it again changes nothing.
        return copyContourWithPoints(
            contour, std::move(reversed),
            {.closed = false, .sourceClockwise = std::optional<bool>(wantedClockwise)});
    }
    return contour;
}

// The open points (0,0) and (1.5,2) give "false|0,0;1500,2000". Order counts: the same ring
// started at another point or reversed has another key.
std::string contourSignature(const std::vector<QPointF>& points, bool closed) {
    std::string key = closed ? "true|" : "false|";
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i > 0) {
            key += ';';
        }
        key += std::to_string(std::llround(points[i].x() * 1000));
        key += ',';
        key += std::to_string(std::llround(points[i].y() * 1000));
    }
    return key;
}

ToolpathContours dedupeContoursBySignature(const ToolpathContours& contours) {
    ToolpathContours result;
    std::unordered_set<std::string> seen;
    for (const AnnotatedPolylineContour& contour : contours) {
        PlanningProgress::pulse();
        if (contour.points.size() < 2) {
            continue;
        }
        std::vector<QPointF> points = optimizeLinearPolyline(contour.points, contour.closed, 0.02);
        if (points.size() < 2) {
            continue;
        }
        // The key holds only points and closedness, so of equal contours with different overrides
        // the first one's override wins.
        if (!seen.insert(contourSignature(points, contour.closed)).second) {
            continue;
        }
        result.push_back(annotatedContour(std::move(points), contour.closed,
                                          contour.directionOverride,
                                          contour.closed ? std::nullopt : contour.sourceClockwise));
    }
    return result;
}

std::optional<PolylineContour> directRectPolylineIfLinear(const RectItem& rect) {
    // The negated comparisons also turn away NaN.
    if (!(rect.cornerRadiusMm <= kSamePointMm) || !(rect.widthMm > 0) || !(rect.heightMm > 0)) {
        return std::nullopt;
    }
    const double w = rect.widthMm / 2, h = rect.heightMm / 2;
    const double theta = degToRad(rect.rotationDeg);
    const double c = std::cos(theta), s = std::sin(theta);
    PolylineContour contour;
    contour.closed = true;
    // Corners turn about the centre, then move to the position: a 10 by 4 mm rectangle at 90
    // degrees puts (-5, -2) at (2, -5) from the centre.
    for (const QPointF& corner : {QPointF(-w, -h), QPointF(w, -h), QPointF(w, h), QPointF(-w, h)}) {
        contour.points.push_back(QPointF(corner.x() * c - corner.y() * s + rect.position.x(),
                                         corner.x() * s + corner.y() * c + rect.position.y()));
    }
    return contour;
}

std::optional<PolylineContour> directPathPolylineIfLinear(const PolylineWithCornerRadii& path) {
    for (double radius : path.cornerRadiiMm) {
        if (radius > kSamePointMm) {
            return std::nullopt;
        }
    }
    if (path.worldPoints.size() < 2) {
        return std::nullopt;
    }
    std::vector<QPointF> kept;
    for (const QPointF& p : path.worldPoints) {
        if (kept.empty() || pointDistance(p, kept.back()) > kSamePointMm) {
            kept.push_back(p);
        }
    }
    if (path.closed) {
        if (kept.size() > 2 && pointDistance(kept.back(), kept.front()) <= kSamePointMm) {
            kept.pop_back();
        }
        // A closed path that comes down to two points has no area and gives none, rather than an
        // open line.
        if (kept.size() > 2) {
            return PolylineContour{std::move(kept), true};
        }
        return std::nullopt;
    }
    if (kept.size() > 1) {
        return PolylineContour{std::move(kept), false};
    }
    return std::nullopt;
}

}  // namespace quarv
