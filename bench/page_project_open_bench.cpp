// A user's opening of a large project: a drawing of closed 8-point paths or of
// lines imported and saved through the page's own buttons once, then opened
// again with the Open button's code (everything after its dialog) on a page
// shown as the window shows it. The argument is the thousands of shapes; the
// time per shape should stay flat. The peak resident memory of the process is
// given as a counter: run one size per process (--benchmark_filter=.../100/)
// to read it for that size.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <memory>

#include "drawing_road.h"
#include "peak_memory.h"

namespace quarv {
namespace {

using bench::peakResidentMb;

// A DXF of `count` closed polylines of eight points (with `paths`) or of `count`
// lines, laid out in rows.
QByteArray makeDxf(std::int64_t count, bool paths) {
    QByteArray text = "0\nSECTION\n2\nENTITIES\n";
    for (std::int64_t i = 0; i < count; ++i) {
        const double x = static_cast<double>(i % 300) * 4.0;
        const double y = static_cast<double>(i / 300) * 4.0;
        if (!paths) {
            text += "0\nLINE\n8\n0\n10\n" + QByteArray::number(x) + "\n20\n" +
                    QByteArray::number(y) + "\n11\n" + QByteArray::number(x + 3) + "\n21\n" +
                    QByteArray::number(y + 2) + "\n";
            continue;
        }
        text += "0\nLWPOLYLINE\n8\n0\n90\n8\n70\n1\n";
        for (int k = 0; k < 8; ++k) {
            const double angle = 2 * M_PI * k / 8;
            text += "10\n" + QByteArray::number(x + 1.5 * std::cos(angle)) + "\n20\n" +
                    QByteArray::number(y + 1.5 * std::sin(angle)) + "\n";
        }
    }
    return text + "0\nENDSEC\n0\nEOF\n";
}

void openProject(benchmark::State& state, bool paths) {
    const std::int64_t count = state.range(0) * 1000;
    QTemporaryDir dir;
    const QString drawing = dir.filePath(QStringLiteral("drawing.dxf"));
    {
        QFile file(drawing);
        file.open(QIODevice::WriteOnly);
        file.write(makeDxf(count, paths));
    }
    const QString project = dir.filePath(QStringLiteral("drawing.quarv"));
    {
        bench::DrawingRoad road;
        road.add(bench::DrawingRoad::read(drawing));
        if (const std::optional<QString> refused = road.save(project)) {
            state.SkipWithError(refused->toStdString().c_str());
            return;
        }
    }
    std::size_t shapes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto road = std::make_unique<bench::DrawingRoad>();
        state.ResumeTiming();
        const std::optional<QString> said = road->open(project);
        state.PauseTiming();
        shapes = road->page.controller().allShapes().size();
        if (!said || !said->startsWith(QStringLiteral("Project loaded"))) {
            state.SkipWithError("the project did not open");
            break;
        }
        road.reset();
        state.ResumeTiming();
    }
    state.counters["shapes"] = static_cast<double>(shapes);
    state.counters["fileMB"] = static_cast<double>(QFileInfo(project).size()) / (1 << 20);
    state.counters["peakMB"] = peakResidentMb();
}

void BM_OpenProjectOfClosedPaths(benchmark::State& state) {
    openProject(state, true);
}
BENCHMARK(BM_OpenProjectOfClosedPaths)
    ->Arg(10)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(2);

void BM_OpenProjectOfLines(benchmark::State& state) {
    openProject(state, false);
}
BENCHMARK(BM_OpenProjectOfLines)
    ->Arg(10)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(2);

}  // namespace
}  // namespace quarv
