#pragma once

#include <QPointF>
#include <string>
#include <vector>

#include "cam/toolpath_output.h"
#include "cam/v_carve_plan.h"
#include "cam/z_lift_output.h"
#include "shapes/shape_item.h"

namespace quarv {

// Turns an ordered list of shapes with their machining settings into one
// G-code program: absolute millimetres, three decimals, one command a line.
// One instance serves export, preview and tab hit tests in turn; its job
// fields are set by each call, so calls must not interleave.
class GCodeExporter {
public:
    GCodeExporter() = default;

    // Writes the program for `shapes` (in execution order). `allShapes` are
    // the shapes among which contour groups are looked up; `gcodeOriginMm` is
    // the world point that becomes machine X0 Y0.
    std::string exportProgram(const ShapeList& shapes, const ShapeList& allShapes,
                              QPointF gcodeOriginMm);

    // Exactly three decimals, exact ties away from zero, "-0.000" kept.
    static std::string fmt(double value);
    // World millimetres (y down) to machine coordinates (y up) about the origin.
    QPointF toCncPoint(QPointF world) const;
    std::vector<QPointF> toCncPoints(const std::vector<QPointF>& world) const;

    // A shape that writes nothing at all: machining disabled, or a rate,
    // depth or size that is not a positive finite number.
    static bool shouldSkip(const ShapeItem& shape);
    static bool isLaserMode(const MachiningSettings& settings);

    // The V-carve plan of a shape, looked up in `vCarvePlanCache` and planned
    // on a miss. Never throws for a planning failure: the plan carries the
    // error. `allShapes` is where the shape's contour group is looked up.
    VCarvePlanPtr buildVCarvePlan(const ShapeItem& shape, const ShapeList& allShapes);
    // What a plan is made from: the shape's outline sampled at 0.1 mm, then
    // the closed outlines of its contour group that lie inside it.
    std::vector<PolylineContour> vCarveContours(const ShapeItem& shape,
                                                const ShapeList& allShapes) const;
    // The cache key: tool and feed settings, then every contour point. Ids and
    // names are not part of it, so equal shapes share one plan.
    static std::string vCarvePlanKey(const std::vector<PolylineContour>& contours,
                                     const MachiningSettings& settings);

    // Runs the whole writer into a sink that only records where the tool
    // rises inside a shape. Invalid V-carve plans skip their shape. The
    // exporter's job fields are as before the call when it returns or throws.
    std::vector<ToolpathZLiftMarker> buildZLiftPreview(const ShapeList& shapes,
                                                       const ShapeList& allShapes,
                                                       QPointF originMm);

    double safeZMm = 5;
    double outlineSamplingMm = 0.6;
    QPointF gcodeOriginMm;
    bool hasMillingShapes = true;
    ShapeList allShapes;
    bool strictVCarve = true;
    VCarvePlanCache vCarvePlanCache;

private:
    void writeHeader(ToolpathOutput& output) const;
    void writeFooter(ToolpathOutput& output) const;
    void writeShape(ToolpathOutput& output, const ShapeItem& shape);
    void writeVCarve(ToolpathOutput& output, const ShapeItem& shape);
};

}  // namespace quarv
