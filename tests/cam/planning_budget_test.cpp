// A shape whose planning would take more work than its budget gets its error
// at once, by name, in the interface language, on every road that plans it;
// the other shapes are planned as before.

#include "cam/planning_budget.h"

#include <gtest/gtest.h>

#include <limits>

#include "cam/gcode_exporter.h"
#include "cam/raster_pocket.h"
#include "cam/toolpath_planner.h"
#include "shapes/circle_item.h"
#include "shapes/rect_item.h"
#include "support/table_case.h"
#include "utils/format_error.h"

namespace quarv {
namespace {

QString english(const QString&, const QString& text) {
    return text;
}

// Pockets cut with a 0.1 mm tool whose passes would take minutes and
// gigabytes: 9 999 m long and 0.2 mm wide (two passes, each sampled every
// 0.05 mm along the walls), and a 9 km square (90 million passes).
struct OverBudgetCase {
    const char* name;
    double widthMm;
    double heightMm;
};

using testing::PrintTo;

class OverBudgetPocket : public ::testing::TestWithParam<OverBudgetCase> {
  protected:
    ShapePtr huge() const {
        const OverBudgetCase& c = GetParam();
        auto shape = std::make_shared<RectItem>("rect_huge", QPointF(0, 0), c.widthMm, c.heightMm);
        shape->name = QStringLiteral("Immense");
        shape->machining.area = CutArea::pocket;
        shape->machining.toolDiameterMm = 0.1;
        return shape;
    }
};

TEST_P(OverBudgetPocket, IsRefusedByNameBeforeItsWorkIsDone) {
    const ShapePtr shape = huge();
    auto pocket = std::make_shared<CircleItem>("circle_0001", QPointF(50, 50), 20);
    pocket->machining.area = CutArea::pocket;
    const ShapeList job{shape, pocket};
    ToolpathPlanner planner;
    planner.tr = english;

    std::vector<QString> errors;
    const double before = PlanningBudget::takenOnThread();
    const auto preview =
        planner.buildToolpathPreview({shape}, job, [&errors](const ShapeItem& s, const QString& e) {
            errors.push_back(s.name + QStringLiteral(": ") + e);
        });
    // The refusal came before the passes were built or sampled: far less
    // work than the budget was done.
    EXPECT_LT(PlanningBudget::takenOnThread() - before, 1e4);
    EXPECT_TRUE(preview.empty());
    EXPECT_EQ(errors, std::vector<QString>{"Immense: too many passes for this tool"});

    // The other shape is still drawn.
    errors.clear();
    const auto both = planner.buildToolpathPreview(
        job, job, [&errors](const ShapeItem& s, const QString&) { errors.push_back(s.name); });
    EXPECT_EQ(errors, std::vector<QString>{"Immense"});
    ASSERT_FALSE(both.empty());
    for (const ToolpathPreviewContour& entry : both) {
        EXPECT_EQ(entry.shapeId, pocket->id());
    }

    // No toolpath for a tab to sit on, no lift markers.
    EXPECT_TRUE(planner.buildToolpathsForShape(*shape, job).empty());
    EXPECT_TRUE(buildZLiftPreview(planner, {shape}, job, QPointF(0, 100)).empty());

    // The program names it; without a language the planner speaks French.
    for (const auto& [tr, reason] :
         {std::pair{ToolpathPlanner().tr, QStringLiteral("trop de passes pour cet outil")},
          std::pair{planner.tr, QStringLiteral("too many passes for this tool")}}) {
        ToolpathPlanner exporter;
        exporter.tr = tr;
        try {
            exportProgram(exporter, job, job, QPointF(0, 100));
            ADD_FAILURE() << "the export did not fail";
        } catch (const FormatError& error) {
            EXPECT_EQ(error.message(), "Immense: " + reason);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Pockets, OverBudgetPocket,
                         ::testing::Values(OverBudgetCase{"thin_9999_m", 9'999'000, 0.2},
                                           OverBudgetCase{"square_9_km", 9'000'000, 9'000'000}));

TEST(PlanningBudget, RefusesWorkBeyondItsBoundAndTakesNothingThen) {
    const PlanningBudget budget;
    PlanningBudget::take(PlanningBudget::kMaxPoints - 10);
    EXPECT_THROW(PlanningBudget::take(11), PlanningBudgetExceeded);
    EXPECT_THROW(PlanningBudget::take(std::numeric_limits<double>::infinity()),
                 PlanningBudgetExceeded);
    EXPECT_EQ(PlanningBudget::taken(), PlanningBudget::kMaxPoints - 10);
    {
        // A budget opened inside shares the shape's.
        const PlanningBudget inner;
        EXPECT_THROW(PlanningBudget::take(11), PlanningBudgetExceeded);
        PlanningBudget::take(10);
    }
    EXPECT_EQ(PlanningBudget::taken(), PlanningBudget::kMaxPoints);
}

TEST(PlanningBudget, RasterFillTakesItsPassesBeforeBuildingThem) {
    const std::vector<QPointF> square{{0, 0}, {9e6, 0}, {9e6, 9e6}, {0, 9e6}};
    EXPECT_THROW(scanlineFill(square, false, 0.1), PlanningBudgetExceeded);
    // Ten scan lines take their twenty ends (the last, on the far edge,
    // crosses nothing).
    const std::vector<QPointF> small{{0, 0}, {9, 0}, {9, 20}, {0, 20}};
    const PlanningBudget budget;
    EXPECT_EQ(scanlineFill(small, false, 1).size(), 9u);
    EXPECT_EQ(PlanningBudget::taken(), 20);
}

}  // namespace
}  // namespace quarv
