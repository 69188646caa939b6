#pragma once

#include <QPointF>
#include <vector>

#include "cam/shape_program_writer.h"

namespace quarv {

struct IndexedContourProgram {
    std::size_t index = 0;
    ContourProgram program;
};

// Percent (clamped to 0..100) to the controller's 0..255 power word, halves
// rounded away from zero: 50 % gives 128.
int laserPowerToS255(double percent);

// A closed program started at the vertex nearest the position; an open one
// reversed when its end is nearer, whatever its source orientation.
inline ContourProgram orientLaserProgramToward(const ContourProgram& program, QPointF position) {
    return orientProgramToward(program, position, kLaserStartRule);
}
// The remaining program whose oriented start is strictly nearest; on a tie the
// earlier one.
IndexedContourProgram selectNextLaserProgram(const std::vector<ContourProgram>& remaining,
                                             QPointF position);

}  // namespace quarv
