// Planning and writing a 60 degree V-carve of a busy outline: a 12-point
// star with a round island, a row of circles about 30 mm across, and a sign
// of twelve TrueType characters 30 mm high; and of single large shapes.

#include <benchmark/benchmark.h>

#include <cmath>

#include "cam/gcode_exporter.h"
#include "cam/v_carve_planner.h"
#include "shapes/circle_item.h"
#include "shapes/path_item.h"
#include "shapes/rect_item.h"
#include "shapes/text_font_library.h"
#include "shapes/text_item.h"
#include "utils/math.h"

namespace quarv {
namespace {

// The one bit that the V-carves here share; only the way of clearing varies. With 60 degrees as
// the full angle, the cut at 3 mm depth is 0.1 + 3 * tan(30) = 1.83 mm to each side, so places
// wider than about 3.7 mm keep a flat bottom to clear.
MachiningSettings carving(PocketStrategy strategy) {
    MachiningSettings s;
    s.toolType = ToolType::vBit;
    s.area = CutArea::vCarve;
    s.toolDiameterMm = 6;
    s.vBitAngleDeg = 60;
    s.vBitTipDiameterMm = 0.2;
    s.depthMm = 3;
    s.passDepthMm = 1;
    s.pocketStrategy = strategy;
    return s;
}

// Places `count` points at equal angles, starting at angle 0, and does not repeat the first one at
// the end. `radius` receives the point's index; being a plain function pointer, it accepts only
// lambdas that capture nothing.
PolylineContour polygon(QPointF centre, int count, double (*radius)(int)) {
    PolylineContour contour{{}, true};
    for (int k = 0; k < count; ++k) {
        const double a = 2 * kPi * k / count;
        contour.points.push_back(centre + QPointF(std::cos(a), std::sin(a)) * radius(k));
    }
    return contour;
}

// Six contours, 2580 points in all: 960 for the star, 180 for the island and 360 for each of the
// four circles. None of them touch: the star ends at x = 140, the first circle begins at 155, and
// the circles are 5 mm apart.
std::vector<PolylineContour> busyOutline() {
    std::vector<PolylineContour> contours;
    // 12-point star sampled along its edges every ~0.5 mm, with an island.
    PolylineContour starOutline{{}, true};
    for (int k = 0; k < 24; ++k) {
        const double a0 = 2 * kPi * k / 24, a1 = 2 * kPi * (k + 1) / 24;
        // Even corners are tips at 40 mm, odd ones are notches at 22 mm. Edge 23 therefore ends on
        // the 40 mm tip where edge 0 began, and the outline closes.
        const double r0 = k % 2 == 0 ? 40 : 22, r1 = k % 2 == 0 ? 22 : 40;
        const QPointF p0(100 + r0 * std::cos(a0), 100 + r0 * std::sin(a0));
        const QPointF p1(100 + r1 * std::cos(a1), 100 + r1 * std::sin(a1));
        // Stops short of p1, which the next edge adds as its own p0, so no corner is there twice.
        // An edge is about 19.6 mm long, hence 0.49 mm between points.
        for (int s = 0; s < 40; ++s) {
            starOutline.points.push_back(p0 + (p1 - p0) * (s / 40.0));
        }
    }
    contours.push_back(starOutline);
    // The island lies within the notches' 22 mm and runs the same way round as the star, so its
    // direction does not mark it as a hole.
    contours.push_back(polygon(QPointF(100, 100), 180, [](int) { return 8.0; }));
    for (int c = 0; c < 4; ++c) {
        contours.push_back(polygon(QPointF(170 + 35 * c, 100), 360, [](int) { return 15.0; }));
    }
    return contours;
}

// The outline is built once outside the timing, while the planner is new in each pass. The
// argument is a PocketStrategy carried as an integer.
void BM_PlanVCarve(benchmark::State& state) {
    const auto contours = busyOutline();
    const MachiningSettings settings = carving(static_cast<PocketStrategy>(state.range(0)));
    std::size_t points = 0;
    for (auto _ : state) {
        VCarvePlanner planner;
        const VCarvePlan plan = planner.generate(contours, settings);
        if (plan.error) {
            // SkipWithError does not leave the loop by itself, hence the return. The temporary
            // string lives until the call is over, so the pointer into it holds.
            state.SkipWithError(plan.error->toStdString().c_str());
            return;
        }
        // Starts again from zero in each pass, so the counter gives the points of one plan and not
        // a sum that grows with the iterations.
        points = 0;
        for (const VCarvePath& path : plan.paths) {
            points += path.size();
        }
        benchmark::DoNotOptimize(plan);
    }
    state.counters["points"] = static_cast<double>(points);
}
BENCHMARK(BM_PlanVCarve)
    ->Arg(static_cast<int>(PocketStrategy::raster))
    ->Arg(static_cast<int>(PocketStrategy::spiralOut))
    ->Unit(benchmark::kMillisecond);

// Export of circles, planned from scratch each time (a fresh planner has an
// empty plan cache).
void BM_ExportVCarveCircles(benchmark::State& state) {
    ShapeList shapes;
    for (int c = 0; c < 4; ++c) {
        // Centres 35 mm apart with radii 15, 14, 13 and 12 leave gaps of 6, 8 and 10 mm, so the
        // circles never overlap and no two are the same size.
        auto circle = std::make_shared<CircleItem>(QString("circle_%1").arg(c),
                                                   QPointF(40 + 35 * c, 60), 15 - c);
        circle->machining = carving(PocketStrategy::raster);
        shapes.push_back(circle);
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        ToolpathPlanner planner;
        const std::string program = exportProgram(planner, shapes, shapes, QPointF(0, 200)).gcode;
        bytes = program.size();
        benchmark::DoNotOptimize(program);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ExportVCarveCircles)->Unit(benchmark::kMillisecond);

// The whole road of a text: glyph outlines at the V-carve step, the cache
// key, and the plan (a fresh planner each time, so nothing is cached).
void BM_PlanVCarveTrueTypeText(benchmark::State& state) {
    // The directory is named before the library starts and registers its fonts. Asking for the
    // font here puts its first read ahead of the timed loop, and a build without it reports a
    // skipped run instead of a time.
    TextFontLibrary::setAssetsDirectory(QStringLiteral(QUARV_BUILD_ASSETS_DIR));
    TextFontLibrary::ensureInitialized();  // registers; fontFor reads
    if (!TextFontLibrary::fontFor(TextVectorFont::robotoRegular)) {
        state.SkipWithError("roboto-regular.ttf is not in the build's assets");
        return;
    }
    auto sign = std::make_shared<TextItem>(QStringLiteral("text_0001"), QPointF(150, 60),
                                           QStringLiteral("Quarv CNC 42"), 30,
                                           TextVectorFont::robotoRegular);
    sign->machining = carving(static_cast<PocketStrategy>(state.range(0)));
    const ShapeList shapes{sign};
    std::size_t points = 0;
    for (auto _ : state) {
        ToolpathPlanner planner;
        // The planner gets the sign and also the list of shapes around it, which here holds the
        // sign alone.
        const VCarvePlanPtr plan = planner.buildVCarvePlan(*sign, shapes);
        if (plan->error) {
            state.SkipWithError(plan->error->toStdString().c_str());
            return;
        }
        points = 0;
        for (const VCarvePath& path : plan->paths) {
            points += path.size();
        }
        benchmark::DoNotOptimize(plan);
    }
    state.counters["points"] = static_cast<double>(points);
}
BENCHMARK(BM_PlanVCarveTrueTypeText)
    ->Arg(static_cast<int>(PocketStrategy::raster))
    ->Arg(static_cast<int>(PocketStrategy::spiralOut))
    ->Unit(benchmark::kMillisecond);

// One large shape planned and written from scratch each time: a circle 300 mm
// across, a 400 x 300 mm rectangle, a 20-point star 300 mm across and a
// TrueType word 60 mm high, their flat bottoms cleared by scan lines.
enum class LargeShape { circle, rectangle, star, text };

// Gives null when the font for the text is absent, and also for a number that matches no kind,
// since the callers cast from an integer. The switch has no default label, so a compiler can warn
// when a new kind is left out.
ShapePtr largeShape(LargeShape kind) {
    const QPointF centre(200, 200);
    switch (kind) {
        case LargeShape::circle:
            return std::make_shared<CircleItem>(QStringLiteral("circle_0001"), centre, 150);
        case LargeShape::rectangle:
            return std::make_shared<RectItem>(QStringLiteral("rect_0001"), centre, 400, 300);
        case LargeShape::star: {
            std::vector<QPointF> points;
            for (int k = 0; k < 40; ++k) {
                // Forty corners 9 degrees apart, the even ones at 150 mm and the odd ones at 90
                // mm. Corner 0 is at (200, 50) and corner 1 at about (214.1, 111.1); corner 39 is
                // the last, as corner 40 would be the first again.
                const double a = -kPi / 2 + kPi * k / 20;
                points.push_back(centre + QPointF(std::cos(a), std::sin(a)) * (k % 2 ? 90 : 150));
            }
            return PathItem::fromWorldPoints(QStringLiteral("path_0001"), points, true);
        }
        case LargeShape::text:
            TextFontLibrary::setAssetsDirectory(QStringLiteral(QUARV_BUILD_ASSETS_DIR));
            TextFontLibrary::ensureInitialized();  // registers; fontFor reads
            if (!TextFontLibrary::fontFor(TextVectorFont::robotoRegular)) {
                return nullptr;
            }
            return std::make_shared<TextItem>(QStringLiteral("text_0001"), centre,
                                              QStringLiteral("Quarv"), 60,
                                              TextVectorFont::robotoRegular);
    }
    return nullptr;
}

void BM_PlanAndExportLargeVCarve(benchmark::State& state) {
    const ShapePtr shape = largeShape(static_cast<LargeShape>(state.range(0)));
    if (!shape) {
        state.SkipWithError("roboto-regular.ttf is not in the build's assets");
        return;
    }
    // Set after the shape is made, so that all four kinds are carved with the same bit and depth.
    shape->machining = carving(PocketStrategy::raster);
    const ShapeList shapes{shape};
    std::size_t bytes = 0;
    for (auto _ : state) {
        ToolpathPlanner planner;
        // Declared outside the try block because its size is read after it. An exception that got
        // out of here would end the whole benchmark program, so it becomes a skipped run with its
        // message.
        std::string program;
        try {
            program = exportProgram(planner, shapes, shapes, QPointF(0, 400)).gcode;
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
        bytes = program.size();
        benchmark::DoNotOptimize(program);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
// The argument appears in the run's name by its number, so the star is `shape:2`. Reordering
// LargeShape would change which shape an existing name stands for.
BENCHMARK(BM_PlanAndExportLargeVCarve)
    ->ArgName("shape")
    ->Arg(static_cast<int>(LargeShape::circle))
    ->Arg(static_cast<int>(LargeShape::rectangle))
    ->Arg(static_cast<int>(LargeShape::star))
    ->Arg(static_cast<int>(LargeShape::text))
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quarv
