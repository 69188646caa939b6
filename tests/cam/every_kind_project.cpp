/*
 * Fills the first plateau of a controller's document with fourteen shapes that between them use
 * milling, laser and V-bit settings. Three helpers return base settings, and the builder then
 * overrides single fields on individual shapes. At the end the shapes replace the plateau's list
 * and a partial execution order is set. Saved and exported results of this project are compared
 * byte for byte, so a changed id, coordinate, setting or list position changes the golden files.
 */
#include "cam/every_kind_project.h"

#include "shapes/circle_item.h"
#include "shapes/line_item.h"
#include "shapes/path_item.h"
#include "shapes/rect_item.h"
#include "shapes/text_item.h"

namespace quarv::testing {
namespace {

// Depth 3 at 1.5 per pass gives two passes. Fields not set here keep their defaults.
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

// Starts from the milling settings, so the depths, feeds and spindle speed are shared and only the
// tool differs.
MachiningSettings vBit() {
    MachiningSettings m = milling(CutArea::vCarve, 6);
    m.toolType = ToolType::vBit;
    m.vBitAngleDeg = 90;
    m.vBitTipDiameterMm = 0.2;
    return m;
}

}  // namespace

void buildEveryKindProject(EditorController& c) {
    // The document must already have a plateau. The pointer is copied but the plateau is shared,
    // so the changes reach the document.
    const PlateauPtr plateau = c.document.foamPlateaus[0];
    plateau->gcodeOriginMm = QPointF(10, 640);

    auto rasterPocket = std::make_shared<RectItem>("rect_0001", QPointF(60, 60), 60, 40, 6);
    rasterPocket->machining = milling(CutArea::pocket);
    rasterPocket->machining.pocketFinishEnabled = true;
    // The same group id on the circle below ties the two together, which keeps the circle's area
    // clear when the pocket is cut.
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
    // Both points lie on the circle's outline, 25 mm either side of its centre. The outside
    // toolpath runs half the 3 mm tool further out, so the tabs are 1.5 mm from it.
    tabbed->machining.contourTabsMm = {QPointF(185, 160), QPointF(135, 160)};
    auto line = LineItem::fromWorldPoints("line_0007", QPointF(230, 140), QPointF(320, 180));
    line->machining = milling(CutArea::contour);

    PathItemOptions closedOptions;
    closedOptions.rotationDeg = 15;
    // One radius per point, in the same order as the points; 0 leaves that corner sharp.
    closedOptions.cornerRadiiMm = std::vector<double>{4, 0, 2.5, 0};
    auto closedPath = std::make_shared<PathItem>(
        "path_0008", QPointF(60, 260),
        std::vector<QPointF>{{-25, -12}, {25, -12}, {25, 12}, {-25, 12}}, true, closedOptions);
    closedPath->machining = milling(CutArea::contourOutside);
    PathItemOptions openOptions;
    // The end points of an open path have no corner to round, so their radii are 0.
    openOptions.cornerRadiiMm = std::vector<double>{0, 6, 6, 0};
    auto openPath = std::make_shared<PathItem>(
        "path_0009", QPointF(170, 260),
        std::vector<QPointF>{{-30, 10}, {-10, -15}, {10, 15}, {30, -10}}, false, openOptions);
    openPath->machining = milling(CutArea::contour);

    auto strokeText = std::make_shared<TextItem>("text_0010", QPointF(90, 340), "Quarv 42", 12);
    strokeText->machining = laser();
    auto trueTypeText = std::make_shared<TextItem>("text_0011", QPointF(240, 340), "Ab", 20,
                                                   TextVectorFont::robotoBold);
    // No other shape uses a 1 mm cutter, so this one forms a tool group of its own.
    trueTypeText->machining = milling(CutArea::contourOutside, 1);
    auto laserRect = std::make_shared<RectItem>("rect_0012", QPointF(330, 260), 30, 20);
    laserRect->machining = laser();

    auto carved = std::make_shared<RectItem>("rect_0013", QPointF(80, 440), 24, 14);
    carved->machining = vBit();
    carved->contourGroupId = "grp_2";
    auto carvedIsland = std::make_shared<CircleItem>("circle_0014", QPointF(80, 440), 2.5);
    carvedIsland->contourGroupId = "grp_2";
    // It is not cut itself but stays in the group and in the list, so the project also covers a
    // disabled shape.
    carvedIsland->isMachiningEnabled = false;

    plateau->shapes = {rasterPocket, island,    spiralPocket, continuousPocket, insideProfile,
                       tabbed,       line,      closedPath,   openPath,         strokeText,
                       trueTypeText, laserRect, carved,       carvedIsland};
    // Puts the island before its pocket, the reverse of the list above. Only four of the fourteen
    // ids are named, so the ordering also has to place shapes it is not told about.
    c.document.executionOrderShapeIds = {"circle_0002", "rect_0001", "rect_0013", "text_0010"};
}

}  // namespace quarv::testing
