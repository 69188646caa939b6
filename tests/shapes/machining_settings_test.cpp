/*
 * Checks the value semantics of MachiningSettings and the text form of its enumerations. Shapes
 * hold the settings by value in their `machining` member, so an edit to one shape must not reach
 * another, even after an assignment. The finish direction is worked out on request from the cut
 * direction unless an explicit value overrides it. The enumeration tests convert in both
 * directions, so a value that is written by name can be read back.
 */
#include "shapes/machining_settings.h"

#include <gtest/gtest.h>

#include "shapes/circle_item.h"
#include "shapes/rect_item.h"

namespace quarv {
namespace {

TEST(MachiningSettings, EveryShapeOwnsItsTabList) {
    RectItem a("rect_0001", QPointF(), 10, 10);
    CircleItem b("circle_0002", QPointF(), 5);
    a.machining.contourTabsMm.push_back(QPointF(5, 0));
    EXPECT_TRUE(b.machining.contourTabsMm.empty());
    EXPECT_TRUE(MachiningSettings().contourTabsMm.empty());

    // Copying settings to another shape copies the tabs, not a shared list.
    b.machining = a.machining;
    a.machining.contourTabsMm.push_back(QPointF(0, 5));
    // Changed after the copy, so b must keep the depth it took over, the default of 10, along with
    // its single tab.
    a.machining.depthMm = 3;
    EXPECT_EQ(b.machining.contourTabsMm, std::vector<QPointF>{QPointF(5, 0)});
    EXPECT_EQ(b.machining.depthMm, 10);
}

TEST(MachiningSettings, FinishPassFollowsTheCutDirectionUnlessSet) {
    MachiningSettings settings;
    EXPECT_FALSE(settings.pocketFinishDirection.has_value());
    EXPECT_EQ(settings.effectiveFinishDirection(), CutDirection::conventional);
    // pocketFinishDirection is still unset here, so the result has to move from conventional to
    // climb together with direction.
    settings.direction = CutDirection::climb;
    EXPECT_EQ(settings.effectiveFinishDirection(), CutDirection::climb);
    settings.pocketFinishDirection = CutDirection::conventional;
    EXPECT_EQ(settings.effectiveFinishDirection(), CutDirection::conventional);
}

// The names are the stored form in project files and tool presets.
TEST(MachiningSettings, EnumerationsAreStoredByName) {
    // Only the first entry names std::pair; the element type of the list is deduced from it and
    // the other braces convert to it.
    for (const auto& [value, name] : {std::pair{ToolType::milling, "milling"},
                                      {ToolType::laser, "laser"},
                                      {ToolType::vBit, "vBit"}}) {
        EXPECT_EQ(toString(value), name);
        EXPECT_EQ(toolTypeFromString(name), value);
    }
    for (const auto& [value, name] : {std::pair{CutArea::contour, "contour"},
                                      {CutArea::contourOutside, "contourOutside"},
                                      {CutArea::pocket, "pocket"},
                                      {CutArea::vCarve, "vCarve"}}) {
        EXPECT_EQ(toString(value), name);
        EXPECT_EQ(cutAreaFromString(name), value);
    }
    for (const auto& [value, name] :
         {std::pair{CutDirection::conventional, "conventional"}, {CutDirection::climb, "climb"}}) {
        EXPECT_EQ(toString(value), name);
        EXPECT_EQ(cutDirectionFromString(name), value);
    }
    for (const auto& [value, name] : {std::pair{PocketStrategy::raster, "raster"},
                                      {PocketStrategy::spiralOut, "spiralOut"},
                                      {PocketStrategy::continuous, "continuous"}}) {
        EXPECT_EQ(toString(value), name);
        EXPECT_EQ(pocketStrategyFromString(name), value);
    }
    // Unknown names give nothing, so each reader can apply its own fallback.
    EXPECT_FALSE(toolTypeFromString("vbit").has_value());
    EXPECT_FALSE(cutAreaFromString("").has_value());
    // Matching is case-sensitive, and a prefix such as "spiral" for "spiralOut" is not enough.
    EXPECT_FALSE(cutDirectionFromString("Climb").has_value());
    EXPECT_FALSE(pocketStrategyFromString("spiral").has_value());
}

}  // namespace
}  // namespace quarv
