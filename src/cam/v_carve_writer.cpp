// The V-carve section of GCodeWriter: a planned V-carve shape cut pass by
// pass, each path followed at the depth of its points.

#include "cam/v_carve_writer.h"

#include <cmath>
#include <string>

#include "cam/gcode_writer.h"
#include "utils/format_error.h"
#include "utils/number_format.h"
#include "utils/tolerances.h"

namespace quarv {

// Rounds towards the shallower side: 1.2345 becomes 1234.5, is floored to 1234 and returns 1.234,
// while 0.7999999999999999 is lifted just past 800 by the allowance and returns 0.8.
double floorToMicrometres(double depth) {
    return std::floor(depth * 1000 + 1e-6) / 1000;
}

// Subtracting from 0.0 keeps a zero depth at plain zero, where a unary minus would give negative
// zero. With a limit of 1, a depth of 1.4 gives -1 and one of 0.4 gives -0.4.
double vCarvePassZ(double limit, double depth) {
    return 0.0 - floorToMicrometres(std::min(limit, depth));
}

void GCodeWriter::writeVCarve(ToolpathOutput& output, const PlannedShape& planned,
                              const GcodeJob& job) {
    const ShapeItem& shape = *planned.shape;
    const VCarvePlanPtr& plan = planned.vCarvePlan;
    // In strict mode a failed plan raises an error; otherwise only this shape is dropped, before
    // any motion or spindle line is written for it.
    if (plan->error) {
        if (job.strictVCarve) {
            throw FormatError(ToolpathPlanner::shapeLabel(shape) + QStringLiteral(": ") +
                              *plan->error);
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
        // Every pass follows all the paths again; points shallower than the limit keep their own
        // Z.
        for (const VCarvePath& path : plan->paths) {
            output.move(0, {.z = 5.0});
            const QPointF start = job.toCncPoint(path.front().position);
            output.move(0, {.x = start.x(), .y = start.y()});
            double z = vCarvePassZ(limit, path.front().depth);
            output.move(1, {.z = z, .feed = m.plungeRateMmMin});
            for (std::size_t k = 1; k < path.size(); ++k) {
                const double nextZ = vCarvePassZ(limit, path[k].depth);
                const QPointF step = path[k].position - path[k - 1].position;
                // Both heights are already clamped to the pass, so a stretch flattened by the
                // limit runs at the full feed rate. For 3 mm across and 4 mm down the distance is
                // 5, and a plunge rate of 300 caps the feed at 375.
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

}  // namespace quarv
