#include "cam/planning_share.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "cam/planning_budget.h"

namespace quarv {
namespace {

// The work charged to a shape's budget, plus the time it has taken, at which
// its part of the stage is taken to be half done. A step may charge its work
// before it runs it: the charges make the share jump, the time keeps it
// moving meanwhile (by a thousandth of a shape's part a second at least for
// two minutes of work and time); it never reaches the next shape's.
constexpr double kHalfShapeWorkNs = 40e9;

// The shares of this thread's task: the weights added up (entry i is those of
// the shapes before shape i; the last is their total), and the shape being
// planned with when the listener first heard of it.
struct Shares {
    std::vector<double> weightsBefore;
    PlanningProgress::Stage stage = PlanningProgress::Stage::planning;
    std::size_t index = 0;
    std::size_t count = 0;
    const ShapeItem* shape = nullptr;
    std::chrono::steady_clock::time_point started;
};

thread_local Shares shares;

// What a shape weighs in its stage: the tool widths a pocket's area holds,
// or those along any other shape's outline.
double weightOf(const ShapeItem& shape) {
    const QRectF bounds = shape.worldBounds();
    const double tool = shape.machining.toolDiameterMm;
    const double width = tool > 0.1 && std::isfinite(tool) ? tool : 0.1;
    const double w = bounds.width() / width;
    const double h = bounds.height() / width;
    const bool area =
        shape.machining.area == CutArea::pocket || shape.machining.area == CutArea::vCarve;
    const double weight = 1 + (area ? w * h : 2 * (w + h));
    return std::isfinite(weight) ? std::min(weight, 1e15) : 1e15;
}

}  // namespace

void PlanningShare::weigh(const ShapeList& shapes) {
    if (!PlanningProgress::running()) {
        return;
    }
    shares.weightsBefore.assign(1, 0.0);
    for (const ShapePtr& shape : shapes) {
        shares.weightsBefore.push_back(shares.weightsBefore.back() +
                                       (shape ? weightOf(*shape) : 1));
    }
}

double PlanningShare::done(const PlanningProgress::State& state) {
    const std::size_t count = state.count;
    if (count == 0 || state.index >= count) {
        return 1;
    }
    const auto now = std::chrono::steady_clock::now();
    if (state.stage != shares.stage || state.index != shares.index || state.count != shares.count ||
        state.shape != shares.shape) {
        shares.stage = state.stage;
        shares.index = state.index;
        shares.count = count;
        shares.shape = state.shape;
        shares.started = now;
    }
    double from = static_cast<double>(state.index) / static_cast<double>(count);
    double to = static_cast<double>(state.index + 1) / static_cast<double>(count);
    const std::vector<double>& before = shares.weightsBefore;
    if (before.size() == count + 1 && before.back() > 0) {
        from = before[state.index] / before.back();
        to = before[state.index + 1] / before.back();
    }
    // The shape's part moves with the work charged to its budget and with
    // the time it takes.
    const double work = std::max(0.0, PlanningBudget::taken()) +
                        std::chrono::duration<double, std::nano>(now - shares.started).count();
    return from + (to - from) * work / (work + kHalfShapeWorkNs);
}

}  // namespace quarv
