/*
 * Cuts an open line or path where segments of other shapes cross it and returns the stretches
 * between the cuts. The target becomes a point list and the other shapes are flattened into one
 * shared list of segments; each target segment is then tested against that whole list. The cuts
 * found are sorted along the target and woven into its point list, with their indices noted, and
 * the pieces are sliced between those indices. An early return leaves the pieces empty, while the
 * flags and the cutter count show how far the work got.
 */
#include "shapes/contour_trimmer.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "shapes/line_item.h"
#include "shapes/path_item.h"
#include "utils/geo_utils.h"
#include "utils/tolerances.h"

namespace quarv {
namespace {

// Below this a segment length or a cross product counts as zero.
constexpr double kZero = 1e-9;
// Cuts this close to a cut already found on the same segment are the same cut.
constexpr double kSameCutMm = 1e-5;
// Target parameters must lie strictly inside (kEnd, 1 - kEnd): a crossing at
// one of the target's own points is no cut. Cutter parameters may reach
// kEnd beyond either end, so that a cutter ending on the target cuts it.
constexpr double kEndParameter = 1e-7;
// Sampling step for cutters that are neither lines nor paths; their cuts lie on the sampled
// outline.
constexpr double kOutlineStepMm = 0.25;

struct TargetPolyline {
    std::vector<QPointF> points;
    bool closed = false;
};

struct Segment {
    QPointF start;
    QPointF end;
};

struct CutPoint {
    // Position along one target segment, 0 at its start and 1 at its end, so values compare only
    // within the same segment.
    double t = 0;
    QPointF point;
};

// Returns nullopt for anything but a line or path, which the caller reports as an unsupported
// target.
std::optional<TargetPolyline> targetPolyline(const ShapePtr& target) {
    if (const auto line = std::dynamic_pointer_cast<LineItem>(target)) {
        return TargetPolyline{line->worldPoints(), false};
    }
    if (const auto path = std::dynamic_pointer_cast<PathItem>(target)) {
        return TargetPolyline{path->worldPoints(), path->closed()};
    }
    return std::nullopt;
}

// Appends to the list, so several shapes can share it. Zero-length segments are left out.
void segmentsFromPoints(const std::vector<QPointF>& points, bool closed,
                        std::vector<Segment>& segments) {
    if (points.size() < 2) {
        return;
    }
    const auto add = [&](QPointF a, QPointF b) {
        if (pointDistance(a, b) > kZero) {
            segments.push_back({a, b});
        }
    };
    for (std::size_t k = 1; k < points.size(); ++k) {
        add(points[k - 1], points[k]);
    }
    // With two points the closing segment would only repeat the first one backwards.
    if (closed && points.size() >= 3) {
        add(points.back(), points.front());
    }
}

// Texts and watermarks add nothing and so never cut. Lines and paths give their own points; other
// shapes are sampled.
void segmentsFromCutter(const ShapePtr& cutter, std::vector<Segment>& segments) {
    if (cutter->type() == ShapeType::watermark || cutter->type() == ShapeType::text) {
        return;
    }
    if (const auto path = std::dynamic_pointer_cast<PathItem>(cutter)) {
        segmentsFromPoints(path->worldPoints(), path->closed(), segments);
    } else if (const auto line = std::dynamic_pointer_cast<LineItem>(cutter)) {
        segmentsFromPoints(line->worldPoints(), false, segments);
    } else {
        for (const PolylineContour& contour : cutter->outlinePolylines(kOutlineStepMm)) {
            segmentsFromPoints(contour.points, contour.closed, segments);
        }
    }
}

// Solves p + r t = q + u v. A target (0,0)-(10,0) and a cutter (4,-2)-(4,2) give a denominator of
// 40, t = 16/40 = 0.4 and v = 20/40 = 0.5, so the cut is at (4,0). Parallel segments give no cut,
// even when they overlap.
std::optional<CutPoint> intersectSegments(QPointF p, QPointF p2, const Segment& cutter) {
    const QPointF r = p2 - p;
    const QPointF u = cutter.end - cutter.start;
    const double denominator = cross(r, u);
    if (std::abs(denominator) <= kZero) {
        return std::nullopt;
    }
    const QPointF q = cutter.start;
    const double t = cross(q - p, u) / denominator;
    const double v = cross(q - p, r) / denominator;
    // Testing for the valid range and negating it also rejects parameters that are not numbers.
    if (!(t > kEndParameter && t < 1 - kEndParameter) ||
        !(v >= -kEndParameter && v <= 1 + kEndParameter)) {
        return std::nullopt;
    }
    return CutPoint{t, p + r * t};
}

// Points a..b of the polyline with coinciding neighbours dropped; kept only
// when at least 2 points remain and its ends do not coincide.
void addPiece(const std::vector<QPointF>& polyline, std::size_t a, std::size_t b,
              std::vector<std::vector<QPointF>>& pieces) {
    // Happens when the first cut fell onto the target's start point or the last one onto its end.
    if (a >= b) {
        return;
    }
    std::vector<QPointF> piece;
    for (std::size_t k = a; k <= b; ++k) {
        if (piece.empty() || pointDistance(piece.back(), polyline[k]) > kSamePointMm) {
            piece.push_back(polyline[k]);
        }
    }
    if (piece.size() >= 2 && pointDistance(piece.front(), piece.back()) > kSamePointMm) {
        pieces.push_back(std::move(piece));
    }
}

}  // namespace

ContourTrimResult ContourTrimmer::splitTargetAtIntersections(const ShapeList& shapes,
                                                             const ShapePtr& target) {
    ContourTrimResult result;
    const std::optional<TargetPolyline> polyline = target ? targetPolyline(target) : std::nullopt;
    if (!polyline) {
        return result;
    }
    result.targetSupported = true;
    if (polyline->closed) {
        result.targetClosed = true;
        return result;
    }
    std::vector<Segment> cutters;
    for (const ShapePtr& shape : shapes) {
        // The target is recognised by pointer, not by its geometry.
        if (shape && shape != target) {
            segmentsFromCutter(shape, cutters);
        }
    }
    result.cutterSegmentCount = static_cast<int>(cutters.size());
    const std::vector<QPointF>& points = polyline->points;
    if (points.size() < 2 || cutters.empty()) {
        return result;
    }

    std::vector<std::vector<CutPoint>> cutsBySegment(points.size() - 1);
    bool anyCut = false;
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        if (pointDistance(points[i], points[i + 1]) <= kZero) {
            continue;
        }
        std::vector<CutPoint>& cuts = cutsBySegment[i];
        for (const Segment& cutter : cutters) {
            const std::optional<CutPoint> cut = intersectSegments(points[i], points[i + 1], cutter);
            // A cutter corner lying on the target is reported by both segments that meet there,
            // since cutter ends count; only the first report is kept.
            if (!cut || std::any_of(cuts.begin(), cuts.end(), [&](const CutPoint& c) {
                    return pointDistance(c.point, cut->point) <= kSameCutMm;
                })) {
                continue;
            }
            cuts.push_back(*cut);
            anyCut = true;
        }
    }
    if (!anyCut) {
        return result;
    }

    // The target's points with the cuts inserted in order; cutIndices holds the strictly rising
    // positions of the cuts in it.
    std::vector<QPointF> cutPolyline{points.front()};
    std::vector<std::size_t> cutIndices;
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        std::vector<CutPoint> cuts = cutsBySegment[i];
        // Cuts were found in cutter order. Without sorting, cuts at t = 0.7 and then 0.2 would
        // make the polyline run back on itself.
        std::stable_sort(cuts.begin(), cuts.end(),
                         [](const CutPoint& x, const CutPoint& y) { return x.t < y.t; });
        for (const CutPoint& cut : cuts) {
            // A cut that coincides with the last point reuses that point, and its index is
            // recorded only once.
            if (pointDistance(cutPolyline.back(), cut.point) > kSamePointMm) {
                cutPolyline.push_back(cut.point);
            }
            const std::size_t last = cutPolyline.size() - 1;
            if (cutIndices.empty() || cutIndices.back() != last) {
                cutIndices.push_back(last);
            }
        }
        if (pointDistance(cutPolyline.back(), points[i + 1]) > kSamePointMm) {
            cutPolyline.push_back(points[i + 1]);
        }
    }

    // At least one cut exists here, so front() and back() are valid. A line from 0 to 10 cut at 4
    // and 7 becomes 0, 4, 7, 10 with indices 1 and 2, giving pieces 0-4, 4-7 and 7-10.
    addPiece(cutPolyline, 0, cutIndices.front(), result.pieces);
    for (std::size_t k = 1; k < cutIndices.size(); ++k) {
        addPiece(cutPolyline, cutIndices[k - 1], cutIndices[k], result.pieces);
    }
    addPiece(cutPolyline, cutIndices.back(), cutPolyline.size() - 1, result.pieces);
    // Counts cut positions, not pieces: addPiece may have dropped a piece whose ends coincide.
    result.intersectionCount = static_cast<int>(cutIndices.size());
    return result;
}

}  // namespace quarv
