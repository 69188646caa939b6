// Outlining a TrueType text is what the toolpath builder, the V-carve planner
// and the DXF writer pay for every text on every call: polylines are rebuilt
// from the font at the caller's step each time.
#include <benchmark/benchmark.h>

#include "shapes/text_font_library.h"
#include "shapes/text_item.h"

namespace {

using quarv::TextFontLibrary;
using quarv::TextItem;
using quarv::TextVectorFont;

// The library registers the build's fonts; fontFor reads the one it is asked for.
bool loadFonts() {
    TextFontLibrary::setAssetsDirectory(QStringLiteral(QUARV_BUILD_ASSETS_DIR));
    TextFontLibrary::ensureInitialized();
    return TextFontLibrary::fontFor(TextVectorFont::robotoRegular) != nullptr;
}

// A 40-character sign in Roboto at 20 mm, outlined at the step of the
// machining outline (0.6 mm) and of the V-carve outline (0.1 mm).
void BM_TrueTypeTextOutlinePolylines(benchmark::State& state) {
    if (!loadFonts()) {
        state.SkipWithError("roboto-regular.ttf is not in the build's assets");
        return;
    }
    const TextItem item(QStringLiteral("text_0001"), {200, 100},
                        QStringLiteral("Quarv foam cutter: bench 2026, Roboto 20"), 20,
                        TextVectorFont::robotoRegular);
    const double step = static_cast<double>(state.range(0)) / 10;
    std::size_t points = 0;
    for (auto _ : state) {
        const auto contours = item.outlinePolylines(step);
        points = 0;
        for (const auto& c : contours) {
            points += c.points.size();
        }
        benchmark::DoNotOptimize(contours.data());
    }
    state.counters["points"] = static_cast<double>(points);
}
BENCHMARK(BM_TrueTypeTextOutlinePolylines)->Arg(6)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
