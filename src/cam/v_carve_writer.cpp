// The V-carve side of GCodeExporter: plan lookup with its cache, the plan as
// toolpaths and as preview entries, the V-carve program writer and the Z-lift
// preview.

#include "cam/v_carve_writer.h"

#include <charconv>
#include <cmath>
#include <string>

#include "cam/gcode_exporter.h"
#include "cam/v_carve_planner.h"
#include "utils/format_error.h"
#include "utils/number_format.h"
#include "utils/tolerances.h"

namespace quarv {
namespace {

// Shortest text that reads back as the same double; an integral value keeps
// ".0", and magnitudes below 1e-6 or from 1e21 up use exponent notation.
std::string keyNumber(double value) {
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value > 0 ? "Infinity" : "-Infinity";
    }
    if (value == 0) {
        return std::signbit(value) ? "-0.0" : "0.0";
    }
    char buffer[64];
    const double magnitude = std::abs(value);
    if (magnitude < 1e-6 || magnitude >= 1e21) {
        const auto end =
            std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
        std::string text(buffer, end);  // e.g. "1e-07", "1.5e+21"
        const std::size_t e = text.find('e');
        std::string exponent = text.substr(e + 2);
        exponent.erase(0, std::min(exponent.find_first_not_of('0'), exponent.size() - 1));
        return text.substr(0, e + 2) + exponent;
    }
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed).ptr;
    std::string text(buffer, end);
    if (text.find('.') == std::string::npos) {
        text += ".0";
    }
    return text;
}

}  // namespace

double floorToMicrometres(double depth) {
    return std::floor(depth * 1000 + 1e-6) / 1000;
}

double vCarvePassZ(double limit, double depth) {
    return 0.0 - floorToMicrometres(std::min(limit, depth));
}

std::vector<PolylineContour> GCodeExporter::vCarveContours(const ShapeItem& shape,
                                                           const ShapeList& shapes) const {
    // The shape's own outline is exact: straight runs between their corners,
    // curves within a hundredth of a millimetre, since the medial axis follows
    // every edge. Its contour group's members inside it come as they are
    // machined, and only their polygons matter here.
    std::vector<PolylineContour> contours = shape.vCarveOutlinePolylines();
    for (ForbiddenArea& area : groupForbiddenAreasForShapeIn(shapes, shape)) {
        contours.push_back(PolylineContour{std::move(area.polygon), true});
    }
    return contours;
}

std::string GCodeExporter::vCarvePlanKey(const std::vector<PolylineContour>& contours,
                                         const MachiningSettings& s) {
    std::string key = toString(s.toolType).toStdString();
    for (double value :
         {s.toolDiameterMm, s.vBitAngleDeg, s.vBitTipDiameterMm, s.depthMm, s.passDepthMm}) {
        key += ':' + keyNumber(value);
    }
    key += ':' + toString(s.pocketStrategy).toStdString();
    for (double value : {s.feedRateMmMin, s.plungeRateMmMin, s.spindleRpm, s.toolOverlapPercent}) {
        key += ':' + keyNumber(value);
    }
    key += ':';
    for (std::size_t c = 0; c < contours.size(); ++c) {
        if (c > 0) {
            key += '|';
        }
        key += contours[c].closed ? "true:" : "false:";
        const auto& points = contours[c].points;
        for (std::size_t k = 0; k < points.size(); ++k) {
            if (k > 0) {
                key += ';';
            }
            key += keyNumber(points[k].x()) + ',' + keyNumber(points[k].y());
        }
    }
    return key;
}

VCarvePlanPtr GCodeExporter::buildVCarvePlan(const ShapeItem& shape,
                                             const ShapeList& shapes) const {
    if (shape.machining.area != CutArea::vCarve) {
        static const VCarvePlanPtr wrongArea =
            std::make_shared<const VCarvePlan>(VCarvePlan::failure(
                QString::fromUtf8("Une fraise en V nécessite le mode Gravure en V.")));
        return wrongArea;
    }
    const std::vector<PolylineContour> contours = vCarveContours(shape, shapes);
    const std::string key = vCarvePlanKey(contours, shape.machining);
    if (VCarvePlanPtr cached = vCarvePlanCache.find(key)) {
        return cached;
    }
    VCarvePlanner planner;
    auto plan = std::make_shared<const VCarvePlan>(planner.generate(contours, shape.machining));
    vCarvePlanCache.insert(key, plan);
    return plan;
}

ToolpathContours GCodeExporter::vCarvePlanToolpaths(const ShapeItem& shape,
                                                    const ShapeList& context) const {
    ToolpathContours paths;
    for (const VCarvePath& path : buildVCarvePlan(shape, context)->paths) {
        std::vector<QPointF> points;
        points.reserve(path.size());
        for (const VCarvePoint& point : path) {
            points.push_back(point.position);
        }
        paths.push_back(annotatedContour(std::move(points), false));
    }
    return paths;
}

void GCodeExporter::appendVCarvePreview(std::vector<ToolpathPreviewContour>& entries,
                                        const ShapeItem& shape, const ShapeList& context,
                                        const PreviewErrorHandler& onError) const {
    const VCarvePlanPtr plan = buildVCarvePlan(shape, context);
    if (plan->error) {
        if (onError) {
            onError(shape, *plan->error);
        }
        return;
    }
    const MachiningSettings& m = shape.machining;
    const double planDepth = plan->maxDepth();
    for (const VCarvePath& path : plan->paths) {
        ToolpathPreviewContour entry;
        entry.shapeId = shape.id();
        entry.contour.closed = false;
        std::vector<double> depths;
        entry.contour.points.reserve(path.size());
        depths.reserve(path.size());
        for (const VCarvePoint& point : path) {
            entry.contour.points.push_back(point.position);
            depths.push_back(point.depth);
        }
        entry.toolDiameterMm = m.toolDiameterMm;
        entry.depthMm = planDepth;
        entry.passDepthMm = m.passDepthMm;
        entry.pointDepthsMm = std::move(depths);
        entries.push_back(std::move(entry));
    }
}

void GCodeExporter::writeVCarve(ToolpathOutput& output, const ShapeItem& shape,
                                const GcodeJob& job) const {
    const VCarvePlanPtr plan = buildVCarvePlan(shape, job.allShapes);
    if (plan->error) {
        if (job.strictVCarve) {
            throw FormatError(shape.name + QStringLiteral(": ") + *plan->error);
        }
        output.writeln("; Skip " + shape.id().toStdString() + ": invalid V-carve");
        return;
    }
    const MachiningSettings& m = shape.machining;
    const double planDepth = plan->maxDepth();
    output.beginShape(shape);
    output.writeln("; V-Carve angle " + fmt(m.vBitAngleDeg) + " tip " + fmt(m.vBitTipDiameterMm) +
                   "mm");
    output.writeln("; Tool " + fmt(m.toolDiameterMm) + "mm, depth " + fmt(planDepth) + "mm");
    output.writeln("M3 P0 S" + formatFixed(m.spindleRpm, 0));

    const std::vector<double> passes = depthPasses(planDepth, m.passDepthMm);
    for (std::size_t i = 0; i < passes.size(); ++i) {
        const double limit = floorToMicrometres(std::abs(passes[i]));
        output.writeln("; Pass " + std::to_string(i + 1) + "/" + std::to_string(passes.size()) +
                       " Z" + fmt(-limit));
        for (const VCarvePath& path : plan->paths) {
            output.move(0, {.z = 5.0});
            const QPointF start = job.toCncPoint(path.front().position);
            output.move(0, {.x = start.x(), .y = start.y()});
            double z = vCarvePassZ(limit, path.front().depth);
            output.move(1, {.z = z, .feed = m.plungeRateMmMin});
            for (std::size_t k = 1; k < path.size(); ++k) {
                const double nextZ = vCarvePassZ(limit, path[k].depth);
                const QPointF step = path[k].position - path[k - 1].position;
                const double dz = std::abs(nextZ - z);
                const double distance =
                    std::sqrt(step.x() * step.x() + step.y() * step.y() + dz * dz);
                // The vertical part of every move stays within the plunge rate.
                const double feed =
                    dz >= kCoincidentMm
                        ? std::min(m.feedRateMmMin, m.plungeRateMmMin * distance / dz)
                        : m.feedRateMmMin;
                const QPointF target = job.toCncPoint(path[k].position);
                output.move(1, {.x = target.x(), .y = target.y(), .z = nextZ, .feed = feed});
                z = nextZ;
            }
        }
    }
    output.move(0, {.z = 5.0});
}

std::vector<ToolpathZLiftMarker> GCodeExporter::buildZLiftPreview(const ShapeList& shapes,
                                                                  const ShapeList& jobShapes,
                                                                  QPointF originMm,
                                                                  const BuiltToolpaths* built) {
    ZLiftOutput output(originMm);
    writeProgram(output, shapes,
                 GcodeJob{jobShapes, originMm, anyMillingShape(shapes), false, built});
    return output.markers();
}

}  // namespace quarv
