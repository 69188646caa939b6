// The planning budget charges the work each step really does: the large jobs
// users cut plan and write the programs they wrote before there was a
// budget, while a shape whose planning would take minutes or gigabytes is
// refused by name before its work is done, and its plateau's other shapes
// are still written.

#include "cam/planning_budget.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include "budget_jobs.h"
#include "cam/gcode_export_plan.h"
#include "cam/gcode_exporter.h"
#include "cam/raster_pocket.h"
#include "cam/toolpath_planner.h"
#include "shapes/circle_item.h"
#include "shapes/rect_item.h"
#include "support/table_case.h"
#include "utils/format_error.h"

namespace quarv {
namespace {

using testing::PrintTo;

QString english(const QString&, const QString& text) {
    return text;
}

// The programs of the jobs as the build before the budget wrote them: their
// size and SHA-1.
struct KnownProgram {
    const char* name;
    std::size_t bytes;
    const char* sha1;
};

std::string sha1Of(const std::string& text) {
    return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Sha1)
        .toHex()
        .toStdString();
}

const KnownProgram kKnownPrograms[] = {
    {"sheet_1220x2440_2mm", 54442, "867b40784b9a54b9473fd22716db60c733823bfe"},
    {"plate_600x450_16_holes_3mm", 86118, "76ef641834536ae589e0512ad1d9b63b25a78ae9"},
    {"plate_1000x600_25_holes_6mm", 118358, "1c488c6d18cbac9d7ef9e277ffd28041ad15c65d"},
    {"square_1000_1mm_raster", 88548, "f55199b743ce11f34dda25a132164452841a8f88"},
    {"square_1000_1mm_continuous", 88516, "618a71b444fe016b854cd99d87280643c6d6dd11"},
    // Its rings stopped at the level limit around an uncut middle: the whole
    // square is now cleared by the raster fill.
    {"square_1000_1mm_spiral", 88548, "cc5854e51406ffcc99263cbde6c335465e3cb736"},
    {"circle_800_1mm", 199124, "9986bc51ae034065943574e901476d469d1493bb"},
    {"square_1000_half_mm_raster", 176856, "be631f045fa41d2ee2ee6d8073a55d8b758985b7"},
    {"text_WWW_1m_3mm_raster", 224771, "579d32d4800ba243c994f7107889d45f33eeec5d"},
    {"vcarve_text_MILL_150mm_6mm", 1395641, "4ef59d8103b8b41f0eb54916cfa97ce63f084c10"},
    {"vcarve_text_WWW_1m_6mm_spiral", 15507179, "277a810b5ce1613d58e8bcf182def6750329768a"},
};

class JobThatPlans : public ::testing::TestWithParam<bench::BudgetJob> {};

TEST_P(JobThatPlans, WritesTheProgramItWroteBeforeTheBudget) {
    const bench::BudgetJob& job = GetParam();
    const ExportedProgram program =
        exportProgram(ToolpathPlanner(), job.shapes, job.shapes, job.originMm);
    EXPECT_TRUE(program.shapesOverBudget.empty());
    EXPECT_EQ(program.gcode.find("too many passes"), std::string::npos);
    const auto known = std::find_if(
        std::begin(kKnownPrograms), std::end(kKnownPrograms),
        [&job](const KnownProgram& k) { return std::string_view(k.name) == job.name; });
    ASSERT_NE(known, std::end(kKnownPrograms));
    EXPECT_EQ(program.gcode.size(), known->bytes);
    EXPECT_EQ(sha1Of(program.gcode), known->sha1);
}

INSTANTIATE_TEST_SUITE_P(Jobs, JobThatPlans, ::testing::ValuesIn(bench::budgetJobsThatPlan()),
                         [](const auto& info) { return std::string(info.param.name); });

// A sheet around 2 000 islands: its safety tests look at the islands near
// each move, so its work grows with its islands, not with their square, and
// fits the budget.
TEST(PlanningBudget, SheetAroundTwoThousandIslandsIsPlanned) {
    const ShapeList job = bench::perforatedSheet(2000, PocketStrategy::raster);
    const double before = PlanningBudget::takenOnThread();
    const ExportedProgram program = exportProgram(ToolpathPlanner(), job, job, QPointF(0, 5000));
    EXPECT_TRUE(program.shapesOverBudget.empty());
    EXPECT_EQ(program.gcode.find("too many passes"), std::string::npos);
    EXPECT_LT(PlanningBudget::takenOnThread() - before, PlanningBudget::kMaxWorkNs / 4);
}

// Sheets around 500 islands in each strategy: the program as the build
// before the islands' lookups were kept near each move wrote it.
TEST(PlanningBudget, PerforatedSheetWritesTheProgramItWroteBefore) {
    const struct {
        PocketStrategy strategy;
        KnownProgram known;
    } cases[] = {
        {PocketStrategy::raster, {"raster", 1654215, "6e5a68b125b7d9e4112de152f7fcfff013c397b4"}},
        {PocketStrategy::spiralOut,
         {"spiral", 1662846, "111890d87a77ec016f1348b3d431a6d2aa30ad7b"}},
        {PocketStrategy::continuous,
         {"continuous", 1655095, "035042eb4b4fd4a4e4b07237477039f1edbf184e"}},
    };
    for (const auto& c : cases) {
        const ShapeList job = bench::perforatedSheet(500, c.strategy);
        const ExportedProgram program =
            exportProgram(ToolpathPlanner(), job, job, QPointF(0, 5000));
        EXPECT_EQ(program.gcode.size(), c.known.bytes) << c.known.name;
        EXPECT_EQ(sha1Of(program.gcode), c.known.sha1) << c.known.name;
    }
}

class ShapeOverBudget : public ::testing::TestWithParam<bench::BudgetJob> {};

TEST_P(ShapeOverBudget, IsRefusedByNameBeforeItsWorkIsDone) {
    const bench::BudgetJob& job = GetParam();
    const ShapePtr huge = job.shapes.front();
    huge->name = QStringLiteral("Immense");
    auto pocket = std::make_shared<CircleItem>("circle_0009", QPointF(50, 50), 20);
    pocket->machining.area = CutArea::pocket;
    const ShapeList all{huge, pocket};
    ToolpathPlanner planner;
    planner.tr = english;

    std::vector<QString> errors;
    const double before = PlanningBudget::takenOnThread();
    const auto preview =
        planner.buildToolpathPreview({huge}, all, [&errors](const ShapeItem& s, const QString& e) {
            errors.push_back(s.name + QStringLiteral(": ") + e);
        });
    // The refusal came before the work: a small part of the budget was used.
    EXPECT_LT(PlanningBudget::takenOnThread() - before, PlanningBudget::kMaxWorkNs / 10);
    EXPECT_TRUE(preview.empty());
    EXPECT_EQ(errors, std::vector<QString>{"Immense: too many passes for this tool"});

    // The other shape is still drawn.
    errors.clear();
    const auto both = planner.buildToolpathPreview(
        all, all, [&errors](const ShapeItem& s, const QString&) { errors.push_back(s.name); });
    EXPECT_EQ(errors, std::vector<QString>{"Immense"});
    ASSERT_FALSE(both.empty());
    for (const ToolpathPreviewContour& entry : both) {
        EXPECT_EQ(entry.shapeId, pocket->id());
    }

    // No toolpath for a tab to sit on, no lift markers.
    EXPECT_TRUE(planner.buildToolpathsForShape(*huge, all).empty());
    EXPECT_TRUE(buildZLiftPreview(planner, {huge}, all, job.originMm).empty());

    // The export's checks before any program let it through, to be skipped.
    EXPECT_EQ(planExport(planner, all).refusal, std::nullopt);

    // The program skips it by name and holds the other shape.
    const ExportedProgram program = exportProgram(planner, all, all, job.originMm);
    EXPECT_EQ(program.shapesOverBudget, ShapeList{huge});
    EXPECT_NE(program.gcode.find("; Skip " + huge->id().toStdString() + ": too many passes\n"),
              std::string::npos);
    EXPECT_NE(program.gcode.find("; Shape circle_0009 circle\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Giants, ShapeOverBudget, ::testing::ValuesIn(bench::budgetJobsRefused()),
                         [](const auto& info) { return std::string(info.param.name); });

// A giant a slip of the keyboard makes is refused from its geometry, before
// the steps that would take minutes run: within a second of work.
TEST(PlanningBudget, GiantsAreRefusedFromTheirGeometryWithinASecondOfWork) {
    for (const bench::BudgetJob& job : bench::budgetJobsRefused()) {
        const std::string_view name = job.name;
        if (name != "square_100m_tenth_mm" && name != "square_10km_6mm" &&
            name != "rounded_square_10km_tenth_mm" && name != "square_9km_tenth_mm" &&
            name != "strip_read_back_at_10km_6mm_3_passes") {
            continue;
        }
        const double before = PlanningBudget::takenOnThread();
        const ExportedProgram program =
            exportProgram(ToolpathPlanner(), job.shapes, job.shapes, job.originMm);
        EXPECT_EQ(program.shapesOverBudget, job.shapes) << name;
        EXPECT_LT(PlanningBudget::takenOnThread() - before, 1e9) << name;
    }
}

// A V-carve past one of the limits of its planning (here more boundary
// samples in one letter than a region may have) is skipped and named like
// any shape over its budget: the plateau's other shapes are written, and the
// preview still gives the limit's own reason.
TEST(PlanningBudget, VCarvePastItsLimitIsSkippedByNameAndTheRestWritten) {
    const ShapePtr text =
        bench::vCarveText(QStringLiteral("WWW"), 3500, 6, 3, 1, PocketStrategy::spiralOut);
    auto pocket = std::make_shared<CircleItem>("circle_0009", QPointF(50, 50), 20);
    pocket->machining.area = CutArea::pocket;
    const ShapeList all{text, pocket};
    ToolpathPlanner planner;
    planner.tr = english;

    const ExportedProgram program = exportProgram(planner, all, all, QPointF(0, 5000));
    EXPECT_EQ(program.shapesOverBudget, ShapeList{text});
    EXPECT_NE(program.gcode.find("; Skip text_0001: too many passes\n"), std::string::npos);
    EXPECT_NE(program.gcode.find("; Shape circle_0009 circle\n"), std::string::npos);

    std::vector<QString> errors;
    planner.buildToolpathPreview(
        {text}, all, [&errors](const ShapeItem&, const QString& e) { errors.push_back(e); });
    EXPECT_EQ(errors, std::vector<QString>{"Gravure en V : dessin trop grand ou trop détaillé."});
}

TEST(PlanningBudget, RefusesWorkOrPointsBeyondItsBoundsAndTakesNothingThen) {
    const PlanningBudget budget;
    PlanningBudget::take(PlanningBudget::kMaxWorkNs - 10, PlanningBudget::kMaxPoints - 10);
    EXPECT_THROW(PlanningBudget::take(11), PlanningBudgetExceeded);
    EXPECT_THROW(PlanningBudget::take(0, 11), PlanningBudgetExceeded);
    EXPECT_THROW(PlanningBudget::expect(11), PlanningBudgetExceeded);
    EXPECT_THROW(PlanningBudget::take(std::numeric_limits<double>::infinity()),
                 PlanningBudgetExceeded);
    EXPECT_THROW(PlanningBudget::take(0, std::numeric_limits<double>::quiet_NaN()),
                 PlanningBudgetExceeded);
    PlanningBudget::expect(10, 10);
    EXPECT_EQ(PlanningBudget::taken(), PlanningBudget::kMaxWorkNs - 10);
    EXPECT_EQ(PlanningBudget::takenPoints(), PlanningBudget::kMaxPoints - 10);
    {
        // A budget opened inside shares the shape's.
        const PlanningBudget inner;
        EXPECT_THROW(PlanningBudget::take(11), PlanningBudgetExceeded);
        PlanningBudget::take(10, 10);
    }
    EXPECT_EQ(PlanningBudget::taken(), PlanningBudget::kMaxWorkNs);
    EXPECT_EQ(PlanningBudget::takenPoints(), PlanningBudget::kMaxPoints);
}

TEST(PlanningBudget, RasterFillTakesItsScanLinesBeforeBuildingThem) {
    const std::vector<QPointF> square{{0, 0}, {9e6, 0}, {9e6, 9e6}, {0, 9e6}};
    EXPECT_THROW(scanlineFill(square, false, 0.1), PlanningBudgetExceeded);
    // Ten scan lines and their twenty ends (the last, on the far edge,
    // crosses nothing).
    const std::vector<QPointF> small{{0, 0}, {9, 0}, {9, 20}, {0, 20}};
    const PlanningBudget budget;
    EXPECT_EQ(scanlineFill(small, false, 1).size(), 9u);
    EXPECT_EQ(PlanningBudget::taken(), 10 * PlanningBudget::kRasterLineNs);
    EXPECT_EQ(PlanningBudget::takenPoints(), 20);
}

// The program's lines count: a profile that plans in a moment but whose
// depth passes would write gigabytes is refused before it is written, and
// the same profile in fewer passes is written.
TEST(PlanningBudget, ProgramLinesOfEveryDepthPassAreCounted) {
    // About 63 000 points on the circle.
    auto circle = std::make_shared<CircleItem>("circle_0001", QPointF(0, 0), 6000);
    circle->machining.area = CutArea::contourOutside;
    circle->machining.depthMm = 1000;
    circle->machining.passDepthMm = 1;
    const ShapeList job{circle};
    EXPECT_EQ(exportProgram(ToolpathPlanner(), job, job, QPointF(0, 0)).shapesOverBudget, job);
    circle->machining.passDepthMm = 100;
    EXPECT_TRUE(exportProgram(ToolpathPlanner(), job, job, QPointF(0, 0)).shapesOverBudget.empty());
}

// A large job within the budget is planned: a 1 m circle profile with
// 50 000 tabs cut in 1 000 passes (its tabs overlap into a few hundred
// stretches).
TEST(PlanningBudget, CircleWithFiftyThousandTabsInAThousandPassesIsPlanned) {
    auto circle = std::make_shared<CircleItem>("circle_0001", QPointF(510, 510), 500);
    MachiningSettings& m = circle->machining;
    m.area = CutArea::contour;
    m.toolDiameterMm = 3;
    m.depthMm = 100;
    m.passDepthMm = 0.1;
    for (int i = 0; i < 50000; ++i) {
        const double angle = 2 * M_PI * i / 50000;
        m.contourTabsMm.push_back(
            QPointF(510 + 497 * std::cos(angle), 510 + 497 * std::sin(angle)));
    }
    const ShapeList job{circle};
    const PlannedJob planned = ToolpathPlanner().planJob(job, job, QPointF(0, 1000));
    ASSERT_EQ(planned.shapes.size(), 1u);
    EXPECT_FALSE(planned.shapes.front().overBudget);
}

}  // namespace
}  // namespace quarv
