#pragma once

#include <QPointF>
#include <functional>
#include <optional>
#include <vector>

#include "shapes/machining_settings.h"
#include "utils/polyline_contour.h"

namespace quarv {

class RectItem;
struct PolylineWithCornerRadii;

// One piece of an exact contour: a straight line, or, with both `center` and
// `clockwise`, a circular arc from `start` to `end` around `center`. The
// direction is judged in the coordinates the program was built in.
struct ArcContourSegment {
    QPointF start;
    QPointF end;
    std::optional<QPointF> center;
    std::optional<bool> clockwise;

    bool isArc() const { return center.has_value() && clockwise.has_value(); }
    // The same piece run the other way.
    ArcContourSegment reversed() const;
};

// Lines and arcs in cutting order, each starting where the previous ends.
struct ArcContourProgram {
    std::vector<ArcContourSegment> segments;

    bool hasArc() const;
};

// A piece before mapping: local rectangle or world coordinates.
struct ArcContourSegmentData {
    QPointF start;
    QPointF end;
    std::optional<QPointF> center;
};

// How a rectangle's local points reach the program's coordinates. `yUp` is
// set for machine coordinates, whose y axis is the world's negated.
struct RectPointMapping {
    std::function<QPointF(const RectItem&, QPointF)> map;
    bool yUp = false;
};

QPointF rectLocalToWorldPoint(const RectItem& rect, QPointF local);
RectPointMapping rectWorldMapping();
// World minus the G-code origin, y negated.
RectPointMapping rectCncMapping(QPointF gcodeOriginMm);
// Machine point back to world for a zero origin.
inline QPointF fromCncPoint(QPointF cnc) {
    return QPointF(cnc.x(), -cnc.y());
}

// True when a profile should have negative signed area in world orientation
// (counter-clockwise seen from above the machine).
bool desiredClockwise(const MachiningSettings& settings);
// Clockwise in the coordinates of the points (seen from above for machine
// points, so G2).
bool arcIsClockwise(QPointF start, QPointF end, QPointF center);

// The tool-centre distance from a rectangle's edges for its profile: the tool
// radius plus the stock allowance and a non-negative contour allowance.
double rectProfileClearance(const MachiningSettings& settings);

// The rectangle grown (outside) or shrunk (inside) by `clearance`, its corner
// radius changed alike, as lines and arcs from the left end of its local top
// side, oriented by `clockwise`. None when it collapses.
std::optional<ArcContourProgram> buildRoundedRectArcProgramForClearance(
    bool clockwise, bool inside, const RectPointMapping& mapping, const RectItem& rect,
    double clearance);

// A path's straight runs and rounded corners as world lines and arcs, with the
// same corner geometry as the drawn outline of the path.
std::vector<ArcContourSegmentData> buildRoundedPathSegmentsWorld(
    const PolylineWithCornerRadii& path);

// Points from start to end on the arc, no piece longer than 0.8 mm of arc
// and, when `maxChordDeviationMm` is positive, no chord further than that
// from the arc; coinciding ends give a full circle.
std::vector<QPointF> sampleArcCncPoints(QPointF center, bool clockwise, QPointF end, QPointF start,
                                        double maxChordDeviationMm = 0);

// The program as one closed polyline with sampled arcs, each point mapped.
PolylineContour arcProgramToPolyline(const ArcContourProgram& program,
                                     const std::function<QPointF(QPointF)>& mapping);
PolylineContour arcProgramToWorldPolyline(const ArcContourProgram& program);
PolylineContour arcProgramToPreviewPolyline(const ArcContourProgram& program);
// An open program (a rounded path cut with G2/G3 arcs) as the open world
// polyline the preview draws, its arcs sampled within kDrawnArcDeviationMm.
PolylineContour openArcProgramToPreviewPolyline(const ArcContourProgram& program);

}  // namespace quarv
