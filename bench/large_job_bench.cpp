// Jobs at the editor's own size limits: pockets of a 100 m rectangle and
// circle, a TrueType text 10 m high, and the nesting depths of the glyph
// outlines of long texts. The work should grow with what is written, not
// faster than that.

#include <benchmark/benchmark.h>

#include "cam/gcode_exporter.h"
#include "config/runtime_assets.h"
#include "shapes/circle_item.h"
#include "shapes/rect_item.h"
#include "shapes/text_font_library.h"
#include "shapes/text_item.h"

namespace {

using namespace quarv;

void millingPocket(ShapeItem& shape) {
    MachiningSettings& m = shape.machining;
    m.area = CutArea::pocket;
    m.toolDiameterMm = 6;
    m.depthMm = 1;
    m.passDepthMm = 1;
}

void exportOne(benchmark::State& state, const ShapePtr& shape) {
    GCodeExporter exporter;
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes = exporter.exportProgram({shape}, {shape}, QPointF()).size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_RectanglePocket(benchmark::State& state) {
    const double side = static_cast<double>(state.range(0));
    auto rect = std::make_shared<RectItem>("rect_0001", QPointF(side / 2, side / 2), side, side);
    millingPocket(*rect);
    exportOne(state, rect);
}
BENCHMARK(BM_RectanglePocket)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_CirclePocket(benchmark::State& state) {
    const double radius = static_cast<double>(state.range(0)) / 2;
    auto circle = std::make_shared<CircleItem>("circle_0001", QPointF(radius, radius), radius);
    millingPocket(*circle);
    exportOne(state, circle);
}
BENCHMARK(BM_CirclePocket)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

bool fontsLoaded() {
    loadRuntimeAssetsNow(findRuntimeAssetsDirectory(QStringLiteral(QUARV_BUILD_ASSETS_DIR)));
    return TextFontLibrary::fontFor(TextVectorFont::robotoRegular) != nullptr;
}

void BM_TrueTypeTextProfile(benchmark::State& state) {
    if (!fontsLoaded()) {
        state.SkipWithError("no TrueType font in the build's assets");
        return;
    }
    auto text = std::make_shared<TextItem>("text_0001", QPointF(0, 0), QStringLiteral("Quarv"),
                                           static_cast<double>(state.range(0)),
                                           TextVectorFont::robotoRegular);
    text->machining.toolDiameterMm = 3;
    text->machining.depthMm = 1;
    exportOne(state, text);
}
BENCHMARK(BM_TrueTypeTextProfile)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_NestingDepthsOfLongText(benchmark::State& state) {
    if (!fontsLoaded()) {
        state.SkipWithError("no TrueType font in the build's assets");
        return;
    }
    QString line;
    while (line.size() < state.range(0)) {
        line += QStringLiteral("Quarv abode 08 ");
    }
    line.truncate(static_cast<int>(state.range(0)));
    const TextItem text("text_0001", QPointF(0, 0), line, 10, TextVectorFont::robotoRegular);
    GCodeExporter exporter;
    const std::vector<std::vector<QPointF>> polygons = exporter.shapeToClosedPolygons(text);
    for (auto _ : state) {
        benchmark::DoNotOptimize(computePolygonNestingDepths(polygons));
    }
    state.counters["polygons"] = static_cast<double>(polygons.size());
}
BENCHMARK(BM_NestingDepthsOfLongText)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond);

}  // namespace
