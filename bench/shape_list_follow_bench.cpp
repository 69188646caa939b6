// Following a long shape list to its next version, as the canvas frame and
// the execution order do at every notification: after a click that brings a
// shape to the top, after an undo that reads one shape anew, and with the
// list unchanged. The argument is the number of shapes; the changed shape
// stands in the middle of the list.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "shapes/rect_item.h"
#include "shapes/shape_item.h"

namespace quarv {
namespace {

ShapeList rectangles(int count) {
    ShapeList shapes;
    shapes.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        shapes.push_back(
            std::make_shared<RectItem>(QStringLiteral("rect_%1").arg(i), QPointF(i, 0), 1, 1));
    }
    return shapes;
}

// Follows `held` to `now` and back, each iteration, so that the list held
// is a copy of the one before as on the page.
void followBackAndForth(benchmark::State& state, const ShapeList& before, const ShapeList& after) {
    ShapeList held = before;
    for (auto _ : state) {
        held = followShapeList(std::move(held), after);
        held = followShapeList(std::move(held), before);
        benchmark::DoNotOptimize(held.data());
    }
    state.SetItemsProcessed(state.iterations() * 2);
}

void BM_FollowShapeBroughtToTheTop(benchmark::State& state) {
    const ShapeList before = rectangles(static_cast<int>(state.range(0)));
    ShapeList after = before;
    const auto middle = after.begin() + static_cast<std::ptrdiff_t>(after.size() / 2);
    std::rotate(middle, middle + 1, after.end());
    followBackAndForth(state, before, after);
}

void BM_FollowShapeReadAnew(benchmark::State& state) {
    const ShapeList before = rectangles(static_cast<int>(state.range(0)));
    ShapeList after = before;
    after[after.size() / 2] =
        std::make_shared<RectItem>(QStringLiteral("rect_new"), QPointF(), 1, 1);
    followBackAndForth(state, before, after);
}

void BM_FollowSameList(benchmark::State& state) {
    const ShapeList before = rectangles(static_cast<int>(state.range(0)));
    followBackAndForth(state, before, before);
}

BENCHMARK(BM_FollowShapeBroughtToTheTop)->Arg(6000)->Arg(30000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FollowShapeReadAnew)->Arg(6000)->Arg(30000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FollowSameList)->Arg(6000)->Arg(30000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quarv
