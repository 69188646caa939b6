#include "cam/planning_budget.h"

#include <cmath>

namespace quarv {
namespace {

// The budget of the shape being planned on this thread, if any.
thread_local PlanningBudget* openBudget = nullptr;
thread_local double takenOnThisThread = 0;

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

void PlanningBudget::take(double points) {
    const double before = openBudget != nullptr ? openBudget->taken_ : 0;
    const double after = before + points;
    if (!std::isfinite(points) || !(after <= kMaxPoints)) {
        throw PlanningBudgetExceeded();
    }
    if (openBudget != nullptr) {
        openBudget->taken_ = after;
    }
    takenOnThisThread += points;
}

double PlanningBudget::taken() {
    return openBudget != nullptr ? openBudget->taken_ : 0;
}

double PlanningBudget::takenOnThread() {
    return takenOnThisThread;
}

}  // namespace quarv
