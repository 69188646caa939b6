// Whatever the outline, the cone of the bit must stay inside it: at every
// planned point and along every planned move.

#include <gtest/gtest.h>

#include <cmath>

#include "cam/v_carve_planner.h"
#include "cam/v_carve_test_shapes.h"
#include "shapes/text_font_test_support.h"
#include "shapes/text_item.h"
#include "utils/geo_utils.h"

namespace quarv {
namespace {

using testing::closedContour;
using testing::rectangle;
using testing::regularPolygon;
using testing::star;
using testing::vBitSettings;

struct Outline {
    const char* name;
    std::vector<PolylineContour> contours;
    // The planner's exact move test knows only the region it planned last, so
    // it can judge every move only when the outline is one region.
    bool oneRegion = true;
};

struct Tool {
    const char* name;
    double tipMm;
    PocketStrategy strategy;
};

double distanceToOutline(const std::vector<PolylineContour>& contours, QPointF p) {
    double best = std::numeric_limits<double>::infinity();
    for (const PolylineContour& c : contours) {
        for (std::size_t k = 0; k < c.points.size(); ++k) {
            best = std::min(
                best, distancePointToSegment(p, c.points[k], c.points[(k + 1) % c.points.size()]));
        }
    }
    return best;
}

bool insideOutline(const std::vector<PolylineContour>& contours, QPointF p) {
    int count = 0;
    for (const PolylineContour& c : contours) {
        count += pointInPolygon(c.points, p) ? 1 : 0;
    }
    return count % 2 == 1;
}

// A word in a TrueType font as the planner gets it: glyph outlines sampled at
// the V-carve step.
std::vector<PolylineContour> trueTypeWord() {
    EXPECT_TRUE(test_support::loadBuildFonts());
    EXPECT_TRUE(TextFontLibrary::fontFor(TextVectorFont::robotoRegular))
        << "roboto-regular.ttf was not copied into the build's assets";
    const TextItem word(QStringLiteral("text_0001"), QPointF(40, 80), QStringLiteral("Quarv"), 12,
                        TextVectorFont::robotoRegular);
    return word.outlinePolylines(0.1);
}

TEST(VCarvePlanProperty, ConeNeverCutsOutsideTheOutline) {
    const std::vector<Outline> outlines = {
        {"12-point star", {star(QPointF(50, 50), 15, 7, 12)}},
        {"rectangle with a hole",
         {closedContour(rectangle(0, 0, 30, 20)), closedContour(rectangle(10, 7, 10, 6))}},
        {"circle", {regularPolygon(QPointF(-20, 30), 12, 240)}},
        {"star with a round island",
         {star(QPointF(0, 0), 20, 10, 5), regularPolygon(QPointF(0, 0), 4, 60, 0.1)}},
        {"TrueType word", trueTypeWord(), false},
    };
    const std::vector<Tool> tools = {
        {"sharp tip, scan lines", 0, PocketStrategy::raster},
        {"flat tip, scan lines", 0.3, PocketStrategy::continuous},
        {"sharp tip, spiral", 0, PocketStrategy::spiralOut},
        {"flat tip, spiral", 0.3, PocketStrategy::spiralOut},
    };
    for (const Outline& outline : outlines) {
        for (const Tool& tool : tools) {
            SCOPED_TRACE(std::string(outline.name) + ", " + tool.name);
            MachiningSettings settings = vBitSettings(3);
            settings.vBitAngleDeg = 60;
            settings.vBitTipDiameterMm = tool.tipMm;
            settings.pocketStrategy = tool.strategy;
            VCarvePlanner planner;
            const VCarvePlan plan = planner.generate(outline.contours, settings);
            ASSERT_FALSE(plan.error) << plan.error->toStdString();
            ASSERT_FALSE(plan.paths.empty());

            const double tip = tool.tipMm / 2;
            const double slope = std::tan(30 * kPi / 180);
            auto coneClear = [&](QPointF p, double depth) {
                const double r = tip + depth * slope;
                const double d = distanceToOutline(outline.contours, p);
                return d * d >= r * r - 1e-7 && (insideOutline(outline.contours, p) || d < 1e-9);
            };
            int failures = 0;
            for (const VCarvePath& path : plan.paths) {
                ASSERT_FALSE(path.empty());
                for (std::size_t k = 0; k < path.size(); ++k) {
                    EXPECT_GE(path[k].depth, 0);
                    EXPECT_LE(path[k].depth, planner.maxDepthMm() + 1e-12);
                    failures += coneClear(path[k].position, path[k].depth) ? 0 : 1;
                    if (k == 0) {
                        continue;
                    }
                    const VCarvePoint& a = path[k - 1];
                    const VCarvePoint& b = path[k];
                    if (outline.oneRegion) {
                        failures += planner.isSafeMove(a, b) ? 0 : 1;
                    }
                    for (int s = 1; s < 8; ++s) {
                        const double t = s / 8.0;
                        failures += coneClear(a.position + (b.position - a.position) * t,
                                              a.depth + (b.depth - a.depth) * t)
                                        ? 0
                                        : 1;
                    }
                }
            }
            EXPECT_EQ(failures, 0);
        }
    }
}

}  // namespace
}  // namespace quarv
