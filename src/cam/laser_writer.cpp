// The section of a laser shape: one pass, no Z words, no spindle, the beam
// power carried as the S word of every cutting move.

#include "cam/laser_writer.h"

#include <algorithm>
#include <cmath>

#include "cam/contour_ops.h"
#include "cam/gcode_writer.h"
#include "utils/number_format.h"
#include "utils/tolerances.h"

namespace quarv {

int laserPowerToS255(double percent) {
    const double p = std::clamp(std::isfinite(percent) ? percent : 0.0, 0.0, 100.0);
    return static_cast<int>(std::clamp(std::llround(p / 100 * 255), 0LL, 255LL));
}

IndexedContourProgram selectNextLaserProgram(const std::vector<ContourProgram>& remaining,
                                             QPointF position) {
    // The list must not be empty, as its first program is read unconditionally, and each program
    // needs at least one point. writeLaserShape calls this only while contours remain, each with
    // two points or more.
    IndexedContourProgram best{0, orientLaserProgramToward(remaining[0], position)};
    double bestDistance = pointDistance(position, best.program.points.front());
    for (std::size_t k = 1; k < remaining.size(); ++k) {
        ContourProgram oriented = orientLaserProgramToward(remaining[k], position);
        const double d = pointDistance(position, oriented.points.front());
        if (d < bestDistance) {
            best = {k, std::move(oriented)};
            bestDistance = d;
        }
    }
    return best;
}

void GCodeWriter::writeLaserShape(ToolpathOutput& output, const PlannedShape& planned,
                                  const GcodeJob& job) {
    const ShapeItem& shape = *planned.shape;
    const MachiningSettings& m = shape.machining;
    const ToolpathContours& toolpaths = planned.toolpaths;
    if (toolpaths.empty()) {
        output.skipWithoutToolpath(shape, "no laser toolpath");
        return;
    }
    std::vector<ContourProgram> remaining;
    for (const AnnotatedPolylineContour& contour : toolpaths) {
        std::vector<QPointF> points =
            optimizeLinearPolyline(job.toCncPoints(contour.points), contour.closed);
        const bool finite = std::all_of(points.begin(), points.end(), [](QPointF p) {
            return std::isfinite(p.x()) && std::isfinite(p.y());
        });
        // One point leaves nothing to burn, and a coordinate that is not finite cannot be written
        // as a move. Only this contour is dropped; the shape is skipped when none is left.
        if (points.size() < 2 || !finite) {
            continue;
        }
        // A closed contour reduced to two points is burnt as an open line, since its closing move
        // would burn the same segment a second time.
        const bool closed = contour.closed && points.size() >= 3;
        remaining.push_back({std::move(points), closed, contour.sourceClockwise.has_value()});
    }
    if (remaining.empty()) {
        output.skipWithoutToolpath(shape, "no valid laser contour");
        return;
    }
    const double percent = std::clamp(m.laserPowerPercent, 0.0, 100.0);
    const int power = laserPowerToS255(percent);
    output.beginShape(shape, true);
    output.writeln("; Beam " + formatFixed(m.toolDiameterMm, 3) + "mm, power " +
                   formatFixed(percent, 0) + "% (S" + std::to_string(power) + ")");

    // Starting on the first contour's own first point puts that contour at distance zero, so it is
    // burnt first and the loop writes no second rapid to it.
    QPointF position = remaining.front().points.front();
    output.move(0, {.x = position.x(), .y = position.y()});
    auto burnTo = [&](QPointF p) {
        output.move(1, {.x = p.x(), .y = p.y(), .feed = m.feedRateMmMin, .power = power});
    };
    while (!remaining.empty()) {
        const IndexedContourProgram next = selectNextLaserProgram(remaining, position);
        const std::vector<QPointF>& p = next.program.points;
        if (pointDistance(p.front(), position) > kSamePositionMm) {
            output.move(0, {.x = p.front().x(), .y = p.front().y()});
        }
        for (std::size_t k = 1; k < p.size(); ++k) {
            burnTo(p[k]);
        }
        position = p.back();
        // The points do not repeat the start: a square has four, the loop above burns three sides
        // and this move the fourth. The beam then stands at the start, from where the next contour
        // is chosen.
        if (next.program.closed) {
            burnTo(p.front());
            position = p.front();
        }
        // `p` refers to the copy held in `next`, so erasing the list entry leaves it valid.
        remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(next.index));
    }
    output.move(1, {.x = position.x(), .y = position.y(), .power = 0});
    output.writeln("M5");
}

}  // namespace quarv
