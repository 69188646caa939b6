#pragma once

#include <stdexcept>

namespace quarv {

// Thrown when the planning of one shape would take more work than its
// budget: the toolpath planner reports it as the shape's error, in the
// interface language, and the export skips the shape.
class PlanningBudgetExceeded : public std::runtime_error {
  public:
    PlanningBudgetExceeded() : std::runtime_error("too many passes for this tool") {}
};

// The work the planning (and writing) of one shape may take, counted two
// ways: its time, as the nanoseconds its steps take on a desktop machine,
// and the points it makes (raster ends, spiral rings, program lines), which
// is what it holds in memory or writes. Each step charges what it really
// does, unit by unit, at the cost bench/planning_budget_bench measures for
// that unit; a step whose work is known before it starts (the scan lines of
// a raster, the levels of a spiral, the lines of a program) charges it
// first, so that a shape far over the budget fails at once instead of after
// minutes. The bounds stand well above any real job: a shape refused would
// have taken more than a minute or about a gigabyte.
//
// The budget open on the calling thread is the one charged: the planner
// opens one per shape. Building blocks called without one (tests, tools)
// check each charge against a whole budget of their own.
class PlanningBudget {
  public:
    // One minute of planning.
    static constexpr double kMaxWorkNs = 60e9;
    // Fifty million points: 0.8 GB held as points, about 1.5 GB written as
    // program lines.
    static constexpr double kMaxPoints = 50e6;

    // What one unit of each step costs, in nanoseconds.
    // One validity test of a tool centre against a clearance (an inside
    // test and a distance through the edge tree).
    static constexpr double kClearanceTestNs = 300;
    // One scan line of a raster fill: its crossings with the active edges.
    static constexpr double kRasterLineNs = 100;
    // One sample of a raster link tested inside the pocket.
    static constexpr double kRasterSampleNs = 60;
    // One point of an outline offset into a spiral ring, or of the ring.
    static constexpr double kRingPointNs = 1000;
    // One sample of a spiral ring's clearance test, with the ring's share
    // of linking the rings.
    static constexpr double kRingSampleNs = 1000;
    // One contour point the pocket linker looks at when it searches the
    // passes left for the nearest one.
    static constexpr double kLinkPointNs = 10;
    // One contour linked by the pocket linker: its route checked against
    // the walls and the islands near it, detours included.
    static constexpr double kLinkContourNs = 300e3;
    // One V-carve point tested against one segment of its region's outline:
    // a boundary sample's tangent circle with the inside test and the safe
    // link from the point before, or a clearing scan line's crossings.
    static constexpr double kVCarveEdgeTestNs = 5;
    // One move of a V-carve clearing ring checked against one segment (most
    // are set aside by their boxes).
    static constexpr double kVCarveMoveEdgeNs = 1;
    // One path end looked at when the V-carve paths are joined into chains.
    static constexpr double kVCarveJoinCandidateNs = 5;
    // One point of a V-carve clearing ring: the offset that makes it.
    static constexpr double kVCarveRingPointNs = 1000;
    // One point of the V-carve clearing rings in the band each clears, in
    // what the bands leave uncovered and in the finishing lines there.
    static constexpr double kVCarveBandPointNs = 30000;
    // One program line written.
    static constexpr double kProgramLineNs = 300;

    // Opens a budget for one shape's planning for as long as it lives. A
    // budget already open on this thread stays the one charged.
    PlanningBudget();
    ~PlanningBudget();
    PlanningBudget(const PlanningBudget&) = delete;
    PlanningBudget& operator=(const PlanningBudget&) = delete;

    // Takes `workNs` of time and `points` from the open budget; throws
    // PlanningBudgetExceeded, taking nothing, when they do not fit (also for
    // a count that is not a finite number). Like `expect`, it is a beat of
    // the planning's progress (see PlanningProgress), which may throw
    // PlanningCancelled.
    static void take(double workNs, double points = 0);
    // Throws as `take` would for work about to be done, taking nothing: for
    // a step that charges its units as it goes but can tell beforehand that
    // it will not fit.
    static void expect(double workNs, double points = 0);
    // The time and points taken from the budget open on this thread; 0
    // without one.
    static double taken();
    static double takenPoints();
    // The time taken on this thread so far, by any budget or none: the work
    // the planning did by its charges, for tests and benchmarks.
    static double takenOnThread();

  private:
    double taken_ = 0;
    double takenPoints_ = 0;
    bool outermost_ = false;
};

}  // namespace quarv
