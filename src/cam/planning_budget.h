#pragma once

#include <stdexcept>

namespace quarv {

// Thrown when the planning of one shape would take more work than its
// budget: the toolpath planner reports it as the shape's error, in the
// interface language.
class PlanningBudgetExceeded : public std::runtime_error {
  public:
    PlanningBudgetExceeded() : std::runtime_error("too many passes for this tool") {}
};

// The work the planning of one shape may take, counted in points: the ends
// of every raster pass, the samples of every clearance test along a
// contour, the points of every spiral ring, the points looked at when the
// pocket linker searches all remaining passes. Each step takes its points
// before it builds anything, so a shape over the budget fails at once,
// without the time and memory it would have taken: a pocket kilometres
// wide for a 0.1 mm tool, say, whose passes would not fit in memory.
//
// The budget open on the calling thread is the one charged: the planner
// opens one per shape. Building blocks called without one (tests, tools)
// check each charge against a whole budget of its own.
class PlanningBudget {
  public:
    // Ten times the largest job of the benchmarks and tests (a 1 m square
    // pocket cut with a 6 mm tool takes under a million points); a 2 m by
    // 1 m pocket with a 3 mm tool takes about half of it.
    static constexpr double kMaxPoints = 1e7;

    // Opens a budget for one shape's planning for as long as it lives. A
    // budget already open on this thread stays the one charged.
    PlanningBudget();
    ~PlanningBudget();
    PlanningBudget(const PlanningBudget&) = delete;
    PlanningBudget& operator=(const PlanningBudget&) = delete;

    // Takes `points` from the open budget; throws PlanningBudgetExceeded,
    // taking nothing, when they do not fit (also for a count that is not a
    // finite number).
    static void take(double points);
    // The points taken from the budget open on this thread; 0 without one.
    static double taken();
    // Every point taken on this thread so far, by any budget or none: an
    // upper bound of the planning work done, for tests and benchmarks.
    static double takenOnThread();

  private:
    double taken_ = 0;
    bool outermost_ = false;
};

}  // namespace quarv
