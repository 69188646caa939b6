// Planning and writing the V-carve program of one large shape, from scratch
// each time (a fresh exporter has an empty plan cache): a circle 300 mm
// across, a 400 x 300 mm rectangle, a 20-point star 300 mm across and a
// TrueType word 60 mm high. A 60 degree, 6 mm bit with a 0.2 mm tip, 3 mm
// deep in passes of 1 mm, its flat bottoms cleared by scan lines.

#include <benchmark/benchmark.h>

#include <cmath>

#include "cam/gcode_exporter.h"
#include "shapes/circle_item.h"
#include "shapes/path_item.h"
#include "shapes/rect_item.h"
#include "shapes/text_font_library.h"
#include "shapes/text_item.h"
#include "utils/math.h"

namespace quarv {
namespace {

MachiningSettings carving() {
    MachiningSettings s;
    s.toolType = ToolType::vBit;
    s.area = CutArea::vCarve;
    s.toolDiameterMm = 6;
    s.vBitAngleDeg = 60;
    s.vBitTipDiameterMm = 0.2;
    s.depthMm = 3;
    s.passDepthMm = 1;
    s.pocketStrategy = PocketStrategy::raster;
    return s;
}

enum class LargeShape { circle, rectangle, star, text };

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
                const double a = -kPi / 2 + kPi * k / 20;
                points.push_back(centre + QPointF(std::cos(a), std::sin(a)) * (k % 2 ? 90 : 150));
            }
            return PathItem::fromWorldPoints(QStringLiteral("path_0001"), points, true);
        }
        case LargeShape::text:
            TextFontLibrary::setAssetsDirectory(QStringLiteral(QUARV_BUILD_ASSETS_DIR));
            TextFontLibrary::ensureInitialized();  // at once without an application object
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
    shape->machining = carving();
    const ShapeList shapes{shape};
    std::size_t bytes = 0;
    for (auto _ : state) {
        GCodeExporter exporter;
        std::string program;
        try {
            program = exporter.exportProgram(shapes, shapes, QPointF(0, 400));
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
        bytes = program.size();
        benchmark::DoNotOptimize(program);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PlanAndExportLargeVCarve)
    ->ArgName("shape")
    ->Arg(static_cast<int>(LargeShape::circle))
    ->Arg(static_cast<int>(LargeShape::rectangle))
    ->Arg(static_cast<int>(LargeShape::star))
    ->Arg(static_cast<int>(LargeShape::text))
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quarv
