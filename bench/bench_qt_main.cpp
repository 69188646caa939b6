#include <benchmark/benchmark.h>
#include <QApplication>
#include <QStandardPaths>

// The main of the benchmarks that paint or build widgets: Google Benchmark's
// run inside an offscreen application whose preferences stay out of the
// user's.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
