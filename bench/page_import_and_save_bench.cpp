// A user's whole road with a drawing: the file imported into the editor page
// with the import button's code, then the project saved to a file with the
// Save button's code (everything after the dialogs). The size in MB is the
// argument; the time per MB should stay flat from 1 to 20 MB. The peak
// resident memory of the process is given as a counter: run one size per
// process (--benchmark_filter=.../5$) to read it for that size.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <memory>

#include "bench_drawings.h"
#include "page/drawing_import_flow.h"
#include "page/editor_page.h"
#include "page/project_file_flows.h"
#include "peak_memory.h"

namespace quarv {
namespace {

using bench::peakResidentMb;

// A new page for every round, made and dropped outside the timing.
void importAndSave(benchmark::State& state, const QString& fileName,
                   QString (*makeDrawing)(qsizetype)) {
    const qsizetype bytes = state.range(0) * 1024 * 1024;
    QTemporaryDir dir;
    const QString drawing = dir.filePath(fileName);
    {
        QFile file(drawing);
        file.open(QIODevice::WriteOnly);
        file.write(makeDrawing(bytes).toUtf8());
    }
    const QString project = dir.filePath(QStringLiteral("drawing.quarv"));
    QSettings settings(dir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat);
    std::size_t shapes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto page = std::make_unique<EditorPage>(nullptr, &settings);
        state.ResumeTiming();
        page->drawingImport().addImportedShapes(DrawingImportFlow::readDrawingFile(drawing));
        if (!page->projectFlows().saveProjectTo(project)) {
            state.SkipWithError("the project was not saved");
            break;
        }
        state.PauseTiming();
        shapes = page->controller().shapes().size();
        page.reset();
        state.ResumeTiming();
    }
    state.counters["shapes"] = static_cast<double>(shapes);
    state.counters["peakMB"] = peakResidentMb();
    state.SetBytesProcessed(state.iterations() * bytes);
}

void BM_ImportAndSaveSvgOfSmallPaths(benchmark::State& state) {
    importAndSave(state, QStringLiteral("drawing.svg"), bench::makeSvgOfSmallPaths);
}
BENCHMARK(BM_ImportAndSaveSvgOfSmallPaths)
    ->Arg(1)
    ->Arg(5)
    ->Arg(20)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

void BM_ImportAndSaveDxf(benchmark::State& state) {
    importAndSave(state, QStringLiteral("drawing.dxf"), bench::makeDxf);
}
BENCHMARK(BM_ImportAndSaveDxf)
    ->Arg(1)
    ->Arg(5)
    ->Arg(20)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace
}  // namespace quarv
