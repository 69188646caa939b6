#include "shapes/contour_offsetter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "utils/geo_utils.h"
#include "utils/tolerances.h"

namespace quarv {
namespace {

// Below this a length, area, distance or cross product counts as zero.
constexpr double kZero = 1e-9;
// Crossings this close to a segment's end (in segment parameter) are touches.
constexpr double kEndParameter = 1e-7;
// Split loops at or below this area (mm^2) are slivers and dropped.
constexpr double kMinLoopAreaMm2 = 1e-4;
// Mitre points farther than max(kMitreLimitFactor |d|, kMitreLimitMm) from
// their corner are replaced by the bisector point.
constexpr double kMitreLimitFactor = 8;
constexpr double kMitreLimitMm = 25;
// A point whose two edges turn by less than this sine goes straight through.
constexpr double kStraightSine = 1e-9;
// Offset points nearer to the source than |d| by more than this are left
// over from loops the untangling could not see (see keepClearPoints).
constexpr double kClearanceSlackMm = 1e-3;
// Both untangling loops stop after this many rounds.
constexpr int kMaxUntangleRounds = 1000;

struct SegmentCrossing {
    std::size_t firstSegment = 0;
    std::size_t secondSegment = 0;
    QPointF point;
};

std::vector<QPointF> cleanPoints(const std::vector<QPointF>& points, bool closed) {
    std::vector<QPointF> kept;
    kept.reserve(points.size());
    for (const QPointF& p : points) {
        if (kept.empty() || pointDistance(kept.back(), p) > kSamePointMm) {
            kept.push_back(p);
        }
    }
    if (closed && kept.size() > 2 && pointDistance(kept.back(), kept.front()) <= kSamePointMm) {
        kept.pop_back();
    }
    return kept;
}

bool goesStraightThrough(QPointF a, QPointF b, QPointF c) {
    const QPointF u = b - a;
    const QPointF v = c - b;
    return dot(u, v) > 0 && std::abs(cross(u, v)) <=
                                kStraightSine * std::hypot(u.x(), u.y()) * std::hypot(v.x(), v.y());
}

// Drops the points on which a contour goes straight on. Outlines sampled at
// a fixed step put many such points on every straight edge, and with the
// command's step of a sixth of the distance the shifted edges of a corner
// would cross exactly at shifted points, where no crossing is seen and the
// loop they make would stay.
std::vector<QPointF> dropStraightThroughPoints(const std::vector<QPointF>& points, bool closed) {
    if (points.size() < 3) {
        return points;
    }
    std::vector<QPointF> kept{points.front()};
    for (std::size_t k = 1; k + 1 < points.size(); ++k) {
        if (!goesStraightThrough(kept.back(), points[k], points[k + 1])) {
            kept.push_back(points[k]);
        }
    }
    kept.push_back(points.back());
    if (closed) {
        while (kept.size() > 3 &&
               goesStraightThrough(kept[kept.size() - 2], kept.back(), kept.front())) {
            kept.pop_back();
        }
        while (kept.size() > 3 && goesStraightThrough(kept.back(), kept[0], kept[1])) {
            kept.erase(kept.begin());
        }
    }
    return kept;
}

std::optional<QPointF> lineIntersection(QPointF a, QPointF b, QPointF c, QPointF d) {
    const QPointF r = b - a;
    const QPointF u = d - c;
    const double denominator = cross(r, u);
    if (std::abs(denominator) <= kZero) {
        return std::nullopt;
    }
    return a + r * (cross(c - a, u) / denominator);
}

// A proper crossing: touching at or near an end point is none.
std::optional<QPointF> segmentIntersection(QPointF p, QPointF p2, QPointF q, QPointF q2) {
    const QPointF r = p2 - p;
    const QPointF u = q2 - q;
    const double denominator = cross(r, u);
    if (std::abs(denominator) <= kZero) {
        return std::nullopt;
    }
    const double t = cross(q - p, u) / denominator;
    const double v = cross(q - p, r) / denominator;
    const auto inside = [](double s) { return s > kEndParameter && s < 1 - kEndParameter; };
    if (!inside(t) || !inside(v)) {
        return std::nullopt;
    }
    return p + r * t;
}

QPointF unitNormal(QPointF from, QPointF to, double sign) {
    const QPointF d = to - from;
    const double length = std::hypot(d.x(), d.y());
    if (length <= kZero) {
        return {0, 0};
    }
    return QPointF(d.y() / length, -d.x() / length) * sign;
}

// The corner moved by d along the unit sum of two normals (the second normal
// alone when they cancel).
QPointF bisectorPoint(QPointF corner, QPointF previousNormal, QPointF nextNormal, double d) {
    const QPointF sum = previousNormal + nextNormal;
    const double length = std::hypot(sum.x(), sum.y());
    if (length <= kZero) {
        return corner + nextNormal * d;
    }
    return corner + sum * (d / length);
}

std::vector<QPointF> offsetClosed(const std::vector<QPointF>& points, double d) {
    const double area = signedArea(points);
    if (std::abs(area) <= kZero) {
        return {};
    }
    // The normal points away from the enclosed region whatever the winding.
    const double s = area >= 0 ? 1 : -1;
    const std::size_t n = points.size();
    std::vector<QPointF> normals(n);
    for (std::size_t k = 0; k < n; ++k) {
        normals[k] = unitNormal(points[k], points[(k + 1) % n], s);
    }
    const double mitreLimit = std::max(kMitreLimitFactor * std::abs(d), kMitreLimitMm);
    std::vector<QPointF> shifted;
    shifted.reserve(n);
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t previous = (k + n - 1) % n;
        const QPointF& corner = points[k];
        const QPointF prevShift = normals[previous] * d;
        const QPointF nextShift = normals[k] * d;
        const std::optional<QPointF> mitre =
            lineIntersection(points[previous] + prevShift, corner + prevShift, corner + nextShift,
                             points[(k + 1) % n] + nextShift);
        if (mitre && pointDistance(*mitre, corner) <= mitreLimit) {
            shifted.push_back(*mitre);
        } else {
            shifted.push_back(bisectorPoint(corner, normals[previous], normals[k], d));
        }
    }
    return cleanPoints(shifted, true);
}

std::vector<QPointF> offsetOpen(const std::vector<QPointF>& points, double d) {
    const std::size_t n = points.size();
    std::vector<QPointF> normals(n - 1);
    for (std::size_t k = 0; k + 1 < n; ++k) {
        // (-dy, dx): the negated closed-contour normal for a positive area.
        normals[k] = unitNormal(points[k], points[k + 1], -1);
    }
    std::vector<QPointF> shifted;
    shifted.reserve(n);
    shifted.push_back(points.front() + normals.front() * d);
    for (std::size_t k = 1; k + 1 < n; ++k) {
        const QPointF prevShift = normals[k - 1] * d;
        const QPointF nextShift = normals[k] * d;
        const std::optional<QPointF> corner =
            lineIntersection(points[k - 1] + prevShift, points[k] + prevShift,
                             points[k] + nextShift, points[k + 1] + nextShift);
        shifted.push_back(corner ? *corner
                                 : bisectorPoint(points[k], normals[k - 1], normals[k], d));
    }
    shifted.push_back(points.back() + normals.back() * d);
    return cleanPoints(shifted, false);
}

std::optional<SegmentCrossing> firstOpenSelfIntersection(const std::vector<QPointF>& points) {
    const std::size_t segments = points.size() - 1;
    for (std::size_t i = 0; i < segments; ++i) {
        for (std::size_t j = i + 2; j < segments; ++j) {
            if (const auto x =
                    segmentIntersection(points[i], points[i + 1], points[j], points[j + 1])) {
                return SegmentCrossing{i, j, *x};
            }
        }
    }
    return std::nullopt;
}

std::vector<QPointF> resolveOpenSelfIntersections(std::vector<QPointF> points) {
    for (int round = 0; round < kMaxUntangleRounds; ++round) {
        points = cleanPoints(points, false);
        if (points.size() <= 3) {
            break;
        }
        const std::optional<SegmentCrossing> crossing = firstOpenSelfIntersection(points);
        if (!crossing) {
            break;
        }
        // Cut out the loop between the two crossing segments.
        std::vector<QPointF> cut(
            points.begin(),
            points.begin() + static_cast<std::ptrdiff_t>(crossing->firstSegment) + 1);
        cut.push_back(crossing->point);
        cut.insert(cut.end(),
                   points.begin() + static_cast<std::ptrdiff_t>(crossing->secondSegment) + 1,
                   points.end());
        points = std::move(cut);
    }
    return cleanPoints(points, false);
}

std::optional<SegmentCrossing> firstClosedSelfIntersection(const std::vector<QPointF>& points) {
    const std::size_t n = points.size();
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) {
            if (j == i + 1 || (j + 1) % n == i) {
                continue;  // adjacent edges share a point
            }
            if (const auto x = segmentIntersection(points[i], points[(i + 1) % n], points[j],
                                                   points[(j + 1) % n])) {
                return SegmentCrossing{i, j, *x};
            }
        }
    }
    return std::nullopt;
}

// The split loops that may go on: enough points and area, and of the wanted
// winding o when any has it (o = 0 keeps every usable loop).
std::vector<std::vector<QPointF>> usableSplitCandidates(std::vector<std::vector<QPointF>> loops,
                                                        int orientation) {
    std::vector<std::vector<QPointF>> kept;
    for (auto& loop : loops) {
        if (loop.size() >= 3 && std::abs(signedArea(loop)) > kMinLoopAreaMm2) {
            kept.push_back(std::move(loop));
        }
    }
    if (kept.empty() || orientation == 0) {
        return kept;
    }
    std::vector<std::vector<QPointF>> wound;
    for (const auto& loop : kept) {
        if ((signedArea(loop) > 0 ? 1 : -1) == orientation) {
            wound.push_back(loop);
        }
    }
    return wound.empty() ? kept : wound;
}

std::vector<std::vector<QPointF>> resolveClosedSelfIntersections(const std::vector<QPointF>& points,
                                                                 int orientation) {
    const std::vector<QPointF> cleaned = cleanPoints(points, true);
    if (cleaned.size() <= 2) {
        return {};
    }
    std::vector<std::vector<QPointF>> stack{cleaned};
    std::vector<std::vector<QPointF>> finished;
    for (int round = 0; round < kMaxUntangleRounds && !stack.empty(); ++round) {
        std::vector<QPointF> loop = cleanPoints(stack.back(), true);
        stack.pop_back();
        if (loop.size() <= 2) {
            continue;
        }
        const std::optional<SegmentCrossing> crossing = firstClosedSelfIntersection(loop);
        if (!crossing) {
            finished.push_back(std::move(loop));
            continue;
        }
        const std::size_t i = crossing->firstSegment;
        const std::size_t j = crossing->secondSegment;
        std::vector<QPointF> a{crossing->point};
        a.insert(a.end(), loop.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                 loop.begin() + static_cast<std::ptrdiff_t>(j) + 1);
        std::vector<QPointF> b{crossing->point};
        b.insert(b.end(), loop.begin() + static_cast<std::ptrdiff_t>(j) + 1, loop.end());
        b.insert(b.end(), loop.begin(), loop.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        for (auto& next :
             usableSplitCandidates({cleanPoints(a, true), cleanPoints(b, true)}, orientation)) {
            stack.push_back(std::move(next));
        }
    }
    std::stable_sort(finished.begin(), finished.end(), [](const auto& x, const auto& y) {
        return std::abs(signedArea(x)) > std::abs(signedArea(y));
    });
    return finished;
}

double distanceToContour(QPointF p, const std::vector<QPointF>& points, bool closed) {
    double nearest = std::numeric_limits<double>::infinity();
    const std::size_t n = points.size();
    const std::size_t segments = closed ? n : n - 1;
    for (std::size_t k = 0; k < segments; ++k) {
        nearest = std::min(nearest, distancePointToSegment(p, points[k], points[(k + 1) % n]));
    }
    return nearest;
}

// Drops the offset points that lie nearer to the source than the distance.
// Where a concave stretch curves more tightly than the distance, the shifted
// edges fold over several times; cutting at the first crossing found can
// leave a fold that no longer crosses the rest but runs along the source.
// A sound offset point is never nearer than |d| to its source. A loop with
// no clear point at all is the inside-out loop of an inward offset past half
// the width, which is kept as it is.
std::vector<QPointF> keepClearPoints(const std::vector<QPointF>& offset,
                                     const std::vector<QPointF>& source, bool closed, double d) {
    const double minimum = std::abs(d) - kClearanceSlackMm;
    std::vector<QPointF> kept;
    kept.reserve(offset.size());
    for (const QPointF& p : offset) {
        if (distanceToContour(p, source, closed) >= minimum) {
            kept.push_back(p);
        }
    }
    return kept.empty() ? offset : kept;
}

double contourScore(const PolylineContour& contour) {
    if (contour.closed && contour.points.size() >= 3) {
        return std::abs(signedArea(contour.points));
    }
    double length = 0;
    for (std::size_t k = 1; k < contour.points.size(); ++k) {
        length += pointDistance(contour.points[k - 1], contour.points[k]);
    }
    return length;
}

}  // namespace

std::vector<PolylineContour> ContourOffsetter::offsetContours(
    const std::vector<PolylineContour>& contours, double distanceMm) {
    if (!(std::abs(distanceMm) > kZero)) {
        return {};
    }
    std::vector<PolylineContour> results;
    for (const PolylineContour& contour : contours) {
        if (contour.closed) {
            const std::vector<QPointF> cleaned = cleanPoints(contour.points, true);
            if (cleaned.size() < 3) {
                continue;
            }
            const double area = signedArea(cleaned);
            const int orientation = area > 0 ? 1 : (area < 0 ? -1 : 0);
            const auto loops = resolveClosedSelfIntersections(
                offsetClosed(dropStraightThroughPoints(cleaned, true), distanceMm), orientation);
            if (loops.empty()) {
                continue;
            }
            std::vector<QPointF> loop = keepClearPoints(loops.front(), cleaned, true, distanceMm);
            if (loop.size() >= 3) {
                results.push_back(PolylineContour{std::move(loop), true});
            }
        } else {
            const std::vector<QPointF> cleaned = cleanPoints(contour.points, false);
            if (cleaned.size() < 2) {
                continue;
            }
            std::vector<QPointF> shifted =
                keepClearPoints(resolveOpenSelfIntersections(offsetOpen(
                                    dropStraightThroughPoints(cleaned, false), distanceMm)),
                                cleaned, false, distanceMm);
            if (shifted.size() >= 2) {
                results.push_back(PolylineContour{std::move(shifted), false});
            }
        }
    }
    if (results.empty()) {
        return {};
    }
    const auto best = std::max_element(
        results.begin(), results.end(),
        [](const auto& x, const auto& y) { return contourScore(x) < contourScore(y); });
    return {*best};
}

}  // namespace quarv
