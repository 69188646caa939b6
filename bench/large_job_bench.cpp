// Jobs at the editor's own size limits: pockets of a 100 m rectangle and
// circle, a TrueType text 10 m high, and the nesting depths of the glyph
// outlines of long texts. The work should grow with what is written, not
// faster than that.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "assets/runtime_assets.h"
#include "cam/gcode_exporter.h"
#include "shapes/circle_item.h"
#include "shapes/rect_item.h"
#include "shapes/text_font_library.h"
#include "shapes/text_item.h"

namespace {

using namespace quarv;

// Sets a shape up as a pocket 1 mm deep in 1 mm passes, so one pass reaches full depth and the
// time depends on the shape's size, not on repeated layers. The three pocket benchmarks call it
// before exportOne.
void millingPocket(ShapeItem& shape) {
    MachiningSettings& m = shape.machining;
    m.area = CutArea::pocket;
    m.toolDiameterMm = 6;
    m.depthMm = 1;
    m.passDepthMm = 1;
}

// The output's size: its bytes and its moves (G0 .. G3 lines), and the time
// per move, which stays level where the work grows with the output.
void exportOne(benchmark::State& state, const ShapePtr& shape) {
    // Joins the shape id and the first benchmark argument, as in rect_0001_1000, so dumps of one
    // shape at several sizes get separate files.
    const std::string name = shape->id().toStdString() + "_" + std::to_string(state.range(0));
    ToolpathPlanner planner;
    // Declared outside the loop because the counters and the dump below read the last iteration's
    // text.
    std::string program;
    for (auto _ : state) {
        program = exportProgram(planner, {shape}, {shape}, QPointF()).gcode;
        benchmark::DoNotOptimize(program.data());
    }
    std::size_t moves = 0;
    for (std::size_t at = 0; at < program.size(); at = program.find('\n', at) + 1) {
        if (program.compare(at, 1, "G") == 0 && at + 1 < program.size() && program[at + 1] >= '0' &&
            program[at + 1] <= '3') {
            ++moves;
        }
        // On the last line find gives npos, and npos + 1 wraps to 0, which would start the count
        // again from the top without end; this break stops it.
        if (program.find('\n', at) == std::string::npos) {
            break;
        }
    }
    state.counters["bytes"] = static_cast<double>(program.size());
    state.counters["moves"] = static_cast<double>(moves);
    // The rate flag multiplies moves by the iterations and divides by the time; the invert flag
    // turns that into seconds per move. 2000 moves over 10 iterations in 1 s give 50 microseconds.
    state.counters["per_move"] = benchmark::Counter(
        static_cast<double>(moves),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    // Written after the timed loop, so file output does not enter the figures. The variable names
    // an existing folder, as fopen creates none; a file that cannot be opened is skipped.
    if (const char* dump = std::getenv("QUARV_BENCH_DUMP")) {
        std::FILE* file = std::fopen((std::string(dump) + "/" + name + ".gcode").c_str(), "w");
        if (file) {
            std::fwrite(program.data(), 1, program.size(), file);
            std::fclose(file);
        }
    }
}

void BM_RectanglePocket(benchmark::State& state) {
    const double side = static_cast<double>(state.range(0));
    auto rect = std::make_shared<RectItem>("rect_0001", QPointF(side / 2, side / 2), side, side);
    millingPocket(*rect);
    exportOne(state, rect);
}
BENCHMARK(BM_RectanglePocket)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_CirclePocket(benchmark::State& state) {
    // The argument is the diameter, so 100000 gives a radius of 50000 mm, as wide as the largest
    // rectangle.
    const double radius = static_cast<double>(state.range(0)) / 2;
    auto circle = std::make_shared<CircleItem>("circle_0001", QPointF(radius, radius), radius);
    millingPocket(*circle);
    exportOne(state, circle);
}
BENCHMARK(BM_CirclePocket)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The spiral strategy insets the circle's outline ring by ring.
void BM_CircleSpiralPocket(benchmark::State& state) {
    const double radius = static_cast<double>(state.range(0)) / 2;
    auto circle = std::make_shared<CircleItem>("circle_0001", QPointF(radius, radius), radius);
    millingPocket(*circle);
    // The only setting that differs from BM_CirclePocket, which keeps the default strategy.
    circle->machining.pocketStrategy = PocketStrategy::spiralOut;
    exportOne(state, circle);
}
BENCHMARK(BM_CircleSpiralPocket)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

// Registers the runtime assets before asking for the font; a null font makes the text benchmarks
// skip themselves.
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
    // The phrase has 15 characters, so 300 takes exactly 20 copies; truncate trims the excess for
    // sizes that are not multiples. Letters such as "o" and "8" have holes, which gives the
    // contours nesting to find.
    while (line.size() < state.range(0)) {
        line += QStringLiteral("Quarv abode 08 ");
    }
    line.truncate(static_cast<int>(state.range(0)));
    const TextItem text("text_0001", QPointF(0, 0), line, 10, TextVectorFont::robotoRegular);
    ToolpathPlanner planner;
    // Outlines are built once, before the loop, so only the depth computation is timed.
    const std::vector<std::vector<QPointF>> polygons = planner.shapeToClosedPolygons(text);
    for (auto _ : state) {
        benchmark::DoNotOptimize(computePolygonNestingDepths(polygons));
    }
    state.counters["polygons"] = static_cast<double>(polygons.size());
}
BENCHMARK(BM_NestingDepthsOfLongText)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond);

}  // namespace
