#pragma once

#include <string>

#include "cam/toolpath_output.h"
#include "cam/toolpath_planner.h"

namespace quarv {

// Writes a planned job as one G-code program: absolute millimetres, three
// decimals, one command a line. It plans nothing: every contour, arc program
// and V-carve plan comes from the `PlannedJob`, and the job's origin, safe
// height rule and V-carve strictness from its `GcodeJob`. The same writer
// runs into a text sink (the program) or a Z-lift sink (the preview's
// markers), so both follow the same moves.
//
// The sections are defined by concern: the frame in gcode_writer.cpp, the
// milled shapes in shape_program_writer.cpp, the laser shapes in
// laser_writer.cpp and the V-carve shapes in v_carve_writer.cpp.
class GCodeWriter {
  public:
    // Header, every planned shape in order, footer. An invalid V-carve plan
    // throws its message for a strict job; otherwise its shape is skipped
    // with a comment.
    static void write(ToolpathOutput& output, const PlannedJob& planned);

    // Exactly three decimals, exact ties away from zero, "-0.000" kept.
    static std::string fmt(double value);

  private:
    static void writeHeader(ToolpathOutput& output, const GcodeJob& job);
    static void writeFooter(ToolpathOutput& output, const GcodeJob& job);
    static void writeMilledShape(ToolpathOutput& output, const PlannedShape& planned,
                                 const GcodeJob& job);
    static void writeLaserShape(ToolpathOutput& output, const PlannedShape& planned,
                                const GcodeJob& job);
    static void writeVCarve(ToolpathOutput& output, const PlannedShape& planned,
                            const GcodeJob& job);
};

}  // namespace quarv
