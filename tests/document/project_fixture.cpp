/*
 * Fills a fixture's document and view with fixed values, and reads files from the test data
 * folder. The document is built in place through the controller, with the presets first because
 * one of them is applied to a shape later. Shape ids and preset ids are repeated as plain strings
 * in the execution order and the default tool, so a renamed id must change in both places.
 */
#include "document/project_fixture.h"

#include <QFile>

#include "shapes/circle_item.h"
#include "shapes/path_item.h"
#include "shapes/rect_item.h"
#include "shapes/text_item.h"

namespace quarv::testing {

void buildGoldenDocument(DocumentFixture& fixture) {
    EditorController& c = fixture.controller;
    ToolPreset mill;
    mill.id = "tool_a";
    mill.name = "Fraise 3 mm";
    mill.diameterMm = 3;
    mill.spindleRpm = 16000;
    mill.laserPowerPercent = 0;
    mill.feedRateMmMin = 1100;
    mill.plungeRateMmMin = 300;
    mill.overlapPercent = 35;
    ToolPreset laser;
    laser.id = "tool_b";
    laser.name = "Laser diode";
    laser.kind = ToolType::laser;
    laser.diameterMm = 0.2;
    laser.spindleRpm = 0;
    laser.feedRateMmMin = 1800;
    laser.plungeRateMmMin = 0;
    laser.overlapPercent = 70;
    c.document.toolLibrary = {mill, laser};

    auto rect = std::make_shared<RectItem>("rect_0001", QPointF(100, 120), 80, 40, 5, 15);
    rect->name = "Poche";
    rect->machining.area = CutArea::pocket;
    rect->machining.depthMm = 12.5;
    rect->machining.pocketFinishEnabled = true;
    rect->machining.pocketFinishDirection = CutDirection::climb;
    rect->nameLabelOffsetMm = QPointF(0, -8);
    auto circle = std::make_shared<CircleItem>("circle_0002", QPointF(250.5, 300), 30);
    circle->contourGroupId = "grp_1";
    mill.applyTo(circle->machining);
    // The tabs lie on the circle, at its centre's x plus and minus the radius: 250.5 + 30 and
    // 250.5 - 30.
    circle->machining.contourTabsMm = {QPointF(280.5, 300), QPointF(220.5, 300)};
    PathItemOptions pathOptions;
    pathOptions.rotationDeg = 30;
    pathOptions.scaleX = 1.5;
    // Four radii for the four points below; a zero leaves that corner sharp.
    pathOptions.cornerRadiiMm = std::vector<double>{4, 0, 2.5, 0};
    pathOptions.linkedSegments = std::vector<std::vector<int>>{{0, 2}};
    auto path = std::make_shared<PathItem>(
        "path_0003", QPointF(150, 400),
        std::vector<QPointF>{{-20, -10}, {20, -10}, {20, 10}, {-20, 10}}, true, pathOptions);
    // The accent and the quotes make the text depend on correct encoding and escaping.
    auto text = std::make_shared<TextItem>("text_0004", QPointF(300, 500), "Quarv é \"1\"", 12.5,
                                           TextVectorFont::robotoBold, true);
    // The document must already have a plateau, since index 0 is not checked. Its shapes are
    // replaced, not added to.
    c.document.foamPlateaus[0]->shapes = {rect, circle, path, text};
    c.document.foamPlateaus[0]->gcodeOriginMm = QPointF(10, 640);

    c.view.ppm = 1.25;
    c.view.pan = QPointF(12, 34);
    c.document.contourFillColor = 0x3320917Fu;
    c.view.showShapeNames = true;
    c.document.machineProfile = MachineProfile::k31;
    fixture.controller.document.defaultToolPresetId = "tool_a";
    // Differs from the order of the shapes above, so confusing the two orders shows.
    fixture.controller.document.executionOrderShapeIds = {"circle_0002", "rect_0001", "path_0003",
                                                          "text_0004"};
}

QByteArray readTestFile(const QString& relativePath) {
    QFile file(QStringLiteral(QUARV_TEST_DATA_DIR "/") + relativePath);
    // A file that cannot be opened gives the same empty result as an empty file.
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

}  // namespace quarv::testing
