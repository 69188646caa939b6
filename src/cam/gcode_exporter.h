#pragma once

#include <QPointF>
#include <QString>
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
#include "cam/toolpath_output.h"
#include "cam/v_carve_plan.h"
#include "cam/z_lift_output.h"
#include "shapes/shape_item.h"

namespace quarv {

// Turns an ordered list of shapes with their machining settings into one
// G-code program: absolute millimetres, three decimals, one command a line.
// One instance serves export, preview and tab hit tests. Every program and
// preview gets its job (context shapes, origin, flags) as a `GcodeJob` value
// handed down the calls, so no result depends on which call ran before; the
// public job fields below are only the standing job of the one-shape queries
// that take none, and the record of the last exported program.
//
// The members are defined by concern: the frame in gcode_exporter.cpp, the
// toolpath builder in toolpath_builder.cpp, the milled-shape writer in
// shape_program_writer.cpp, the laser writer in laser_writer.cpp, the V-carve
// writer and previews in v_carve_writer.cpp and the arc programs in
// arc_programs.cpp.
class GCodeExporter {
  public:
    GCodeExporter() = default;

    // Writes the program for `shapes` (in execution order). `allShapes` are
    // the shapes among which contour groups are looked up; `gcodeOriginMm` is
    // the world point that becomes machine X0 Y0. The job is then left in the
    // public job fields, and the shapes that gave no toolpath in
    // `shapesWithoutToolpath`.
    std::string exportProgram(const ShapeList& shapes, const ShapeList& allShapes,
                              QPointF gcodeOriginMm);

    // Exactly three decimals, exact ties away from zero, "-0.000" kept.
    static std::string fmt(double value);
    // The standing job described by the public job fields.
    GcodeJob job() const { return {allShapes, gcodeOriginMm, hasMillingShapes, strictVCarve}; }
    // World millimetres (y down) to machine coordinates (y up) about the
    // standing job's origin.
    QPointF toCncPoint(QPointF world) const { return job().toCncPoint(world); }
    std::vector<QPointF> toCncPoints(const std::vector<QPointF>& world) const {
        return job().toCncPoints(world);
    }

    // A shape that writes nothing at all: machining disabled, or a rate,
    // depth or size that is not a positive finite number.
    static bool shouldSkip(const ShapeItem& shape);
    static bool isLaserMode(const MachiningSettings& settings);

    // The V-carve plan of a shape, looked up in `vCarvePlanCache` and planned
    // on a miss. Never throws for a planning failure: the plan carries the
    // error. `allShapes` is where the shape's contour group is looked up.
    VCarvePlanPtr buildVCarvePlan(const ShapeItem& shape, const ShapeList& allShapes) const;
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
    // exporter's job fields are not touched. `built` may hold the toolpaths a
    // preview of the same shapes over the same `allShapes` has just built.
    std::vector<ToolpathZLiftMarker> buildZLiftPreview(const ShapeList& shapes,
                                                       const ShapeList& allShapes, QPointF originMm,
                                                       const BuiltToolpaths* built = nullptr);

    // --- Toolpath building (world millimetres throughout) ---

    // The shape's tool-centre contours with no contour-group avoidance, each
    // oriented for its cut direction; empty without a usable tool diameter.
    // A V-carve shape's plan is looked up among the standing `allShapes`.
    // Used by the canvas's tab hit test.
    ToolpathContours buildToolpathsForShape(const ShapeItem& shape) const;
    // The same, keeping clear of the shapes of its contour group in
    // `context`: what the writers cut.
    ToolpathContours buildToolpathsForShapeWithGroupAvoids(const ShapeItem& shape,
                                                           const ShapeList& context) const;
    // With the standing `allShapes` as context.
    ToolpathContours buildToolpathsForShapeWithGroupAvoids(const ShapeItem& shape) const {
        return buildToolpathsForShapeWithGroupAvoids(shape, allShapes);
    }

    using PreviewErrorHandler = std::function<void(const ShapeItem&, const QString&)>;
    // Every contour of every machined milling shape once, without passes,
    // tabs or links, with `allShapes` as context. The exporter's job fields
    // are not touched. With `built`, that is emptied and then keeps the
    // toolpaths built on the way, as the writer would build them, for a
    // program written next. A shape that gives no toolpath (and so is left
    // out of the program) goes to `onError` with `noToolpathReason`.
    std::vector<ToolpathPreviewContour> buildToolpathPreview(const ShapeList& shapes,
                                                             const ShapeList& allShapes,
                                                             const PreviewErrorHandler& onError,
                                                             BuiltToolpaths* built = nullptr);

    // Why a milled shape whose toolpaths, kept clear of `areas`, came out
    // empty gives none: no outline, a contour group covering all of it, or a
    // tool too wide for it ("Aucune trajectoire : ...").
    QString noToolpathReason(const ShapeItem& shape, const std::vector<ForbiddenArea>& areas,
                             const ShapeList& context) const;

    // The outline as it is machined: sharp rectangles and straight paths by
    // their exact corners, everything else sampled every `outlineSamplingMm`.
    std::vector<PolylineContour> shapeOutlinePolylinesForMachining(const ShapeItem& shape) const;
    // The closed outlines of rectangles, circles, paths and texts, without a
    // repeated first point; empty for every other kind.
    std::vector<std::vector<QPointF>> shapeToClosedPolygons(const ShapeItem& shape) const;
    // The closed outlines of the other members of the shape's contour group
    // that lie inside the shape, to be kept clear by their stock allowance
    // plus this shape's tool radius.
    std::vector<ForbiddenArea> groupForbiddenAreasForShapeIn(const ShapeList& shapes,
                                                             const ShapeItem& shape) const;

    // The exact profile of a rectangle in the job's machine coordinates,
    // unless it is no profile or its contour group asks for avoidance.
    std::optional<ArcContourProgram> buildRoundedRectArcProgram(const ShapeItem& shape,
                                                                const MachiningSettings& settings,
                                                                const GcodeJob& job) const;
    std::optional<ArcContourProgram> buildRoundedRectArcProgram(
        const ShapeItem& shape, const MachiningSettings& settings) const {
        return buildRoundedRectArcProgram(shape, settings, job());
    }
    // An open path with rounded corners cut along itself with true arcs, in
    // the job's machine coordinates; none with tabs or anything but plain
    // corners.
    std::optional<ArcContourProgram> buildRoundedPathArcProgram(const ShapeItem& shape,
                                                                const MachiningSettings& settings,
                                                                bool tabsActive,
                                                                const GcodeJob& job) const;
    std::optional<ArcContourProgram> buildRoundedPathArcProgram(const ShapeItem& shape,
                                                                const MachiningSettings& settings,
                                                                bool tabsActive) const {
        return buildRoundedPathArcProgram(shape, settings, tabsActive, job());
    }

    double safeZMm = 5;
    double outlineSamplingMm = 0.6;
    // The standing job (see `GcodeJob` for each field's meaning).
    QPointF gcodeOriginMm;
    bool hasMillingShapes = true;
    ShapeList allShapes;
    bool strictVCarve = true;
    // The shapes of the last exported program that it holds only as a
    // "; Skip" comment because they gave no toolpath, in program order.
    ShapeList shapesWithoutToolpath;
    // A cache only: filling it changes no result, so const lookups may.
    mutable VCarvePlanCache vCarvePlanCache;

  private:
    // Some shape is machined with a spindle: the program then rises to the
    // safe height in its header and footer.
    static bool anyMillingShape(const ShapeList& shapes);
    // Header, every shape and footer: the whole program of a job.
    void writeProgram(ToolpathOutput& output, const ShapeList& shapes, const GcodeJob& job) const;
    void writeHeader(ToolpathOutput& output, const GcodeJob& job) const;
    void writeFooter(ToolpathOutput& output, const GcodeJob& job) const;
    void writeShape(ToolpathOutput& output, const ShapeItem& shape, const GcodeJob& job) const;
    void writeMilledShape(ToolpathOutput& output, const ShapeItem& shape,
                          const GcodeJob& job) const;
    void writeLaserShape(ToolpathOutput& output, const ShapeItem& shape, const GcodeJob& job) const;
    void writeVCarve(ToolpathOutput& output, const ShapeItem& shape, const GcodeJob& job) const;
    // The paths of the shape's V-carve plan as open contours (none for an
    // error plan), and as preview entries with the depth of every point; the
    // preview hands a plan error to `onError` instead. `context` is where the
    // plan's contour group is looked up.
    ToolpathContours vCarvePlanToolpaths(const ShapeItem& shape, const ShapeList& context) const;
    void appendVCarvePreview(std::vector<ToolpathPreviewContour>& entries, const ShapeItem& shape,
                             const ShapeList& context, const PreviewErrorHandler& onError) const;
    // Where a profile's links at depth may go; none for other cut areas.
    std::optional<ContourLinkContext> buildContourLinkContext(const ShapeItem& shape,
                                                              const MachiningSettings& settings,
                                                              const GcodeJob& job) const;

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
