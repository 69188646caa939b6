// One project that uses every shape kind and every cut area, saved and
// exported the way the window does it. The project text, the G-code (one
// program and one program per tool) and the toolpath preview must stay the
// same byte for byte: any change of these outputs has to be deliberate.

#include <gtest/gtest.h>

#include <sstream>

#include "cam/every_kind_project.h"
#include "cam/gcode_export_plan.h"
#include "cam/gcode_exporter.h"
#include "cam/gcode_writer.h"
#include "document/project_fixture.h"
#include "golden_file.h"
#include "shapes/text_font_test_support.h"

namespace quarv {
namespace {

using testing::buildEveryKindProject;
using testing::DocumentFixture;
using testing::matchesGoldenFile;

// Builds the project anew for every test, as GoogleTest creates a fresh fixture object each time,
// so no test sees another's changes. The steps of SetUp depend on each other: fonts, then shapes,
// then their order, then the filtered list.
class EveryKindGolden : public ::testing::Test {
  protected:
    void SetUp() override {
        // The text shapes need these fonts. A failure here ends SetUp, and GoogleTest then skips
        // the test body instead of reporting golden differences.
        ASSERT_TRUE(test_support::loadBuildFonts());
        buildEveryKindProject(fixture.controller);
        ordered = orderShapesForExecution(fixture.controller.shapes(),
                                          fixture.controller.document.executionOrderShapeIds);
        eligible = eligibleShapesForGcode(ordered);
    }

    DocumentFixture fixture;
    ShapeList ordered;
    ShapeList eligible;
};

TEST_F(EveryKindGolden, ProjectFileTextIsUnchanged) {
    ProjectWriteOptions options;
    // A save time would make the text differ on each run.
    options.includeSavedAt = false;
    EXPECT_TRUE(matchesGoldenFile("golden/every_kind.quarv",
                                  encodeProjectFile(fixture.serialize(options))));
}

TEST_F(EveryKindGolden, OneProgramForTheWholeJobIsUnchanged) {
    ToolpathPlanner planner;
    // Stops before the comparison if a V-carve cannot be planned.
    ASSERT_FALSE(firstVCarvePlanError(planner, ordered));
    const QPointF origin = fixture.controller.gcodeOriginMm();
    EXPECT_TRUE(matchesGoldenFile("golden/every_kind.gcode",
                                  exportProgram(planner, eligible, eligible, origin).gcode));
}

TEST_F(EveryKindGolden, OneProgramPerToolIsUnchanged) {
    ToolpathPlanner planner;
    const QPointF origin = fixture.controller.gcodeOriginMm();
    const std::vector<ToolGroup> groups = groupShapesByTool(eligible);
    // The five tools are the 3, 4 and 1 mm cutters, the laser and the V-bit.
    ASSERT_EQ(groups.size(), 5u);
    for (std::size_t k = 0; k < groups.size(); ++k) {
        // Files are numbered from 1 in group order, so a change in that order compares programs
        // with the wrong files.
        const QString name = QStringLiteral("golden/every_kind_T%1.gcode").arg(k + 1);
        // Only the group's shapes are passed for cutting, but the full list goes along as the
        // third argument.
        EXPECT_TRUE(matchesGoldenFile(
            name, exportProgram(planner, groups[k].shapes, eligible, origin).gcode))
            << name.toStdString();
    }
}

TEST_F(EveryKindGolden, ToolpathPreviewAndZLiftsAreUnchanged) {
    ToolpathPlanner planner;
    std::ostringstream text;
    // Planner errors are written into the same text, so a new or vanished error also shows up as a
    // golden difference.
    const auto contours = planner.buildToolpathPreview(
        ordered, ordered, [&](const ShapeItem& shape, const QString& message) {
            text << "error " << shape.id().toStdString() << ": " << message.toStdString() << "\n";
        });
    for (const ToolpathPreviewContour& entry : contours) {
        text << entry.shapeId.toStdString() << (entry.contour.closed ? " closed" : " open")
             << " d=" << GCodeWriter::fmt(entry.toolDiameterMm)
             << " z=" << GCodeWriter::fmt(entry.depthMm)
             << " p=" << GCodeWriter::fmt(entry.passDepthMm) << "\n";
        for (std::size_t k = 0; k < entry.contour.points.size(); ++k) {
            const QPointF p = entry.contour.points[k];
            text << "  " << GCodeWriter::fmt(p.x()) << " " << GCodeWriter::fmt(p.y());
            // Only some contours carry depths per point. Where present, they are indexed like the
            // points.
            if (entry.pointDepthsMm) {
                text << " " << GCodeWriter::fmt((*entry.pointDepthsMm)[k]);
            }
            text << "\n";
        }
    }
    for (const ToolpathZLiftMarker& marker :
         buildZLiftPreview(planner, ordered, ordered, fixture.controller.gcodeOriginMm())) {
        text << "lift " << GCodeWriter::fmt(marker.positionMm.x()) << " "
             << GCodeWriter::fmt(marker.positionMm.y()) << "\n";
    }
    EXPECT_TRUE(matchesGoldenFile("golden/every_kind_preview.txt", text.str()));
}

TEST_F(EveryKindGolden, ZLiftsOverThePreviewsToolpathsAreTheSame) {
    const QPointF origin = fixture.controller.gcodeOriginMm();
    // The reference result comes from a separate planner that is given no prebuilt toolpaths, so
    // it cannot profit from the preview below.
    const auto expected = buildZLiftPreview(ToolpathPlanner(), ordered, ordered, origin);
    ToolpathPlanner planner;
    // Filled by the preview and then handed to buildZLiftPreview. Ten enabled shapes use the plain
    // milling settings; less the two exceptions named below that leaves eight, so the laser and
    // V-bit shapes add no entry.
    BuiltToolpaths built;
    planner.buildToolpathPreview(ordered, ordered, nullptr, &built);
    // Every milled shape but the rounded rectangle profile and the rounded
    // open path, previewed by their exact programs, leaves its toolpaths.
    EXPECT_EQ(built.byShape.size(), 8u);
    EXPECT_EQ(buildZLiftPreview(planner, ordered, ordered, origin, &built), expected);
}

}  // namespace
}  // namespace quarv
