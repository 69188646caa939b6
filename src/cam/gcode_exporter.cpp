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
    strictVCarve = true;
    gcodeOriginMm = origin;
    hasMillingShapes = anyMillingShape(shapes);
    allShapes = jobShapes;

    GcodeOutput output;
    writeHeader(output);
    for (const ShapePtr& shape : shapes) {
        writeShape(output, *shape);
    }
    writeFooter(output);
    return output.toString();
}

bool GCodeExporter::anyMillingShape(const ShapeList& shapes) {
    return std::any_of(shapes.begin(), shapes.end(), [](const ShapePtr& shape) {
        return shape->isMachiningEnabled && !isLaserMode(shape->machining);
    });
}

std::string GCodeExporter::fmt(double value) {
    return formatFixed(value, 3);
}

QPointF GCodeExporter::toCncPoint(QPointF world) const {
    return QPointF(world.x() - gcodeOriginMm.x(), -(world.y() - gcodeOriginMm.y()));
}

std::vector<QPointF> GCodeExporter::toCncPoints(const std::vector<QPointF>& world) const {
    std::vector<QPointF> result;
    result.reserve(world.size());
    for (const QPointF& p : world) {
        result.push_back(toCncPoint(p));
    }
    return result;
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

void GCodeExporter::writeHeader(ToolpathOutput& output) const {
    output.writeln("G90");
    output.writeln("G21");
    if (hasMillingShapes) {
        output.writeln("G0 Z5.000");
    }
}

void GCodeExporter::writeFooter(ToolpathOutput& output) const {
    output.writeln("M5");
    if (hasMillingShapes) {
        output.writeln("G0 Z5.000");
    }
    output.writeln("G0 X0 Y0");
    output.writeln("M30");
}

}  // namespace quarv
