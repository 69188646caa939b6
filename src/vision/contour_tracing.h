#pragma once

#include <QPoint>
#include <QPointF>
#include <optional>
#include <vector>

#include "vision/contour_raster.h"

// Turning mask regions into simplified closed contours. A contour is an
// ordered list of points, implicitly closed; points traced from a mask are
// pixel corners, so a region covering columns 10 to 19 spans x = 10 to 20.
namespace quarv::contour_tracing {

using Contour = std::vector<QPointF>;

// What a pipeline demands of a contour before it is ranked.
struct ExtractionRules {
    // Regions of fewer pixels are not traced.
    int minRegionPixels = 0;
    // A contour's area (square pixels) must exceed this.
    double minArea = 0;
    // When set, contours whose bounding box reaches into a border band this
    // wide are dropped.
    std::optional<int> rejectBorderMargin;
    // Outer boundaries only, or holes and islands as well.
    bool allContours = false;
    // Tolerance in ten-thousandths of the contour's perimeter.
    double simplifyEpsilon = 1;
    int maxContours = 3;
};

// 8-connected regions grown in row-major seed order, their boundaries traced,
// filtered by the rules, simplified and ranked by area, largest first; at
// most clamp(maxContours, 1, 100) are kept.
std::vector<Contour> extractContours(const contour_raster::Mask& mask, int width, int height,
                                     const ExtractionRules& rules);

// The boundaries of one region (outer first unless `allContours`).
std::vector<Contour> contoursForComponent(const std::vector<QPoint>& region, int width, int height,
                                          bool allContours);

// Every pixel-edge boundary of a region on the corner grid, largest absolute
// area first. Outer boundaries run clockwise on screen (y down), holes the
// other way. Tracing is bounded to 8 steps per region pixel.
std::vector<Contour> orderedBoundaries(const std::vector<QPoint>& region, int width, int height);

// Drops points within 0.25 of the previous kept point, and the last point when
// it lies within 0.25 of the first.
Contour dedupeNearby(const Contour& points);

// Ramer-Douglas-Peucker on a closed polyline, iterative. Three points or fewer,
// or a result of fewer than three, give the input back.
Contour rdpClosed(const Contour& points, double tolerance);

// Signed shoelace area; positive for clockwise loops on screen (y down).
double polygonArea(const Contour& points);
// Length including the closing segment.
double perimeter(const Contour& points);

// Whether the points' bounding box reaches into a border band `margin` wide
// (strict comparisons; an empty list never touches).
bool bboxTouchesBorder(const Contour& points, int width, int height, int margin);

}  // namespace quarv::contour_tracing
