// What a command-line tool pays before its first program: the runtime assets
// started as every entry point starts them (the font library pointed at the
// build's assets), then the G-code of a job. A job without text should not pay
// for the fonts; a job with one text pays for the one font it is set in.

#include <benchmark/benchmark.h>

#include "bench_jobs.h"
#include "cam/gcode_exporter.h"
#include "shapes/text_font_library.h"
#include "shapes/text_item.h"

namespace quarv {
namespace {

// A fresh process's font library: forgotten, then started again from the
// build's assets (without an application object nothing waits for an event
// loop).
void startFontsAsAFreshProcess() {
    TextFontLibrary::resetForTesting();
    TextFontLibrary::setAssetsDirectory(QStringLiteral(QUARV_BUILD_ASSETS_DIR));
    TextFontLibrary::ensureInitialized();
}

void runStartUpThenExport(benchmark::State& state, const ShapeList& job) {
    ToolpathPlanner planner;
    std::size_t bytes = 0;
    for (auto _ : state) {
        startFontsAsAFreshProcess();
        const std::string program = exportProgram(planner, job, job, QPointF(0, 420)).gcode;
        bytes = program.size();
        benchmark::DoNotOptimize(program.data());
    }
    state.counters["program_bytes"] = static_cast<double>(bytes);
}

// One rounded path cut outside in four passes: no text anywhere.
void BM_ToolStartUpThenExportJobWithoutText(benchmark::State& state) {
    runStartUpThenExport(state, {bench::roundedFivePointPath()});
}
BENCHMARK(BM_ToolStartUpThenExportJobWithoutText)->Unit(benchmark::kMillisecond);

// The same path and one Roboto word beside it.
void BM_ToolStartUpThenExportJobWithOneText(benchmark::State& state) {
    auto text =
        std::make_shared<TextItem>(QStringLiteral("text_0001"), QPointF(60, 120),
                                   QStringLiteral("Foam"), 12, TextVectorFont::robotoRegular);
    bench::setMilling(*text, CutArea::contourOutside);
    runStartUpThenExport(state, {bench::roundedFivePointPath(), text});
}
BENCHMARK(BM_ToolStartUpThenExportJobWithOneText)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quarv
