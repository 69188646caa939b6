#include "cam/gcode_exporter.h"

#include <algorithm>
#include <cmath>

#include "utils/number_format.h"

namespace quarv {
namespace {

bool positiveFinite(double value) {
    return std::isfinite(value) && value > 0;
}

}  // namespace

std::string GCodeExporter::exportProgram(const ShapeList& shapes, const ShapeList& jobShapes,
                                         QPointF origin) {
    const bool milling = anyMillingShape(shapes);
    // The public fields record the job; the writers read only the value.
    strictVCarve = true;
    gcodeOriginMm = origin;
    hasMillingShapes = milling;
    allShapes = jobShapes;

    GcodeOutput output;
    shapesWithoutToolpath.clear();
    writeProgram(output, shapes, GcodeJob{jobShapes, origin, milling, true});
    for (const ShapeItem* skipped : output.shapesWithoutToolpath()) {
        const auto it = std::find_if(shapes.begin(), shapes.end(),
                                     [skipped](const ShapePtr& s) { return s.get() == skipped; });
        if (it != shapes.end()) {
            shapesWithoutToolpath.push_back(*it);
        }
    }
    return output.toString();
}

void GCodeExporter::writeProgram(ToolpathOutput& output, const ShapeList& shapes,
                                 const GcodeJob& job) const {
    writeHeader(output, job);
    for (const ShapePtr& shape : shapes) {
        writeShape(output, *shape, job);
    }
    writeFooter(output, job);
}

bool GCodeExporter::anyMillingShape(const ShapeList& shapes) {
    return std::any_of(shapes.begin(), shapes.end(), [](const ShapePtr& shape) {
        return shape->isMachiningEnabled && !isLaserMode(shape->machining);
    });
}

std::string GCodeExporter::fmt(double value) {
    return formatFixed(value, 3);
}

bool GCodeExporter::isLaserMode(const MachiningSettings& settings) {
    return settings.toolType == ToolType::laser;
}

bool GCodeExporter::shouldSkip(const ShapeItem& shape) {
    if (!shape.isMachiningEnabled) {
        return true;
    }
    const MachiningSettings& m = shape.machining;
    if (isLaserMode(m)) {
        return !(positiveFinite(m.feedRateMmMin) && positiveFinite(m.laserPowerPercent));
    }
    return !(positiveFinite(m.depthMm) && positiveFinite(m.toolDiameterMm / 2) &&
             positiveFinite(m.feedRateMmMin) && positiveFinite(m.plungeRateMmMin) &&
             positiveFinite(m.spindleRpm));
}

void GCodeExporter::writeHeader(ToolpathOutput& output, const GcodeJob& job) const {
    output.writeln("G90");
    output.writeln("G21");
    if (job.hasMillingShapes) {
        output.writeln("G0 Z5.000");
    }
}

void GCodeExporter::writeFooter(ToolpathOutput& output, const GcodeJob& job) const {
    output.writeln("M5");
    if (job.hasMillingShapes) {
        output.writeln("G0 Z5.000");
    }
    output.writeln("G0 X0 Y0");
    output.writeln("M30");
}

}  // namespace quarv
