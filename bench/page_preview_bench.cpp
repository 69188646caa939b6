// The live toolpath preview of a 200-shape plateau rebuilt after one edit:
// only the edited shape is computed again.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "page/editor_page.h"
#include "shapes/circle_item.h"
#include "shapes/rect_item.h"

namespace quarv {
namespace {

void BM_PreviewRebuildAfterOneEdit(benchmark::State& state) {
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat);
    EditorPage page(nullptr, &settings);
    EditorController& c = page.controller();
    for (int i = 0; i < 200; ++i) {
        const QPointF centre(20 + (i % 10) * 40, 20 + (i / 10) * 30);
        ShapePtr shape = i % 2 == 0 ? ShapePtr(std::make_shared<RectItem>(
                                          QStringLiteral("rect_%1").arg(i), centre, 30, 20, 4))
                                    : ShapePtr(std::make_shared<CircleItem>(
                                          QStringLiteral("circle_%1").arg(i), centre, 11));
        shape->machining.toolDiameterMm = 3;
        c.shapes().push_back(shape);
    }
    page.toggleAllToolpaths();  // builds every shape once
    const ShapePtr edited = c.shapes()[57];
    double offset = 0.1;
    for (auto _ : state) {
        edited->translate(QPointF(offset, 0));
        offset = -offset;
        c.refresh();  // the page listener rebuilds the preview through its cache
    }
    benchmark::DoNotOptimize(page.effectiveToolpaths().size());
}
BENCHMARK(BM_PreviewRebuildAfterOneEdit)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quarv

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
