#pragma once

#include <QPointF>
#include <QRectF>
#include <array>
#include <cmath>
#include <vector>

#include "utils/path2d.h"
#include "utils/polyline_contour.h"
#include "utils/vector2d.h"

namespace quarv {

// Smallest axis-aligned rectangle holding every point; (0, 0, 0, 0) when empty.
QRectF boundsOfPoints(const std::vector<QPointF>& points);

// Even-odd rule; an edge covers y in the half-open sense, so points on the
// edges of least x and least y of a square count inside, the others outside.
bool pointInPolygon(const std::vector<QPointF>& polygon, QPointF point);

double distancePointToSegment(QPointF p, QPointF a, QPointF b);

// Shoelace area on world coordinates (y down). Negative means the contour runs
// counter-clockwise on screen and seen from above the machine; such a contour
// is what the toolpath code calls clockwise. 0 for fewer than 3 points.
double signedArea(const std::vector<QPointF>& points);

inline double pointDistance(QPointF a, QPointF b) {
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

// Samples every contour at `step` millimetres of arc length plus its end
// point; a closed contour therefore ends with a repeat of its first point.
std::vector<PolylineContour> pathToPolylines(const Path2D& path, double step);
Path2D polylinesToPath(const std::vector<PolylineContour>& contours);

double outlineStepFromTolerance(double tolerance);
bool hitTestPathStroke(const Path2D& path, QPointF point, double tolerance);
bool pointNearContours(const std::vector<PolylineContour>& contours, QPointF point,
                       double tolerance);
bool pointNearContour(const PolylineContour& contour, QPointF point, double tolerance);
bool pointNearPolyline(const std::vector<QPointF>& points, QPointF point, double tolerance);

// Column-major 4 x 4 matrix: rotation about (0, 0) followed by a translation.
std::array<double, 16> matrix4RotateTranslate(QPointF origin, double angleRad);
Path2D transformPathRotateTranslate(const Path2D& path, QPointF origin, double angleRad);

}  // namespace quarv
