#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QTransform>
#include <vector>

#include "utils/polyline_contour.h"

namespace quarv {

// One piece of a contour. Arcs are exact circular arcs: the point at angle t
// is centre + radius * (cos t, sin t) in the y-down world, so a positive sweep
// turns clockwise on screen.
struct PathSegment {
    enum class Kind { line, quad, cubic, arc };
    Kind kind = Kind::line;
    QPointF start;
    QPointF control1;  // quad and cubic
    QPointF control2;  // cubic
    QPointF end;
    QPointF center;         // arc
    double radius = 0;      // arc
    double startAngle = 0;  // arc, radians
    double sweepAngle = 0;  // arc, radians

    double length() const;
    QPointF pointAt(double t) const;  // t in [0, 1]
};

struct PathContour {
    QPointF start;
    std::vector<PathSegment> segments;
    bool closed = false;

    QPointF end() const { return segments.empty() ? start : segments.back().end; }
};

// Measurement of one contour along its arc length. The length of a closed
// contour includes the line that closes it.
class ContourMeasure {
  public:
    explicit ContourMeasure(const PathContour& contour);

    double length() const { return length_; }
    bool isClosed() const { return closed_; }
    // The point at a distance along the contour, clamped to [0, length].
    QPointF pointAt(double distance) const;
    // Unit tangent at a distance; (1, 0) on a contour without length.
    QPointF tangentAt(double distance) const;

  private:
    // A straight piece (a line, or a chord of a flattened curve) or an arc,
    // which then refers to its segment in arcs_. Kept small: long curved
    // contours measure into tens of thousands of pieces.
    struct Piece {
        QPointF start;
        QPointF end;
        double startDistance = 0;
        double length = 0;
        int arc = -1;
    };
    std::size_t pieceAt(double distance) const;

    std::vector<Piece> pieces_;
    std::vector<PathSegment> arcs_;
    double length_ = 0;
    bool closed_ = false;
};

// The points of a contour every `step` along its length from 0 up to the
// length, then the point at the length itself: exactly what
// ContourMeasure::pointAt gives at those distances, found in one walk along
// the contour without building the measure. Appends to `out` and returns the
// contour's length; `step` must be positive. Nothing is appended for a
// contour whose length is 0 or not finite, or that would take more than ten
// million samples (a shape of absurd size).
double sampleContourByLength(const PathContour& contour, double step, std::vector<QPointF>& out);

// The program's 2D path: contours of lines, quadratic and cubic curves and
// exact circular arcs, each with its own closed flag. It measures, transforms
// and converts to QPainterPath for painting. Without a moveTo the first
// contour starts at (0, 0); after close() the next segment starts a new
// contour at the closed contour's start.
class Path2D {
  public:
    void moveTo(QPointF point);
    void lineTo(QPointF point);
    void quadTo(QPointF control, QPointF end);
    void cubicTo(QPointF control1, QPointF control2, QPointF end);
    // Arc of a circle; a line joins the current point to the arc's start
    // unless the contour is empty, in which case the contour starts there, or
    // the two are within 1e-9 of each other.
    void arcTo(QPointF center, double radius, double startAngle, double sweepAngle);
    // SVG-style circular arc from the current point to `end`. A radius too
    // small for the chord is enlarged to half of it; a zero radius or a
    // zero-length chord gives a line.
    void arcToPoint(QPointF end, double radius, bool largeArc, bool clockwise);
    void close();

    void addPolygon(const std::vector<QPointF>& points, bool closed);
    void addRect(const QRectF& rect);
    // Corners of `radius`, limited to half the shorter side; sharp when none is left.
    void addRoundedRect(const QRectF& rect, double radius);
    void addCircle(QPointF center, double radius);
    void addPath(const Path2D& other);

    const std::vector<PathContour>& contours() const { return contours_; }
    bool isEmpty() const;
    QPointF currentPoint() const;

    // Bounds of the flattened geometry; an empty rectangle for an empty path.
    QRectF bounds() const;
    // Whether bounds() has a positive width and height, flattening only when
    // the points the contours pass through do not already span both.
    bool hasPositiveBounds() const;
    Path2D transformed(const QTransform& transform) const;
    QPainterPath toPainterPath() const;

    std::vector<ContourMeasure> measure() const;
    // Every contour flattened to polylines that keep every corner, curves
    // within `tolerance` millimetres. A closed contour does not repeat its
    // first point.
    std::vector<PolylineContour> flatten(double tolerance = 0.01) const;

  private:
    PathContour& currentContour();

    std::vector<PathContour> contours_;
    bool needsMove_ = true;
    QPointF lastMove_;
};

}  // namespace quarv
