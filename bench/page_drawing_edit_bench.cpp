// The edits a user makes right after importing a drawing of many small
// closed paths (lines, cubics and arcs, each read as a path of points), on the
// shown editor page, through the page's own handlers: pointer events on the
// canvas, the Delete key, Ctrl+Z and Ctrl+Y. The argument is the number of
// paths; each edit should cost about the same at 6 000 and 30 000 paths.
//
// The time of a benchmark is its edit's; the counters give the undo and the
// redo of that edit, and the repaint after each ("...PaintMs", the events
// processed once the handler returned). The peak resident memory of the
// process is a counter too: run one size per process to read it for that
// size.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <utility>

#include "bench_drawings.h"
#include "drawing_road.h"
#include "shapes/path_item.h"

namespace quarv {
namespace {

double peakResidentMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The drawing file of `count` paths numbered from `first`, written once.
const QString& drawingFile(int count, int first) {
    static QTemporaryDir dir;
    static std::map<std::pair<int, int>, QString> files;
    QString& path = files[{count, first}];
    if (path.isEmpty()) {
        path = dir.filePath(QStringLiteral("paths_%1_%2.svg").arg(first).arg(count));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bench::makeSvgOfSmallClosedPaths(count, first).toUtf8());
    }
    return path;
}

// A file holds as many of these paths as one import reads: about 740 000
// of its 2 million points.
constexpr int kPathsPerFile = 6000;

// A shown page with the drawing imported as the Import button does it, a
// file after the other, and the window's events handled.
struct ImportedPage {
    bench::DrawingRoad road;
    explicit ImportedPage(int count) {
        for (int first = 0; first < count; first += kPathsPerFile) {
            const int paths = std::min(kPathsPerFile, count - first);
            road.add(bench::DrawingRoad::read(drawingFile(paths, first)));
        }
        QCoreApplication::processEvents();
    }
    EditorPage& page() { return road.page; }
    EditorController& controller() { return road.page.controller(); }

    // A canvas point on the outline of the `n`th shape (counted over the
    // list, wrapping).
    QPointF shapePoint(std::size_t n) {
        const ShapeList& shapes = controller().shapes();
        const ShapePtr& shape = shapes[(n * 7919) % shapes.size()];
        QPointF world = shape->position;
        if (const auto* path = dynamic_cast<const PathItem*>(shape.get())) {
            world = path->worldPointAt(0);
        }
        return world * controller().view.ppm + controller().view.pan;
    }

    static CanvasPointerEvent pointer(QPointF px, int buttons) {
        CanvasPointerEvent event;
        event.buttons = buttons;
        event.positionPx = px;
        return event;
    }
    void click(QPointF px) {
        page().onPointerDown(pointer(px, 1));
        page().onPointerUp(pointer(px, 0));
    }
    void drag(QPointF from, QPointF by) {
        page().onPointerDown(pointer(from, 1));
        page().onPointerMove(pointer(from + by / 2, 1));
        page().onPointerMove(pointer(from + by, 1));
        page().onPointerUp(pointer(from + by, 0));
    }
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        page().onKeyDown(key, modifiers);
    }
};

// The time of `step` on the page, and of the repaint after it.
struct StepTimes {
    double step = 0;
    double paint = 0;
    StepTimes& operator+=(const StepTimes& other) {
        step += other.step;
        paint += other.paint;
        return *this;
    }
};
template <typename Step>
StepTimes timed(Step step) {
    Clock::time_point start = Clock::now();
    step();
    StepTimes times;
    times.step = secondsSince(start);
    start = Clock::now();
    QCoreApplication::processEvents();
    times.paint = secondsSince(start);
    return times;
}

void addCounters(benchmark::State& state, ImportedPage& page, const StepTimes& edit,
                 const StepTimes& undo, const StepTimes& redo) {
    const auto average = [&state](double seconds) {
        return benchmark::Counter(seconds * 1000 / static_cast<double>(state.iterations()));
    };
    state.counters["editPaintMs"] = average(edit.paint);
    state.counters["undoMs"] = average(undo.step);
    state.counters["undoPaintMs"] = average(undo.paint);
    state.counters["redoMs"] = average(redo.step);
    state.counters["redoPaintMs"] = average(redo.paint);
    const ShapeList& shapes = page.controller().shapes();
    double points = 0;
    for (const ShapePtr& shape : shapes) {
        if (const auto* path = dynamic_cast<const PathItem*>(shape.get())) {
            points += path->pointCount();
        }
    }
    state.counters["shapes"] = static_cast<double>(shapes.size());
    state.counters["pointsPerShape"] =
        points / static_cast<double>(std::max<std::size_t>(1, shapes.size()));
    state.counters["peakMB"] = peakResidentMb();
}

// Runs `edit` on a page made for the benchmark, then Ctrl+Z and Ctrl+Y after
// it; `prepare` comes before, untimed. The page goes while the application
// is still there.
template <typename Prepare, typename Edit>
void runEdit(benchmark::State& state, Prepare prepare, Edit edit) {
    const auto made = std::make_unique<ImportedPage>(static_cast<int>(state.range(0)));
    ImportedPage& page = *made;
    StepTimes edits;
    StepTimes undos;
    StepTimes redos;
    std::size_t n = 0;
    for (auto _ : state) {
        ++n;
        prepare(page, n);
        const StepTimes times = timed([&] { edit(page, n); });
        state.SetIterationTime(times.step);
        edits += times;
        undos += timed([&] { page.key(Qt::Key_Z, Qt::ControlModifier); });
        redos += timed([&] { page.key(Qt::Key_Y, Qt::ControlModifier); });
    }
    addCounters(state, page, edits, undos, redos);
}

void BM_FirstClickAfterImport(benchmark::State& state) {
    StepTimes edits;
    StepTimes undos;
    StepTimes redos;
    std::unique_ptr<ImportedPage> page;
    for (auto _ : state) {
        page.reset();
        page = std::make_unique<ImportedPage>(static_cast<int>(state.range(0)));
        const QPointF px = page->shapePoint(1);
        const StepTimes times = timed([&] { page->click(px); });
        state.SetIterationTime(times.step);
        edits += times;
        undos += timed([&] { page->key(Qt::Key_Z, Qt::ControlModifier); });
        redos += timed([&] { page->key(Qt::Key_Y, Qt::ControlModifier); });
    }
    addCounters(state, *page, edits, undos, redos);
}

void BM_ClickSelectingOneShape(benchmark::State& state) {
    runEdit(
        state, [](ImportedPage&, std::size_t) {},
        [](ImportedPage& page, std::size_t n) { page.click(page.shapePoint(n)); });
}

void BM_DragOfOneShape(benchmark::State& state) {
    runEdit(
        state, [](ImportedPage& page, std::size_t n) { page.click(page.shapePoint(n)); },
        [](ImportedPage& page, std::size_t n) { page.drag(page.shapePoint(n), QPointF(9, 6)); });
}

void BM_DeleteOfOneShape(benchmark::State& state) {
    runEdit(
        state, [](ImportedPage& page, std::size_t n) { page.click(page.shapePoint(n)); },
        [](ImportedPage& page, std::size_t) { page.key(Qt::Key_Delete); });
}

// Each size in its own process keeps the peak memory of that size apart;
// the edits are few since the first click imports the drawing again for
// each, and eight of them keep the figures of steps of a few milliseconds
// steady.
#define QUARV_EDIT_BENCHMARK(name)                                                \
    BENCHMARK(name)->Arg(6000)->Arg(30000)->Iterations(8)->UseManualTime()->Unit( \
        benchmark::kMillisecond)

QUARV_EDIT_BENCHMARK(BM_FirstClickAfterImport);
QUARV_EDIT_BENCHMARK(BM_ClickSelectingOneShape);
QUARV_EDIT_BENCHMARK(BM_DragOfOneShape);
QUARV_EDIT_BENCHMARK(BM_DeleteOfOneShape);

}  // namespace
}  // namespace quarv
