// The canvas hit-tests every shape under the pointer on each move, sampling
// the whole outline each time; these measure that path at a close zoom (small
// tolerance, dense samples) and a far one.
#include <benchmark/benchmark.h>

#include "shapes/rect_item.h"
#include "utils/geo_utils.h"

namespace quarv {
namespace {

// A 400 x 250 mm rounded panel turned by 15 degrees: about 1.2 m of outline.
const RectItem& panel() {
    static const RectItem rect("rect_0001", QPointF(300, 200), 400, 250, 20, 15);
    return rect;
}

void BM_HitTestOutlineMiss(benchmark::State& state) {
    const double tolerance = static_cast<double>(state.range(0)) / 10;
    const QPointF inside(300, 200);  // a miss walks every sample
    for (auto _ : state) {
        benchmark::DoNotOptimize(panel().hitTestOutline(inside, tolerance));
    }
}
BENCHMARK(BM_HitTestOutlineMiss)->Arg(5)->Arg(30)->Arg(200);

void BM_OutlinePolylinesMachiningStep(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(panel().outlinePolylines(0.6));
    }
}
BENCHMARK(BM_OutlinePolylinesMachiningStep);

}  // namespace
}  // namespace quarv
