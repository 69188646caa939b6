#pragma once

#include <QPointF>
#include <QString>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "shapes/machining_settings.h"
#include "utils/geo_utils.h"
#include "utils/polyline_contour.h"
#include "utils/vector2d.h"

namespace quarv {

class RectItem;
struct PolylineWithCornerRadii;

// A tool-centre contour in world millimetres. Closed toolpath contours never
// repeat their first point. Two optional annotations travel with it:
// `directionOverride` replaces the shape's cut direction when the contour is
// oriented (pocket finish passes); `sourceClockwise`, carried by open pieces
// only, remembers the orientation of the closed contour the piece was cut
// from, so the piece can be turned with it and is never reversed on its own.
struct AnnotatedPolylineContour : PolylineContour {
    std::optional<CutDirection> directionOverride;
    std::optional<bool> sourceClockwise;

    bool operator==(const AnnotatedPolylineContour&) const = default;
};

using ToolpathContours = std::vector<AnnotatedPolylineContour>;

class ShapeItem;

// The oriented toolpaths a preview built for its milled shapes, handed to a
// program written right after over the same, unchanged shapes and context so
// that it cuts them without building them again. Keyed by the shape itself:
// valid only while every shape of the job stays as it was.
struct BuiltToolpaths {
    std::map<const ShapeItem*, ToolpathContours> byShape;

    const ToolpathContours* find(const ShapeItem& shape) const {
        const auto found = byShape.find(&shape);
        return found != byShape.end() ? &found->second : nullptr;
    }
};

// One previewed toolpath, drawn by the canvas and the 3D simulation.
struct ToolpathPreviewContour {
    QString shapeId;
    PolylineContour contour;  // world millimetres
    double toolDiameterMm = 0;
    double depthMm = 0;  // a V-carve path: the deepest point of its shape's plan
    double passDepthMm = 0;
    std::optional<std::vector<double>> pointDepthsMm;  // V-carve paths only
};

// The distances the toolpath code derives from one shape's settings.
// Non-finite allowances and overlaps count as their neutral value so that no
// stray number reaches a program.
struct DerivedMachiningValues {
    double toolRadius = 0;        // r
    double stepover = 0;          // s
    double stockAllowance = 0;    // e
    double contourAllowance = 0;  // f: e plus a non-negative contour allowance
    double finishAllowance = 0;   // g
    double profileOffset = 0;     // h = r + f
    double pocketOffset = 0;      // a = e + r + g

    static DerivedMachiningValues from(const MachiningSettings& settings);
};

double resolveContourEdgeAllowance(const MachiningSettings& settings);

// b is nearly on the way from a to c: one of the legs has no length, or they
// point the same way within a sine of `tolerance`. A reversal never is.
bool isNearlyCollinear(QPointF a, QPointF b, QPointF c, double tolerance);

// Drops repeated points, merges segments shorter than `minSegmentMm` and
// removes nearly collinear points. Used on world and machine points.
std::vector<QPointF> optimizeLinearPolyline(const std::vector<QPointF>& points, bool closed,
                                            double minSegmentMm = 0.02,
                                            double collinearSinTol = 0.0008);

AnnotatedPolylineContour annotatedContour(std::vector<QPointF> points, bool closed,
                                          std::optional<CutDirection> directionOverride = {},
                                          std::optional<bool> sourceClockwise = {});

// A copy of `contour` with other points; each value not given is taken from
// the contour. A closed result never keeps `sourceClockwise`.
struct ContourCopyChanges {
    std::optional<bool> closed = std::nullopt;
    std::optional<std::optional<CutDirection>> directionOverride = std::nullopt;
    std::optional<std::optional<bool>> sourceClockwise = std::nullopt;
};
AnnotatedPolylineContour copyContourWithPoints(const AnnotatedPolylineContour& contour,
                                               std::vector<QPointF> points,
                                               const ContourCopyChanges& changes = {});
AnnotatedPolylineContour withDirectionOverride(const AnnotatedPolylineContour& contour,
                                               CutDirection direction);

// Turns a contour for climb or conventional milling: closed contours by their
// signed area, open pieces by the orientation of their source (pieces without
// one are left alone).
AnnotatedPolylineContour ensureOrientation(const AnnotatedPolylineContour& contour,
                                           const MachiningSettings& settings);

// Key of a contour after rounding to thousandths of a millimetre.
std::string contourSignature(const std::vector<QPointF>& points, bool closed);
// Simplifies every contour and keeps the first of several equal ones.
ToolpathContours dedupeContoursBySignature(const ToolpathContours& contours);

// The four corners of a sharp rectangle as one closed contour; none for a
// rounded or empty rectangle.
std::optional<PolylineContour> directRectPolylineIfLinear(const RectItem& rect);
// The points of a path without rounding or smoothing as one contour; none
// when the path has such curves or too few distinct points.
std::optional<PolylineContour> directPathPolylineIfLinear(const PolylineWithCornerRadii& path);

}  // namespace quarv
