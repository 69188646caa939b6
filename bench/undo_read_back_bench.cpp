// Undo and redo of one click on a long plateau, through the snapshots the
// page takes and their read-back over the document, without the page: a
// click brings a shape to the top of its list, and a delete takes one away.
// The argument is the number of shapes; the shape stands in the middle of
// the list, and the execution order lists every shape. Each iteration times
// the undo and the redo of the same step.
#include <benchmark/benchmark.h>

#include <QSettings>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <memory>

#include "document/editor_controller.h"
#include "document/execution_order.h"
#include "document/history_snapshot_encoder.h"
#include "document/project_reader.h"
#include "document/tool_library.h"
#include "document/undo_history.h"
#include "shapes/rect_item.h"

namespace quarv {
namespace {

// The controller, its reader and its history, wired as the page wires them:
// every notification records a step, and undo reads a step back through
// the snapshots.
struct HistoryOfAPlateau {
    explicit HistoryOfAPlateau(int count)
        : settings(dir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat),
          store(settings),
          tools(controller, store),
          reader(controller, tools),
          snapshots(reader),
          history(snapshots) {
        ShapeList& shapes = controller.document.foamPlateaus[0]->shapes;
        for (int i = 0; i < count; ++i) {
            shapes.push_back(std::make_shared<RectItem>(QStringLiteral("rect_%1").arg(i),
                                                        QPointF(i % 400, i / 400), 1, 1));
        }
        syncExecutionOrderWithShapes(controller);
        controller.addListener([this] { history.recordHistoryChangeIfNeeded(); });
        controller.refresh();
        history.resetHistory();
    }

    ShapeList& shapes() { return controller.document.foamPlateaus[0]->shapes; }

    QTemporaryDir dir;
    QSettings settings;
    EditorController controller;
    ToolLibraryStore store;
    ToolLibrary tools;
    ProjectReader reader;
    ControllerSnapshots snapshots;
    UndoHistory history;
};

// Makes the step once, then undoes and redoes it each iteration.
template <class Edit>
void undoAndRedo(benchmark::State& state, Edit edit) {
    HistoryOfAPlateau plateau(static_cast<int>(state.range(0)));
    edit(plateau);
    using Clock = std::chrono::steady_clock;
    double undoMs = 0;
    double redoMs = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        plateau.history.undo();
        const auto undone = Clock::now();
        plateau.history.redo();
        const auto redone = Clock::now();
        undoMs += std::chrono::duration<double, std::milli>(undone - start).count();
        redoMs += std::chrono::duration<double, std::milli>(redone - undone).count();
        state.SetIterationTime(std::chrono::duration<double>(redone - start).count());
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["undoMs"] = undoMs / n;
    state.counters["redoMs"] = redoMs / n;
}

void BM_UndoRedoOfShapeBroughtToTheTop(benchmark::State& state) {
    undoAndRedo(state, [](HistoryOfAPlateau& plateau) {
        ShapeList& shapes = plateau.shapes();
        const auto middle = shapes.begin() + static_cast<std::ptrdiff_t>(shapes.size() / 2);
        std::rotate(middle, middle + 1, shapes.end());
        plateau.controller.refresh();
    });
}

void BM_UndoRedoOfShapeDeleted(benchmark::State& state) {
    undoAndRedo(state, [](HistoryOfAPlateau& plateau) {
        ShapeList& shapes = plateau.shapes();
        const auto middle = shapes.begin() + static_cast<std::ptrdiff_t>(shapes.size() / 2);
        std::vector<QString>& order = plateau.controller.document.executionOrderShapeIds;
        order.erase(std::find(order.begin(), order.end(), (*middle)->id()));
        shapes.erase(middle);
        plateau.controller.refresh();
    });
}

BENCHMARK(BM_UndoRedoOfShapeBroughtToTheTop)
    ->Arg(6000)
    ->Arg(30000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UndoRedoOfShapeDeleted)
    ->Arg(6000)
    ->Arg(30000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quarv
