#pragma once

#include <QPointF>
#include <set>
#include <vector>

#include "shapes/path_item.h"

// The point-removal methods behind PathItem::applySimplification. Each works
// on a list of source points and returns the ascending indices of the points
// to keep; the first and last point of an open run, point 0 of a closed ring
// and every forced index always survive.
namespace quarv::path_simplification {

// The inputs every method shares, before normalisation: the strength in
// percent, the interpolation order (1..12), the corner preservation (0..3)
// and the maximum error in millimetres (0 = automatic).
struct Settings {
    bool closed = false;
    std::set<int> forced;
    double percent = 0;
    double cornerPreservation = 1;
    double order = 4;
    double maxErrorMm = 0;
};

// Automatic distance threshold growing with the strength t (0..1) and the
// size of the points' bounds.
double simplificationThresholdMm(const std::vector<QPointF>& points, double t);
// The maximum error clamped to 0.001..1000 when above 0, else automatic.
double resolvedSimplificationThresholdMm(const std::vector<QPointF>& points, double t,
                                         double maxErrorMm);

// Distance of B from the chord AC, weighted up by the turn at B; +inf when A
// and C coincide, 0 when B coincides with a neighbour.
double pointSimplificationScore(QPointF a, QPointF b, QPointF c, double order,
                                double cornerPreservation);
// Doubled triangle area over the chord, weighted by the opening angle at B;
// 0 for degenerate triangles.
double visvalingamWeightedScore(QPointF a, QPointF b, QPointF c, double order,
                                double cornerPreservation);
// Turning angle at B in radians; 0 when B coincides with a neighbour.
double turnAngle(QPointF a, QPointF b, QPointF c);

// Iterative Ramer-Douglas-Peucker on an open run, distances boosted at turns.
// Returns kept positions in ascending order.
std::vector<int> rdpKeepIndices(const std::vector<QPointF>& points, double epsilon,
                                double cornerPreservation, double order);

std::vector<int> adaptiveSimplifyIndices(const std::vector<QPointF>& points, const Settings& s);
std::vector<int> visvalingamWhyattSimplifyIndices(const std::vector<QPointF>& points,
                                                  const Settings& s);
std::vector<int> rdpSimplifyIndices(const std::vector<QPointF>& points, const Settings& s);
// Works on the scaled points; falls back to Ramer-Douglas-Peucker on the
// unscaled points when too few anchors and runs remain.
std::vector<int> intelligentContourSimplifyIndices(const std::vector<QPointF>& scaledPoints,
                                                   const std::vector<QPointF>& unscaledPoints,
                                                   const Settings& s);

// Removes, one at a time, the less important point of the closest pair of
// kept neighbours nearer than `minDistanceMm`, never going below the minimum
// count and never removing a forced point or an end.
std::vector<int> pruneCloseSimplifiedPoints(const std::vector<QPointF>& scaledPoints,
                                            const std::vector<int>& kept, const Settings& s,
                                            double minDistanceMm);

// Segments whose two ends survived, renumbered to the kept positions.
std::vector<PathLinkSegment> remapLinkedSegmentsAfterSimplification(
    const std::vector<PathLinkSegment>& segments, const std::vector<int>& kept);

}  // namespace quarv::path_simplification
