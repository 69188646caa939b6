// The edits a user makes right after importing a drawing of many small
// closed paths (lines, cubics and arcs, each read as a path of points), on the
// shown editor page, through the page's own handlers: pointer events on the
// canvas, the Delete key, Ctrl+Z and Ctrl+Y. The argument is the number of
// paths; each edit should cost about the same at 6 000 and 30 000 paths.
// The sweep of drags over many shapes (BM_DragMovesAcrossDrawingSeen) runs
// on a drawing like a large real one instead, of paths of every size.
//
// The time of a benchmark is its edit's; the counters give the undo and the
// redo of that edit, and the repaint after each ("...PaintMs", the events
// processed once the handler returned). The benchmarks named "...Seen" time
// what a user waits for: the step and the repaint of the window after it,
// each pointer move of a drag alone, with the sequence tab of the inspector
// closed (second argument 0) or open (1); their counters "undoSeenMs" and
// "redoSeenMs" are the undo and the redo with their repaints. The peak
// resident memory of the process is a counter too: run one size per process
// to read it for that size.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bench_drawings.h"
#include "document/document_limits.h"
#include "drawing_road.h"
#include "page/gestures/point_edit_gesture.h"
#include "peak_memory.h"
#include "shapes/path_item.h"
#include "ui/selection_handles.h"
#include "ui/side_panel/side_panel.h"

namespace quarv {
namespace {

using bench::peakResidentMb;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The teeth of each comb of a drawing of `total` paths: nine (about 124
// points a path) while the document holds them, fewer past that, so that the
// largest drawing stays within the document's points (30 000 combs of four
// teeth, about 58 points each).
int teethFor(int total) {
    constexpr int kPointsOfNine = 124;
    const auto held = static_cast<int>(document_limits::kMaxPoints / kPointsOfNine);
    return std::clamp(9 * held / std::max(total, 1), 1, 9);
}

// The drawing file of `count` paths numbered from `first`, of combs of
// `teeth` teeth, written once.
const QString& drawingFile(int count, int first, int teeth) {
    static QTemporaryDir dir;
    static std::map<std::tuple<int, int, int>, QString> files;
    QString& path = files[{count, first, teeth}];
    if (path.isEmpty()) {
        path = dir.filePath(QStringLiteral("paths_%1_%2_%3.svg").arg(first).arg(count).arg(teeth));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bench::makeSvgOfSmallClosedPaths(count, first, teeth).toUtf8());
    }
    return path;
}

// The drawing file `name`, of the text `make` gives, written once.
template <typename Make>
QString drawingFileOnce(const QString& name, Make make) {
    static QTemporaryDir dir;
    const QString path = dir.filePath(name);
    if (!QFile::exists(path)) {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(make().toUtf8());
    }
    return path;
}

// The file of one long outline under a drawing of `count` paths.
QString longOutlineFile(int count) {
    return drawingFileOnce(QStringLiteral("outline_%1.svg").arg(count),
                           [count] { return bench::makeSvgOfLongOutline(count); });
}

// The file of the drawing of makeSvgOfMixedDrawing(count).
QString mixedDrawingFile(int count) {
    return drawingFileOnce(QStringLiteral("mixed_%1.svg").arg(count),
                           [count] { return bench::makeSvgOfMixedDrawing(count); });
}

// A file holds as many of these paths as one import reads: about 740 000
// points of nine-teeth combs.
constexpr int kPathsPerFile = 6000;

// A shown page with the drawing imported as the Import button does it, a
// file after the other, and the window's events handled.
struct ImportedPage {
    bench::DrawingRoad road;
    // With `longOutline`, the drawing of makeSvgOfLongOutline is imported
    // first, under the paths.
    explicit ImportedPage(int count, bool longOutline = false) {
        if (longOutline) {
            road.add(bench::DrawingRoad::read(longOutlineFile(count)));
        }
        for (int first = 0; first < count; first += kPathsPerFile) {
            const int paths = std::min(kPathsPerFile, count - first);
            road.add(bench::DrawingRoad::read(drawingFile(paths, first, teethFor(count))));
        }
        QCoreApplication::processEvents();
    }
    // The drawing of makeSvgOfMixedDrawing(count), one file.
    struct Mixed {};
    ImportedPage(int count, Mixed) {
        road.add(bench::DrawingRoad::read(mixedDrawingFile(count)));
        QCoreApplication::processEvents();
    }
    EditorPage& page() { return road.page; }
    EditorController& controller() { return road.page.controller(); }

    // A canvas point on the outline of the `n`th shape (counted over the
    // list, wrapping).
    QPointF shapePoint(std::size_t n) {
        return pointOfShape((n * 7919) % controller().shapes().size());
    }
    // A canvas point on the outline of the shape at `index` of the list.
    QPointF pointOfShape(std::size_t index) {
        const ShapePtr& shape = controller().shapes()[index];
        QPointF world = shape->position;
        if (const auto* path = dynamic_cast<const PathItem*>(shape.get())) {
            world = path->worldPointAt(0);
        }
        return world * controller().view.ppm + controller().view.pan;
    }

    // A canvas point within `shown` where a press on `shape`, selected and
    // on top, starts a move: a point of its outline, or its middle, off its
    // resize and rotate handles (which crowd a small shape's outline).
    std::optional<QPointF> movePoint(const ShapeItem& shape, const QRectF& shown) {
        const ViewState& view = controller().view;
        std::vector<QPointF> candidates;
        if (const auto* path = dynamic_cast<const PathItem*>(&shape)) {
            const int points = path->pointCount();
            const int step = std::max(1, points / 64);
            for (int i = 0; i < points; i += step) {
                candidates.push_back(path->worldPointAt(i));
            }
        }
        candidates.push_back(shape.worldBounds().center());
        for (const QPointF& world : candidates) {
            const QPointF px = world * view.ppm + view.pan;
            if (shown.contains(px) && !hitTestHandles(px, shape, view.pan, view.ppm) &&
                (shape.hitTestOutline(world, 1 / view.ppm) || shape.containsPoint(world))) {
                return px;
            }
        }
        return std::nullopt;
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
    // Opens the inspector's sequence tab, or its first tab, and handles the
    // window's events.
    void openSequenceTab(bool open) {
        page().inspector()->tabs()->setCurrentIndex(open ? InspectorPanel::kSequenceTab : 0);
        QCoreApplication::processEvents();
    }
    // The canvas point of a layout point (a plateau's frame plus its offset).
    QPointF layoutPoint(QPointF layout) {
        return (layout - controller().activeOffset()) * controller().view.ppm +
               controller().view.pan;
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
    state.counters["undoSeenMs"] = average(undo.step + undo.paint);
    state.counters["redoMs"] = average(redo.step);
    state.counters["redoPaintMs"] = average(redo.paint);
    state.counters["redoSeenMs"] = average(redo.step + redo.paint);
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

// What a benchmark times of a step: the handlers alone, or the handlers and
// the repaint after them.
enum class Timing { handlers, seen };

// Runs `edit` on a page made for the benchmark, then Ctrl+Z and Ctrl+Y after
// it; `prepare` comes before, untimed, with the window's events handled.
// A benchmark timing what is seen opens the sequence tab when its second
// argument is 1. The page goes while the application is still there.
template <typename Prepare, typename Edit>
void runEdit(benchmark::State& state, Prepare prepare, Edit edit,
             Timing timing = Timing::handlers) {
    const auto made = std::make_unique<ImportedPage>(static_cast<int>(state.range(0)));
    ImportedPage& page = *made;
    if (timing == Timing::seen) {
        page.openSequenceTab(state.range(1) != 0);
    }
    StepTimes edits;
    StepTimes undos;
    StepTimes redos;
    std::size_t n = 0;
    for (auto _ : state) {
        ++n;
        prepare(page, n);
        QCoreApplication::processEvents();
        const StepTimes times = timed([&] { edit(page, n); });
        state.SetIterationTime(timing == Timing::seen ? times.step + times.paint : times.step);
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

void BM_ClickSelectingOneShapeSeen(benchmark::State& state) {
    runEdit(
        state, [](ImportedPage&, std::size_t) {},
        [](ImportedPage& page, std::size_t n) { page.click(page.shapePoint(n)); }, Timing::seen);
}

// Each pointer move of the drag pressed at `from` on `page`, going back and
// forth, then the release.
void timedMoves(benchmark::State& state, ImportedPage& page, QPointF from) {
    StepTimes moves;
    std::size_t n = 0;
    for (auto _ : state) {
        ++n;
        const QPointF at = from + QPointF(3.0 * static_cast<double>(n % 8), 2);
        const StepTimes times =
            timed([&] { page.page().onPointerMove(ImportedPage::pointer(at, 1)); });
        state.SetIterationTime(times.step + times.paint);
        moves += times;
    }
    page.page().onPointerUp(ImportedPage::pointer(from, 0));
    QCoreApplication::processEvents();
    addCounters(state, page, moves, StepTimes{}, StepTimes{});
}

// Each pointer move of one drag pressed at `from` on `page`.
void pressedMoves(benchmark::State& state, ImportedPage& page, QPointF from) {
    page.page().onPointerDown(ImportedPage::pointer(from, 1));
    QCoreApplication::processEvents();
    timedMoves(state, page, from);
}

// Each pointer move of one drag of the shape at `from` on `page`.
void dragMoves(benchmark::State& state, ImportedPage& page, QPointF from) {
    page.click(from);
    QCoreApplication::processEvents();
    pressedMoves(state, page, from);
}

// A handle of a gesture of the `n`th shape, selected by a click on it: where
// a press on it starts that gesture.
enum class Handle { resize, rotate };
std::optional<QPointF> handlePoint(ImportedPage& page, std::size_t n, Handle kind) {
    page.click(page.shapePoint(n));
    QCoreApplication::processEvents();
    const ShapePtr shape = page.controller().selected();
    if (!shape) {
        return std::nullopt;
    }
    const ViewState& view = page.controller().view;
    const QRectF bounds = shape->worldBounds();
    std::vector<QPointF> candidates;
    if (kind == Handle::rotate) {
        candidates.push_back(rotateHandlePosition(bounds, view.ppm));
    } else {
        for (const auto& handle : handlePositions(bounds)) {
            candidates.push_back(handle.second);
        }
    }
    const HandleKind wanted = kind == Handle::rotate ? HandleKind::rotate : HandleKind::resize;
    for (const QPointF& world : candidates) {
        const QPointF px = world * view.ppm + view.pan;
        const std::optional<HandleHit> hit = hitTestHandles(px, *shape, view.pan, view.ppm);
        if (hit && hit->kind == wanted) {
            return px;
        }
    }
    return std::nullopt;
}

// Each pointer move of a resize, or a rotation, of one small shape of the
// drawing, pressed on its handle.
void handleMoves(benchmark::State& state, Handle kind) {
    const auto made = std::make_unique<ImportedPage>(static_cast<int>(state.range(0)));
    made->openSequenceTab(state.range(1) != 0);
    for (std::size_t n = 1; n < 100; ++n) {
        if (const std::optional<QPointF> at = handlePoint(*made, n, kind)) {
            pressedMoves(state, *made, *at);
            return;
        }
    }
    state.SkipWithError("no handle of a shape of the drawing could be pressed");
}

void BM_ResizeMoveSeen(benchmark::State& state) {
    handleMoves(state, Handle::resize);
}

void BM_RotateMoveSeen(benchmark::State& state) {
    handleMoves(state, Handle::rotate);
}

// Each pointer move of a point dragged in point editing: the `n`th shape of
// the drawing clicked, point editing switched on as its button does, and a
// point of its outline pressed. Skipped by name when no press started the
// drag of a point.
void BM_PointEditMoveSeen(benchmark::State& state) {
    const auto made = std::make_unique<ImportedPage>(static_cast<int>(state.range(0)));
    ImportedPage& page = *made;
    page.openSequenceTab(state.range(1) != 0);
    auto& points = page.page().canvasTools().gesture<PointEditGesture>();
    for (std::size_t n = 1; n < 100; ++n) {
        page.click(page.shapePoint(n));
        QCoreApplication::processEvents();
        const auto path = std::dynamic_pointer_cast<PathItem>(page.controller().selected());
        if (!path || path->pointCount() < 3) {
            continue;
        }
        points.setEditPathPointsMode(true);
        const ViewState& view = page.controller().view;
        const QPointF at = path->worldPointAt(path->pointCount() / 2) * view.ppm + view.pan;
        page.page().onPointerDown(ImportedPage::pointer(at, 1));
        QCoreApplication::processEvents();
        if (!points.state().holdsDrag()) {
            page.page().onPointerUp(ImportedPage::pointer(at, 0));
            points.setEditPathPointsMode(false);
            continue;
        }
        const QPointF before = path->worldPointAt(path->pointCount() / 2);
        timedMoves(state, page, at);
        if (path->worldPointAt(path->pointCount() / 2) == before && state.iterations() > 1) {
            state.SkipWithError("the point pressed did not follow the moves");
        }
        return;
    }
    state.SkipWithError("no press on a point of a shape of the drawing started its drag");
}

void BM_DragMoveSeen(benchmark::State& state) {
    const auto made = std::make_unique<ImportedPage>(static_cast<int>(state.range(0)));
    made->openSequenceTab(state.range(1) != 0);
    dragMoves(state, *made, made->shapePoint(1));
}

// The drag of a small path that lies on a long outline: every move paints
// anew a bit of the outline, of tens of thousands of points.
void BM_DragMoveOnLongOutlineSeen(benchmark::State& state) {
    const auto made = std::make_unique<ImportedPage>(static_cast<int>(state.range(0)), true);
    made->openSequenceTab(state.range(1) != 0);
    // The outline is the first shape; the path dragged is one of the third
    // column, which the outline winds through.
    dragMoves(state, *made, made->pointOfShape(1 + 2 + 140 * 5));
}

// The moves of a drag of each of a sample of the shapes shown of a drawing
// like a large real one (makeSvgOfMixedDrawing): about 150 spread over the
// drawing, and every shown shape over 100 mm across, each selected, pressed
// where the press starts a move (movePoint) and moved five times, the last
// move back where it started. The time is the median move; the counters give
// the worst move and the shape it dragged: its place in the drawing as
// imported (a selected shape goes to the top of the list), its points and
// size.
void BM_DragMovesAcrossDrawingSeen(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const auto made = std::make_unique<ImportedPage>(count, ImportedPage::Mixed{});
    ImportedPage& page = *made;
    EditorController& controller = page.controller();
    if (controller.shapes().size() != static_cast<std::size_t>(count)) {
        state.SkipWithError("the drawing was not read whole");
        return;
    }
    page.openSequenceTab(state.range(1) != 0);
    const ShapeList drawing = controller.shapes();
    std::unordered_map<const ShapeItem*, std::size_t> placeInDrawing;
    const QRectF shown = QRectF(page.page().canvas()->rect()).adjusted(20, 20, -20, -20);
    std::vector<std::size_t> onCanvas;
    // The list is in drawing order: a shape's place in it is its place in
    // the drawing until it is selected.
    for (std::size_t i = 0; i < drawing.size(); ++i) {
        placeInDrawing[drawing[i].get()] = i;
        if (shown.contains(page.pointOfShape(i))) {
            onCanvas.push_back(i);
        }
    }
    constexpr std::size_t kSpread = 150;
    std::vector<std::size_t> sample;
    for (std::size_t k = 0; k < kSpread && !onCanvas.empty(); ++k) {
        sample.push_back(onCanvas[k * onCanvas.size() / kSpread]);
    }
    for (std::size_t i : onCanvas) {
        const QRectF bounds = drawing[i]->worldBounds();
        if (std::max(bounds.width(), bounds.height()) > 100) {
            sample.push_back(i);
        }
    }
    std::sort(sample.begin(), sample.end());
    sample.erase(std::unique(sample.begin(), sample.end()), sample.end());
    const QPointF offsets[] = {{3, 2}, {6, 4}, {9, 6}, {12, 8}, {0, 0}};
    // Each move's time, with the place of the shape it dragged.
    std::vector<std::pair<double, std::size_t>> moves;
    std::size_t dragged = 0;
    // Drags that resized, or dragged another shape: none expected.
    std::size_t notMoves = 0;
    for (auto _ : state) {
        for (std::size_t index : sample) {
            // Selected as a click on it selects it, which brings it to the
            // top of the list: a press on it then finds it.
            controller.select(drawing[index]);
            QCoreApplication::processEvents();
            const std::optional<QPointF> pressed = page.movePoint(*drawing[index], shown);
            if (!pressed) {
                continue;
            }
            const QPointF from = *pressed;
            const QSizeF size = drawing[index]->worldBounds().size();
            page.page().onPointerDown(ImportedPage::pointer(from, 1));
            QCoreApplication::processEvents();
            const ShapePtr selected = controller.selected();
            if (!selected) {
                continue;
            }
            ++dragged;
            const std::size_t shape = placeInDrawing.at(selected.get());
            for (const QPointF& offset : offsets) {
                const StepTimes times = timed(
                    [&] { page.page().onPointerMove(ImportedPage::pointer(from + offset, 1)); });
                moves.emplace_back((times.step + times.paint) * 1000, shape);
            }
            page.page().onPointerUp(ImportedPage::pointer(from, 0));
            QCoreApplication::processEvents();
            // A move keeps the shape's size.
            if (selected != drawing[index] || selected->worldBounds().size() != size) {
                ++notMoves;
            }
        }
        if (moves.empty()) {
            state.SkipWithError("no shape of the drawing could be dragged");
            return;
        }
        std::sort(moves.begin(), moves.end());
        state.SetIterationTime(moves[moves.size() / 2].first / 1000);
    }
    const auto& [worstMs, worst] = moves.back();
    state.counters["medianMoveMs"] = moves[moves.size() / 2].first;
    state.counters["p90MoveMs"] = moves[moves.size() * 9 / 10].first;
    state.counters["worstMoveMs"] = worstMs;
    state.counters["worstShape"] = static_cast<double>(worst);
    const QRectF worstBounds = drawing[worst]->worldBounds();
    state.counters["worstShapeMm"] = std::max(worstBounds.width(), worstBounds.height());
    if (const auto* path = dynamic_cast<const PathItem*>(drawing[worst].get())) {
        state.counters["worstShapePoints"] = static_cast<double>(path->pointCount());
    }
    state.counters["shapesDragged"] = static_cast<double>(dragged);
    state.counters["notMoves"] = static_cast<double>(notMoves);
    state.counters["movesTimed"] = static_cast<double>(moves.size());
    state.counters["peakMB"] = peakResidentMb();
}

// The release that ends a drag of one shape.
void BM_DropSeen(benchmark::State& state) {
    runEdit(
        state,
        [](ImportedPage& page, std::size_t n) {
            const QPointF at = page.shapePoint(n);
            page.click(at);
            QCoreApplication::processEvents();
            page.page().onPointerDown(ImportedPage::pointer(at, 1));
            page.page().onPointerMove(ImportedPage::pointer(at + QPointF(9, 6), 1));
        },
        [](ImportedPage& page, std::size_t n) {
            page.page().onPointerUp(ImportedPage::pointer(page.shapePoint(n), 0));
        },
        Timing::seen);
}

void BM_DeleteOfOneShapeSeen(benchmark::State& state) {
    runEdit(
        state, [](ImportedPage& page, std::size_t n) { page.click(page.shapePoint(n)); },
        [](ImportedPage& page, std::size_t) { page.key(Qt::Key_Delete); }, Timing::seen);
}

// The first step of a run paints a view no scene is kept for yet (the other
// plateau's, faded plateaus and all); the steps after it find the scenes
// kept. The first step's time with its repaint, and the others' average.
void addFirstStepCounters(benchmark::State& state, double firstSeconds, const StepTimes& all) {
    state.counters["firstSeenMs"] = firstSeconds * 1000;
    if (state.iterations() > 1) {
        state.counters["laterSeenMs"] = (all.step + all.paint - firstSeconds) * 1000 /
                                        static_cast<double>(state.iterations() - 1);
    }
}

// Opening the sequence tab on the drawing, the first tab open before. The
// first opening lays the list out ("firstSeenMs"); the later ones find it
// laid out.
void BM_OpenSequenceTabSeen(benchmark::State& state) {
    const auto made = std::make_unique<ImportedPage>(static_cast<int>(state.range(0)));
    ImportedPage& page = *made;
    StepTimes opens;
    std::optional<double> first;
    for (auto _ : state) {
        page.openSequenceTab(false);
        const StepTimes times = timed([&] {
            page.page().inspector()->tabs()->setCurrentIndex(InspectorPanel::kSequenceTab);
        });
        state.SetIterationTime(times.step + times.paint);
        opens += times;
        first = first.value_or(times.step + times.paint);
    }
    addCounters(state, page, opens, StepTimes{}, StepTimes{});
    addFirstStepCounters(state, first.value_or(0), opens);
}

// A page with the drawing on its first plateau and a second, empty plateau.
std::unique_ptr<ImportedPage> pageWithTwoPlateaus(benchmark::State& state) {
    auto page = std::make_unique<ImportedPage>(static_cast<int>(state.range(0)));
    const PlateauPtr first = page->controller().activePlateau();
    // What the add button does once its foam dialog answered.
    page->controller().addPlateau(QSizeF(300, 300), std::nullopt, 30);
    page->page().plateauControls().activatePlateau(first);
    page->openSequenceTab(state.range(1) != 0);
    return page;
}

// Switching to the other plateau and back: each switch is an iteration.
void BM_SwitchPlateauSeen(benchmark::State& state) {
    const auto page = pageWithTwoPlateaus(state);
    const PlateauList plateaus = page->controller().document.foamPlateaus;
    StepTimes switches;
    std::optional<double> first;
    std::size_t n = 0;
    for (auto _ : state) {
        const PlateauPtr& to = plateaus[++n % plateaus.size()];
        const StepTimes times = timed([&] { page->page().plateauControls().activatePlateau(to); });
        state.SetIterationTime(times.step + times.paint);
        switches += times;
        first = first.value_or(times.step + times.paint);
    }
    addCounters(state, *page, switches, StepTimes{}, StepTimes{});
    addFirstStepCounters(state, first.value_or(0), switches);
}

// A shape dragged onto the other plateau, then back with Ctrl+Z: the drop
// and the undo are timed.
void BM_MoveShapeToOtherPlateauSeen(benchmark::State& state) {
    const auto page = pageWithTwoPlateaus(state);
    const PlateauPtr first = page->controller().activePlateau();
    const PlateauPtr other = page->controller().document.foamPlateaus.back();
    StepTimes drops;
    StepTimes undos;
    std::optional<double> firstDrop;
    std::size_t n = 0;
    const QPointF target = [&] {
        page->page().plateauControls().activatePlateau(first);
        return page->layoutPoint(other->offset +
                                 QPointF(other->size.width(), other->size.height()) / 2);
    }();
    // Drags the `n`th shape onto the other plateau, the release timed; none
    // when the release moved nothing, its gesture then undone. The press
    // may find a selection handle under the pointer (a point of an outline
    // at a corner of its frame), and a click on a shape drawn past its
    // plateau, over the other one, activates that plateau.
    const auto dropOnOther = [&](std::size_t shape) -> std::optional<StepTimes> {
        UndoHistory& history = page->page().history();
        page->page().plateauControls().activatePlateau(first);
        const QPointF at = page->shapePoint(shape);
        page->click(at);
        if (page->controller().selected() == nullptr) {
            return std::nullopt;
        }
        QCoreApplication::processEvents();
        const std::size_t steps = history.undoSnapshots().size();
        const std::size_t before = other->shapes.size();
        page->page().onPointerDown(ImportedPage::pointer(at, 1));
        page->page().onPointerMove(ImportedPage::pointer(target, 1));
        QCoreApplication::processEvents();
        const StepTimes times =
            timed([&] { page->page().onPointerUp(ImportedPage::pointer(target, 0)); });
        if (other->shapes.size() == before + 1) {
            return times;
        }
        if (history.undoSnapshots().size() != steps) {
            page->key(Qt::Key_Z, Qt::ControlModifier);
        }
        return std::nullopt;
    };
    for (auto _ : state) {
        std::optional<StepTimes> times;
        for (int tries = 0; !times && tries < 100; ++tries) {
            times = dropOnOther(++n);
        }
        if (!times) {
            state.SkipWithError("no shape of the drawing could be dropped on the other plateau");
            break;
        }
        state.SetIterationTime(times->step + times->paint);
        drops += *times;
        firstDrop = firstDrop.value_or(times->step + times->paint);
        // The undo brings the shape back and keeps the other plateau active.
        undos += timed([&] { page->key(Qt::Key_Z, Qt::ControlModifier); });
    }
    addCounters(state, *page, drops, undos, StepTimes{});
    addFirstStepCounters(state, firstDrop.value_or(0), drops);
}

// Each size and each state of the tab in its own process, as above.
#define QUARV_SEEN_BENCHMARK(name) \
    BENCHMARK(name)                \
        ->Args({6000, 0})          \
        ->Args({6000, 1})          \
        ->Args({30000, 0})         \
        ->Args({30000, 1})         \
        ->Iterations(8)            \
        ->UseManualTime()          \
        ->Unit(benchmark::kMillisecond)

QUARV_SEEN_BENCHMARK(BM_ClickSelectingOneShapeSeen);
QUARV_SEEN_BENCHMARK(BM_DragMoveSeen);
QUARV_SEEN_BENCHMARK(BM_DragMoveOnLongOutlineSeen);
QUARV_SEEN_BENCHMARK(BM_ResizeMoveSeen);
QUARV_SEEN_BENCHMARK(BM_RotateMoveSeen);
QUARV_SEEN_BENCHMARK(BM_PointEditMoveSeen);
BENCHMARK(BM_DragMovesAcrossDrawingSeen)
    ->Args({6000, 0})
    ->Args({6000, 1})
    ->Args({30000, 0})
    ->Args({30000, 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
QUARV_SEEN_BENCHMARK(BM_DropSeen);
QUARV_SEEN_BENCHMARK(BM_DeleteOfOneShapeSeen);
QUARV_SEEN_BENCHMARK(BM_SwitchPlateauSeen);
QUARV_SEEN_BENCHMARK(BM_MoveShapeToOtherPlateauSeen);
BENCHMARK(BM_OpenSequenceTabSeen)
    ->Arg(6000)
    ->Arg(30000)
    ->Iterations(4)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quarv
