// The planner's own steps: a program's plan shape by shape, the V-carve
// plan lookup with its cache, the previews and why a shape gives no toolpath.

#include "cam/toolpath_planner.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <new>

#include "cam/contour_group_index.h"
#include "cam/contour_ops.h"
#include "cam/contour_tabs.h"
#include "cam/planning_budget.h"
#include "cam/planning_progress.h"
#include "cam/planning_share.h"
#include "cam/v_carve_planner.h"
#include "utils/format_error.h"
#include "utils/geo_utils.h"

namespace quarv {
namespace {

bool positiveFinite(double value) {
    return std::isfinite(value) && value > 0;
}

// Shortest text that reads back as the same double; an integral value keeps
// ".0", and magnitudes below 1e-6 or from 1e21 up use exponent notation.
std::string keyNumber(double value) {
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value > 0 ? "Infinity" : "-Infinity";
    }
    // Zero is taken before the magnitude test, which would send it to the exponent form. Its sign
    // is kept, so 0.0 and -0.0 give different keys.
    if (value == 0) {
        return std::signbit(value) ? "-0.0" : "0.0";
    }
    // The range limits keep the fixed text short: at most 21 digits before the point, or a few
    // zeros and up to 17 significant digits after it. That fits the buffer, so the conversion's
    // error code is not read.
    char buffer[64];
    const double magnitude = std::abs(value);
    if (magnitude < 1e-6 || magnitude >= 1e21) {
        const auto end =
            std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
        std::string text(buffer, end);  // e.g. "1e-07", "1.5e+21"
        const std::size_t e = text.find('e');
        // Skips the e and its sign, then strips leading zeros but leaves at least one digit:
        // "1e-07" becomes "1e-7".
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

// A laser needs only a feed and a power; a milling tool needs its depth, radius, feed, plunge and
// spindle speed. Each test demands a positive finite number, so NaN is skipped like zero. The pass
// depth is not tested here: planMilledShape stops by itself when the depth gives no passes.
bool ToolpathPlanner::shouldSkip(const ShapeItem& shape) {
    if (!shape.isMachiningEnabled) {
        return true;
    }
    const MachiningSettings& m = shape.machining;
    if (m.toolType == ToolType::laser) {
        return !(positiveFinite(m.feedRateMmMin) && positiveFinite(m.laserPowerPercent));
    }
    return !(positiveFinite(m.depthMm) && positiveFinite(m.toolDiameterMm / 2) &&
             positiveFinite(m.feedRateMmMin) && positiveFinite(m.plungeRateMmMin) &&
             positiveFinite(m.spindleRpm));
}

// V-carving is decided before shouldSkip, so an enabled V-carve shape with a zero feed still
// reaches buildVCarvePlan instead of being dropped here. A V bit set to another area comes out as
// a V-carve too and gets its own error there.
ShapeCut ToolpathPlanner::cutOf(const ShapeItem& shape) {
    const MachiningSettings& m = shape.machining;
    if (shape.isMachiningEnabled && (m.area == CutArea::vCarve || m.toolType == ToolType::vBit)) {
        return ShapeCut::vCarve;
    }
    if (shouldSkip(shape)) {
        return ShapeCut::none;
    }
    return m.toolType == ToolType::laser ? ShapeCut::laser : ShapeCut::milled;
}

// Plans the shapes in order, one PlannedShape for each, so the result lines up with the input by
// index. allShapes is the context: islands are looked up in it rather than in shapes.
PlannedJob ToolpathPlanner::planJob(const ShapeList& shapes, const ShapeList& allShapes,
                                    QPointF gcodeOriginMm, bool strictVCarve,
                                    const BuiltToolpaths* built) const {
    // An enabled shape counts as milling even when shouldSkip would turn it away for a zero
    // setting.
    const bool milling = std::any_of(shapes.begin(), shapes.end(), [](const ShapePtr& shape) {
        return shape->isMachiningEnabled && shape->machining.toolType != ToolType::laser;
    });
    // Each shape's islands are looked up among the shapes near it.
    const ContourGroupScope groups(allShapes);
    PlannedJob planned{GcodeJob{allShapes, gcodeOriginMm, milling, strictVCarve, built}, {}};
    planned.shapes.reserve(shapes.size());
    PlanningShare::weigh(shapes);
    for (const ShapePtr& shape : shapes) {
        PlanningProgress::step(PlanningProgress::Stage::planning, planned.shapes.size(),
                               shapes.size(), *shape);
        // planShape deals with most failures itself. What it lets out, such as running out of
        // memory or a V-carve exception, ends the whole job under the shape's label.
        try {
            planned.shapes.push_back(planShape(shape, planned.job));
        } catch (const std::exception& error) {
            // The export says which shape could not be planned.
            throw FormatError(shapeLabel(*shape) + QStringLiteral(": ") +
                              planningFailureText(error));
        }
    }
    return planned;
}

QString ToolpathPlanner::shapeLabel(const ShapeItem& shape) {
    const QString name = shape.name.trimmed();
    return name.isEmpty() ? shape.id() : name;
}

// Chooses the cut and fills only the fields that belong to it: a V-carve plan, laser toolpaths or
// what planMilledShape leaves. A failure that is caught here clears them, so the writer never
// meets half a plan; overBudget tells a shape that was too long from one that simply gave nothing.
PlannedShape ToolpathPlanner::planShape(const ShapePtr& shape, const GcodeJob& job) const {
    PlannedShape planned;
    planned.shape = shape;
    planned.cut = cutOf(*shape);
    // The shape's planning and the program it writes share one budget.
    const PlanningBudget budget;
    try {
        switch (planned.cut) {
            case ShapeCut::none:
                break;
            case ShapeCut::vCarve:
                planned.vCarvePlan = buildVCarvePlan(*shape, job.allShapes);
                // buildVCarvePlan reports most failures inside the plan instead of throwing. Only
                // a bound failure is turned into the budget exception here; the others stay in
                // vCarvePlan with their error.
                if (isVCarveBoundFailure(*planned.vCarvePlan)) {
                    // Too large to plan: skipped and named like any shape
                    // over its budget, not a fault of the whole program.
                    throw PlanningBudgetExceeded();
                }
                break;
            case ShapeCut::laser:
                planned.toolpaths = buildToolpathsForShapeWithGroupAvoids(*shape, job.allShapes);
                break;
            case ShapeCut::milled:
                planMilledShape(planned, job);
                break;
        }
    } catch (const PlanningBudgetExceeded&) {
        // Skipped and named by the export; the other shapes are written.
        planned.toolpaths.clear();
        planned.roundedPathProgram.reset();
        planned.roundedRectProgram.reset();
        planned.linkContext.reset();
        planned.vCarvePlan.reset();
        planned.overBudget = true;
    } catch (const std::bad_alloc&) {
        // This handler must come before the general one, since bad_alloc is a std::exception and
        // would otherwise pass as a shape without a toolpath.
        throw;
    } catch (const std::exception&) {
        // A shape the planning cannot take (one beyond the clipping grid's
        // range, say) gives no toolpath: the writer skips it and names it,
        // and the other shapes are written.
        if (planned.cut == ShapeCut::vCarve) {
            throw;
        }
        planned.toolpaths.clear();
        planned.roundedPathProgram.reset();
        planned.roundedRectProgram.reset();
        planned.linkContext.reset();
    }
    return planned;
}

// Tries three forms in turn: the rounded path's arcs, the rounded rectangle's arcs, then plain
// polylines. The first that applies wins, and the arc forms leave toolpaths and linkContext empty.
// The line count below is therefore charged only for polylines.
void ToolpathPlanner::planMilledShape(PlannedShape& planned, const GcodeJob& job) const {
    const ShapeItem& shape = *planned.shape;
    const MachiningSettings& m = shape.machining;
    const std::size_t passCount = depthPasses(m.depthMm, m.passDepthMm).size();
    if (passCount == 0) {
        return;  // nothing is cut: the writer says why
    }
    planned.roundedPathProgram = buildRoundedPathArcProgram(shape, m, hasContourTabs(shape), job);
    if (planned.roundedPathProgram) {
        return;
    }
    planned.roundedRectProgram = buildRoundedRectArcProgram(shape, m, job);
    if (planned.roundedRectProgram) {
        return;
    }
    // Looked up only after both arc forms have declined, as the preview hands over polyline
    // toolpaths only. An entry that is present but empty still counts: the shape gave nothing then
    // and is not built again.
    const ToolpathContours* built =
        job.builtToolpaths != nullptr ? job.builtToolpaths->find(shape) : nullptr;
    planned.toolpaths =
        built != nullptr ? *built : buildToolpathsForShapeWithGroupAvoids(shape, job.allShapes);
    // Every point is written once per depth pass, with a rise and a descent
    // over each stretch under tabs (tabs that overlap make one, so there are
    // no more than the contours hold tab widths): a program that long is
    // refused before it is written.
    double points = 0;
    double stretches = 0;
    for (const AnnotatedPolylineContour& contour : planned.toolpaths) {
        points += static_cast<double>(contour.points.size());
        stretches += 1 + polylineLength(contour.points) / m.contourTabWidthMm;
    }
    if (hasContourTabs(shape)) {
        // Each tab costs four points, and the number of tabs is capped by what fits: 100 mm of
        // contour with 5 mm tabs holds at most 1 + 20 = 21 stretches, so 50 listed tabs add 84
        // points, not 200.
        points += 4 * std::min(static_cast<double>(m.contourTabsMm.size()), stretches);
    }
    // 600 points in 5 passes make 3000 lines. The counts are doubles, so a huge product cannot
    // wrap around before take sees it.
    const double lines = points * static_cast<double>(passCount);
    PlanningBudget::take(lines * PlanningBudget::kProgramLineNs, lines);
    if (!planned.toolpaths.empty()) {
        planned.linkContext = buildContourLinkContext(shape, m, job);
    }
}

// Only profile cuts get a context; a pocket, or a shape with no polygon of three points or more,
// gives none. Polygons and areas are turned into machine points here, so whatever is tested
// against the context has to be in machine points too.
std::optional<ContourLinkContext> ToolpathPlanner::buildContourLinkContext(
    const ShapeItem& shape, const MachiningSettings& settings, const GcodeJob& job) const {
    if (settings.area != CutArea::contour && settings.area != CutArea::contourOutside) {
        return std::nullopt;
    }
    ContourLinkContext context;
    for (const auto& polygon : shapeToClosedPolygons(shape)) {
        if (polygon.size() >= 3) {
            // Bounds are pushed together with their polygon, so the two lists keep the same index;
            // the forbidden areas below follow the same rule.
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
    // Equals profileOffset of DerivedMachiningValues, but never less than kMinClearanceMm: a 6 mm
    // tool with stock 0.2 and contour allowance -0.1 gives 3.2 before that floor.
    context.clearanceMm =
        std::max(kMinClearanceMm, settings.toolDiameterMm / 2 + stock + contourAllowance);
    context.insideFill = settings.area == CutArea::contour;
    indexContourLinkContext(context);
    return context;
}

std::vector<PolylineContour> ToolpathPlanner::vCarveContours(const ShapeItem& shape,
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

// A setting that generate starts to use has to be added here, or the cache would bring back a plan
// made for another value. The area is not in the key because buildVCarvePlan first turns away
// every area but V-carve. Numbers are written so that they read back exactly, so the slightest
// change gives a new key. A closed triangle appears as "true:0.0,0.0;10.0,0.0;0.0,5.0", with a bar
// between contours.
std::string ToolpathPlanner::vCarvePlanKey(const std::vector<PolylineContour>& contours,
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

VCarvePlanPtr ToolpathPlanner::buildVCarvePlan(const ShapeItem& shape,
                                               const ShapeList& shapes) const {
    if (shape.machining.area != CutArea::vCarve) {
        // One failure plan is made on first use and shared by every shape that has a V bit in
        // another mode.
        static const VCarvePlanPtr wrongArea =
            std::make_shared<const VCarvePlan>(VCarvePlan::failure(
                QString::fromUtf8("Une fraise en V nécessite le mode Gravure en V.")));
        return wrongArea;
    }
    // The shape's budget when it is being planned for its program, else one
    // of the plan's own.
    const PlanningBudget budget;
    try {
        const std::vector<PolylineContour> contours = vCarveContours(shape, shapes);
        // The contours are built on every call, even for a cached plan, because the key is made of
        // them: moving or editing an island inside the shape changes the key.
        const std::string key = vCarvePlanKey(contours, shape.machining);
        if (VCarvePlanPtr cached = vCarvePlanCache.find(key)) {
            // Its program is as long as when it was planned.
            if (!cached->error) {
                // The cache saves only the planning. Without this charge a long program would
                // escape its budget once its plan was cached.
                const double lines = vCarveProgramLines(
                    cached->paths,
                    depthPasses(cached->maxDepth(), shape.machining.passDepthMm).size());
                PlanningBudget::take(lines * PlanningBudget::kProgramLineNs, lines);
            }
            return cached;
        }
        VCarvePlanner planner;
        auto plan = std::make_shared<const VCarvePlan>(planner.generate(contours, shape.machining));
        // Plans that carry an error are cached too, so a failing shape is not planned again while
        // its plan is in the cache under the same key. An exception from generate skips this line
        // and stores nothing.
        vCarvePlanCache.insert(key, plan);
        return plan;
    } catch (const PlanningBudgetExceeded&) {
        // Passed on so that callers can tell a shape that is too long from one that failed:
        // planShape marks it over budget, appendVCarvePreview reports it.
        throw;
    } catch (const std::exception& error) {
        // A shape out of the clipping grid's range, for one.
        return std::make_shared<const VCarvePlan>(VCarvePlan::failure(errorMessage(error)));
    }
}

ToolpathContours ToolpathPlanner::vCarvePlanToolpaths(const ShapeItem& shape,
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

// Adds one entry for each path of the plan, or none: a budget exception and an error inside the
// plan both return before entries is touched, and go to onError when there is one.
void ToolpathPlanner::appendVCarvePreview(std::vector<ToolpathPreviewContour>& entries,
                                          const ShapeItem& shape, const ShapeList& context,
                                          const PreviewErrorHandler& onError) const {
    VCarvePlanPtr plan;
    try {
        plan = buildVCarvePlan(shape, context);
    } catch (const PlanningBudgetExceeded& error) {
        if (onError) {
            onError(shape, planningFailureText(error));
        }
        return;
    }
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

// The French text doubles as the fallback when no translator is set.
QString ToolpathPlanner::text(const QString& french, const QString& english) const {
    return tr ? tr(french, english) : french;
}

QString ToolpathPlanner::cancelledPreviewText() const {
    return text(QString::fromUtf8("Aperçu annulé : le calcul de ses trajectoires a été "
                                  "interrompu. Modifiez la forme pour le relancer."),
                QStringLiteral("Preview cancelled: the planning of its toolpaths was stopped. "
                               "Edit the shape to plan it again."));
}

QString ToolpathPlanner::planningFailureText(const std::exception& error) const {
    if (dynamic_cast<const PlanningBudgetExceeded*>(&error) != nullptr) {
        return text(QStringLiteral("trop de passes pour cet outil"),
                    QStringLiteral("too many passes for this tool"));
    }
    return errorMessage(error);
}

// Tests the causes from the most specific to the most general, so the order matters: no outline at
// all, then islands that cover everything, then a tool too wide for an inside cut, and last a
// general answer.
QString ToolpathPlanner::noToolpathReason(const ShapeItem& shape,
                                          const std::vector<ForbiddenArea>& areas,
                                          const ShapeList& context) const {
    const auto reason = [this](const char* french, const char* english) {
        return text(QString::fromUtf8("Aucune trajectoire : ") + QString::fromUtf8(french),
                    QStringLiteral("No toolpath: ") + QString::fromUtf8(english));
    };
    if (shapeToClosedPolygons(shape).empty() && shapeOutlinePolylinesForMachining(shape).empty()) {
        return reason("la forme n'a aucun contour à suivre.",
                      "the shape has no outline to follow.");
    }
    // Plans the shape a second time without its group's areas: if that gives a toolpath, the areas
    // were what took it away. Testing areas first spares this work when there are none.
    if (!areas.empty() && !buildToolpaths(shape, {}, context).empty()) {
        return reason("les formes de son groupe de contours couvrent toute la zone à usiner.",
                      "the shapes of its contour group cover the whole area to cut.");
    }
    const MachiningSettings& m = shape.machining;
    // A laser follows an outside profile on the outline itself.
    const bool inside = m.area == CutArea::pocket || m.area == CutArea::contour ||
                        (m.area == CutArea::contourOutside && m.toolType == ToolType::laser);
    if (inside) {
        return reason("l'outil de %1 mm est trop large pour cette forme.",
                      "the %1 mm tool is too wide for this shape.")
            .arg(QString::number(m.toolDiameterMm));
    }
    return reason("le contour de la forme ne laisse aucun passage à l'outil.",
                  "the shape's outline leaves the tool no way through.");
}

// Handles each shape on its own, so a cancelled shape or a failed milled one is reported and the
// rest are still drawn. Laser, disabled and null shapes give no entry. Where built is given, it
// ends up holding just the polyline toolpaths made in this call.
std::vector<ToolpathPreviewContour> ToolpathPlanner::buildToolpathPreview(
    const ShapeList& shapes, const ShapeList& previewShapes, const PreviewErrorHandler& onError,
    BuiltToolpaths* built) const {
    // Arc programs are built about the world origin and mapped back.
    const GcodeJob job{previewShapes, QPointF(0, 0)};
    const ContourGroupScope groups(previewShapes);
    if (built != nullptr) {
        built->byShape.clear();  // only what this call builds may be cut next
    }

    std::vector<ToolpathPreviewContour> entries;
    for (const ShapePtr& shape : shapes) {
        const ShapeCut cut = shape ? cutOf(*shape) : ShapeCut::none;
        if (cut != ShapeCut::vCarve && cut != ShapeCut::milled) {
            continue;
        }
        // Remembered so that a cancelled shape can take back entries it had already added.
        const std::size_t entriesBefore = entries.size();
        try {
            if (cut == ShapeCut::vCarve) {
                appendVCarvePreview(entries, *shape, previewShapes, onError);
                continue;
            }
            appendMilledPreview(entries, shape, previewShapes, job, onError, built);
        } catch (const PlanningCancelled&) {
            // The user stopped this shape's planning: it stays without a
            // toolpath until it changes, and says so.
            entries.resize(entriesBefore);
            if (built != nullptr) {
                // With no entry left for the stopped shape, a program written next plans it
                // afresh.
                built->byShape.erase(shape.get());
            }
            if (onError) {
                onError(*shape, cancelledPreviewText());
            }
        } catch (const std::exception& error) {
            if (cut == ShapeCut::vCarve) {
                throw;  // a V-carve plan carries its own errors
            }
            // A shape that cannot be planned (one beyond the clipping
            // grid's range, say) is reported; the others are still drawn.
            if (onError) {
                onError(*shape, planningFailureText(error));
            }
        }
    }
    return entries;
}

// Tries the forms in the same order as planMilledShape, so the preview shows the one the program
// will cut. All contours are worked out before the first entry is added.
void ToolpathPlanner::appendMilledPreview(std::vector<ToolpathPreviewContour>& entries,
                                          const ShapePtr& shape, const ShapeList& previewShapes,
                                          const GcodeJob& job, const PreviewErrorHandler& onError,
                                          BuiltToolpaths* built) const {
    const MachiningSettings& m = shape->machining;
    const std::vector<ForbiddenArea> areas = groupForbiddenAreasForShapeIn(previewShapes, *shape);
    ToolpathContours contours;
    // Set only for polylines: an arc program's contour is a polyline made for drawing, so it is
    // not handed on for cutting.
    bool asWritten = false;
    if (const auto path = buildRoundedPathArcProgram(*shape, m, hasContourTabs(*shape), job)) {
        // The writer cuts true arcs: the preview draws them.
        const PolylineContour polyline = openArcProgramToPreviewPolyline(*path);
        contours.push_back(annotatedContour(polyline.points, polyline.closed));
    } else if (const auto program = buildRoundedRectArcProgram(*shape, m, job)) {
        const PolylineContour polyline = arcProgramToPreviewPolyline(*program);
        contours.push_back(annotatedContour(polyline.points, polyline.closed));
    } else {
        // What buildToolpathsForShapeWithGroupAvoids builds: shouldSkip
        // has already ruled out a tool without a usable diameter.
        contours = buildToolpaths(*shape, areas, previewShapes);
        asWritten = true;
        if (contours.empty() && onError) {
            onError(*shape, noToolpathReason(*shape, areas, previewShapes));
        }
    }
    // Oriented before anything is copied, so the drawing and the toolpaths handed on run the same
    // way.
    for (AnnotatedPolylineContour& contour : contours) {
        contour = ensureOrientation(contour, m);
    }
    for (const AnnotatedPolylineContour& oriented : contours) {
        ToolpathPreviewContour entry;
        entry.shapeId = shape->id();
        entry.contour = PolylineContour{oriented.points, oriented.closed};
        entry.toolDiameterMm = m.toolDiameterMm;
        entry.depthMm = m.depthMm;
        entry.passDepthMm = m.passDepthMm;
        entries.push_back(std::move(entry));
    }
    // Moved out last, after the entries have copied their points. An empty result is stored too,
    // which spares planMilledShape building it again.
    if (built != nullptr && asWritten) {
        built->byShape.insert_or_assign(shape.get(), std::move(contours));
    }
}

}  // namespace quarv
