/*
 * Joins planning and writing into single calls: the planner makes a job, GCodeWriter::write runs
 * it into an output, and the output determines the result. The text exports share writeProgram,
 * whether the text is kept, handed on in parts or sent to a file. The Z-lift preview sends the
 * same kind of job through the same writer, but collects markers and answers a failure with an
 * empty list.
 */
#include "cam/gcode_exporter.h"

#include <algorithm>
#include <exception>

#include "cam/gcode_writer.h"
#include "utils/atomic_file.h"
#include "utils/format_error.h"

namespace quarv {

namespace {

// The shapes of `shapes` among `found`, in the order found.
ShapeList shapesAmong(const ShapeList& shapes, const std::vector<const ShapeItem*>& found) {
    // The output reports plain pointers, while callers need the list's own ShapePtr handles, so
    // items are matched by address. An item that is not in `shapes` is dropped.
    ShapeList result;
    for (const ShapeItem* item : found) {
        const auto it = std::find_if(shapes.begin(), shapes.end(),
                                     [item](const ShapePtr& s) { return s.get() == item; });
        if (it != shapes.end()) {
            result.push_back(*it);
        }
    }
    return result;
}

ExportedProgram writeProgram(GcodeOutput& output, const ToolpathPlanner& planner,
                             const ShapeList& shapes, const ShapeList& allShapes,
                             QPointF gcodeOriginMm) {
    GCodeWriter::write(output, planner.planJob(shapes, allShapes, gcodeOriginMm));
    // Comes after the footer and before the results are read, so that text still held in the
    // output reaches the part writer, if there is one.
    output.flush();
    return ExportedProgram{output.toString(), shapesAmong(shapes, output.shapesWithoutToolpath()),
                           shapesAmong(shapes, output.shapesOverBudget())};
}

}  // namespace

ExportedProgram exportProgram(const ToolpathPlanner& planner, const ShapeList& shapes,
                              const ShapeList& allShapes, QPointF gcodeOriginMm) {
    GcodeOutput output;
    return writeProgram(output, planner, shapes, allShapes, gcodeOriginMm);
}

ExportedProgram exportProgram(const ToolpathPlanner& planner, const ShapeList& shapes,
                              const ShapeList& allShapes, QPointF gcodeOriginMm,
                              const GcodeOutput::PartWriter& writePart) {
    GcodeOutput output(writePart);
    return writeProgram(output, planner, shapes, allShapes, gcodeOriginMm);
}

ExportedProgram exportProgramToFile(const QString& path, const ToolpathPlanner& planner,
                                    const ShapeList& shapes, const ShapeList& allShapes,
                                    QPointF gcodeOriginMm) {
    // Declared outside the callback because writeFileAtomically returns only an error; the
    // callback leaves the skipped-shape lists here.
    ExportedProgram program;
    const std::optional<QString> error =
        writeFileAtomically(path, [&](const FileWriter& writePart) {
            program = exportProgram(planner, shapes, allShapes, gcodeOriginMm, writePart);
        });
    if (error) {
        // Turns the returned error into an exception, so a caller receives the lists only when the
        // file was written.
        throw FormatError(*error);
    }
    return program;
}

std::vector<ToolpathZLiftMarker> buildZLiftPreview(const ToolpathPlanner& planner,
                                                   const ShapeList& shapes,
                                                   const ShapeList& allShapes, QPointF originMm,
                                                   const BuiltToolpaths* built) {
    ZLiftOutput output(originMm);
    // A failure part way also discards the markers recorded so far, because the handler returns an
    // empty list.
    try {
        // The job and the output must be given the same origin, as the moves arrive in machine
        // coordinates measured from it.
        GCodeWriter::write(output, planner.planJob(shapes, allShapes, originMm, false, built));
    } catch (const std::exception&) {
        // The preview shows what it can: a shape that cannot be planned has
        // no program to lift in, and the export says why.
        return {};
    }
    return output.markers();
}

}  // namespace quarv
