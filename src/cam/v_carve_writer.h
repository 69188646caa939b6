#pragma once

// The V-carve section of GCodeWriter is declared in gcode_writer.h (its plan
// comes from ToolpathPlanner); these are the depth rules its program follows.

namespace quarv {

// A depth cut down to whole micrometres, so the tool never goes deeper than
// asked. Sums of pass depths carry binary noise (0.1 added eight times is
// 0.7999999999999999) that must not lose a whole micrometre, hence the 1e-9 mm
// allowance.
double floorToMicrometres(double depth);

// Z of a plan point in a pass: never below the pass limit, and never "-0.000".
double vCarvePassZ(double limit, double depth);

}  // namespace quarv
