#pragma once

#include <chrono>
#include <cstddef>
#include <functional>

namespace quarv {

class ShapeItem;

// Thrown through the planning when the user stops it. Not a std::exception,
// so that the per-shape handlers that turn a shape's failure into its
// message let it pass: it ends the whole task (an export), or the one shape
// being planned (a preview, which says so).
struct PlanningCancelled {};

// How far a long planning task is, for the window to show while it waits.
// All planning runs on the interface thread: a task opens one
// PlanningProgress for as long as it runs, the planning reports where it
// stands (`step`) and beats (`pulse`, from every charge of its budget), and
// at most every `interval` the listener gets to show the state, let the
// window paint and throw PlanningCancelled. Without one open on the calling
// thread, every call here does nothing.
class PlanningProgress {
  public:
    enum class Stage { planning, writing };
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
    // A beat of work: cheap enough for every unit the budget charges.
    static void pulse();
    // Whether a task with its progress runs on this thread; where it stands.
    static bool running();
    static State current();

  private:
    void beat();

    std::function<void(const State&)> listener_;
    std::chrono::steady_clock::duration interval_;
    std::chrono::steady_clock::time_point last_;
    State state_;
    unsigned beats_ = 0;
    bool inListener_ = false;
    PlanningProgress* outer_ = nullptr;
};

}  // namespace quarv
