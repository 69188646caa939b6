// The section of one milled shape: comments, spindle start and its contours
// cut level by level, ordered nearest-first and linked at depth where safe.

#include "cam/shape_program_writer.h"

#include <algorithm>
#include <cmath>

#include "cam/contour_ops.h"
#include "cam/contour_tabs.h"
#include "cam/gcode_exporter.h"
#include "utils/geo_utils.h"
#include "utils/number_format.h"
#include "utils/tolerances.h"

namespace quarv {
namespace {

constexpr double kSafeZ = 5;

bool awayFromSafeHeight(double z) {
    return std::abs(z - kSafeZ) > kSameHeightMm;
}

bool allFinite(const std::vector<QPointF>& points) {
    return std::all_of(points.begin(), points.end(),
                       [](QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()); });
}

void rapidTo(ToolpathOutput& output, QPointF p) {
    output.move(0, {.x = p.x(), .y = p.y()});
}

// A move, not a plain line, so that the Z-lift preview sees the tool rise.
void retractToSafeHeight(ToolpathOutput& output) {
    output.move(0, {.z = kSafeZ});
}

}  // namespace

namespace {

// The step between passes: the pass depth, or the whole depth at once when
// the pass depth is not a positive finite number.
double passStep(double total, double passDepthMm) {
    const double step = std::abs(passDepthMm);
    return step > 0 && std::isfinite(step) ? step : total;
}

}  // namespace

bool hasTooManyDepthPasses(double depthMm, double passDepthMm) {
    const double total = std::abs(depthMm);
    if (!(total > 0) || !std::isfinite(total)) {
        return false;
    }
    return std::ceil(total / passStep(total, passDepthMm)) > kMaxDepthPasses;
}

std::vector<double> depthPasses(double depthMm, double passDepthMm) {
    const double total = std::abs(depthMm);
    std::vector<double> passes;
    if (!(total > 0) || !std::isfinite(total) || hasTooManyDepthPasses(depthMm, passDepthMm)) {
        return passes;
    }
    const double step = passStep(total, passDepthMm);
    for (double sum = step; sum < total - kSameHeightMm; sum += step) {
        passes.push_back(-sum);
    }
    passes.push_back(-total);
    return passes;
}

ContourProgram orientProgramToward(const ContourProgram& program, QPointF position,
                                   ProgramStartRule rule) {
    if (program.points.size() < 2) {
        return program;
    }
    if (program.closed) {
        std::size_t best = 0;
        double bestDistance = pointDistance(position, program.points[0]);
        for (std::size_t k = 1; k < program.points.size(); ++k) {
            const double d = pointDistance(position, program.points[k]);
            if (d + rule.closerByMm < bestDistance) {
                best = k;
                bestDistance = d;
            }
        }
        if (best == 0) {
            return program;
        }
        return {rotateClosedContour(program.points, static_cast<long long>(best)), true,
                rule.keepFixedDirection && program.fixedDirection};
    }
    const bool reversible = !rule.keepFixedDirection || !program.fixedDirection;
    if (reversible && pointDistance(position, program.points.back()) + kNearTieMm <
                          pointDistance(position, program.points.front())) {
        return {std::vector<QPointF>(program.points.rbegin(), program.points.rend()), false, false};
    }
    return program;
}

MillingProgramCandidate evaluateMillingProgramCandidate(const ContourProgram& program,
                                                        const ContourLinkContext* context,
                                                        ContourLinkCache& cache, QPointF position,
                                                        double tolerance) {
    MillingProgramCandidate candidate;
    candidate.program = orientMillingProgramToward(program, position);
    const QPointF first = candidate.program.points.front();
    candidate.distanceMm = pointDistance(position, first);
    candidate.linkable = candidate.distanceMm <= tolerance ||
                         (context != nullptr && candidate.distanceMm <= 20 &&
                          isContourLinkSegmentSafeCached(position, first, *context, cache));
    return candidate;
}

IndexedMillingProgramCandidate selectNextMillingProgram(
    const std::vector<ContourProgram>& remaining, const ContourLinkContext* context,
    ContourLinkCache& cache, QPointF position, double tolerance) {
    IndexedMillingProgramCandidate best{
        0, evaluateMillingProgramCandidate(remaining[0], context, cache, position, tolerance)};
    for (std::size_t k = 1; k < remaining.size(); ++k) {
        MillingProgramCandidate c =
            evaluateMillingProgramCandidate(remaining[k], context, cache, position, tolerance);
        const bool better = (c.linkable && !best.candidate.linkable) ||
                            (c.linkable == best.candidate.linkable &&
                             c.distanceMm + kNearTieMm < best.candidate.distanceMm);
        if (better) {
            best = {k, std::move(c)};
        }
    }
    return best;
}

std::vector<ContourProgram> orderMillingProgramsForPass(const std::vector<ContourProgram>& programs,
                                                        const ContourLinkContext* context,
                                                        ContourLinkCache& cache, QPointF position,
                                                        double tolerance) {
    std::vector<ContourProgram> remaining = programs;
    std::vector<ContourProgram> ordered;
    ordered.reserve(programs.size());
    while (!remaining.empty()) {
        IndexedMillingProgramCandidate next =
            selectNextMillingProgram(remaining, context, cache, position, tolerance);
        ContourProgram& chosen = next.candidate.program;
        position = chosen.closed ? chosen.points.front() : chosen.points.back();
        ordered.push_back(std::move(chosen));
        remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(next.index));
    }
    return ordered;
}

bool isPointWithinExpandedRect(QPointF p, const QRectF& rect, double margin) {
    return rect.left() - margin <= p.x() && p.x() <= rect.right() + margin &&
           rect.top() - margin <= p.y() && p.y() <= rect.bottom() + margin;
}

bool isPointInsideEvenOddFill(const ContourLinkContext& context, QPointF p) {
    int count = 0;
    for (std::size_t k = 0; k < context.polygons.size(); ++k) {
        if (isPointWithinExpandedRect(p, context.polygonBounds[k], 0) &&
            pointInPolygonOrOnEdge(context.polygons[k], p)) {
            ++count;
        }
    }
    return count % 2 == 1;
}

bool isContourLinkPointValid(QPointF p, const ContourLinkContext& context) {
    if (isPointInsideEvenOddFill(context, p) != context.insideFill) {
        return false;
    }
    for (std::size_t k = 0; k < context.polygons.size(); ++k) {
        if (isPointWithinExpandedRect(p, context.polygonBounds[k], context.clearanceMm) &&
            distanceToPolygonEdges(p, context.polygons[k]) <
                context.clearanceMm - kClearanceSlackMm) {
            return false;
        }
    }
    for (std::size_t k = 0; k < context.forbiddenAreas.size(); ++k) {
        const ForbiddenArea& area = context.forbiddenAreas[k];
        if (isPointWithinExpandedRect(p, context.forbiddenBounds[k], area.clearanceMm) &&
            (pointInPolygon(area.polygon, p) ||
             !(distanceToPolygonEdges(p, area.polygon) >= area.clearanceMm - kClearanceSlackMm))) {
            return false;
        }
    }
    return true;
}

bool isContourLinkSegmentSafe(QPointF a, QPointF b, const ContourLinkContext& context) {
    const double length = pointDistance(a, b);
    if (length <= kSamePointMm) {
        return true;
    }
    if (!isContourLinkPointValid(a, context) || !isContourLinkPointValid(b, context) ||
        !isContourLinkPointValid((a + b) / 2, context)) {
        return false;
    }
    const auto n = static_cast<long long>(std::max(2.0, std::ceil(length / 0.5)));
    for (long long k = 0; k <= n; ++k) {
        if (!isContourLinkPointValid(a + (b - a) * (static_cast<double>(k) / n), context)) {
            return false;
        }
    }
    return true;
}

bool isContourLinkSegmentSafeCached(QPointF a, QPointF b, const ContourLinkContext& context,
                                    ContourLinkCache& cache) {
    const std::string key = contourLinkCacheKey(a, b);
    if (const auto found = cache.find(key); found != cache.end()) {
        return found->second;
    }
    const bool safe = isContourLinkSegmentSafe(a, b, context);
    cache.emplace(key, safe);
    return safe;
}

std::string contourLinkCacheKey(QPointF a, QPointF b) {
    long long ax = std::llround(a.x() * 100), ay = std::llround(a.y() * 100);
    long long bx = std::llround(b.x() * 100), by = std::llround(b.y() * 100);
    if (bx < ax || (bx == ax && by < ay)) {
        std::swap(ax, bx);
        std::swap(ay, by);
    }
    return std::to_string(ax) + "," + std::to_string(ay) + "|" + std::to_string(bx) + "," +
           std::to_string(by);
}

void writeArcContourProgram(ToolpathOutput& output, const std::vector<double>& passes,
                            const ArcContourProgram& program, const MachiningSettings& settings,
                            const ArcProgramWriteOptions& options) {
    if (program.segments.empty() || passes.empty()) {
        return;
    }
    const QPointF start = program.segments.front().start;
    rapidTo(output, start);
    QPointF position = start;
    double currentZ = kSafeZ;
    const std::size_t n = passes.size();
    for (std::size_t i = 0; i < n; ++i) {
        const double z = passes[i];
        output.writeln("; Pass " + std::to_string(i + 1) + "/" + std::to_string(n) + " Z" +
                       formatFixed(z, 3));
        if (awayFromSafeHeight(currentZ)) {
            retractToSafeHeight(output);
        }
        if (pointDistance(position, start) > kSamePositionMm) {
            rapidTo(output, start);
        }
        output.move(1, {.z = z, .feed = settings.plungeRateMmMin});
        currentZ = z;
        for (const ArcContourSegment& segment : program.segments) {
            if (!segment.isArc() || options.linearizeArcs || options.applyTabs) {
                const std::vector<QPointF> points =
                    segment.isArc() ? sampleArcCncPoints(*segment.center, *segment.clockwise,
                                                         segment.end, segment.start)
                                    : std::vector<QPointF>{segment.start, segment.end};
                for (std::size_t k = 1; k < points.size(); ++k) {
                    writeSegmentWithTabs(output, options.applyTabs, options.contourTabPointsCnc,
                                         position, points[k - 1], currentZ, currentZ, settings,
                                         points[k]);
                    position = points[k];
                }
                continue;
            }
            if (pointDistance(position, segment.start) > kSamePositionMm) {
                output.move(1, {.x = segment.start.x(),
                                .y = segment.start.y(),
                                .feed = settings.feedRateMmMin});
            }
            output.move(*segment.clockwise ? 2 : 3, {.x = segment.end.x(),
                                                     .y = segment.end.y(),
                                                     .i = segment.center->x() - segment.start.x(),
                                                     .j = segment.center->y() - segment.start.y(),
                                                     .feed = settings.feedRateMmMin});
            position = segment.end;
        }
        if (awayFromSafeHeight(currentZ)) {
            retractToSafeHeight(output);
            currentZ = kSafeZ;
        }
    }
}

std::optional<ContourLinkContext> GCodeExporter::buildContourLinkContext(
    const ShapeItem& shape, const MachiningSettings& settings, const GcodeJob& job) const {
    if (settings.area != CutArea::contour && settings.area != CutArea::contourOutside) {
        return std::nullopt;
    }
    ContourLinkContext context;
    for (const auto& polygon : shapeToClosedPolygons(shape)) {
        if (polygon.size() >= 3) {
            context.polygons.push_back(job.toCncPoints(polygon));
            context.polygonBounds.push_back(boundsOfPoints(context.polygons.back()));
        }
    }
    if (context.polygons.empty()) {
        return std::nullopt;
    }
    for (const ForbiddenArea& area : groupForbiddenAreasForShapeIn(job.allShapes, shape)) {
        if (area.polygon.size() >= 3) {
            context.forbiddenAreas.push_back({job.toCncPoints(area.polygon), area.clearanceMm});
            context.forbiddenBounds.push_back(
                boundsOfPoints(context.forbiddenAreas.back().polygon));
        }
    }
    const double stock =
        std::isfinite(settings.stockAllowanceMm) ? std::max(0.0, settings.stockAllowanceMm) : 0;
    const double contourAllowance =
        std::isfinite(settings.contourAllowanceMm) ? std::max(0.0, settings.contourAllowanceMm) : 0;
    context.clearanceMm =
        std::max(kMinClearanceMm, settings.toolDiameterMm / 2 + stock + contourAllowance);
    context.insideFill = settings.area == CutArea::contour;
    return context;
}

void GCodeExporter::writeShape(ToolpathOutput& output, const ShapeItem& shape,
                               const GcodeJob& job) const {
    const MachiningSettings& m = shape.machining;
    if (shape.isMachiningEnabled && (m.area == CutArea::vCarve || m.toolType == ToolType::vBit)) {
        writeVCarve(output, shape, job);
        return;
    }
    if (shouldSkip(shape)) {
        return;
    }
    if (isLaserMode(m)) {
        writeLaserShape(output, shape, job);
        return;
    }
    writeMilledShape(output, shape, job);
}

void GCodeExporter::writeMilledShape(ToolpathOutput& output, const ShapeItem& shape,
                                     const GcodeJob& job) const {
    const MachiningSettings& m = shape.machining;
    const std::string id = shape.id().toStdString();
    if (hasTooManyDepthPasses(m.depthMm, m.passDepthMm)) {
        output.writeln("; Skip " + id + ": too many passes");
        return;
    }
    const std::vector<double> passes = depthPasses(m.depthMm, m.passDepthMm);
    if (passes.empty()) {
        return;
    }
    const bool tabs = hasContourTabs(shape);
    auto writeIntro = [&](const std::string& comment) {
        output.beginShape(shape);
        output.writeln("; Tool " + formatFixed(m.toolDiameterMm, 2) + "mm, depth " +
                       formatFixed(m.depthMm, 2) + "mm");
        if (!comment.empty()) {
            output.writeln(comment);
        }
        output.writeln("M3 P0 S" + formatFixed(m.spindleRpm, 0));
    };

    if (const auto program = buildRoundedPathArcProgram(shape, m, tabs, job)) {
        writeIntro("; Rounded path exported with G2/G3 arcs");
        writeArcContourProgram(output, passes, *program, m);
        return;
    }
    if (const auto program = buildRoundedRectArcProgram(shape, m, job)) {
        writeIntro(program->hasArc() ? "; Rounded corners exported with sampled G1 moves"
                                     : "; Rectangle exported with direct G1 moves");
        writeArcContourProgram(output, passes, *program, m,
                               {.applyTabs = tabs,
                                .contourTabPointsCnc = job.toCncPoints(m.contourTabsMm),
                                .linearizeArcs = program->hasArc()});
        return;
    }

    const ToolpathContours toolpaths = buildToolpathsForShapeWithGroupAvoids(shape, job.allShapes);
    if (toolpaths.empty()) {
        output.writeln("; Skip " + id + ": no toolpath");
        return;
    }
    const bool keepDown =
        m.area == CutArea::pocket &&
        (m.keepToolDownInPocket || m.pocketStrategy == PocketStrategy::continuous);
    std::vector<ContourProgram> programs;
    for (const AnnotatedPolylineContour& contour : toolpaths) {
        std::vector<QPointF> points = job.toCncPoints(contour.points);
        if (!keepDown) {
            points = optimizeLinearPolyline(points, contour.closed);
        }
        // A contour holding a coordinate that is no finite number is not cut.
        if (points.size() < 2 || !allFinite(points)) {
            continue;
        }
        const bool closed = contour.closed && points.size() >= 3;
        programs.push_back({std::move(points), closed, contour.sourceClockwise.has_value()});
    }
    if (programs.empty()) {
        output.writeln("; Skip " + id + ": no valid contour");
        return;
    }

    writeIntro("");
    const std::optional<ContourLinkContext> context = buildContourLinkContext(shape, m, job);
    const ContourLinkContext* linkContext = context ? &*context : nullptr;
    ContourLinkCache cache;
    if (tabs) {
        output.writeln("; Tabs: " + std::to_string(m.contourTabsMm.size()) + ", width " +
                       formatFixed(m.contourTabWidthMm, 2) + "mm, lift " +
                       formatFixed(m.contourTabLiftMm, 2) + "mm");
    }
    QPointF position = programs.front().points.front();
    rapidTo(output, position);
    const std::vector<QPointF> tabPoints = job.toCncPoints(m.contourTabsMm);
    const double tolerance = m.area == CutArea::pocket ? kSamePositionMm : 0.05;
    double currentZ = kSafeZ;

    for (std::size_t i = 0; i < passes.size(); ++i) {
        const double z = passes[i];
        output.writeln("; Pass " + std::to_string(i + 1) + "/" + std::to_string(passes.size()) +
                       " Z" + formatFixed(z, 3));
        if (tabs) {
            output.writeln("; Tabs active on this pass");
        }
        const std::vector<ContourProgram> ordered =
            keepDown
                ? programs
                : orderMillingProgramsForPass(programs, linkContext, cache, position, tolerance);
        if (ordered.empty()) {
            continue;
        }
        const QPointF start = ordered.front().points.front();
        if (awayFromSafeHeight(currentZ)) {
            retractToSafeHeight(output);
        }
        if (pointDistance(position, start) > kSamePositionMm) {
            rapidTo(output, start);
            position = start;
        }
        output.move(1, {.z = z, .feed = m.plungeRateMmMin});
        currentZ = z;

        for (const ContourProgram& program : ordered) {
            const QPointF first = program.points.front();
            if (pointDistance(position, first) > tolerance) {
                const bool safe =
                    linkContext != nullptr &&
                    isContourLinkSegmentSafeCached(position, first, *linkContext, cache);
                if (safe) {
                    output.move(1, {.x = first.x(), .y = first.y(), .feed = m.feedRateMmMin});
                } else {
                    if (awayFromSafeHeight(currentZ)) {
                        retractToSafeHeight(output);
                    }
                    rapidTo(output, first);
                    output.move(1, {.z = z, .feed = m.plungeRateMmMin});
                }
                position = first;
            }
            const std::vector<QPointF>& p = program.points;
            for (std::size_t k = 1; k < p.size(); ++k) {
                writeSegmentWithTabs(output, tabs, tabPoints, position, p[k - 1], currentZ, z, m,
                                     p[k]);
                position = p[k];
            }
            if (program.closed) {
                writeSegmentWithTabs(output, tabs, tabPoints, position, p.back(), currentZ, z, m,
                                     p.front());
                position = p.front();
            }
        }
        if (awayFromSafeHeight(currentZ)) {
            retractToSafeHeight(output);
            currentZ = kSafeZ;
        }
    }
    if (awayFromSafeHeight(currentZ)) {
        retractToSafeHeight(output);
    }
}

}  // namespace quarv
