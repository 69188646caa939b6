// One project that uses every shape kind and every cut area, saved and
// exported the way the window does it. The project text, the G-code (one
// program and one program per tool) and the toolpath preview must stay the
// same byte for byte: any change of these outputs has to be deliberate.

#include <gtest/gtest.h>

#include <sstream>

#include "cam/gcode_export_plan.h"
#include "cam/gcode_exporter.h"
#include "document/project_fixture.h"
#include "golden_file.h"
#include "shapes/circle_item.h"
#include "shapes/line_item.h"
#include "shapes/path_item.h"
#include "shapes/rect_item.h"
#include "shapes/text_font_test_support.h"
#include "shapes/text_item.h"

namespace quarv {
namespace {

using testing::DocumentFixture;
using testing::matchesGoldenFile;

MachiningSettings milling(CutArea area, double diameterMm = 3) {
    MachiningSettings m;
    m.area = area;
    m.toolDiameterMm = diameterMm;
    m.depthMm = 3;
    m.passDepthMm = 1.5;
    m.feedRateMmMin = 1000;
    m.plungeRateMmMin = 300;
    m.spindleRpm = 16000;
    return m;
}

MachiningSettings laser() {
    MachiningSettings m;
    m.toolType = ToolType::laser;
    m.area = CutArea::contour;
    m.toolDiameterMm = 0.2;
    m.feedRateMmMin = 1800;
    m.laserPowerPercent = 70;
    return m;
}

MachiningSettings vBit() {
    MachiningSettings m = milling(CutArea::vCarve, 6);
    m.toolType = ToolType::vBit;
    m.vBitAngleDeg = 90;
    m.vBitTipDiameterMm = 0.2;
    return m;
}

// Every shape kind, every cut area and pocket strategy, tabs, an island kept
// clear by a contour group, arcs for rounded rectangles and open rounded
// paths, a disabled shape and an execution order that differs from the list.
void buildEveryKindProject(DocumentFixture& fixture) {
    EditorController& c = fixture.controller;
    c.enablePlateaus();
    const PlateauPtr plateau = c.foamPlateaus[0];
    plateau->gcodeOriginMm = QPointF(10, 640);

    auto rasterPocket = std::make_shared<RectItem>("rect_0001", QPointF(60, 60), 60, 40, 6);
    rasterPocket->machining = milling(CutArea::pocket);
    rasterPocket->machining.pocketFinishEnabled = true;
    rasterPocket->contourGroupId = "grp_1";
    auto island = std::make_shared<CircleItem>("circle_0002", QPointF(60, 60), 8);
    island->machining = milling(CutArea::contourOutside);
    island->contourGroupId = "grp_1";

    auto spiralPocket = std::make_shared<CircleItem>("circle_0003", QPointF(160, 60), 15);
    spiralPocket->machining = milling(CutArea::pocket, 4);
    spiralPocket->machining.pocketStrategy = PocketStrategy::spiralOut;
    auto continuousPocket =
        std::make_shared<RectItem>("rect_0004", QPointF(260, 60), 50, 36, 0, 20);
    continuousPocket->machining = milling(CutArea::pocket);
    continuousPocket->machining.pocketStrategy = PocketStrategy::continuous;
    continuousPocket->machining.direction = CutDirection::climb;

    auto insideProfile = std::make_shared<RectItem>("rect_0005", QPointF(60, 160), 50, 30, 5);
    insideProfile->machining = milling(CutArea::contour);
    auto tabbed = std::make_shared<CircleItem>("circle_0006", QPointF(160, 160), 25);
    tabbed->machining = milling(CutArea::contourOutside);
    tabbed->machining.contourTabsMm = {QPointF(185, 160), QPointF(135, 160)};
    auto line = LineItem::fromWorldPoints("line_0007", QPointF(230, 140), QPointF(320, 180));
    line->machining = milling(CutArea::contour);

    PathItemOptions closedOptions;
    closedOptions.rotationDeg = 15;
    closedOptions.cornerRadiiMm = std::vector<double>{4, 0, 2.5, 0};
    auto closedPath = std::make_shared<PathItem>(
        "path_0008", QPointF(60, 260),
        std::vector<QPointF>{{-25, -12}, {25, -12}, {25, 12}, {-25, 12}}, true, closedOptions);
    closedPath->machining = milling(CutArea::contourOutside);
    PathItemOptions openOptions;
    openOptions.cornerRadiiMm = std::vector<double>{0, 6, 6, 0};
    auto openPath = std::make_shared<PathItem>(
        "path_0009", QPointF(170, 260),
        std::vector<QPointF>{{-30, 10}, {-10, -15}, {10, 15}, {30, -10}}, false, openOptions);
    openPath->machining = milling(CutArea::contour);

    auto strokeText = std::make_shared<TextItem>("text_0010", QPointF(90, 340), "Quarv 42", 12);
    strokeText->machining = laser();
    auto trueTypeText = std::make_shared<TextItem>("text_0011", QPointF(240, 340), "Ab", 20,
                                                   TextVectorFont::robotoBold);
    trueTypeText->machining = milling(CutArea::contourOutside, 1);
    auto laserRect = std::make_shared<RectItem>("rect_0012", QPointF(330, 260), 30, 20);
    laserRect->machining = laser();

    auto carved = std::make_shared<RectItem>("rect_0013", QPointF(80, 440), 24, 14);
    carved->machining = vBit();
    carved->contourGroupId = "grp_2";
    auto carvedIsland = std::make_shared<CircleItem>("circle_0014", QPointF(80, 440), 2.5);
    carvedIsland->contourGroupId = "grp_2";
    carvedIsland->isMachiningEnabled = false;

    plateau->shapes = {rasterPocket, island,    spiralPocket, continuousPocket, insideProfile,
                       tabbed,       line,      closedPath,   openPath,         strokeText,
                       trueTypeText, laserRect, carved,       carvedIsland};
    fixture.page.executionOrderShapeIds = {"circle_0002", "rect_0001", "rect_0013", "text_0010"};
}

class EveryKindGolden : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(test_support::loadBuildFonts());
        buildEveryKindProject(fixture);
        ordered = orderShapesForExecution(fixture.controller.shapes(),
                                          fixture.page.executionOrderShapeIds);
        eligible = eligibleShapesForGcode(ordered);
    }

    DocumentFixture fixture;
    ShapeList ordered;
    ShapeList eligible;
};

TEST_F(EveryKindGolden, ProjectFileTextIsUnchanged) {
    ProjectWriteOptions options;
    options.includeSavedAt = false;
    EXPECT_TRUE(matchesGoldenFile("golden/every_kind.quarv",
                                  encodeProjectFile(fixture.serialize(options))));
}

TEST_F(EveryKindGolden, OneProgramForTheWholeJobIsUnchanged) {
    GCodeExporter exporter;
    ASSERT_FALSE(firstVCarvePlanError(exporter, ordered));
    const QPointF origin = fixture.controller.gcodeOriginMm();
    EXPECT_TRUE(matchesGoldenFile("golden/every_kind.gcode",
                                  exporter.exportProgram(eligible, eligible, origin)));
}

TEST_F(EveryKindGolden, OneProgramPerToolIsUnchanged) {
    GCodeExporter exporter;
    const QPointF origin = fixture.controller.gcodeOriginMm();
    const std::vector<ToolGroup> groups = groupShapesByTool(eligible);
    ASSERT_EQ(groups.size(), 5u);
    for (std::size_t k = 0; k < groups.size(); ++k) {
        const QString name = QStringLiteral("golden/every_kind_T%1.gcode").arg(k + 1);
        EXPECT_TRUE(
            matchesGoldenFile(name, exporter.exportProgram(groups[k].shapes, eligible, origin)))
            << name.toStdString();
    }
}

TEST_F(EveryKindGolden, ToolpathPreviewAndZLiftsAreUnchanged) {
    GCodeExporter exporter;
    std::ostringstream text;
    const auto contours = exporter.buildToolpathPreview(
        ordered, ordered, [&](const ShapeItem& shape, const QString& message) {
            text << "error " << shape.id().toStdString() << ": " << message.toStdString() << "\n";
        });
    for (const ToolpathPreviewContour& entry : contours) {
        text << entry.shapeId.toStdString() << (entry.contour.closed ? " closed" : " open")
             << " d=" << GCodeExporter::fmt(entry.toolDiameterMm)
             << " z=" << GCodeExporter::fmt(entry.depthMm)
             << " p=" << GCodeExporter::fmt(entry.passDepthMm) << "\n";
        for (std::size_t k = 0; k < entry.contour.points.size(); ++k) {
            const QPointF p = entry.contour.points[k];
            text << "  " << GCodeExporter::fmt(p.x()) << " " << GCodeExporter::fmt(p.y());
            if (entry.pointDepthsMm) {
                text << " " << GCodeExporter::fmt((*entry.pointDepthsMm)[k]);
            }
            text << "\n";
        }
    }
    for (const ToolpathZLiftMarker& marker :
         exporter.buildZLiftPreview(ordered, ordered, fixture.controller.gcodeOriginMm())) {
        text << "lift " << GCodeExporter::fmt(marker.positionMm.x()) << " "
             << GCodeExporter::fmt(marker.positionMm.y()) << "\n";
    }
    EXPECT_TRUE(matchesGoldenFile("golden/every_kind_preview.txt", text.str()));
}

}  // namespace
}  // namespace quarv
