// The planning budget's charge against the real time of the work it stands
// for. Each benchmark runs one step that can grow (clearance tests, raster
// scan lines, spiral rings, the pocket linker's search, the V-carve's
// samples, clearing lines and rings, program lines) or a
// whole job of the budget's tests, and reports in "charged_ms" what that work
// took from the budget: the charge is right when it is about the real time
// per iteration, and the bound (PlanningBudget::kMaxWorkNs) then stands for
// that much real time.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "budget_jobs.h"
#include "cam/clearance_clipping.h"
#include "cam/gcode_exporter.h"
#include "cam/planning_budget.h"
#include "cam/planning_progress.h"
#include "cam/planning_share.h"
#include "cam/raster_pocket.h"
#include "cam/spiral_pocket.h"
#include "cam/toolpath_planner.h"
#include "cam/v_carve_planner.h"
#include "shapes/circle_item.h"
#include "shapes/text_font_library.h"

namespace {

using namespace quarv;

// Runs `step` once per iteration and reports the budget it took.
template <typename Step>
void measureCharge(benchmark::State& state, Step step) {
    double charged = 0;
    for (auto _ : state) {
        const PlanningBudget budget;
        const double before = PlanningBudget::takenOnThread();
        step();
        charged += PlanningBudget::takenOnThread() - before;
    }
    state.counters["charged_ms"] = charged / 1e6 / static_cast<double>(state.iterations());
}

// The fonts the jobs' words are outlined in.
void loadFonts() {
    TextFontLibrary::setAssetsDirectory(QStringLiteral(QUARV_BUILD_ASSETS_DIR));
    TextFontLibrary::ensureInitialized();
}

std::vector<QPointF> square(double sizeMm) {
    return {{0, 0}, {sizeMm, 0}, {sizeMm, sizeMm}, {0, sizeMm}};
}

// Raster passes of a 1 m square, 1 mm tool, clipped to the wall's clearance.
void BM_BudgetClearanceTests(benchmark::State& state) {
    const std::vector<QPointF> wall = square(1000);
    const ToolpathContours passes = scanlineFill(square(1000), false, 0.7);
    measureCharge(
        state, [&] { benchmark::DoNotOptimize(clipContoursToInsideClearance(passes, wall, 0.7)); });
}
BENCHMARK(BM_BudgetClearanceTests)->Unit(benchmark::kMillisecond);

// The scan lines of a 2 m square, 0.1 mm apart, one pass each.
void BM_BudgetRasterLines(benchmark::State& state) {
    const std::vector<QPointF> polygon = square(2000);
    measureCharge(state, [&] { benchmark::DoNotOptimize(scanlineFill(polygon, false, 0.1)); });
}
BENCHMARK(BM_BudgetRasterLines)->Unit(benchmark::kMillisecond);

// The same, linked row to row: each link sampled inside the pocket.
void BM_BudgetRasterLinks(benchmark::State& state) {
    const std::vector<QPointF> polygon = square(2000);
    measureCharge(state, [&] { benchmark::DoNotOptimize(scanlineFill(polygon, true, 0.1)); });
}
BENCHMARK(BM_BudgetRasterLinks)->Unit(benchmark::kMillisecond);

// The spiral rings of a 1 m TrueType "W", 3 mm tool: every level offset
// from the whole outline.
void BM_BudgetSpiralRings(benchmark::State& state) {
    loadFonts();
    const ShapePtr word =
        bench::pocketText(QStringLiteral("W"), 1000, 3, PocketStrategy::spiralOut);
    const std::vector<std::vector<QPointF>> polygons =
        ToolpathPlanner().shapeToClosedPolygons(*word);
    if (polygons.empty()) {
        state.SkipWithError("no outline: the fonts are missing");
        return;
    }
    measureCharge(state, [&] {
        benchmark::DoNotOptimize(spiralPocketFill(polygons.front(), false, word.get(), 1.7, 2.1));
    });
}
BENCHMARK(BM_BudgetSpiralRings)->Unit(benchmark::kMillisecond);

// The pocket linker's searches: a 1 m square with 1 mm tool, continuous.
void BM_BudgetLinker(benchmark::State& state) {
    const ShapePtr rect = bench::pocketRect(1000, 1000, 1, PocketStrategy::continuous);
    const ShapeList job{rect};
    const ToolpathPlanner planner;
    measureCharge(state, [&] {
        benchmark::DoNotOptimize(planner.buildToolpathsForShapeWithGroupAvoids(*rect, job));
    });
}
BENCHMARK(BM_BudgetLinker)->Unit(benchmark::kMillisecond);

// A V-carve of a 1 000-sided ring of 600 mm: its boundary samples, each
// tested against every side, and its clearing scan lines or rings.
void vCarveRing(benchmark::State& state, double toolMm, PocketStrategy strategy) {
    PolylineContour ring{{}, true};
    for (int k = 0; k < 1000; ++k) {
        const double angle = 2 * M_PI * k / 1000;
        ring.points.emplace_back(300 * std::cos(angle), 300 * std::sin(angle));
    }
    MachiningSettings settings;
    settings.toolType = ToolType::vBit;
    settings.area = CutArea::vCarve;
    settings.toolDiameterMm = toolMm;
    settings.depthMm = 3;
    settings.pocketStrategy = strategy;
    measureCharge(state, [&] {
        VCarvePlanner planner;
        benchmark::DoNotOptimize(planner.generate({ring}, settings));
    });
}

// The samples outweigh the clearing: a 6 mm bit clears in long steps.
void BM_BudgetVCarveSamples(benchmark::State& state) {
    vCarveRing(state, 6, PocketStrategy::raster);
}
BENCHMARK(BM_BudgetVCarveSamples)->Unit(benchmark::kMillisecond);

// A 0.4 mm bit: the clearing's scan lines, 0.3 mm apart.
void BM_BudgetVCarveClearingLines(benchmark::State& state) {
    vCarveRing(state, 0.4, PocketStrategy::raster);
}
BENCHMARK(BM_BudgetVCarveClearingLines)->Unit(benchmark::kMillisecond);

// A 3 mm bit clearing by rings 2.4 mm apart.
void BM_BudgetVCarveClearingRings(benchmark::State& state) {
    vCarveRing(state, 3, PocketStrategy::spiralOut);
}
BENCHMARK(BM_BudgetVCarveClearingRings)->Unit(benchmark::kMillisecond);

// Program lines: a 1 m circle profile cut in 100 passes.
void BM_BudgetProgramLines(benchmark::State& state) {
    auto circle = std::make_shared<CircleItem>(QStringLiteral("circle_0001"), QPointF(0, 0), 500);
    circle->machining.area = CutArea::contourOutside;
    circle->machining.depthMm = 100;
    const ShapeList job{circle};
    const ToolpathPlanner planner;
    measureCharge(state, [&] {
        exportProgram(planner, job, job, QPointF(0, 0),
                      [](std::string_view part) { benchmark::DoNotOptimize(part.data()); });
    });
}
BENCHMARK(BM_BudgetProgramLines)->Unit(benchmark::kMillisecond);

// One job of `jobs`, planned and written; a giant up to its refusal, the
// time the window waits before it is told no.
void measureBudgetJob(benchmark::State& state, const std::vector<bench::BudgetJob>& jobs) {
    loadFonts();
    const bench::BudgetJob& job = jobs[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(job.name);
    const ToolpathPlanner planner;
    measureCharge(state, [&] {
        benchmark::DoNotOptimize(exportProgram(planner, job.shapes, job.shapes, job.originMm));
    });
}

// Every job of the budget's tests.
void BM_BudgetJob(benchmark::State& state) {
    measureBudgetJob(state, bench::budgetJobsThatPlan());
}
BENCHMARK(BM_BudgetJob)->DenseRange(0, 10)->Unit(benchmark::kMillisecond);

// The largest jobs the budget accepts, each run once: its time is the
// longest a user waits for one shape that is not refused.
void BM_BudgetJobAtTheBound(benchmark::State& state) {
    measureBudgetJob(state, bench::budgetJobsAtTheBound());
}
BENCHMARK(BM_BudgetJobAtTheBound)
    ->DenseRange(0, static_cast<int>(bench::budgetJobsAtTheBound().size()) - 1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The longest the window waits between two beats of the planning and
// writing of a large job: how late Cancel or Escape can be heard. The
// listener is asked at every beat; "longest_pause_ms" is the longest time
// between two calls (or from the start to the first, or from the last to
// the end), and "longest_still_ms" the longest the share of the task the
// window shows (in thousandths) stood still. Jobs: the largest the budget
// accepts, then a 1220 x 2440 mm sheet around 2 000 holes in each pocket
// strategy.
void BM_LongestPauseBetweenBeats(benchmark::State& state) {
    loadFonts();
    std::vector<bench::BudgetJob> jobs = bench::budgetJobsAtTheBound();
    jobs.push_back({"sheet_2000_holes_raster", bench::perforatedSheet(2000, PocketStrategy::raster),
                    QPointF(0, 5000)});
    jobs.push_back({"sheet_2000_holes_spiral",
                    bench::perforatedSheet(2000, PocketStrategy::spiralOut), QPointF(0, 5000)});
    jobs.push_back({"sheet_2000_holes_continuous",
                    bench::perforatedSheet(2000, PocketStrategy::continuous), QPointF(0, 5000)});
    const bench::BudgetJob& job = jobs[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(job.name);
    const ToolpathPlanner planner;
    using Clock = std::chrono::steady_clock;
    Clock::duration longest{};
    Clock::duration longestStill{};
    for (auto _ : state) {
        Clock::time_point last = Clock::now();
        Clock::time_point moved = last;
        double done = -1;
        const auto heard = [&] {
            const Clock::time_point now = Clock::now();
            longest = std::max(longest, now - last);
            longestStill = std::max(longestStill, now - moved);
            last = now;
        };
        {
            const PlanningProgress progress(
                [&](const PlanningProgress::State& at) {
                    heard();
                    // The bar's thousandths, as the window shows them.
                    const double now = PlanningShare::done(at);
                    if (std::floor(now * 1000) != std::floor(done * 1000)) {
                        done = now;
                        moved = last;
                    }
                },
                std::chrono::milliseconds(0));
            // Written in parts, as the window's export streams its file.
            exportProgram(planner, job.shapes, job.shapes, job.originMm,
                          [](std::string_view part) { benchmark::DoNotOptimize(part.data()); });
        }
        heard();
    }
    state.counters["longest_pause_ms"] = std::chrono::duration<double, std::milli>(longest).count();
    // The longest the share shown stood still.
    state.counters["longest_still_ms"] =
        std::chrono::duration<double, std::milli>(longestStill).count();
}
BENCHMARK(BM_LongestPauseBetweenBeats)
    ->DenseRange(0, 4)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A 1220 x 2440 mm sheet around 2 000, 4 000 or 10 000 holes, in the
// strategy of the second argument (0 raster, 1 spiral out, 2 continuous),
// planned and written once: how its time grows with its holes.
void BM_PerforatedSheet(benchmark::State& state) {
    const PocketStrategy strategies[] = {PocketStrategy::raster, PocketStrategy::spiralOut,
                                         PocketStrategy::continuous};
    const ShapeList job =
        bench::perforatedSheet(static_cast<int>(state.range(0)), strategies[state.range(1)]);
    const ToolpathPlanner planner;
    measureCharge(state, [&] {
        exportProgram(planner, job, job, QPointF(0, 5000),
                      [](std::string_view part) { benchmark::DoNotOptimize(part.data()); });
    });
}
BENCHMARK(BM_PerforatedSheet)
    ->ArgsProduct({{2000, 4000, 10000}, {0, 1, 2}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Every giant of the budget's tests.
void BM_BudgetGiantRefused(benchmark::State& state) {
    measureBudgetJob(state, bench::budgetJobsRefused());
}
BENCHMARK(BM_BudgetGiantRefused)
    ->DenseRange(0, static_cast<int>(bench::budgetJobsRefused().size()) - 1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
