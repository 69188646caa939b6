// Sampling the outline of a long smoothed path: what the toolpath builder,
// the joiner and the canvas hit test do with traced contours.

#include <benchmark/benchmark.h>

#include <cmath>

#include "shapes/path_item.h"
#include "utils/math.h"

namespace {

// A traced outline of 2000 points: a wavy ring about 300 mm across.
quarv::PathItem tracedRing(int count) {
    std::vector<QPointF> points;
    points.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const double a = 2 * quarv::kPi * i / count;
        const double r = 150 + 12 * std::sin(9 * a) + 0.2 * std::sin(37.0 * i);
        points.emplace_back(r * std::cos(a), r * std::sin(a));
    }
    quarv::PathItemOptions options;
    options.useBezierInterpolation = true;
    return quarv::PathItem("path_0001", QPointF(200, 200), std::move(points), true, options);
}

void BM_BezierPathOutlinePolylines(benchmark::State& state) {
    const quarv::PathItem path = tracedRing(static_cast<int>(state.range(0)));
    std::size_t points = 0;
    for (auto _ : state) {
        const auto polylines = path.outlinePolylines(0.6);
        points = polylines.empty() ? 0 : polylines.front().points.size();
        benchmark::DoNotOptimize(polylines.data());
    }
    state.counters["points"] = static_cast<double>(points);
}
BENCHMARK(BM_BezierPathOutlinePolylines)->Arg(2000)->Unit(benchmark::kMillisecond);

// One move of the inspector's strength slider on the same traced ring; the
// argument is the method's position in PathSimplificationAlgorithm.
void BM_ApplySimplification(benchmark::State& state) {
    quarv::PathItem path = tracedRing(2000);
    path.setSimplificationAlgorithm(
        static_cast<quarv::PathSimplificationAlgorithm>(state.range(0)));
    for (auto _ : state) {
        path.applySimplification(60, 4);
        benchmark::DoNotOptimize(path.pointCount());
    }
    state.SetLabel(quarv::toString(path.simplificationAlgorithm()).toStdString());
    state.counters["points"] = path.pointCount();
}
BENCHMARK(BM_ApplySimplification)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace

// The bounds of an imported polyline of straight runs, as the canvas and the
// import ask for them: a bulged DXF polyline sampled every 0.75 mm gives
// hundreds of thousands of points. The argument is the point count.
void BM_WorldBoundsOfSampledPolyline(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    std::vector<QPointF> points;
    points.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const double a = quarv::kPi * i / count;
        points.emplace_back(60000 * std::cos(a), 60000 * std::sin(a));
    }
    const quarv::PathItem path("path_0001", QPointF(0, 0), std::move(points), false);
    for (auto _ : state) {
        benchmark::DoNotOptimize(path.worldBounds());
    }
}
BENCHMARK(BM_WorldBoundsOfSampledPolyline)->Arg(2000)->Arg(500000)->Unit(benchmark::kMillisecond);
