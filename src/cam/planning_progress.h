#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace quarv {

class ShapeItem;

// Thrown through the planning when the user stops it. Not a std::exception,
// so that the per-shape handlers that turn a shape's failure into its
// message let it pass: it ends the whole task (an export), or the one shape
// being planned (a preview, which says so).
struct PlanningCancelled {};

// How far a long planning task is, for the window to show while it waits.
// A task opens one PlanningProgress for as long as it runs, on the thread
// that runs it (the interface thread, in the window), the planning reports
// where it stands (`step`) and beats (`pulse`, from every charge of its
// budget), and at most every `interval` the listener gets to show the state,
// let the window paint and throw PlanningCancelled. Without one open on the
// calling thread, every call here does nothing.
//
// Thread rules: a progress belongs to the thread that opened it (it is
// found through a thread-local pointer) and is touched by that thread
// alone. One piece of the planning may run on a thread of its own
// (runAside): it owns what it touches, copies moved onto it, and reaches
// nothing of the task's but the outcome it hands back under its lock. At
// most kMostAside such threads run at once, stopped ones included, and the
// program's exit waits for them.
class PlanningProgress {
  public:
    // `reading`: a file read in parts (an opening), `index` of `count` the
    // share read, with no shape. `importing`: a drawing read (an import),
    // `index` of `count` the share of its text read, with no shape.
    enum class Stage { planning, writing, reading, importing };
    struct State {
        Stage stage = Stage::planning;
        // Shape `index` of `count` is the one being planned (or written).
        std::size_t index = 0;
        std::size_t count = 0;
        const ShapeItem* shape = nullptr;
    };

    // `listener` may throw PlanningCancelled; it is never called from inside
    // itself.
    explicit PlanningProgress(std::function<void(const State&)> listener,
                              std::chrono::milliseconds interval = std::chrono::milliseconds(40));
    ~PlanningProgress();
    PlanningProgress(const PlanningProgress&) = delete;
    PlanningProgress& operator=(const PlanningProgress&) = delete;

    // Shape `index` of `count` starts; the listener hears of it when it is
    // due.
    static void step(Stage stage, std::size_t index, std::size_t count, const ShapeItem& shape);
    // `index` of `count` of a task without shapes is done (see `reading`);
    // the clock is read at once.
    static void share(Stage stage, std::size_t index, std::size_t count);
    // A beat of work: cheap enough for every unit the budget charges.
    static void pulse();
    // A beat that reads the clock at once: for this thread waiting on work
    // done aside (see runAside), where beats come a few milliseconds apart.
    static void waitBeat();
    // Runs `work` and returns what it gives (or throws what it throws). With
    // a task's progress open on this thread, `work` runs on a thread of its
    // own while this one beats, so that the window paints and a Cancel is
    // heard while one long computation runs. `work` must then touch nothing
    // but what it owns (it is moved onto that thread): when the task is
    // cancelled meanwhile, PlanningCancelled is thrown at once and the work
    // ends alone, its result dropped.
    template <typename Work>
    static auto runAside(Work work) -> decltype(work());
    // Whether a task with its progress runs on this thread; where it stands.
    static bool running();
    static State current();

    // Works run aside that may run at once, those stopped and still
    // running included: a new one waits, beating, for one of them to end.
    static constexpr int kMostAside = 2;
    // Waits until every work run aside has ended, stopped ones included.
    // The program's exit waits for them the same way (the first work run
    // aside asks for it), so none runs on while the process ends.
    static void waitForWorkAside();

  private:
    void beat();
    // Runs `run` on a thread of its own once fewer than kMostAside work
    // aside, beating while it waits (which may throw PlanningCancelled,
    // `run` then never running).
    static void startAside(std::function<void()> run);

    std::function<void(const State&)> listener_;
    std::chrono::steady_clock::duration interval_;
    std::chrono::steady_clock::time_point last_;
    State state_;
    unsigned beats_ = 0;
    bool inListener_ = false;
    PlanningProgress* outer_ = nullptr;
};

template <typename Work>
auto PlanningProgress::runAside(Work work) -> decltype(work()) {
    using Result = decltype(work());
    if (!running()) {
        return work();
    }
    // Shared by the two threads: the worker may outlive this call.
    struct Outcome {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
        std::optional<Result> result;
        std::exception_ptr error;
    };
    const auto outcome = std::make_shared<Outcome>();
    // Held by a shared pointer, so that work that moves only still makes a
    // std::function; dropped on the worker as it ends.
    auto task = std::make_shared<Work>(std::move(work));
    startAside([outcome, task]() mutable {
        std::optional<Result> result;
        std::exception_ptr error;
        try {
            result.emplace((*task)());
        } catch (...) {
            error = std::current_exception();
        }
        task.reset();
        const std::lock_guard lock(outcome->mutex);
        outcome->result = std::move(result);
        outcome->error = error;
        outcome->done = true;
        outcome->ended.notify_one();
    });
    std::unique_lock lock(outcome->mutex);
    while (!outcome->ended.wait_for(lock, std::chrono::milliseconds(10),
                                    [&outcome] { return outcome->done; })) {
        lock.unlock();
        waitBeat();  // may throw PlanningCancelled: the worker ends alone
        lock.lock();
    }
    if (outcome->error) {
        std::rethrow_exception(outcome->error);
    }
    return std::move(*outcome->result);
}

}  // namespace quarv
