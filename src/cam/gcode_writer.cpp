// The frame of a program: header, the shapes in order, footer.

#include "cam/gcode_writer.h"

#include "cam/planning_progress.h"
#include "cam/planning_share.h"
#include "utils/number_format.h"

namespace quarv {

void GCodeWriter::write(ToolpathOutput& output, const PlannedJob& planned) {
    writeHeader(output, planned.job);
    ShapeList shapes;
    shapes.reserve(planned.shapes.size());
    for (const PlannedShape& shape : planned.shapes) {
        shapes.push_back(shape.shape);
    }
    // Weighs the complete list, shapes over budget included, once before the loop, because
    // toolpaths that were not built in advance are built while their shape is being written.
    PlanningShare::weigh(shapes);
    for (std::size_t i = 0; i < planned.shapes.size(); ++i) {
        const PlannedShape& shape = planned.shapes[i];
        PlanningProgress::step(PlanningProgress::Stage::writing, i, planned.shapes.size(),
                               *shape.shape);
        // Tested before the cut type, so a shape over its budget reaches none of the section
        // writers; the output notes it and the program goes on with the next shape.
        if (shape.overBudget) {
            output.skipOverBudget(*shape.shape);
            continue;
        }
        switch (shape.cut) {
            case ShapeCut::none:
                break;
            case ShapeCut::vCarve:
                writeVCarve(output, shape, planned.job);
                break;
            case ShapeCut::laser:
                writeLaserShape(output, shape, planned.job);
                break;
            case ShapeCut::milled:
                writeMilledShape(output, shape, planned.job);
                break;
        }
    }
    writeFooter(output, planned.job);
}

std::string GCodeWriter::fmt(double value) {
    return formatFixed(value, 3);
}

void GCodeWriter::writeHeader(ToolpathOutput& output, const GcodeJob& job) {
    // Absolute positioning and millimetres must be set before the first coordinate, or the machine
    // would read it in whatever mode it was left in.
    output.writeln("G90");
    output.writeln("G21");
    if (job.hasMillingShapes) {
        output.writeln("G0 Z5.000");
    }
}

void GCodeWriter::writeFooter(ToolpathOutput& output, const GcodeJob& job) {
    output.writeln("M5");
    if (job.hasMillingShapes) {
        // Rises before the travel to X0 Y0, so that the tool does not cross the stock at cutting
        // height. A job without milling shapes gets no Z move here.
        output.writeln("G0 Z5.000");
    }
    output.writeln("G0 X0 Y0");
    output.writeln("M30");
}

}  // namespace quarv
