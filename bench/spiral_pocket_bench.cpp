// The spiral-out fill of a circular pocket, 6 mm tool, by the circle's
// diameter in millimetres: the rings and their chaining alone, without the
// clipping and the G-code writing of the export. The work should grow with
// the points written, so the time per output point stays level.

#include <benchmark/benchmark.h>

#include "cam/gcode_exporter.h"
#include "cam/spiral_pocket.h"
#include "shapes/circle_item.h"

namespace {

using namespace quarv;

void BM_CircleSpiralPocketFill(benchmark::State& state) {
    const double radius = static_cast<double>(state.range(0)) / 2;
    CircleItem circle("circle_0001", QPointF(radius, radius), radius);
    MachiningSettings& m = circle.machining;
    m.area = CutArea::pocket;
    m.toolDiameterMm = 6;
    m.pocketStrategy = PocketStrategy::spiralOut;
    const auto polygons = ToolpathPlanner().shapeToClosedPolygons(circle);
    const DerivedMachiningValues v = DerivedMachiningValues::from(m);
    ToolpathContours spiral;
    for (auto _ : state) {
        spiral = spiralPocketFill(polygons.front(), false, &circle, v.pocketOffset, v.stepover);
        benchmark::DoNotOptimize(spiral.data());
    }
    std::size_t points = 0;
    for (const AnnotatedPolylineContour& contour : spiral) {
        points += contour.points.size();
    }
    state.counters["outline"] = static_cast<double>(polygons.front().size());
    state.counters["points"] = static_cast<double>(points);
    state.counters["per_point"] = benchmark::Counter(
        static_cast<double>(points),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CircleSpiralPocketFill)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
