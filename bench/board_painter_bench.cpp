// Frames of the board: 500, 2000 and 8000 shapes with their toolpath
// preview, the whole board in view on a full-HD canvas. A frame painted from nothing by one
// painter, a frame of the kept scene with a moving selection box, pan and zoom steps that show the
// kept scene moved, and the exact frames painted anew once a pan or a zoom comes to rest.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include "bench_boards.h"
#include "ui/board_scene_cache.h"

namespace quarv {
namespace {

const QSize kCanvas(1920, 1080);

// The board of the benchmark's shape count.
BoardPaintInput boardOf(const benchmark::State& state) {
    return bench::wholeBoardOfShapes(static_cast<int>(state.range(0)));
}

void BM_PaintBoardWithShapes(benchmark::State& state) {
    const BoardPainter painter(boardOf(state));
    QImage image(kCanvas, QImage::Format_ARGB32_Premultiplied);
    {
        // What the board keeps of its contours between frames is built.
        QPainter p(&image);
        painter.paint(p, QSizeF(kCanvas));
    }
    for (auto _ : state) {
        QPainter p(&image);
        painter.paint(p, QSizeF(kCanvas));
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_PaintBoardWithShapes)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

// The same frame painted anew each time through the scene cache, as after
// a change of the document that leaves the toolpaths as they were.
void BM_PaintBoardWithShapesThroughSceneCache(benchmark::State& state) {
    const BoardPaintInput board = boardOf(state);
    BoardSceneCache cache;
    QImage image(kCanvas, QImage::Format_ARGB32_Premultiplied);
    // What is kept of the contours, the labels and the strokes at a view is
    // made on the second frame there, once: the first two frames are painted
    // before those timed, whatever their count.
    for (int seen = 0; seen < 2; ++seen) {
        cache.clear();
        QPainter p(&image);
        cache.paint(p, board, kCanvas, 1, BoardSceneCache::Quality::exact);
    }
    for (auto _ : state) {
        cache.clear();
        QPainter p(&image);
        cache.paint(p, board, kCanvas, 1, BoardSceneCache::Quality::exact);
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_PaintBoardWithShapesThroughSceneCache)
    ->Arg(500)
    ->Arg(2000)
    ->Arg(8000)
    ->Unit(benchmark::kMillisecond);

// Paints frames through one scene cache, `change(board, first, k)` altering
// the input before frame k; `first` is the board as first painted, the
// benchmark's board unless given.
template <typename Change>
void paintCachedFrames(benchmark::State& state, const BoardPaintInput& first,
                       BoardSceneCache::Quality quality, Change change) {
    BoardPaintInput board = first;
    BoardSceneCache cache;
    QImage image(kCanvas, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&image);
        cache.paint(p, board, kCanvas, 1, BoardSceneCache::Quality::exact);
    }
    long long frame = 0;
    for (auto _ : state) {
        change(board, first, frame++);
        QPainter p(&image);
        cache.paint(p, board, kCanvas, 1, quality);
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

template <typename Change>
void paintCachedFrames(benchmark::State& state, BoardSceneCache::Quality quality, Change change) {
    paintCachedFrames(state, boardOf(state), quality, change);
}

void BM_PaintKeptBoardWithMovingSelectionBox(benchmark::State& state) {
    paintCachedFrames(state, BoardSceneCache::Quality::exact,
                      [](BoardPaintInput& b, const BoardPaintInput&, long long k) {
                          b.overlay.selectionBoxMm =
                              QRectF(100, 100, 50 + static_cast<double>(k % 100), 80);
                      });
}
BENCHMARK(BM_PaintKeptBoardWithMovingSelectionBox)
    ->Arg(500)
    ->Arg(2000)
    ->Arg(8000)
    ->Unit(benchmark::kMillisecond);

// A step of a drag of one shape with every shape selected: the area it
// changed is painted anew, the selection's frames with it.
void BM_DragStepOfKeptBoardWithAllSelected(benchmark::State& state) {
    BoardPaintInput board = boardOf(state);
    board.selection = board.shapes;
    const ShapePtr dragged = board.shapes[board.shapes.size() / 2];
    paintCachedFrames(state, board, BoardSceneCache::Quality::exact,
                      [&dragged](BoardPaintInput& b, const BoardPaintInput&, long long k) {
                          dragged->translate(k % 2 == 0 ? QPointF(1.5, 1) : QPointF(-1.5, -1));
                          ++b.documentRevision;
                      });
}
BENCHMARK(BM_DragStepOfKeptBoardWithAllSelected)
    ->Arg(2000)
    ->Arg(8000)
    ->Unit(benchmark::kMillisecond);

void BM_PanStepOfKeptBoard(benchmark::State& state) {
    paintCachedFrames(state, BoardSceneCache::Quality::viewMayLag,
                      [](BoardPaintInput& b, const BoardPaintInput&, long long k) {
                          b.pan += QPointF(k % 2 == 0 ? 7 : -5, 3 - static_cast<double>(k % 3));
                      });
}
BENCHMARK(BM_PanStepOfKeptBoard)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

void BM_ZoomStepOfKeptBoard(benchmark::State& state) {
    paintCachedFrames(state, BoardSceneCache::Quality::viewMayLag,
                      [](BoardPaintInput& b, const BoardPaintInput& first, long long k) {
                          b.ppm = first.ppm * (1 + 0.05 * static_cast<double>(k % 10));
                      });
}
BENCHMARK(BM_ZoomStepOfKeptBoard)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

// The view comes to rest after a pan: the scene is painted anew at the
// same zoom, the view moved back and forth by some tens of pixels.
void BM_RestingFrameAfterPanOfKeptBoard(benchmark::State& state) {
    paintCachedFrames(state, BoardSceneCache::Quality::exact,
                      [](BoardPaintInput& b, const BoardPaintInput& first, long long k) {
                          b.pan = first.pan + (k % 2 == 0 ? QPointF(37, -14) : QPointF(-23, 9));
                      });
}
BENCHMARK(BM_RestingFrameAfterPanOfKeptBoard)
    ->Arg(500)
    ->Arg(2000)
    ->Arg(8000)
    ->Unit(benchmark::kMillisecond);

// The view comes to rest after a zoom: the scene is painted anew at a zoom
// it was never painted at.
void BM_RestingFrameAfterZoomOfKeptBoard(benchmark::State& state) {
    paintCachedFrames(state, BoardSceneCache::Quality::exact,
                      [](BoardPaintInput& b, const BoardPaintInput& first, long long k) {
                          b.ppm = first.ppm * (1 + 0.0001 * static_cast<double>(k + 1));
                      });
}
BENCHMARK(BM_RestingFrameAfterZoomOfKeptBoard)
    ->Arg(500)
    ->Arg(2000)
    ->Arg(8000)
    ->Unit(benchmark::kMillisecond);

// The whole scene of a drawing of many small detailed paths painted anew,
// as after a switch of plateau: on the canvas of the editor page, the
// drawing on the active plateau (second argument 0) or faded on the other
// one (1).
void BM_PaintSceneOfSmallPaths(benchmark::State& state) {
    const BoardPaintInput board =
        bench::boardOfSmallPaths(static_cast<int>(state.range(0)), state.range(1) != 0);
    const QSize canvas(887, 748);
    BoardSceneCache cache;
    QImage image(canvas, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        cache.clear();
        QPainter p(&image);
        cache.paint(p, board, canvas, 1, BoardSceneCache::Quality::exact);
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_PaintSceneOfSmallPaths)
    ->Args({6000, 0})
    ->Args({6000, 1})
    ->Args({30000, 0})
    ->Args({30000, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quarv
