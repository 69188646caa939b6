// The memory a long path takes while the board paints it once: a drawing
// traced into one path of a million points, the whole of it in view on a
// full-HD canvas, painted through the scene cache in parts on the pool as
// the window paints it. The counter "peak_MB" is how far the process's
// resident memory rose above where it stood before the frame; the time is
// that of the frame.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <QImage>
#include <QPainter>
#include <QThreadPool>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

#include "shapes/path_item.h"
#include "ui/board_scene_cache.h"

namespace quarv {
namespace {

const QSize kCanvas(1920, 1080);

// The resident memory of this process, in bytes.
double residentBytes() {
    long pages = 0;
    long resident = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(statm);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// The highest resident memory while it lives, read every millisecond.
class PeakWatch {
  public:
    PeakWatch()
        : peak_(residentBytes()), thread_([this] {
              while (!done_.load()) {
                  note();
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          }) {}
    ~PeakWatch() { stop(); }
    double stop() {
        if (thread_.joinable()) {
            done_ = true;
            thread_.join();
            note();
        }
        return peak_.load();
    }

  private:
    void note() {
        const double now = residentBytes();
        double seen = peak_.load();
        while (now > seen && !peak_.compare_exchange_weak(seen, now)) {
        }
    }
    std::atomic<bool> done_{false};
    std::atomic<double> peak_;
    std::thread thread_;
};

// A wandering line of `count` points across a 1000 by 600 mm slab: every
// point moves the line off its neighbours' chord, as a traced contour does.
std::vector<QPointF> wanderingPoints(int count) {
    std::vector<QPointF> points;
    points.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / count;
        points.emplace_back(1000 * t,
                            300 + 250 * std::sin(40 * t) + 3 * ((i * 7919) % 13 - 6) / 6.0);
    }
    return points;
}

void BM_PeakMemoryOfALongPathPaintedOnce(benchmark::State& state) {
    const int threads = QThreadPool::globalInstance()->maxThreadCount();
    QThreadPool::globalInstance()->setMaxThreadCount(8);
    const std::vector<QPointF> points = wanderingPoints(static_cast<int>(state.range(0)));
    QImage image(kCanvas, QImage::Format_ARGB32_Premultiplied);
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A path never painted before: its outline is made in this frame.
        BoardPaintInput board;
        board.workAreaMm = QSizeF(1000, 600);
        board.ppm = 1.8;
        board.pan = QPointF(20, 20);
        board.shapes.push_back(
            std::make_shared<PathItem>(QStringLiteral("traced"), QPointF(0, 0), points, false));
        BoardSceneCache cache;
        malloc_trim(0);
        const double before = residentBytes();
        state.ResumeTiming();
        PeakWatch watch;
        {
            QPainter p(&image);
            cache.paint(p, board, kCanvas, 1, BoardSceneCache::Quality::exact);
        }
        const double rose = watch.stop() - before;
        state.PauseTiming();
        peak = std::max(peak, rose);
        state.ResumeTiming();
    }
    state.counters["peak_MB"] = peak / (1 << 20);
    QThreadPool::globalInstance()->setMaxThreadCount(threads);
}
BENCHMARK(BM_PeakMemoryOfALongPathPaintedOnce)
    ->Arg(300000)
    ->Arg(1000000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quarv
