// The live toolpath preview of a plateau of 500 to 8000 shapes rebuilt after
// one edit: only the edited shape is computed again; the page's other
// follow-up work (undo snapshot, inspector, sequence tiles) comes with it.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <QCoreApplication>
#include <QEvent>
#include <QSettings>
#include <QTemporaryDir>

#include "budget_jobs.h"
#include "peak_memory.h"

#include "document/history_snapshot_encoder.h"
#include "document/undo_history.h"
#include "page/editor_page.h"
#include "shapes/circle_item.h"
#include "shapes/rect_item.h"

namespace quarv {
namespace {

// Adds `count` rectangles and circles to the active plateau.
void addShapes(EditorController& c, int count) {
    for (int i = 0; i < count; ++i) {
        const QPointF centre(20 + (i % 10) * 40, 20 + (i / 10) * 30);
        ShapePtr shape = i % 2 == 0 ? ShapePtr(std::make_shared<RectItem>(
                                          QStringLiteral("rect_%1").arg(i), centre, 30, 20, 4))
                                    : ShapePtr(std::make_shared<CircleItem>(
                                          QStringLiteral("circle_%1").arg(i), centre, 11));
        shape->machining.toolDiameterMm = 3;
        c.shapes().push_back(shape);
    }
}

// A plateau of `count` shapes on a page, every shape's toolpath previewed.
struct PreviewedPage {
    explicit PreviewedPage(int count) {
        addShapes(page.controller(), count);
        page.toggleAllToolpaths();  // builds every shape once
    }

    QTemporaryDir dir;
    QSettings settings{dir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat};
    EditorPage page{nullptr, &settings};
};

void BM_PreviewRebuildAfterOneEdit(benchmark::State& state) {
    PreviewedPage fixture(static_cast<int>(state.range(0)));
    EditorController& c = fixture.page.controller();
    const ShapePtr edited = c.shapes()[57];
    double offset = 0.1;
    for (auto _ : state) {
        edited->translate(QPointF(offset, 0));
        offset = -offset;
        // The page listener rebuilds the preview through its cache.
        c.refreshShapes({edited});
    }
    benchmark::DoNotOptimize(fixture.page.effectiveToolpaths().size());
}
BENCHMARK(BM_PreviewRebuildAfterOneEdit)
    ->Arg(500)
    ->Arg(2000)
    ->Arg(8000)
    ->Unit(benchmark::kMillisecond);

// The same edit as the user makes it: the page on screen, the edited shape
// selected (its fields in the inspector) and dragged, the widgets laid out
// again where the edit asks for it. Painting is left out: it is the canvas
// frame's.
void BM_PageAfterOneEditOfASelectedShape(benchmark::State& state) {
    PreviewedPage fixture(static_cast<int>(state.range(0)));
    EditorPage& page = fixture.page;
    page.resize(1600, 1000);
    page.show();
    EditorController& c = page.controller();
    const ShapePtr edited = c.shapes()[57];
    c.select(edited);
    QCoreApplication::processEvents();
    double offset = 0.1;
    for (auto _ : state) {
        // A step of a drag of the selection, as the move gesture makes it.
        for (const ShapePtr& shape : c.view.selection) {
            shape->translate(QPointF(offset, 0));
        }
        offset = -offset;
        c.refreshShapes(c.view.selection);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    benchmark::DoNotOptimize(page.effectiveToolpaths().size());
}
BENCHMARK(BM_PageAfterOneEditOfASelectedShape)
    ->Arg(500)
    ->Arg(2000)
    ->Arg(8000)
    ->Unit(benchmark::kMillisecond);

// The undo snapshot of the shapes after one edit, as the page takes it: the
// history's snapshots of the controller, recorded by its listener.
void BM_HistorySnapshotAfterOneEdit(benchmark::State& state) {
    EditorController c;
    addShapes(c, static_cast<int>(state.range(0)));
    UndoHistory history(controllerSnapshots(c), [](const Json&) {});
    c.addListener([&history] { history.recordHistoryChangeIfNeeded(); });
    history.resetHistory();
    const ShapePtr edited = c.shapes()[57];
    double offset = 0.1;
    for (auto _ : state) {
        edited->translate(QPointF(offset, 0));
        offset = -offset;
        c.refreshShapes({edited});
    }
    benchmark::DoNotOptimize(history.undoSnapshots().size());
}
BENCHMARK(BM_HistorySnapshotAfterOneEdit)
    ->Arg(500)
    ->Arg(2000)
    ->Arg(8000)
    ->Unit(benchmark::kMillisecond);

// "Trajectoires" on a perforated sheet: a 1220 x 2440 mm plate pocketed
// around 500 or 2000 holes of its contour group. Reports the heap the page
// holds once the preview is shown: every hole's entry stands for the whole
// group, whose signature holds every member's.
void BM_PreviewOfAPerforatedSheet(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        QSettings settings{dir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat};
        EditorPage page{nullptr, &settings};
        for (const ShapePtr& shape :
             bench::perforatedSheet(static_cast<int>(state.range(0)), PocketStrategy::raster)) {
            page.controller().shapes().push_back(shape);
        }
        page.controller().refresh();
        const auto before = static_cast<double>(mallinfo2().uordblks);
        state.ResumeTiming();
        page.toggleAllToolpaths();
        state.PauseTiming();
        state.counters["heap_MB"] = (static_cast<double>(mallinfo2().uordblks) - before) / 1e6;
        state.counters["contours"] = static_cast<double>(page.effectiveToolpaths().size());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PreviewOfAPerforatedSheet)
    ->Arg(500)
    ->Arg(2000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The same preview as the user sees it: the page on screen in the window's
// first size, the sheet's toolpaths planned and painted on the canvas.
// "peakMB" is the process's peak resident memory, the benchmark run alone
// (--benchmark_filter): before the preview, after its planning, after its
// first paint; "heldMB" the heap the painted preview holds.
void BM_PreviewOfAPerforatedSheetOnScreen(benchmark::State& state) {
    const auto heap = [] { return static_cast<double>(mallinfo2().uordblks) / 1e6; };
    for (auto _ : state) {
        QTemporaryDir dir;
        QSettings settings{dir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat};
        EditorPage page{nullptr, &settings};
        page.resize(1280, 800);
        page.show();
        for (const ShapePtr& shape :
             bench::perforatedSheet(static_cast<int>(state.range(0)), PocketStrategy::raster)) {
            page.controller().shapes().push_back(shape);
        }
        page.controller().refresh();
        QCoreApplication::processEvents();
        const double before = heap();
        state.counters["peakMB_before"] = bench::peakResidentMb();
        page.toggleAllToolpaths();
        state.counters["peakMB_planned"] = bench::peakResidentMb();
        QCoreApplication::processEvents();
        page.canvas()->repaint();
        state.counters["peakMB"] = bench::peakResidentMb();
        state.counters["heldMB"] = heap() - before;
    }
}
BENCHMARK(BM_PreviewOfAPerforatedSheetOnScreen)
    ->Arg(2000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quarv
