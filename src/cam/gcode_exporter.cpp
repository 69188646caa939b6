#include "cam/gcode_exporter.h"

#include <algorithm>
#include <exception>

#include "cam/gcode_writer.h"

namespace quarv {

ExportedProgram exportProgram(const ToolpathPlanner& planner, const ShapeList& shapes,
                              const ShapeList& allShapes, QPointF gcodeOriginMm) {
    GcodeOutput output;
    GCodeWriter::write(output, planner.planJob(shapes, allShapes, gcodeOriginMm));
    ExportedProgram program{output.toString(), {}};
    for (const ShapeItem* skipped : output.shapesWithoutToolpath()) {
        const auto it = std::find_if(shapes.begin(), shapes.end(),
                                     [skipped](const ShapePtr& s) { return s.get() == skipped; });
        if (it != shapes.end()) {
            program.shapesWithoutToolpath.push_back(*it);
        }
    }
    return program;
}

std::vector<ToolpathZLiftMarker> buildZLiftPreview(const ToolpathPlanner& planner,
                                                   const ShapeList& shapes,
                                                   const ShapeList& allShapes, QPointF originMm,
                                                   const BuiltToolpaths* built) {
    ZLiftOutput output(originMm);
    try {
        GCodeWriter::write(output, planner.planJob(shapes, allShapes, originMm, false, built));
    } catch (const std::exception&) {
        // The preview shows what it can: a shape that cannot be planned has
        // no program to lift in, and the export says why.
        return {};
    }
    return output.markers();
}

}  // namespace quarv
