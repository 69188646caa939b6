#include "cam/gcode_exporter.h"

#include <algorithm>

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
    GCodeWriter::write(output, planner.planJob(shapes, allShapes, originMm, false, built));
    return output.markers();
}

}  // namespace quarv
