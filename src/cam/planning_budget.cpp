#include "cam/planning_budget.h"

#include <cmath>

#include "cam/planning_progress.h"

namespace quarv {
namespace {

// The budget of the shape being planned on this thread, if any.
thread_local PlanningBudget* openBudget = nullptr;
thread_local double takenOnThisThread = 0;

bool fits(double before, double more, double bound) {
    return std::isfinite(more) && before + more <= bound;
}

}  // namespace

PlanningBudget::PlanningBudget() : outermost_(openBudget == nullptr) {
    if (outermost_) {
        openBudget = this;
    }
}

PlanningBudget::~PlanningBudget() {
    if (outermost_) {
        openBudget = nullptr;
    }
}

void PlanningBudget::expect(double workNs, double points) {
    // Every charge is a beat of the work: the window waiting on it answers
    // between two.
    PlanningProgress::pulse();
    if (!fits(taken(), workNs, kMaxWorkNs) || !fits(takenPoints(), points, kMaxPoints)) {
        throw PlanningBudgetExceeded();
    }
}

void PlanningBudget::take(double workNs, double points) {
    expect(workNs, points);
    if (openBudget != nullptr) {
        openBudget->taken_ += workNs;
        openBudget->takenPoints_ += points;
    }
    takenOnThisThread += workNs;
}

double PlanningBudget::taken() {
    return openBudget != nullptr ? openBudget->taken_ : 0;
}

double PlanningBudget::takenPoints() {
    return openBudget != nullptr ? openBudget->takenPoints_ : 0;
}

double PlanningBudget::takenOnThread() {
    return takenOnThisThread;
}

}  // namespace quarv
