// Pocket toolpaths of a large free path with five islands (a contour group
// of circles and rectangles inside it), 3 mm tool, one benchmark per fill;
// and the continuous pocket of a TrueType word, whose many glyph edges and
// counters weigh on the clipping and the linker; and the preview of pockets
// refused for their planning budget; and a perforated sheet, a pocket around
// hundreds or thousands of islands, whose work should grow no faster than
// about n log n in its islands.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "budget_jobs.h"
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

// The XY length of every move of a program (G0 and G1), and of its rapids.
struct ProgramTravel {
    double all = 0;
    double rapid = 0;
};

ProgramTravel programTravel(const std::string& program) {
    ProgramTravel travel;
    std::istringstream lines(program);
    std::string line;
    double x = 0, y = 0;
    while (std::getline(lines, line)) {
        const bool rapid = line.rfind("G0 ", 0) == 0;
        if (!rapid && line.rfind("G1 ", 0) != 0) {
            continue;
        }
        double nx = x, ny = y;
        std::istringstream words(line.substr(3));
        std::string word;
        while (words >> word) {
            if (word[0] == 'X') {
                nx = std::stod(word.substr(1));
            } else if (word[0] == 'Y') {
                ny = std::stod(word.substr(1));
            }
        }
        const double length = std::hypot(nx - x, ny - y);
        travel.all += length;
        travel.rapid += rapid ? length : 0;
        x = nx;
        y = ny;
    }
    return travel;
}

// The program of a 1220 x 2440 mm sheet pocketed with a 2 mm tool around
// range(0) holes of 4 mm radius (each also cut around), range(1) the
// strategy: 0 raster, 1 spiral out, 2 continuous. "work_s" is what the
// planning charged its budgets, "refused" the shapes it skipped for them;
// QUARV_BENCH_DUMP names a folder for the programs.
void BM_PerforatedSheet(benchmark::State& state) {
    const int holes = static_cast<int>(state.range(0));
    const PocketStrategy strategies[] = {PocketStrategy::raster, PocketStrategy::spiralOut,
                                         PocketStrategy::continuous};
    const char* names[] = {"raster", "spiral", "continuous"};
    const auto strategy = static_cast<std::size_t>(state.range(1));
    const ShapeList job = bench::perforatedSheet(holes, strategies[strategy]);
    const ToolpathPlanner planner;
    ExportedProgram program;
    const double before = PlanningBudget::takenOnThread();
    for (auto _ : state) {
        program = exportProgram(planner, job, job, QPointF(0, 5000));
        benchmark::DoNotOptimize(program.gcode.data());
    }
    // Shapes skipped for their planning budget: the sheet, when it is.
    state.counters["refused"] = static_cast<double>(program.shapesOverBudget.size());
    const ProgramTravel travel = programTravel(program.gcode);
    state.counters["bytes"] = static_cast<double>(program.gcode.size());
    state.counters["travel_mm"] = travel.all;
    state.counters["rapid_mm"] = travel.rapid;
    state.counters["work_s"] =
        (PlanningBudget::takenOnThread() - before) / static_cast<double>(state.iterations()) / 1e9;
    if (const char* dump = std::getenv("QUARV_BENCH_DUMP")) {
        const std::string path = std::string(dump) + "/perforated_" + std::to_string(holes) + "_" +
                                 names[strategy] + ".gcode";
        if (std::FILE* file = std::fopen(path.c_str(), "w")) {
            std::fwrite(program.gcode.data(), 1, program.gcode.size(), file);
            std::fclose(file);
        }
    }
}
BENCHMARK(BM_PerforatedSheet)
    ->ArgsProduct({{100, 500, 2000}, {0, 1, 2}})
    ->ArgNames({"holes", "strategy"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
