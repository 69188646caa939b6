// Time to write the G-code of a realistic job of 200 mixed shapes, reported
// per shape: the profile builder, clearance clipping, ordering, link tests
// and the text output.

#include <benchmark/benchmark.h>

#include "cam/gcode_exporter.h"
#include "shapes/circle_item.h"
#include "shapes/line_item.h"
#include "shapes/rect_item.h"

namespace quarv {
namespace {

constexpr int kShapeCount = 200;

void setMilling(ShapeItem& shape, CutArea area) {
    MachiningSettings& m = shape.machining;
    m.toolDiameterMm = 3.175;
    m.depthMm = 6;
    m.passDepthMm = 2;
    m.area = area;
}

// A 20 x 10 grid of rectangles (some rounded, some outside), circles and
// lines, every fourth profile with two tabs.
ShapeList mixedJob() {
    ShapeList job;
    for (int i = 0; i < kShapeCount; ++i) {
        const QPointF centre(20 + (i % 20) * 40, 20 + (i / 20) * 40);
        const CutArea area = (i / 3) % 2 == 0 ? CutArea::contour : CutArea::contourOutside;
        ShapePtr shape;
        switch (i % 3) {
            case 0:
                shape = std::make_shared<RectItem>(QString("rect_%1").arg(i), centre, 30, 20,
                                                   i % 2 == 0 ? 0 : 4, (i * 7) % 90);
                break;
            case 1:
                shape = std::make_shared<CircleItem>(QString("circle_%1").arg(i), centre, 12);
                break;
            default:
                shape = LineItem::fromWorldPoints(QString("line_%1").arg(i),
                                                  centre - QPointF(15, 5), centre + QPointF(15, 5));
                break;
        }
        setMilling(*shape, area);
        if (i % 4 == 0 && i % 3 != 2) {
            shape->machining.contourTabsMm = {centre + QPointF(0, -9), centre + QPointF(0, 9)};
        }
        job.push_back(std::move(shape));
    }
    return job;
}

void BM_ExportMixedJob(benchmark::State& state) {
    const ShapeList job = mixedJob();
    GCodeExporter exporter;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string program = exporter.exportProgram(job, job, QPointF(0, 420));
        bytes = program.size();
        benchmark::DoNotOptimize(program.data());
    }
    state.counters["per_shape"] = benchmark::Counter(
        kShapeCount, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["program_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ExportMixedJob)->Unit(benchmark::kMillisecond);

void BM_ToolpathPreviewMixedJob(benchmark::State& state) {
    const ShapeList job = mixedJob();
    GCodeExporter exporter;
    for (auto _ : state) {
        benchmark::DoNotOptimize(exporter.buildToolpathPreview(job, job, nullptr));
    }
    state.counters["per_shape"] = benchmark::Counter(
        kShapeCount, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ToolpathPreviewMixedJob)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quarv
