// A drawing of 1 or 5 MB imported into the editor page as the import button
// does it: the file read and parsed, the shapes added in one undo step with
// the page's follow-up work; then the project file written, as saving it
// right after would. The peak resident memory of the process is given as a
// counter: run one size per process to read it for that size.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include "bench_drawings.h"
#include "document/project_writer.h"
#include "page/drawing_import_flow.h"
#include "page/editor_page.h"
#include "peak_memory.h"

namespace quarv {
namespace {

using bench::peakResidentMb;

// A new page for every import, made and dropped outside the timing.
void importDrawing(benchmark::State& state, bool svg) {
    const qsizetype bytes = state.range(0) * 1024 * 1024;
    QTemporaryDir dir;
    const QString path =
        dir.filePath(svg ? QStringLiteral("drawing.svg") : QStringLiteral("drawing.dxf"));
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write((svg ? bench::makeSvg(bytes) : bench::makeDxf(bytes)).toUtf8());
    }
    QSettings settings(dir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat);
    std::size_t shapes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto page = std::make_unique<EditorPage>(nullptr, &settings);
        state.ResumeTiming();
        const DrawingRead read = DrawingImportFlow::readDrawingFile(path);
        page->drawingImport().addImportedShapes(read);
        shapes = page->controller().shapes().size();
        state.PauseTiming();
        page.reset();
        state.ResumeTiming();
    }
    state.counters["shapes"] = static_cast<double>(shapes);
    state.counters["peakMB"] = peakResidentMb();
    state.SetBytesProcessed(state.iterations() * bytes);
}

void BM_ImportDxfIntoPage(benchmark::State& state) {
    importDrawing(state, false);
}
BENCHMARK(BM_ImportDxfIntoPage)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

void BM_ImportSvgIntoPage(benchmark::State& state) {
    importDrawing(state, true);
}
BENCHMARK(BM_ImportSvgIntoPage)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

// The project file of the imported drawing, written to a file.
void BM_WriteImportedProject(benchmark::State& state) {
    const qsizetype bytes = state.range(0) * 1024 * 1024;
    QTemporaryDir dir;
    const QString drawing = dir.filePath(QStringLiteral("drawing.svg"));
    {
        QFile file(drawing);
        file.open(QIODevice::WriteOnly);
        file.write(bench::makeSvg(bytes).toUtf8());
    }
    QSettings settings(dir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat);
    EditorPage page(nullptr, &settings);
    page.drawingImport().addImportedShapes(DrawingImportFlow::readDrawingFile(drawing));
    const QString project = dir.filePath(QStringLiteral("drawing.quarv"));
    for (auto _ : state) {
        QFile file(project);
        file.open(QIODevice::WriteOnly);
        writeProjectFile(page.controller().document, page.controller().view,
                         [&file](std::string_view part) {
                             file.write(part.data(), static_cast<qint64>(part.size()));
                         });
    }
    state.counters["peakMB"] = peakResidentMb();
}
BENCHMARK(BM_WriteImportedProject)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quarv
