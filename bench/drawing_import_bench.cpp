// Reading large drawings: a 5 MB DXF and a 5 MB SVG, made here, read by the
// readers the import button uses.

#include <benchmark/benchmark.h>

#include <QString>

#include "bench_drawings.h"
#include "dxf/dxf_importer.h"
#include "svg/svg_importer.h"

namespace quarv {
namespace {

constexpr qsizetype kTargetBytes = 5 * 1024 * 1024;

void BM_ImportDxf5MB(benchmark::State& state) {
    const QString text = bench::makeDxf(kTargetBytes);
    std::size_t shapes = 0;
    for (auto _ : state) {
        shapes = DxfImporter().import(text).size();
        benchmark::DoNotOptimize(shapes);
    }
    state.counters["shapes"] = static_cast<double>(shapes);
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_ImportDxf5MB)->Unit(benchmark::kMillisecond);

void BM_ImportSvg5MB(benchmark::State& state) {
    const QString text = bench::makeSvg(kTargetBytes);
    std::size_t shapes = 0;
    for (auto _ : state) {
        shapes = SvgImporter().import(text).size();
        benchmark::DoNotOptimize(shapes);
    }
    state.counters["shapes"] = static_cast<double>(shapes);
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_ImportSvg5MB)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quarv
