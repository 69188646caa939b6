// The programs of the jobs the benchmarks measure must stay the same byte for
// byte: the work that made them faster (indexed link checks, size-bound
// pocket grids) changes how, not what, the exporter writes. The small rounded
// path is kept whole; the larger programs by their SHA-256.

#include <gtest/gtest.h>

#include <QCryptographicHash>

#include "bench_jobs.h"
#include "cam/gcode_exporter.h"
#include "golden_file.h"
#include "shapes/text_font_test_support.h"

namespace quarv {
namespace {

using testing::matchesGoldenFile;

std::string exportJob(const ShapeList& job) {
    return exportProgram(ToolpathPlanner(), job, job, QPointF()).gcode;
}

ShapePtr pocket(ShapePtr shape) {
    MachiningSettings& m = shape->machining;
    m.area = CutArea::pocket;
    m.toolDiameterMm = 6;
    m.depthMm = 1;
    m.passDepthMm = 1;
    return shape;
}

TEST(BenchmarkJobsGolden, RoundedFivePointPathProgramIsUnchanged) {
    const ShapePtr outside = bench::roundedFivePointPath();
    EXPECT_TRUE(matchesGoldenFile("golden/rounded_five_point_path.gcode", exportJob({outside})));
    const ShapePtr inside = bench::roundedFivePointPath(CutArea::contour);
    EXPECT_TRUE(
        matchesGoldenFile("golden/rounded_five_point_path_inside.gcode", exportJob({inside})));
}

TEST(BenchmarkJobsGolden, LargerProgramsAreUnchanged) {
    ASSERT_TRUE(test_support::loadBuildFonts());
    const std::vector<std::pair<std::string, ShapeList>> jobs = {
        {"mixed job of 200 shapes", bench::mixedJob(200)},
        {"rectangle pocket 1000 mm",
         {pocket(std::make_shared<RectItem>("rect_0001", QPointF(500, 500), 1000, 1000))}},
        {"circle pocket 1000 mm",
         {pocket(std::make_shared<CircleItem>("circle_0001", QPointF(500, 500), 500))}},
    };
    std::string digests;
    for (const auto& [name, job] : jobs) {
        const QByteArray digest = QCryptographicHash::hash(
            QByteArray::fromStdString(exportJob(job)), QCryptographicHash::Sha256);
        digests += name + ": " + digest.toHex().toStdString() + "\n";
    }
    EXPECT_TRUE(matchesGoldenFile("golden/benchmark_jobs.sha256", digests));
}

}  // namespace
}  // namespace quarv
