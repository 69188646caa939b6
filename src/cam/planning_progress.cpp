#include "cam/planning_progress.h"

#include <utility>

namespace quarv {
namespace {

thread_local PlanningProgress* openProgress = nullptr;

// The clock is read once every so many beats: a beat is a budget charge,
// which may come a few hundred nanoseconds apart.
constexpr unsigned kBeatsPerClockRead = 16;

}  // namespace

PlanningProgress::PlanningProgress(std::function<void(const State&)> listener,
                                   std::chrono::milliseconds interval)
    : listener_(std::move(listener)),
      interval_(interval),
      last_(std::chrono::steady_clock::now()),
      outer_(openProgress) {
    openProgress = this;
}

PlanningProgress::~PlanningProgress() {
    openProgress = outer_;
}

void PlanningProgress::step(Stage stage, std::size_t index, std::size_t count,
                            const ShapeItem& shape) {
    if (openProgress == nullptr) {
        return;
    }
    openProgress->state_ = State{stage, index, count, &shape};
    openProgress->beats_ = kBeatsPerClockRead - 1;  // the clock is read now
    openProgress->beat();
}

void PlanningProgress::share(Stage stage, std::size_t index, std::size_t count) {
    if (openProgress == nullptr) {
        return;
    }
    openProgress->state_ = State{stage, index, count, nullptr};
    openProgress->beats_ = kBeatsPerClockRead - 1;  // the clock is read now
    openProgress->beat();
}

void PlanningProgress::pulse() {
    if (openProgress != nullptr) {
        openProgress->beat();
    }
}

void PlanningProgress::waitBeat() {
    if (openProgress != nullptr) {
        openProgress->beats_ = kBeatsPerClockRead - 1;  // the clock is read now
        openProgress->beat();
    }
}

bool PlanningProgress::running() {
    return openProgress != nullptr;
}

PlanningProgress::State PlanningProgress::current() {
    return openProgress != nullptr ? openProgress->state_ : State();
}

void PlanningProgress::beat() {
    if (inListener_ || !listener_ || ++beats_ < kBeatsPerClockRead) {
        return;
    }
    beats_ = 0;
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < interval_) {
        return;
    }
    inListener_ = true;
    struct Leave {
        PlanningProgress& progress;
        ~Leave() {
            progress.inListener_ = false;
            progress.last_ = std::chrono::steady_clock::now();
        }
    } leave{*this};
    listener_(state_);
}

}  // namespace quarv
