#pragma once

#include <QPointF>
#include <QString>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cam/arc_programs.h"
#include "cam/clearance_clipping.h"
#include "cam/gcode_job.h"
#include "cam/shape_program_writer.h"
#include "cam/toolpath_builder.h"
#include "cam/toolpath_contours.h"
#include "cam/v_carve_plan.h"
#include "shapes/shape_item.h"

namespace quarv {

// Which writer a shape goes to, from its settings alone.
enum class ShapeCut {
    none,    // writes nothing (see `ToolpathPlanner::shouldSkip`)
    vCarve,  // cut area V-carve or a V-bit tool
    laser,
    milled,
};

// What the writer cuts for one shape, decided by the planner. Only the
// members of the shape's cut are filled.
struct PlannedShape {
    ShapePtr shape;
    ShapeCut cut = ShapeCut::none;
    // vCarve: the plan, which may carry its error.
    VCarvePlanPtr vCarvePlan;
    // milled: an open rounded path cut with true arcs, or a rectangle's
    // exact profile, in machine coordinates; when neither, `toolpaths`.
    std::optional<ArcContourProgram> roundedPathProgram;
    std::optional<ArcContourProgram> roundedRectProgram;
    // milled and laser: the oriented tool-centre contours, world millimetres,
    // kept clear of the shape's contour group. Empty: the shape gives none.
    ToolpathContours toolpaths;
    // milled profiles: where links at depth may go, in machine coordinates.
    std::optional<ContourLinkContext> linkContext;
    // milled and laser: the shape's planning, or the program it would write,
    // is over its planning budget; the writer skips it ("too many passes").
    bool overBudget = false;
};

// One program's worth of planning: the job it is written for and every
// shape's plan in program order. Lives no longer than the job's shape list.
struct PlannedJob {
    GcodeJob job;
    std::vector<PlannedShape> shapes;
};

// Decides what is cut: from shapes and their machining settings to
// tool-centre contours (world millimetres), V-carve plans and exact arc
// programs. The preview, the 3D viewer and the G-code writer all take their
// toolpaths from it; the editor page holds one, so that its V-carve plans are
// made once. Every call gets its job or context as an argument: no result
// depends on which call ran before, the plan cache only saves time.
//
// The members are defined by concern: planning, the V-carve plan lookup and
// the previews in toolpath_planner.cpp, the per-shape toolpath builder in
// toolpath_builder.cpp and the exact arc programs in arc_programs.cpp.
class ToolpathPlanner {
  public:
    // A shape that writes nothing at all: machining disabled, or a rate,
    // depth or size that is not a positive finite number.
    static bool shouldSkip(const ShapeItem& shape);
    static ShapeCut cutOf(const ShapeItem& shape);
    // How messages name a shape: its name, or its id when it has none.
    static QString shapeLabel(const ShapeItem& shape);

    // The plan of every shape of `shapes` (in program order) for a program
    // about `gcodeOriginMm`, with `allShapes` as context. `strictVCarve` and
    // `built` go into the job (see `GcodeJob`). A shape over its planning
    // budget is planned as `overBudget`; a milled or laser shape that cannot
    // be planned for another reason (out of the clipping grid's range, say)
    // is planned with no toolpath, which the writer skips. What else fails
    // (memory) throws a FormatError of the shape's label (see `shapeLabel`),
    // ": " and the reason, in the language of `tr`.
    PlannedJob planJob(const ShapeList& shapes, const ShapeList& allShapes, QPointF gcodeOriginMm,
                       bool strictVCarve = true, const BuiltToolpaths* built = nullptr) const;
    PlannedShape planShape(const ShapePtr& shape, const GcodeJob& job) const;

    // --- V-carve plans ---

    // The V-carve plan of a shape, looked up in `vCarvePlanCache` and planned
    // on a miss. Never throws for a planning failure: the plan carries the
    // error. The plan's work and the lines of its program in every pass are
    // taken from the shape's budget (from one of its own when none is open);
    // a plan that does not fit throws PlanningBudgetExceeded as soon as that
    // is known and is not kept. `allShapes` is where the shape's contour group
    // is looked up.
    VCarvePlanPtr buildVCarvePlan(const ShapeItem& shape, const ShapeList& allShapes) const;
    // What a plan is made from: the shape's outline sampled at 0.1 mm, then
    // the closed outlines of its contour group that lie inside it.
    std::vector<PolylineContour> vCarveContours(const ShapeItem& shape,
                                                const ShapeList& allShapes) const;
    // The cache key: tool and feed settings, then every contour point. Ids and
    // names are not part of it, so equal shapes share one plan.
    static std::string vCarvePlanKey(const std::vector<PolylineContour>& contours,
                                     const MachiningSettings& settings);

    // --- Toolpath building (world millimetres throughout) ---

    // The shape's tool-centre contours with no contour-group avoidance, each
    // oriented for its cut direction; empty without a usable tool diameter
    // and for a shape that cannot be planned. A V-carve shape's plan takes
    // its islands from `context`. Used by the canvas's tab hit test.
    ToolpathContours buildToolpathsForShape(const ShapeItem& shape,
                                            const ShapeList& context = {}) const;
    // The same, keeping clear of the shapes of its contour group in
    // `context`: what the writers cut.
    ToolpathContours buildToolpathsForShapeWithGroupAvoids(const ShapeItem& shape,
                                                           const ShapeList& context) const;

    using PreviewErrorHandler = std::function<void(const ShapeItem&, const QString&)>;
    // Every contour of every machined milling shape once, without passes,
    // tabs or links, with `allShapes` as context. With `built`, that is
    // emptied and then keeps the toolpaths built on the way, as a program
    // plan would build them, for a plan made next. A shape that gives no
    // toolpath (and so is left out of the program) goes to `onError` with
    // `noToolpathReason`; one whose planning fails, with the failure's text
    // ("too many passes for this tool" past the shape's planning budget); one
    // whose planning the user stops (PlanningCancelled), with a text that
    // says so. Never throws for a shape's planning.
    std::vector<ToolpathPreviewContour> buildToolpathPreview(const ShapeList& shapes,
                                                             const ShapeList& allShapes,
                                                             const PreviewErrorHandler& onError,
                                                             BuiltToolpaths* built = nullptr) const;

    // Why a milled shape whose toolpaths, kept clear of `areas`, came out
    // empty gives none: no outline, a contour group covering all of it, or a
    // tool too wide for it ("Aucune trajectoire : ...", "No toolpath: ...").
    QString noToolpathReason(const ShapeItem& shape, const std::vector<ForbiddenArea>& areas,
                             const ShapeList& context) const;
    // What the preview says of a shape whose planning the user stopped.
    QString cancelledPreviewText() const;

    // The outline as it is machined: sharp rectangles and straight paths by
    // their exact corners, everything else sampled every `outlineSamplingMm`.
    // An outline too long to be sampled throws PlanningBudgetExceeded.
    std::vector<PolylineContour> shapeOutlinePolylinesForMachining(const ShapeItem& shape) const;
    // The closed outlines of rectangles, circles, paths and texts, without a
    // repeated first point; empty for every other kind.
    std::vector<std::vector<QPointF>> shapeToClosedPolygons(const ShapeItem& shape) const;
    // The closed outlines of the other members of the shape's contour group
    // that lie inside the shape, to be kept clear by their stock allowance
    // plus this shape's tool radius.
    std::vector<ForbiddenArea> groupForbiddenAreasForShapeIn(const ShapeList& shapes,
                                                             const ShapeItem& shape) const;

    // --- Exact programs (machine coordinates of the job) ---

    // The exact profile of a rectangle, unless it is no profile or its
    // contour group asks for avoidance.
    std::optional<ArcContourProgram> buildRoundedRectArcProgram(const ShapeItem& shape,
                                                                const MachiningSettings& settings,
                                                                const GcodeJob& job) const;
    // An open path with rounded corners cut along itself with true arcs; none
    // with tabs or anything but plain corners.
    std::optional<ArcContourProgram> buildRoundedPathArcProgram(const ShapeItem& shape,
                                                                const MachiningSettings& settings,
                                                                bool tabsActive,
                                                                const GcodeJob& job) const;
    // Where a profile's links at depth may go; none for other cut areas.
    std::optional<ContourLinkContext> buildContourLinkContext(const ShapeItem& shape,
                                                              const MachiningSettings& settings,
                                                              const GcodeJob& job) const;

    double outlineSamplingMm = 0.6;
    // The interface language of the planner's messages: given the French and
    // the English text, the one to show. Without it, the French one.
    std::function<QString(const QString& french, const QString& english)> tr;
    // A cache only: filling it changes no result, so const lookups may.
    mutable VCarvePlanCache vCarvePlanCache;

  private:
    QString text(const QString& french, const QString& english) const;
    // What the preview and the export say of a shape whose planning threw.
    QString planningFailureText(const std::exception& error) const;

    // The paths of the shape's V-carve plan as open contours (none for an
    // error plan), and as preview entries with the depth of every point; the
    // preview hands a plan error to `onError` instead. `context` is where the
    // plan's contour group is looked up.
    ToolpathContours vCarvePlanToolpaths(const ShapeItem& shape, const ShapeList& context) const;
    void appendVCarvePreview(std::vector<ToolpathPreviewContour>& entries, const ShapeItem& shape,
                             const ShapeList& context, const PreviewErrorHandler& onError) const;
    // The preview entries of one milled shape; throws what its planning
    // throws.
    void appendMilledPreview(std::vector<ToolpathPreviewContour>& entries, const ShapePtr& shape,
                             const ShapeList& previewShapes, const GcodeJob& job,
                             const PreviewErrorHandler& onError, BuiltToolpaths* built) const;
    // The milled part of `planShape`.
    void planMilledShape(PlannedShape& planned, const GcodeJob& job) const;

    // The dispatcher: unoriented contours of one shape, kept clear of `areas`.
    ToolpathContours buildToolpaths(const ShapeItem& shape, const std::vector<ForbiddenArea>& areas,
                                    const ShapeList& context) const;
    ToolpathContours orientedToolpaths(const ShapeItem& shape,
                                       const std::vector<ForbiddenArea>& areas,
                                       const ShapeList& context) const;
    // The pocket branch of the dispatcher.
    ToolpathContours buildPocketToolpaths(const ShapeItem& shape,
                                          const std::vector<std::vector<QPointF>>& polygons,
                                          const std::vector<ForbiddenArea>& areas) const;
};

}  // namespace quarv
