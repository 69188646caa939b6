// Pocket toolpaths of a large free path with five islands (a contour group
// of circles and rectangles inside it), 3 mm tool, one benchmark per fill;
// and the continuous pocket of a TrueType word, whose many glyph edges and
// counters weigh on the clipping and the linker; and the preview of pockets
// refused for their planning budget.

#include <benchmark/benchmark.h>

#include <cmath>

#include "cam/gcode_exporter.h"
#include "cam/planning_budget.h"
#include "shapes/circle_item.h"
#include "shapes/path_item.h"
#include "shapes/rect_item.h"
#include "shapes/text_font_library.h"
#include "shapes/text_item.h"
#include "utils/math.h"

namespace {

using namespace quarv;

// A 300 x 200 mm outline with a wavy top side and a notch in the bottom.
std::vector<QPointF> freeOutline() {
    std::vector<QPointF> points;
    for (int i = 0; i <= 60; ++i) {
        const double x = 5.0 * i;
        points.push_back({x, 8 * std::sin(degToRad(6.0 * i))});
    }
    points.push_back({300, 200});
    points.push_back({180, 200});
    points.push_back({165, 170});
    points.push_back({135, 170});
    points.push_back({120, 200});
    points.push_back({0, 200});
    return points;
}

ShapeList pocketWithIslands(PocketStrategy strategy) {
    auto path = PathItem::fromWorldPoints("path_0001", freeOutline(), true);
    MachiningSettings& m = path->machining;
    m.area = CutArea::pocket;
    m.toolDiameterMm = 3;
    m.stockAllowanceMm = 0;
    m.pocketStrategy = strategy;
    m.keepToolDownInPocket = true;
    path->contourGroupId = "grp_bench";
    ShapeList shapes{path};
    const QPointF centres[] = {{50, 60}, {150, 90}, {250, 60}, {60, 150}, {240, 150}};
    for (int k = 0; k < 5; ++k) {
        ShapePtr island;
        if (k % 2 == 0) {
            island = std::make_shared<CircleItem>(
                QString("circle_%1").arg(k + 2, 4, 10, QChar('0')), centres[k], 18);
        } else {
            island = std::make_shared<RectItem>(QString("rect_%1").arg(k + 2, 4, 10, QChar('0')),
                                                centres[k], 40, 25, 4);
        }
        island->contourGroupId = "grp_bench";
        shapes.push_back(island);
    }
    return shapes;
}

void buildPocket(benchmark::State& state, PocketStrategy strategy) {
    const ShapeList shapes = pocketWithIslands(strategy);
    ToolpathPlanner planner;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            planner.buildToolpathsForShapeWithGroupAvoids(*shapes.front(), shapes));
    }
}

void BM_PocketRaster(benchmark::State& state) {
    buildPocket(state, PocketStrategy::raster);
}
void BM_PocketSpiralOut(benchmark::State& state) {
    buildPocket(state, PocketStrategy::spiralOut);
}
void BM_PocketContinuous(benchmark::State& state) {
    buildPocket(state, PocketStrategy::continuous);
}

BENCHMARK(BM_PocketRaster)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PocketSpiralOut)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PocketContinuous)->Unit(benchmark::kMillisecond);

// "FOAM" in Roboto Bold scaled to 80 mm wide, cut as a continuous pocket
// with a 3 mm tool: fill, wall contours and links, as the writer asks.
void BM_PocketContinuousTrueTypeWord(benchmark::State& state) {
    TextFontLibrary::setAssetsDirectory(QStringLiteral(QUARV_BUILD_ASSETS_DIR));
    TextFontLibrary::ensureInitialized();  // registers; fontFor reads
    if (!TextFontLibrary::fontFor(TextVectorFont::robotoBold)) {
        state.SkipWithError("roboto-bold.ttf is not in the build's assets");
        return;
    }
    auto word = std::make_shared<TextItem>(QStringLiteral("text_0001"), QPointF(100, 60),
                                           QStringLiteral("FOAM"), 30, TextVectorFont::robotoBold);
    word->updateHeight(word->heightMm * 80 / word->localBounds().width());
    MachiningSettings& m = word->machining;
    m.area = CutArea::pocket;
    m.toolDiameterMm = 3;
    m.stockAllowanceMm = 0;
    m.pocketStrategy = PocketStrategy::continuous;
    ToolpathPlanner planner;
    const ShapeList job{word};
    std::size_t points = 0;
    for (auto _ : state) {
        const auto contours = planner.buildToolpathsForShapeWithGroupAvoids(*word, job);
        points = 0;
        for (const auto& contour : contours) {
            points += contour.points.size();
        }
        benchmark::DoNotOptimize(contours);
    }
    state.counters["width_mm"] = word->localBounds().width();
    state.counters["points"] = static_cast<double>(points);
}
BENCHMARK(BM_PocketContinuousTrueTypeWord)->Unit(benchmark::kMillisecond);

// The preview of a pocket whose planning is over its budget, 0.1 mm tool:
// 9 999 m by 0.2 mm (arg 0) and a 9 km square (arg 1). The error comes
// before the work: "points" is what the refused planning took.
void BM_PocketOverBudgetPreview(benchmark::State& state) {
    const bool square = state.range(0) == 1;
    auto huge = std::make_shared<RectItem>(QStringLiteral("rect_0001"), QPointF(0, 0),
                                           square ? 9e6 : 9'999'000, square ? 9e6 : 0.2);
    huge->machining.area = CutArea::pocket;
    huge->machining.toolDiameterMm = 0.1;
    ToolpathPlanner planner;
    const ShapeList job{huge};
    int errors = 0;
    const double before = PlanningBudget::takenOnThread();
    for (auto _ : state) {
        benchmark::DoNotOptimize(planner.buildToolpathPreview(
            job, job, [&errors](const ShapeItem&, const QString&) { ++errors; }));
    }
    if (errors != static_cast<int>(state.iterations())) {
        state.SkipWithError("the pocket was planned");
    }
    state.counters["points"] =
        (PlanningBudget::takenOnThread() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PocketOverBudgetPreview)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
