// The auto-merge of the points of two dense paths, 8000 points each, at the
// largest merge distance (1000 mm): every point lies within reach of every
// point of the other path, so all of them form one cluster.

#include <benchmark/benchmark.h>

#include "bench_page.h"
#include "document/editor_controller.h"
#include "document/undo_history.h"
#include "page/contour_commands.h"
#include "shapes/path_item.h"

namespace {

using namespace quarv;

std::shared_ptr<PathItem> densePath(const QString& id, double y, int count) {
    std::vector<QPointF> points;
    for (int i = 0; i < count; ++i) {
        points.push_back({0.1 * i, y + (i % 2) * 0.05});
    }
    return PathItem::fromWorldPoints(id, points, false);
}

void BM_AutoMergeTwoDensePaths(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    bench::PageDocument doc;
    EditorController& controller = doc.controller;
    UndoHistory history([] { return std::string(); }, [](const Json&) {});
    ContourCommands commands(doc.context(history), [] {});
    commands.setAutoMergeDistanceMm(static_cast<double>(state.range(1)));
    for (auto _ : state) {
        state.PauseTiming();
        const auto a = densePath("path_0001", 0, count);
        const auto b = densePath("path_0002", 5, count);
        controller.shapes() = {a, b};
        controller.view.selection = {a, b};
        state.ResumeTiming();
        commands.autoMergeSelectedPathPoints();
        benchmark::DoNotOptimize(controller.shapes().size());
    }
}
BENCHMARK(BM_AutoMergeTwoDensePaths)
    ->Args({8000, 1000})
    ->Args({8000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
