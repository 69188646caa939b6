#pragma once

#include <QPointF>
#include <cmath>
#include <vector>

#include "utils/geo_utils.h"

namespace quarv {

// Small operations on point lists shared by the toolpath code. They work on
// world or machine millimetres alike, never change their input and never
// throw on degenerate input.

// The list without its last point when that repeats the first (closer than
// 1e-6 mm); otherwise the list itself.
std::vector<QPointF> dedupeContour(const std::vector<QPointF>& points);

// Drops every point closer than `minLength` to the previously kept one, and a
// last point closer than that to the first. Returns the input unchanged when
// fewer than 3 points would remain.
std::vector<QPointF> pruneTinySegmentsClosed(const std::vector<QPointF>& points, double minLength);

// Inside by the even-odd rule, or within 0.001 mm of an edge (closing edge
// included).
bool pointInPolygonOrOnEdge(const std::vector<QPointF>& polygon, QPointF point);

// The vertex mean (not the area centroid); (0, 0) for an empty list.
QPointF polygonCentroid(const std::vector<QPointF>& points);

// The closed contour started at `startIndex` (taken modulo the count, negative
// indices counting from the end).
std::vector<QPointF> rotateClosedContour(const std::vector<QPointF>& points, long long startIndex);

// The parameter of p's projection onto a..b clamped to 0..1; 0 for a segment
// of (almost) no length, 1 when the arithmetic gives no number.
double projectPointOnSegmentT(QPointF p, QPointF a, QPointF b);

double polylineLength(const std::vector<QPointF>& points);

}  // namespace quarv
