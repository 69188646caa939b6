#pragma once

#include <QPointF>
#include <string>
#include <vector>

#include "cam/toolpath_output.h"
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

    double safeZMm = 5;
    double outlineSamplingMm = 0.6;
    QPointF gcodeOriginMm;
    bool hasMillingShapes = true;
    ShapeList allShapes;
    bool strictVCarve = true;

private:
    void writeHeader(ToolpathOutput& output) const;
    void writeFooter(ToolpathOutput& output) const;
    void writeShape(ToolpathOutput& output, const ShapeItem& shape);
};

}  // namespace quarv
