#pragma once

#include "cam/planning_progress.h"
#include "shapes/shape_item.h"

namespace quarv {

// How much of a long planning task's stage is done, for the bar its window
// shows: shapes stand for the work each is expected to take, and the bar
// moves through one shape's own work with what it charges to its budget and
// with its time, so that it keeps moving however long one shape takes.
class PlanningShare {
  public:
    // Weighs the shapes a stage of the task open on this thread goes through
    // (a pocket by the tool widths its area holds, any other shape by those
    // along its outline). Without it, or for a stage of another count,
    // shapes count alike. Does nothing without a task open.
    static void weigh(const ShapeList& shapes);
    // The share of the stage done at `state`, 0 to 1: the shapes before the
    // current one by their weights, and of its part as much as the work
    // charged to its budget so far and the time since it started suggest.
    // Called by the task's listener, on its thread.
    static double done(const PlanningProgress::State& state);
};

}  // namespace quarv
