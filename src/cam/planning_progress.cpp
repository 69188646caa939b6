#include "cam/planning_progress.h"

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>

namespace quarv {
namespace {

thread_local PlanningProgress* openProgress = nullptr;

// The clock is read once every so many beats: a beat is a budget charge,
// which may come a few hundred nanoseconds apart.
constexpr unsigned kBeatsPerClockRead = 16;

// The threads of the works run aside: how many run, under one lock. Never
// destroyed, as a thread may end while the process does.
struct AsideThreads {
    std::mutex mutex;
    std::condition_variable ended;
    int running = 0;
};

AsideThreads& asideThreads() {
    static auto* const threads = new AsideThreads;
    return *threads;
}

}  // namespace

void PlanningProgress::startAside(std::function<void()> run) {
    AsideThreads& threads = asideThreads();
    static const bool exitWaits = [] {
        std::atexit([] { waitForWorkAside(); });
        return true;
    }();
    (void)exitWaits;
    std::unique_lock lock(threads.mutex);
    while (!threads.ended.wait_for(lock, std::chrono::milliseconds(10),
                                   [&] { return threads.running < kMostAside; })) {
        lock.unlock();
        waitBeat();  // may throw PlanningCancelled: `run` never starts
        lock.lock();
    }
    ++threads.running;
    lock.unlock();
    try {
        std::thread([&threads, run = std::move(run)]() mutable {
            run();
            // What the work held is gone before it counts as ended.
            run = nullptr;
            const std::lock_guard ended(threads.mutex);
            --threads.running;
            threads.ended.notify_all();
        }).detach();
    } catch (...) {
        const std::lock_guard ended(threads.mutex);
        --threads.running;
        threads.ended.notify_all();
        throw;
    }
}

void PlanningProgress::waitForWorkAside() {
    AsideThreads& threads = asideThreads();
    std::unique_lock lock(threads.mutex);
    threads.ended.wait(lock, [&] { return threads.running == 0; });
}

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
