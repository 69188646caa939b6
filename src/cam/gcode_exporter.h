#pragma once

#include <QPointF>
#include <QString>
#include <string>
#include <vector>

#include "cam/toolpath_contours.h"
#include "cam/toolpath_output.h"
#include "cam/toolpath_planner.h"
#include "cam/z_lift_output.h"
#include "shapes/shape_item.h"

namespace quarv {

// A G-code export is two steps: `ToolpathPlanner` plans the job, then
// `GCodeWriter` writes it. These run both for the callers that want the
// result only.

struct ExportedProgram {
    // The program text; empty when it went to a part writer.
    std::string gcode;
    // The shapes the program holds only as a "; Skip" comment because they
    // gave no toolpath, in program order.
    ShapeList shapesWithoutToolpath;
    // The same for the shapes over their planning budget ("too many passes").
    ShapeList shapesOverBudget;
};

// The program of `shapes` (in execution order). `allShapes` are the shapes
// among which contour groups are looked up; `gcodeOriginMm` is the world point
// that becomes machine X0 Y0. An invalid V-carve plan throws its message.
ExportedProgram exportProgram(const ToolpathPlanner& planner, const ShapeList& shapes,
                              const ShapeList& allShapes, QPointF gcodeOriginMm);
// The same, handing the program to `writePart` in parts as it is written, so
// that it is never held whole.
ExportedProgram exportProgram(const ToolpathPlanner& planner, const ShapeList& shapes,
                              const ShapeList& allShapes, QPointF gcodeOriginMm,
                              const GcodeOutput::PartWriter& writePart);

// The same, written to the file at `path` as it is made, so that it is never
// held whole; the file is replaced atomically. Throws a FormatError with the
// platform's text when the file is not written, and what the export throws
// (the file then stays as it was).
ExportedProgram exportProgramToFile(const QString& path, const ToolpathPlanner& planner,
                                    const ShapeList& shapes, const ShapeList& allShapes,
                                    QPointF gcodeOriginMm);

// The places where the tool rises inside a shape, as the program would move:
// the writer runs into a sink that only records them. Invalid V-carve plans
// skip their shape, and shapes that cannot be planned give none at all.
// `built` may hold the toolpaths a preview of the same shapes over the same
// `allShapes` has just built.
std::vector<ToolpathZLiftMarker> buildZLiftPreview(const ToolpathPlanner& planner,
                                                   const ShapeList& shapes,
                                                   const ShapeList& allShapes, QPointF originMm,
                                                   const BuiltToolpaths* built = nullptr);

}  // namespace quarv
