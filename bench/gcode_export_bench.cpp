// Time to write the G-code of a realistic job of 200 mixed shapes, reported
// per shape: the profile builder, clearance clipping, ordering, link tests,
// arc programs, glyph outlines and the text output.

#include <benchmark/benchmark.h>

#include "assets/runtime_assets.h"
#include "bench_jobs.h"
#include "cam/gcode_exporter.h"
#include "document/editor_controller.h"
#include "document/project_gcode_programs.h"
#include "document/project_writer.h"
#include "shapes/circle_item.h"
#include "shapes/line_item.h"
#include "shapes/path_item.h"
#include "shapes/rect_item.h"
#include "shapes/text_font_library.h"
#include "shapes/text_item.h"

namespace quarv {
namespace {

using bench::mixedJob;

constexpr int kShapeCount = 200;

// The library registers the build's fonts; fontFor reads the one it is asked for.
bool loadFonts() {
    TextFontLibrary::setAssetsDirectory(QStringLiteral(QUARV_BUILD_ASSETS_DIR));
    TextFontLibrary::ensureInitialized();
    return TextFontLibrary::fontFor(TextVectorFont::robotoRegular) != nullptr;
}

void BM_ExportMixedJob(benchmark::State& state) {
    if (!loadFonts()) {
        state.SkipWithError("roboto-regular.ttf is not in the build's assets");
        return;
    }
    const ShapeList job = mixedJob();
    ToolpathPlanner planner;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string program = exportProgram(planner, job, job, QPointF(0, 420)).gcode;
        bytes = program.size();
        benchmark::DoNotOptimize(program.data());
    }
    state.counters["per_shape"] = benchmark::Counter(
        kShapeCount, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["program_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ExportMixedJob)->Unit(benchmark::kMillisecond);

void BM_ToolpathPreviewMixedJob(benchmark::State& state) {
    if (!loadFonts()) {
        state.SkipWithError("roboto-regular.ttf is not in the build's assets");
        return;
    }
    const ShapeList job = mixedJob();
    ToolpathPlanner planner;
    for (auto _ : state) {
        benchmark::DoNotOptimize(planner.buildToolpathPreview(job, job, nullptr));
    }
    state.counters["per_shape"] = benchmark::Counter(
        kShapeCount, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ToolpathPreviewMixedJob)->Unit(benchmark::kMillisecond);

// One rounded closed path cut outside in four passes: the ordering of its
// contours tests every link between them against the outline.
void BM_ExportRoundedFivePointPath(benchmark::State& state) {
    const ShapePtr path = bench::roundedFivePointPath();
    ToolpathPlanner planner;
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes = exportProgram(planner, {path}, {path}, QPointF()).gcode.size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["program_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ExportRoundedFivePointPath)->Unit(benchmark::kMillisecond);

// The programs of a saved project of `count` mixed shapes on one plateau, as
// the command-line export tool writes them (read, order, export): the time
// per shape should stay flat from 50 to 3200 shapes.
void BM_ExportProjectThroughTool(benchmark::State& state) {
    loadRuntimeAssetsNow(findRuntimeAssetsDirectory(QStringLiteral(QUARV_BUILD_ASSETS_DIR)));
    const auto count = static_cast<int>(state.range(0));
    EditorController controller;
    const PlateauPtr plateau = controller.document.foamPlateaus[0];
    plateau->size = QSizeF(820, 20 + 40 * ((count + 19) / 20));
    plateau->shapes = mixedJob(count);
    for (const ShapePtr& shape : plateau->shapes) {
        controller.document.executionOrderShapeIds.push_back(shape->id());
    }
    const QByteArray bytes = QByteArray::fromStdString(
        encodeProjectFile(serializeProject(controller.document, controller.view)));
    std::size_t programBytes = 0;
    for (auto _ : state) {
        programBytes = 0;
        for (const PlateauProgram& program : exportProjectPrograms(bytes)) {
            programBytes += program.program ? program.program->size() : 0;
        }
        benchmark::DoNotOptimize(programBytes);
    }
    state.counters["per_shape"] = benchmark::Counter(
        count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["program_bytes"] = static_cast<double>(programBytes);
}
BENCHMARK(BM_ExportProjectThroughTool)
    ->Arg(50)
    ->Arg(200)
    ->Arg(800)
    ->Arg(3200)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quarv
