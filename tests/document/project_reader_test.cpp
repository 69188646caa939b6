/*
 * Checks how project bytes or JSON become a live document: what is refused, what is brought to a
 * bound and reported, and how older forms are converted. Most tests build a DocumentFixture, pass
 * JSON to its reader (bytes go through decodeProjectText first) and then look at the fixture's
 * controller. Several save the result and load it into a second fixture, so that a loaded project
 * is shown to survive another round. Near the end, single shapes go straight through
 * deserializeShape with no document. IdGenerator is shared by the whole process, so tests that
 * expect exact generated numbers reset it before loading.
 */
#include "document/project_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "document/project_fixture.h"
#include "document/qt_print.h"
#include "document/shape_json.h"
#include "shapes/circle_item.h"
#include "shapes/line_item.h"
#include "shapes/path_item.h"
#include "shapes/rect_item.h"
#include "shapes/shape_limits.h"
#include "shapes/text_item.h"
#include "shapes/watermark_item.h"
#include "utils/format_error.h"

namespace quarv {
namespace {

using testing::DocumentFixture;

// Turns a refusal into text that can be compared: the message of the FormatError, or an empty
// string when the load succeeds. Exceptions of other types pass through and fail the test. The
// list of clamped values that the load returns is dropped here, so tests that need it call the
// reader themselves.
QString loadError(DocumentFixture& fixture, const QByteArray& bytes) {
    try {
        // Decoding stays inside the try because broken bytes or JSON are reported by the same
        // exception type as a bad project structure.
        fixture.reader.loadProjectFromMap(decodeProjectText(bytes));
    } catch (const FormatError& error) {
        return error.message();
    }
    return QString();
}

// A minimal current file around the given plateau list text.
QByteArray withPlateaus(const std::string& plateaus) {
    // The text is pasted in as it stands, just before the closing brace. A caller can therefore
    // end its list and go on with further root keys, as the tool preset case does with
    // "toolLibrary".
    return QByteArray::fromStdString(R"({"format":"qrv","shapes":[],"foamPlateaus":)" + plateaus +
                                     "}");
}

// A valid plateau with no shapes, used as the repeated element of the list that is too long. The
// copies share the id "p1", yet the expected message is the one about the count.
const char* const kPlateau =
    R"({"id":"p1","size":{"width":400,"height":300},"thickness":20,"shapes":[]})";

// Each input is loaded over a filled document, and two things must hold: the load fails with the
// expected message, and the document serializes to the same text as before. A reader that changed
// the document before it had validated the whole input would fail the second check.
TEST(ProjectReaderTest, BrokenFilesAreRefusedAndLeaveTheDocumentAsItWas) {
    // The brackets balance, so the text is well-formed JSON and nothing but its depth of 100000
    // can be the reason for refusal. A parser that recursed per level without a limit could
    // exhaust the stack here.
    std::string deep(100000, '[');
    deep += std::string(100000, ']');
    std::string manyPlateaus = "[";
    // 26 is one more than the 25 named in the message, the smallest count that must be refused.
    // The comma goes before every element but the first.
    for (int i = 0; i < 26; ++i) {
        manyPlateaus += (i ? "," : "") + std::string(kPlateau);
    }
    manyPlateaus += "]";
    struct Case {
        const char* name;
        QByteArray bytes;
        QString message;  // a prefix of the message
    };
    // In the bad UTF-8 row, C3 announces a two-byte character but 28 is not a continuation byte.
    // In the huge number row, 1e400 exceeds the largest double, about 1.8e308, so parsing itself
    // fails; 1e308 still fits in a double, which is why the next test can expect it to be clamped
    // instead. The duplicate id row puts "c" on two plateaus, showing that shape ids must be
    // unique in the whole project.
    const std::vector<Case> cases = {
        {"not JSON", "format: qrv", "Invalid JSON: "},
        {"truncated", R"({"format":"qrv","shapes":[)", "Invalid JSON: "},
        {"empty file", "", "Invalid JSON: "},
        {"list root", "[1,2]", "Invalid project root."},
        {"text root", "\"qrv\"", "Invalid project root."},
        {"bad UTF-8", "{\"format\":\"qrv\",\"shapes\":[],\"x\":\"\xC3\x28\"}",
         "Invalid UTF-8 text."},
        {"deep nesting", QByteArray::fromStdString(deep), "Invalid JSON: nesting too deep."},
        {"huge number", R"({"shapes":[],"canvas":{"ppm":1e400}})", "Invalid JSON: "},
        {"wrong format", R"({"format":"QRV","shapes":[]})", "Unsupported format: QRV"},
        {"no shapes", R"({"format":"qrv","foamPlateaus":[]})", "Missing \"shapes\" list."},
        {"shapes not a list", R"({"shapes":{}})", "Missing \"shapes\" list."},
        {"plateaus null", withPlateaus("null"), "Un projet peut contenir au maximum 25 plateaux."},
        {"26 plateaus", withPlateaus(manyPlateaus),
         "Un projet peut contenir au maximum 25 plateaux."},
        {"older plateaus fail too", R"({"shapes":[],"oltPlateaus":[{"id":"p"}]})",
         "Plateau invalide."},
        {"plateau width as text",
         withPlateaus(
             R"([{"id":"p1","size":{"width":"400","height":300},"thickness":20,"shapes":[]}])"),
         "Dimensions de plateau invalides."},
        {"duplicate shape ids across plateaus",
         withPlateaus(
             R"([{"id":"p1","size":{"width":400,"height":300},"thickness":20,"shapes":[{"type":"circle","id":"c"}]},)"
             R"({"id":"p2","size":{"width":400,"height":300},"thickness":20,"shapes":[{"type":"circle","id":"c"}]}])"),
         "Contour invalide ou dupliqué."},
        {"empty watermark in a plateau",
         withPlateaus(
             R"([{"id":"p1","size":{"width":400,"height":300},"thickness":20,"shapes":[{"type":"watermark","imageBase64":"","imageSizePx":{"width":1,"height":1}}]}])"),
         "Contour invalide ou dupliqué."},
        {"bad older stock", R"({"shapes":[],"oltFoamStock":{"shape":"star"}})",
         "Invalid foam outline."},
        {"a plateau origin without y",
         withPlateaus(
             R"([{"id":"p1","size":{"width":400,"height":300},"thickness":20,"gcodeOriginMm":{"x":0},"shapes":[]}])"),
         "Origine de plateau invalide."},
    };
    for (const Case& c : cases) {
        // A fresh fixture for each row keeps one failed load from influencing the next.
        DocumentFixture fixture;
        testing::buildGoldenDocument(fixture);
        // The encoded file text serves as the fingerprint of the document, so the comparison after
        // the load covers what a save would write.
        const std::string before = encodeProjectFile(fixture.serialize());
        const QString error = loadError(fixture, c.bytes);
        // An empty error means that the load succeeded, which is a failure here. Only the start is
        // compared, because after "Invalid JSON: " comes the parser's own wording.
        EXPECT_TRUE(!error.isEmpty() && error.startsWith(c.message))
            << c.name << ": " << error.toStdString();
        EXPECT_EQ(encodeProjectFile(fixture.serialize()), before) << c.name;
    }
}

// One shape object in a current file's only plateau.
QByteArray withShape(const std::string& shape) {
    // The shape text goes inside the list brackets unchanged, so it may also hold several objects
    // separated by commas, as many cases below do.
    return withPlateaus(
        R"([{"id":"p1","size":{"width":400,"height":300},"thickness":20,"shapes":[)" + shape +
        "]}]");
}

// A value beyond its bound never refuses the project: it is brought to the
// bound and the shape is named with it. The document so read has nothing
// left beyond a bound, and saved and read again it is the same.
TEST(ProjectReaderTest, OutOfRangeValuesAreBroughtToTheirBoundsAndNamed) {
    // The bound of a coordinate on either side of zero, in millimetres: 1e7 mm is 10 km. An extent
    // may therefore reach 2e7, from one bound to the other. Being constexpr, its value can also be
    // used in the lambdas that capture nothing.
    constexpr double kMax = 1e7;
    struct Case {
        const char* name;
        QByteArray bytes;
        // The exact report expected from the load, compared with its order of shapes and of value
        // names. An entry without an owner stands for a shape.
        std::vector<ClampedShapeValues> clamped;
        std::function<void(const ShapeList&)> check;
    };
    // For cases with a single shape. The count uses EXPECT because GoogleTest's ASSERT macros
    // return without a value and cannot be used in a function that returns one. The reference
    // points into the caller's list and is valid while that list lives.
    const auto only = [](const ShapeList& shapes) -> const ShapeItem& {
        EXPECT_EQ(shapes.size(), 1u);
        return *shapes.front();
    };
    const std::vector<Case> cases = {
        {"a pocket 3e8 mm wide",
         testing::readTestFile("document/huge_pocket.quarv"),
         {{"Immense", {"size"}}},
         [](const ShapeList& shapes) {
             ASSERT_EQ(shapes.size(), 2u);
             const auto& socle = static_cast<const RectItem&>(*shapes[0]);
             EXPECT_EQ(socle.widthMm, 80);
             const auto& huge = static_cast<const RectItem&>(*shapes[1]);
             // The width of 3e8 comes down to 2e7, while the height of 100 and the position stay.
             // The clamp works per side and does not keep the proportions. The tolerance of 1 mm
             // leaves room for rounding at this magnitude.
             EXPECT_NEAR(huge.widthMm, 2 * kMax, 1);
             EXPECT_EQ(huge.heightMm, 100);
             EXPECT_EQ(huge.position, QPointF(0, 300));
         }},
        {"a circle at x = 1e308",
         withShape(R"({"type":"circle","id":"c","name":"Loin","position":{"x":1e308,"y":0}})"),
         {{"Loin", {"position"}}},
         [&](const ShapeList& shapes) {
             const auto& circle = static_cast<const CircleItem&>(only(shapes));
             EXPECT_EQ(circle.radiusMm, 50);
             // The bound applies to the edge of the shape, not to its centre: with the default
             // radius of 50, the centre stops at 9999950 so that the rightmost point lies at 1e7.
             EXPECT_EQ(circle.position, QPointF(kMax - 50, 0));
         }},
        {"an older file's disabled shape 20 km away",
         R"({"shapes":[{"type":"rect","id":"r","name":"Loin","position":{"x":2e7,"y":-3e7},)"
         R"("isMachiningEnabled":false}]})",
         {{"Loin", {"position"}}},
         [&](const ShapeList& shapes) {
             // Both axes are held separately, each on its own side: (2e7, -3e7) becomes (9999950,
             // -9999950), half of the default 100 mm side short of the bound. Switching machining
             // off does not exempt a shape.
             EXPECT_EQ(only(shapes).position, QPointF(kMax - 50, -kMax + 50));
             EXPECT_FALSE(only(shapes).isMachiningEnabled);
         }},
        {"a feed of 1e308 as text, an older feed of 300001, a plunge of -1e9",
         withShape(
             R"({"type":"circle","id":"c","name":"Vite","machining":{"feedRateMmMin":"1e308"}},)"
             R"({"type":"circle","id":"d","name":"Ancien","machining":{"feedRateMmMin":300001,)"
             R"("plungeRateMmMin":-1e9}})"),
         {{"Vite", {"feedRateMmMin"}}, {"Ancien", {"feedRateMmMin", "plungeRateMmMin"}}},
         [](const ShapeList& shapes) {
             ASSERT_EQ(shapes.size(), 2u);
             // The first feed is stored as the text "1e308" and is still read as a number before
             // it is clamped. The second, 300001, is just one unit over the limit.
             EXPECT_EQ(shapes[0]->machining.feedRateMmMin, 300000);
             EXPECT_EQ(shapes[1]->machining.feedRateMmMin, 300000);
             // A negative rate asks for no cut: its sign stays.
             EXPECT_EQ(shapes[1]->machining.plungeRateMmMin, -300000);
         }},
        {"an overlap of 99, a laser power of 150, label sizes of 100 and 1",
         withShape(R"({"type":"circle","id":"c","name":"Grand","nameLabelTextSizeMm":100,)"
                   R"("depthLabelTextSizeMm":1,"machining":{"toolOverlapPercent":99,)"
                   R"("laserPowerPercent":150}},)"
                   R"({"type":"circle","id":"d","name":"Sage","nameLabelTextSizeMm":40,)"
                   R"("machining":{"toolOverlapPercent":95,"laserPowerPercent":0}})"),
         {{"Grand",
           {"nameLabelTextSizeMm", "depthLabelTextSizeMm", "toolOverlapPercent",
            "laserPowerPercent"}}},
         [](const ShapeList& shapes) {
             ASSERT_EQ(shapes.size(), 2u);
             // "Grand" breaks four limits, two of them above and below for the label sizes: 100
             // becomes 40 and 1 becomes 2. "Sage" sits exactly on its limits with 40, 95 and 0,
             // and must not appear in the report, so the bounds are inclusive.
             EXPECT_EQ(shapes[0]->nameLabelTextSizeMm, 40);
             EXPECT_EQ(shapes[0]->depthLabelTextSizeMm, 2);
             EXPECT_EQ(shapes[0]->machining.toolOverlapPercent, 95);
             EXPECT_EQ(shapes[0]->machining.laserPowerPercent, 100);
         }},
        {"cutting values above zero below the fields' minimum",
         withShape(R"({"type":"circle","id":"c","name":"Fin","machining":{"toolDiameterMm":1e-320,)"
                   R"("spindleRpm":0.2,"plungeRateMmMin":0.5,)"
                   R"("feedRateMmMin":0.9}})"),
         {{"Fin", {"toolDiameterMm", "spindleRpm", "feedRateMmMin", "plungeRateMmMin"}}},
         [&](const ShapeList& shapes) {
             const MachiningSettings& m = only(shapes).machining;
             // 1e-320 is a subnormal double, tiny but still above zero, so it is raised to the
             // minimum of 0.01 rather than taken for zero. The report names the feed before the
             // plunge although the JSON has them the other way round: the order of names does not
             // follow the file.
             EXPECT_EQ(m.toolDiameterMm, 0.01);
             EXPECT_EQ(m.spindleRpm, 1);
             EXPECT_EQ(m.feedRateMmMin, 1);
             EXPECT_EQ(m.plungeRateMmMin, 1);
         }},
        {"zero asks for no cut and stays",
         withShape(R"({"type":"circle","id":"c","machining":{"toolDiameterMm":0,"feedRateMmMin":0,)"
                   R"("spindleRpm":-5}})"),
         {},
         [&](const ShapeList& shapes) {
             // The counterpart of the case before: the minimum applies only to values above zero.
             // Zero and -5 are kept as read, and the expected report is empty.
             EXPECT_EQ(only(shapes).machining.toolDiameterMm, 0);
             EXPECT_EQ(only(shapes).machining.spindleRpm, -5);
         }},
        {"label offsets and tabs far away, an unnamed shape named by its id",
         withShape(
             R"({"type":"rect","id":"rect_0042","name":" ","nameLabelOffsetMm":{"x":1e9,"y":0},)"
             R"("machining":{"contourTabsMm":[{"x":0,"y":0},{"x":0,"y":-5e7}]}})"),
         {{"rect_0042", {"nameLabelOffsetMm", "contourTabsMm"}}},
         [&](const ShapeList& shapes) {
             // The name is a single space, which counts as no name, so the report falls back to
             // the id "rect_0042".
             EXPECT_EQ(only(shapes).nameLabelOffsetMm, QPointF(kMax, 0));
             // Only the coordinate out of range moves: the second tab goes from y = -5e7 to -1e7,
             // and the first stays at the origin. The list of tabs is reported once, under one
             // name.
             EXPECT_EQ(only(shapes).machining.contourTabsMm,
                       (std::vector<QPointF>{{0, 0}, {0, -kMax}}));
         }},
        {"a line 60 km long",
         withShape(R"({"type":"line","id":"l","name":"Ligne",)"
                   R"("startLocal":{"x":-3e7,"y":0},"endLocal":{"x":3e7,"y":0}})"),
         {{"Ligne", {"size"}}},
         [&](const ShapeList& shapes) {
             const auto& line = static_cast<const LineItem&>(only(shapes));
             EXPECT_NEAR(line.lengthMm(), 2 * kMax, 1);
             EXPECT_EQ(line.position, QPointF(0, 0));
         }},
        {"a path scaled a million times, a turned square",
         withShape(R"({"type":"path","id":"p","name":"Chemin","closed":true,"scaleX":1e6,)"
                   R"("basePoints":[{"x":-50,"y":-5},{"x":50,"y":-5},{"x":0,"y":5}]},)"
                   R"({"type":"rect","id":"r","name":"Tourne","rotationDeg":45,)"
                   R"("widthMm":1.5e7,"heightMm":1.5e7})"),
         {{"Chemin", {"size"}}, {"Tourne", {"size"}}},
         [](const ShapeList& shapes) {
             ASSERT_EQ(shapes.size(), 2u);
             // The base points span 100 mm in x, so a scale of 1e6 would make the path 1e8 wide.
             // The largest scale that fits is 2e7 / 100 = 2e5. The 10 mm height is in range, and
             // scaleY keeps its 1.
             EXPECT_NEAR(static_cast<const PathItem&>(*shapes[0]).scaleX, 2e5, 1);
             EXPECT_EQ(static_cast<const PathItem&>(*shapes[0]).scaleY, 1);
             const auto& square = static_cast<const RectItem&>(*shapes[1]);
             // Unturned, a side of 1.5e7 would fit. Turned by 45 degrees, the square spans 1.5e7
             // times the square root of 2, about 2.12e7, so the side is cut to about 1.414e7. The
             // limit is measured on the turned extent, which is why the rotation must be taken
             // into account.
             EXPECT_NEAR(square.widthMm, 2e7 / std::sqrt(2.0), 1);
             EXPECT_EQ(square.rotationDeg, 45);
         }},
        {"a rectangle turned 1e308 degrees, one turned -30",
         withShape(R"({"type":"rect","id":"r","name":"Bad","rotationDeg":1e308},)"
                   R"({"type":"rect","id":"s","name":"Moins","rotationDeg":-30})"),
         {{"Bad", {"rotationDeg"}}},
         [](const ShapeList& shapes) {
             ASSERT_EQ(shapes.size(), 2u);
             // The angle is taken modulo a turn: the shape keeps its size.
             const auto& turned = static_cast<const RectItem&>(*shapes[0]);
             // Exact equality is right here, since fmod gives an exact result for doubles.
             EXPECT_EQ(turned.rotationDeg, std::fmod(1e308, 360.0));
             EXPECT_EQ(turned.widthMm, 100);
             EXPECT_EQ(turned.heightMm, 100);
             EXPECT_EQ(turned.position, QPointF(0, 0));
             // An ordinary negative angle is brought into the turn as well, -30 to 330, but this
             // changes nothing about the shape and is not reported. Only the angle of 1e308 is
             // named.
             EXPECT_NEAR(shapes[1]->rotationDeg, 330, 1e-9);
         }},
        {"V-bits beyond their rule, a milling tool keeping its unused V-bit values",
         withShape(R"({"type":"circle","id":"a","name":"Grave","machining":{"toolType":"vBit",)"
                   R"("area":"vCarve","vBitAngleDeg":500,"vBitTipDiameterMm":-3}},)"
                   R"({"type":"circle","id":"b","name":"Large","machining":{"toolType":"vBit",)"
                   R"("area":"vCarve","toolDiameterMm":6,"vBitTipDiameterMm":7}},)"
                   R"({"type":"circle","id":"m","name":"Fraise","machining":{)"
                   R"("vBitAngleDeg":175,"vBitTipDiameterMm":-3}})"),
         {{"Grave", {"vBitAngleDeg", "vBitTipDiameterMm"}}, {"Large", {"vBitTipDiameterMm"}}},
         [](const ShapeList& shapes) {
             ASSERT_EQ(shapes.size(), 3u);
             EXPECT_EQ(shapes[0]->machining.vBitAngleDeg, 170);
             EXPECT_EQ(shapes[0]->machining.vBitTipDiameterMm, 0);
             // The largest tip depends on the tool: with a diameter of 6, a tip of 7 is brought to
             // 5.98, that is 0.02 below the diameter.
             EXPECT_EQ(shapes[1]->machining.vBitTipDiameterMm, 5.98);
             // The third shape names no tool type and is not a V-bit, so its angle of 175 and its
             // tip of -3 stay as they are and go unreported. The V-bit rule must look at the tool
             // type first.
             EXPECT_EQ(shapes[2]->machining.vBitAngleDeg, 175);
             EXPECT_EQ(shapes[2]->machining.vBitTipDiameterMm, -3);
         }},
        {"a tool preset with a feed of 1e9 and a V-bit angle of 1e9, a shape linked to it",
         withPlateaus(
             R"([{"id":"p1","size":{"width":400,"height":300},"thickness":20,"shapes":[)"
             R"({"type":"circle","id":"c","name":"Lie","machining":{"toolPresetId":"t1"}}]}],)"
             R"("toolLibrary":[{"id":"t1","name":"Fraise","feedRateMmMin":1e9,"vBitAngleDeg":1e9},)"
             R"({"id":"t2","name":"Sage"}])"),
         {{"Fraise", {"feedRateMmMin", "vBitAngleDeg"}, ClampedShapeValues::Owner::toolPreset}},
         [&](const ShapeList& shapes) {
             // The shape takes its values from the linked preset and receives the ones already
             // clamped, 300000 and 170. Only the preset is named in the report, not the shape that
             // uses it. The presets must therefore be clamped before they are applied to shapes.
             EXPECT_EQ(only(shapes).machining.feedRateMmMin, 300000);
             EXPECT_EQ(only(shapes).machining.vBitAngleDeg, 170);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DocumentFixture fixture;
        std::vector<ClampedShapeValues> clamped;
        // A refusal is caught and recorded, and the loop goes on, so one bad case does not hide
        // the results of the rest.
        try {
            clamped = fixture.reader.loadProjectFromMap(decodeProjectText(c.bytes));
        } catch (const FormatError& error) {
            ADD_FAILURE() << error.message().toStdString();
            continue;
        }
        EXPECT_EQ(clamped, c.clamped);
        // The local list keeps the shapes reachable for the whole check, including the references
        // handed out by the lambda above.
        const ShapeList shapes = fixture.controller.allShapes();
        for (const ShapePtr& shape : shapes) {
            // Asks the limit rule itself about every loaded shape, independently of the values
            // written in the table. It would catch a clamp that reported a value but left it, or
            // another one, out of range.
            EXPECT_EQ(shapeValueBeyondLimits(*shape), std::nullopt) << shape->id().toStdString();
        }
        c.check(shapes);

        // The second load must report nothing and give the same snapshot. This fails if a clamped
        // value lands slightly past its bound through rounding, since it would then be clamped and
        // named again.
        DocumentFixture reread;
        EXPECT_TRUE(reread.reader
                        .loadProjectFromMap(decodeProjectText(
                            QByteArray::fromStdString(encodeProjectFile(fixture.serialize()))))
                        .empty());
        EXPECT_EQ(reread.snapshot(), fixture.snapshot());
    }
}

// No value of the canvas, a plateau or a tool refuses a project: each is
// brought to its bound, and the opening names them all in its one message.
TEST(ProjectReaderTest, CanvasPlateauAndToolValuesBeyondTheirBoundsOpenAtTheirBounds) {
    // One file with faults at all four levels: canvas, plateau, tool and shape. Values within
    // range are mixed in, such as the heights 650 and 300, to show that only the offending side of
    // a size changes.
    const QByteArray file =
        R"({"format":"qrv","version":5,"canvas":{"workArea":{"width":150000,"height":650},)"
        R"("maxTravelSpeedMmMin":1e9,"plateThicknessMm":0.01,"ppm":1,"gridStepMm":1000,)"
        R"("machineProfile":"custom"},)"
        R"("toolLibrary":[{"id":"t1","name":"Fraise","feedRateMmMin":1e9}],)"
        R"("foamPlateaus":[{"id":"p1","name":"Hexagone","size":{"width":150000,"height":300},)"
        R"("thickness":20000,"stock":{"shape":"path","points":[{"x":0.25,"y":0},{"x":0.75,"y":0},)"
        R"({"x":1,"y":0.5},{"x":0.75,"y":1},{"x":0.25,"y":1},{"x":0,"y":0.5}]},)"
        R"("shapes":[{"type":"rect","id":"r","name":"Bad","rotationDeg":1e308,)"
        R"("machining":{"toolPresetId":"t1"}}]}],"shapes":[]})";
    DocumentFixture fixture;
    std::vector<ClampedShapeValues> clamped;
    // The list is declared outside because the assignment inside the macro has a scope of its own.
    // A throw ends the test here, as the checks below need the loaded document.
    ASSERT_NO_THROW(clamped = fixture.reader.loadProjectFromMap(decodeProjectText(file)));
    using Owner = ClampedShapeValues::Owner;
    // The report goes canvas, plateau, tool, shape, even though the file puts the tool library
    // before the plateaus. The canvas has an empty name, and the notice supplies its label. "Bad"
    // is named for its rotation only, not for the feed it gets from the preset.
    EXPECT_EQ(clamped, (std::vector<ClampedShapeValues>{
                           {"",
                            {"workArea", "maxTravelSpeedMmMin", "plateThicknessMm", "gridStepMm"},
                            Owner::canvas},
                           {"Hexagone", {"size", "thickness"}, Owner::plateau},
                           {"Fraise", {"feedRateMmMin"}, Owner::toolPreset},
                           {"Bad", {"rotationDeg"}}}));
    // The notice takes a function that receives the French and the English wording and returns one
    // of them. These two pick a fixed language, so the test does not depend on a setting.
    const auto french = [](const QString& fr, const QString&) { return fr; };
    const auto english = [](const QString&, const QString& en) { return en; };
    EXPECT_EQ(clampedValuesNotice(clamped, french),
              "Valeurs hors limites ramenees a leur limite : Canevas (Zone de travail, Vitesse "
              "de deplacement max, Epaisseur plateau, Pas de grille), Hexagone (Taille, "
              "Epaisseur), Fraise (Vitesse avance), Bad (Rotation).");
    EXPECT_EQ(clampedValuesNotice(clamped, english),
              "Out-of-range values brought to their limit: Canvas (Work area, Maximum travel "
              "speed, Plate thickness, Grid step), Hexagone (Size, Thickness), Fraise (Feed "
              "rate), Bad (Rotation).");

    const EditorController& c = fixture.controller;
    ASSERT_EQ(c.document.foamPlateaus.size(), 1u);
    const FoamPlateau& plateau = *c.document.foamPlateaus[0];
    // 150000 is cut to 100000 and the height stays at 300.
    EXPECT_EQ(plateau.size, QSizeF(100000, 300));
    EXPECT_EQ(plateau.thickness, 10000);
    ASSERT_TRUE(plateau.stock);
    // The outline is given in fractions between 0 and 1, and its six points come through although
    // the plateau's width was changed.
    EXPECT_EQ(plateau.stock->points().size(), 6u);
    EXPECT_EQ(c.document.noPlateauWorkAreaMm, QSizeF(100000, 650));
    EXPECT_EQ(c.document.maxTravelSpeedMmMin, 300000);
    // This one is raised rather than cut: 0.01 is below the minimum thickness of 0.1.
    EXPECT_EQ(c.document.noPlateauThicknessMm, 0.1);
    EXPECT_EQ(c.view.gridStepMm, 200);
    EXPECT_EQ(c.document.toolLibrary[0].feedRateMmMin, 300000);
    ASSERT_EQ(plateau.shapes.size(), 1u);
    // The shape's feed arrives through its link to the preset and so carries the clamped 300000,
    // not the 1e9 in the file.
    EXPECT_EQ(plateau.shapes[0]->machining.feedRateMmMin, 300000);
    EXPECT_EQ(shapeValueBeyondLimits(*plateau.shapes[0]), std::nullopt);

    // Saved, it opens again as it is, with nothing to say.
    DocumentFixture reopened;
    EXPECT_TRUE(reopened.reader
                    .loadProjectFromMap(decodeProjectText(
                        QByteArray::fromStdString(encodeProjectFile(fixture.serialize()))))
                    .empty());
    EXPECT_EQ(reopened.snapshot(), fixture.snapshot());
}

// An undo step of a plateau stretched past its range (as a machine size
// beyond it once did) applies, held to the range.
TEST(ProjectReaderTest, SnapshotOfAPlateauBeyondItsRangeApplies) {
    DocumentFixture fixture;
    testing::buildGoldenDocument(fixture);
    EditorController& c = fixture.controller;
    const std::size_t shapeCount = c.allShapes().size();
    // Written straight into the fields, so no limit is applied at this point and the snapshot
    // really contains the values out of range.
    c.activePlateau()->size = QSizeF(1e8, 650);
    c.activePlateau()->thickness = 1e6;
    const Json snapshot = fixture.serialize({false, false});
    // The snapshot goes back into the same fixture as JSON, without being encoded to text first.
    // It must not throw, because an undo step that was refused could not be applied.
    ASSERT_NO_THROW(fixture.reader.loadProjectFromMap(snapshot));
    EXPECT_EQ(c.activePlateau()->size, QSizeF(100000, 650));
    EXPECT_EQ(c.activePlateau()->thickness, 10000);
    // Holding the plateau to 100000 by 10000 must not cost any of its shapes.
    EXPECT_EQ(c.allShapes().size(), shapeCount);
}

// Each value is named as the interface labels its field, in the
// interface's language, not by its key in the file.
TEST(ProjectReaderTest, ClampedValuesNoticeNamesEveryShapeInOneMessage) {
    // Built by hand rather than by a load, so that just the wording is tested. The names appear in
    // the notice as given, including an id such as "circle_5926", and the values keep the order of
    // the list.
    const std::vector<ClampedShapeValues> clamped = {
        {"", {"workArea", "gridStepMm"}, ClampedShapeValues::Owner::canvas},
        {"Loin", {"position", "rotationDeg", "size"}},
        {"circle_5926", {"feedRateMmMin", "toolDiameterMm"}},
        {"Graveur", {"vBitAngleDeg", "vBitTipDiameterMm"}, ClampedShapeValues::Owner::toolPreset},
        {"Plateau 2", {"thickness"}, ClampedShapeValues::Owner::plateau}};
    const auto french = [](const QString& fr, const QString&) { return fr; };
    const auto english = [](const QString&, const QString& en) { return en; };
    // Compared letter for letter, accents included, so a changed field label has to be changed
    // here too.
    EXPECT_EQ(clampedValuesNotice(clamped, french),
              QStringLiteral("Valeurs hors limites ramenees a leur limite : Canevas (Zone de "
                             "travail, Pas de grille), Loin (Position, Rotation, Taille), "
                             "circle_5926 (Vitesse avance, Diametre outil), Graveur (Angle total "
                             "fraise, Diamètre de pointe), Plateau 2 (Epaisseur)."));
    EXPECT_EQ(clampedValuesNotice(clamped, english),
              "Out-of-range values brought to their limit: Canvas (Work area, Grid step), Loin "
              "(Position, Rotation, Size), circle_5926 (Feed rate, Tool diameter), Graveur "
              "(Included tool angle, Tip diameter), Plateau 2 (Thickness).");
    // With nothing clamped the result is an empty string, not a sentence with no names in it.
    EXPECT_EQ(clampedValuesNotice({}, french), QString());
}

// Loads one older file and checks the document built from it: the single plateau, the view, the
// shapes and their ids. The expected numbers come from that test file, so the two have to be
// changed together.
TEST(ProjectReaderTest, LegacyFileBuildsOnePlateauFromTheOlderKeys) {
    DocumentFixture fixture;
    // Reset after the fixture is built and before the load, so that the id numbers expected below
    // do not depend on tests that ran earlier or on ids used by the fixture.
    IdGenerator::resetForTesting(0);
    ASSERT_EQ(loadError(fixture, testing::readTestFile("document/legacy_two_shapes.qrv")),
              QString());
    const EditorController& c = fixture.controller;
    ASSERT_EQ(c.document.foamPlateaus.size(), 1u);
    const FoamPlateau& plateau = *c.document.foamPlateaus[0];
    EXPECT_EQ(plateau.id, QStringLiteral("plateau_1"));
    EXPECT_EQ(plateau.size, QSizeF(300.5, 200));
    EXPECT_EQ(plateau.thickness, 18);
    // The plateau keeps an origin outside its own 300.5 by 200 area. The canvas value checked
    // below is (0, 200), the nearest point within that rectangle.
    EXPECT_EQ(plateau.gcodeOriginMm, QPointF(-5, 500));
    EXPECT_EQ(plateau.stock, FoamStock(FoamStockShape::round, {}, 0xFF000000u, 0xFFB01820u));
    EXPECT_EQ(c.activePlateau(), c.document.foamPlateaus[0]);
    EXPECT_EQ(c.document.noPlateauGcodeOriginMm, QPointF(0, 200));
    EXPECT_EQ(c.view.gridStepMm, 1);
    EXPECT_FALSE(c.view.showGrid);
    EXPECT_TRUE(c.view.snapToGrid);
    EXPECT_EQ(c.view.selectionTolerancePx, 2);
    EXPECT_EQ(c.document.contourFillColor, 0xFF336699u);
    EXPECT_EQ(c.document.machineProfile, MachineProfile::custom);
    EXPECT_TRUE(c.view.cameraInitialized);

    // The older watermark first, then the readable shapes in file order.
    const ShapeList& shapes = plateau.shapes;
    // The count is asserted before any indexing. The casts below are static_cast, which checks
    // nothing at run time, so every index must match the order in which the shapes were read.
    ASSERT_EQ(shapes.size(), 5u);
    const auto& watermark = static_cast<const WatermarkItem&>(*shapes[0]);
    EXPECT_EQ(watermark.type(), ShapeType::watermark);
    EXPECT_EQ(watermark.name, QStringLiteral("Image filigrane"));
    EXPECT_EQ(watermark.position, QPointF(60, 45));
    EXPECT_EQ(watermark.opacity, 1);
    EXPECT_EQ(watermark.imageSizePx, QSizeF(1, 1));
    EXPECT_FALSE(watermark.isMachiningEnabled);

    const auto& rect = static_cast<const RectItem&>(*shapes[1]);
    EXPECT_EQ(rect.id(), QStringLiteral("rect_0007"));
    EXPECT_EQ(rect.position, QPointF(10.5, 20));
    EXPECT_EQ(rect.widthMm, 30);
    EXPECT_EQ(rect.heightMm, 100);
    EXPECT_EQ(rect.nameLabelTextSizeMm, 40);
    EXPECT_EQ(rect.depthLabelTextSizeMm, 7);
    EXPECT_EQ(rect.machining.area, CutArea::contour);
    EXPECT_EQ(rect.machining.toolOverlapPercent, 95);
    EXPECT_EQ(rect.machining.pocketFinishDirection, CutDirection::climb);
    EXPECT_EQ(rect.machining.contourTabWidthMm, 0);
    EXPECT_TRUE(rect.machining.pocketFinishEnabled);

    // The repeated id gets a fresh one past every id of the file; a height
    // of "NaN" is unreadable and takes the default.
    const auto& copy = static_cast<const RectItem&>(*shapes[2]);
    // The number is counted across all prefixes: the file also holds "path_0009", so the next free
    // number is 10, even for a rectangle. Ids already in the file have to be counted before a new
    // one is given out, or the new one could collide with a later shape.
    EXPECT_EQ(copy.id(), QStringLiteral("rect_0010"));
    EXPECT_EQ(copy.name, QStringLiteral("copy"));
    EXPECT_EQ(copy.heightMm, 100);

    // This shape has the id "path_0009" and yet is a line: an open path of two points is read as
    // one.
    EXPECT_EQ(shapes[3]->type(), ShapeType::line);
    EXPECT_EQ(static_cast<const LineItem&>(*shapes[3]).worldPoints(),
              (std::vector<QPointF>{{0, 0}, {30, 40}}));
    EXPECT_EQ(shapes[4]->type(), ShapeType::circle);
    EXPECT_EQ(static_cast<const CircleItem&>(*shapes[4]).radiusMm, 12);

    // The order holds the four shapes that can be machined and leaves out the watermark. The
    // repeated rectangle is listed under its new id. The circle's id is taken from the shape
    // instead of being spelled out.
    EXPECT_EQ(fixture.controller.document.executionOrderShapeIds,
              (std::vector<QString>{"rect_0007", "rect_0010", "path_0009", shapes[4]->id()}));
    EXPECT_EQ(c.document.toolLibrary.size(), 4u);
    EXPECT_EQ(c.document.toolLibrary[0].name, QStringLiteral("Fraise 2 mm"));
    // A lower bound only: number 10 went to the repeated rectangle, and other ids may have been
    // generated after it.
    EXPECT_GE(IdGenerator::current(), 10);
}

// An older file's canvas size outside the plateau range is held to it, so
// that the project saved from it opens again.
TEST(ProjectReaderTest, LegacyWorkAreaIsHeldToThePlateauRange) {
    struct Case {
        const char* workArea;
        QSizeF expected;
    };
    // The sides are held separately to the range from 1 to 100000: 0.2 and -50 both become 1,
    // while 250000 and 1e12 both become 100000. The last row is exactly on the two bounds and
    // stays unchanged.
    const Case cases[] = {
        {R"({"width":0.2,"height":300})", QSizeF(1, 300)},
        {R"({"width":400,"height":-50})", QSizeF(400, 1)},
        {R"({"width":250000,"height":1e12})", QSizeF(100000, 100000)},
        {R"({"width":1,"height":100000})", QSizeF(1, 100000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.workArea);
        DocumentFixture fixture;
        const QByteArray legacy =
            QByteArray(R"({"version":2,"canvas":{"workArea":)") + c.workArea + R"(},"shapes":[]})";
        ASSERT_EQ(loadError(fixture, legacy), QString());
        ASSERT_EQ(fixture.controller.document.foamPlateaus.size(), 1u);
        EXPECT_EQ(fixture.controller.document.foamPlateaus[0]->size, c.expected);

        // Saving and opening again is the point of the clamp. The size must come back equal,
        // without being refused or shifted.
        const QByteArray saved = QByteArray::fromStdString(encodeProjectFile(fixture.serialize()));
        DocumentFixture reopened;
        ASSERT_EQ(loadError(reopened, saved), QString());
        EXPECT_EQ(reopened.controller.document.foamPlateaus[0]->size, c.expected);
    }
}

TEST(ProjectReaderTest, IdCounterIsRaisedPastLoadedIdsButNotToOverflow) {
    DocumentFixture fixture;
    IdGenerator::resetForTesting(0);
    // The second id carries the largest signed 64-bit number. Raising the counter to it would
    // leave no room for the next id, so it is passed over and the highest usable number, 41,
    // decides.
    fixture.reader.loadProjectFromMap(
        Json::parse(R"({"shapes":[{"type":"circle","id":"circle_0041"},)"
                    R"({"type":"circle","id":"circle_9223372036854775807"}]})"));
    EXPECT_EQ(IdGenerator::current(), 41);
    // The counter holds the last number used: the next call adds one and pads to four digits,
    // whatever prefix is asked for.
    EXPECT_EQ(IdGenerator::next(QStringLiteral("rect")), QStringLiteral("rect_0042"));
}

// Restoring a snapshot must leave the view where the user has it: the same active plateau, the
// same zoom and the same place of the layout on the screen, with the selection cleared.
TEST(ProjectReaderTest, SnapshotKeepsActivePlateauZoomAndLayoutOriginOnScreen) {
    DocumentFixture fixture;
    testing::buildGoldenDocument(fixture);
    EditorController& c = fixture.controller;
    const PlateauPtr second = c.addPlateau(QSizeF(200, 100), std::nullopt, 7);
    c.view.ppm = 3;
    c.view.pan = QPointF(500, 60);
    // The screen position of the layout's origin: the pan belongs to the active plateau, so its
    // offset, scaled to pixels, is taken off. Comparing this point instead of the bare pan keeps
    // the check valid when the active plateau or its offset changes. It has to be computed after
    // the new plateau is added.
    const QPointF layoutOrigin = c.view.pan - c.activeOffset() * c.view.ppm;
    const Json snapshot = fixture.serialize({false, false});
    // Switches away and back before the load. The origin was measured before these calls, so the
    // final comparison covers the switching as well as the load.
    c.activatePlateau(c.document.foamPlateaus[0]);
    c.activatePlateau(second);
    // The selected shape belongs to the content about to be replaced, and the load is expected to
    // leave nothing selected.
    c.setSelection({c.document.foamPlateaus[0]->shapes[0]});
    fixture.reader.loadProjectFromMap(snapshot);
    EXPECT_EQ(c.activePlateau()->id, QStringLiteral("plateau_2"));
    EXPECT_EQ(c.view.ppm, 3);
    EXPECT_EQ(c.view.pan - c.activeOffset() * c.view.ppm, layoutOrigin);
    EXPECT_TRUE(c.view.selection.empty());
}

TEST(ProjectReaderTest, ActivePlateauFallsBackToTheOlderKeyThenTheFirst) {
    const char* const twoPlateaus =
        R"([{"id":"a","size":{"width":100,"height":100},"thickness":5,"shapes":[]},)"
        R"({"id":"b","size":{"width":100,"height":100},"thickness":5,"shapes":[]}])";
    // Three steps of the search: the current key is used when it names a plateau, a null gives way
    // to the older key, and an unknown id such as "zz" ends at the first plateau.
    const std::vector<std::pair<std::string, QString>> cases = {
        {R"("activePlateauId":"b",)", "b"},
        {R"("activePlateauId":null,"oltActivePlateauId":"b",)", "b"},
        {R"("activePlateauId":"zz",)", "a"},
    };
    for (const auto& [keys, expected] : cases) {
        DocumentFixture fixture;
        fixture.reader.loadProjectFromMap(
            Json::parse("{" + keys + R"("shapes":[],"foamPlateaus":)" + twoPlateaus + "}"));
        EXPECT_EQ(fixture.controller.activePlateau()->id, expected) << keys;
        // The file gives no offsets. The load lays the plateaus out in a row and puts "b" at x =
        // 200, although "a" is only 100 wide, so they do not touch.
        EXPECT_EQ(fixture.controller.document.foamPlateaus[1]->offset, QPointF(200, 0));
        // A plateau without a "stock" key gets the default one.
        EXPECT_EQ(fixture.controller.document.foamPlateaus[1]->stock,
                  EditorController::defaultStock());
    }
}

// A document whose last plateau was removed keeps its canvas values: they
// are shown, and saved again as they were read.
TEST(ProjectReaderTest, EmptyPlateauListLoadsNoPlateauWithTheCanvasValues) {
    DocumentFixture fixture;
    // Starts from a filled document, so the empty list has to remove plateaus that exist and not
    // merely add none.
    testing::buildGoldenDocument(fixture);
    // The list is present but empty, which differs from a missing one: an older file without the
    // key gets a plateau built from its root shapes, while here the circle at the root is ignored.
    fixture.reader.loadProjectFromMap(Json::parse(
        R"({"canvas":{"workArea":{"width":300,"height":500},"plateThicknessMm":7,)"
        R"("gcodeOriginMm":{"x":20,"y":600}},"shapes":[{"type":"circle"}],"foamPlateaus":[]})"));
    const EditorController& c = fixture.controller;
    EXPECT_TRUE(c.document.foamPlateaus.empty());
    EXPECT_EQ(c.activePlateau(), nullptr);
    EXPECT_TRUE(c.allShapes().empty());
    // With no active plateau these getters return the canvas values.
    EXPECT_EQ(c.workAreaMm(), QSizeF(300, 500));
    EXPECT_EQ(c.plateThicknessMm(), 7);
    // The stored y of 600 lies past the work area's height of 500 and is held to it. x = 20 is
    // inside and stays.
    EXPECT_EQ(c.gcodeOriginMm(), QPointF(20, 500));
    const Json root = fixture.serialize();
    EXPECT_EQ(root["shapes"], Json::array());
    EXPECT_EQ(root["canvas"]["workArea"], Json::parse(R"({"width":300.0,"height":500.0})"));
    EXPECT_EQ(root["canvas"]["plateThicknessMm"], 7.0);
}

TEST(ProjectReaderTest, ToolLibraryLinksAndPreferencesFollowTheFile) {
    DocumentFixture fixture;
    // An earlier default that is not in the file's library, to show that the load replaces it with
    // the file's choice.
    fixture.controller.document.defaultToolPresetId = "gone";
    // The library entry 3 is not an object and is skipped without refusing the file. The default
    // id has spaces around it, which are trimmed before the lookup. The second shape links to
    // "t9", which the library does not have.
    fixture.reader.loadProjectFromMap(Json::parse(R"({
        "shapes": [],
        "toolLibrary": [{"id": "t1", "name": "Laser", "kind": "laser", "laserPowerPercent": 70}, 3],
        "defaultToolPresetId": " t1 ",
        "foamPlateaus": [{"id": "p", "size": {"width": 100, "height": 100}, "thickness": 5,
          "shapes": [
            {"type": "circle", "id": "c1", "machining": {"toolPresetId": "t1", "area": "contourOutside"}},
            {"type": "circle", "id": "c2", "machining": {"toolPresetId": "t9", "spindleRpm": 5}}]}]})"));
    const EditorController& c = fixture.controller;
    ASSERT_EQ(c.document.toolLibrary.size(), 1u);
    EXPECT_EQ(fixture.controller.document.defaultToolPresetId, QStringLiteral("t1"));
    const ShapeList& shapes = c.document.foamPlateaus[0]->shapes;
    // The shape's own JSON gives neither a tool type nor a power: both come from the preset "t1".
    // Its area "contourOutside" is read as a plain contour.
    EXPECT_EQ(shapes[0]->machining.toolType, ToolType::laser);
    EXPECT_EQ(shapes[0]->machining.laserPowerPercent, 70);
    EXPECT_EQ(shapes[0]->machining.area, CutArea::contour);
    // A link to an unknown preset is dropped, but the shape keeps its own settings, here the speed
    // of 5.
    EXPECT_FALSE(shapes[1]->machining.toolPresetId.has_value());
    EXPECT_EQ(shapes[1]->machining.spindleRpm, 5);
    // Loading also writes the library and the default id to the stored preferences, so opening a
    // project changes more than the document.
    EXPECT_EQ(fixture.store.loadToolLibraryFromPrefs(), c.document.toolLibrary);
    EXPECT_EQ(fixture.store.loadDefaultToolPresetIdFromPrefs(), QStringLiteral("t1"));
}

TEST(ProjectReaderTest, WatermarkImagesAreDecodedOnEveryPlateau) {
    DocumentFixture fixture;
    // The data has to be a real image, because attachWatermarkImage is expected to fill the image
    // from it further down.
    const std::string png =
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+"
        "M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";
    const std::string watermark = R"({"type":"watermark","imageBase64":")" + png +
                                  R"(","imageSizePx":{"width":1,"height":1}})";
    std::vector<std::shared_ptr<WatermarkItem>> started;
    // Replaces the decoding step with one that only records what it is given. The test can then
    // attach the images itself, once the load is over.
    fixture.reader.decodeWatermarkImage = [&started](const std::shared_ptr<WatermarkItem>& w) {
        started.push_back(w);
    };
    fixture.reader.loadProjectFromMap(
        Json::parse(R"({"shapes":[],"foamPlateaus":[)"
                    R"({"id":"a","size":{"width":100,"height":100},"thickness":5,"shapes":[)" +
                    watermark +
                    R"(]},)"
                    R"({"id":"b","size":{"width":100,"height":100},"thickness":5,"shapes":[)" +
                    watermark + R"(]}]})"));
    // One call for each of the two plateaus: decoding is not limited to the active one.
    ASSERT_EQ(started.size(), 2u);
    for (const auto& w : started) {
        attachWatermarkImage(fixture.controller, w);
        EXPECT_TRUE(w->image.has_value());
    }
    // A watermark that left the document is not given its image.
    auto orphan = std::static_pointer_cast<WatermarkItem>(deserializeShape(Json::parse(watermark)));
    attachWatermarkImage(fixture.controller, orphan);
    EXPECT_FALSE(orphan->image.has_value());
}

TEST(ProjectReaderTest, ShapeReaderDefaultsAndRefusals) {
    struct Case {
        const char* json;
        bool read;
    };
    // The type is trimmed but is case-sensitive, so " rect " is read and "Rect" is not. A
    // watermark needs a size above zero on both sides and valid base64 text, and a path needs more
    // than one point. A bare type is enough for a rectangle, since the rest has defaults.
    const std::vector<Case> cases = {
        {R"({"type":"rect"})", true},
        {R"({"type":" rect "})", true},
        {R"({"type":"Rect"})", false},
        {R"({"type":""})", false},
        {R"({"type":"watermark","imageBase64":"YWJj","imageSizePx":{"width":0,"height":5}})",
         false},
        {R"({"type":"watermark","imageBase64":"@@@","imageSizePx":{"width":5,"height":5}})", false},
        {R"({"type":"watermark","imageBase64":"YWJj","imageSizePx":{"width":5,"height":5}})", true},
        {R"({"type":"path","basePoints":[{"x":0,"y":0}]})", false},
    };
    for (const Case& c : cases) {
        // At this level a refusal is a null pointer, not an exception.
        EXPECT_EQ(deserializeShape(Json::parse(c.json)) != nullptr, c.read) << c.json;
    }
    // An open path of two points becomes a line with its transform applied. The end (10, 0) is
    // scaled by 2 to (20, 0), turned by 90 degrees to (0, 20) and moved by the position to (100,
    // 70). The start stays at the position, so the points are not centred again on the way.
    const ShapePtr line = deserializeShape(Json::parse(
        R"({"type":"path","id":"p","closed":false,"scaleX":2,"scaleY":1,"rotationDeg":90,
            "position":{"x":100,"y":50},"basePoints":[{"x":0,"y":0},{"x":10,"y":0}]})"));
    ASSERT_NE(line, nullptr);
    ASSERT_EQ(line->type(), ShapeType::line);
    const std::vector<QPointF> ends = static_cast<const LineItem&>(*line).worldPoints();
    EXPECT_NEAR(ends[0].x(), 100, 1e-9);
    EXPECT_NEAR(ends[1].x(), 100, 1e-9);
    EXPECT_NEAR(ends[1].y(), 70, 1e-9);
    const ShapePtr watermark = deserializeShape(Json::parse(
        R"({"type":"watermark","imageBase64":"YWJj","imageSizePx":{"width":5,"height":5},"isMachiningEnabled":true,"opacity":-1})"));
    // The file says true, but a watermark is not machined, whatever is stored. The opacity of -1
    // is raised to 0.
    EXPECT_FALSE(watermark->isMachiningEnabled);
    EXPECT_EQ(static_cast<const WatermarkItem&>(*watermark).opacity, 0);
}

TEST(ProjectReaderTest, PathsAndTextsFromCurrentAndOlderForms) {
    // Mixes loosely written values: a boolean as text and as a number, a radius with a decimal
    // comma, and linked segments in two notations, one of them incomplete.
    const ShapePtr square = deserializeShape(Json::parse(
        R"({"type":"path","id":"path_0001","closed":"true","simplificationMinDistancePercent":10,
            "basePoints":[{"x":0,"y":0},{"x":20,"y":0},{"x":20,"y":20},{"x":0,"y":20}],
            "cornerRadiiMm":[1,"2,5"],"linkedSegments":[{"a":0,"b":2},[3,1],[1]],
            "simplificationAlgorithm":"visvalingamWhyatt","useBezierInterpolation":1})"));
    ASSERT_NE(square, nullptr);
    ASSERT_EQ(square->type(), ShapeType::path);
    const auto& path = static_cast<const PathItem&>(*square);
    EXPECT_TRUE(path.closed());
    // The older file stores a percentage of the average distance between points. The sides of this
    // square are 20, so 10 percent gives 2 mm.
    EXPECT_EQ(path.simplificationMinDistanceMm(), 2);
    // "2,5" is read as 2.5, and the list is filled with zeros up to one radius for each of the
    // four points.
    EXPECT_EQ(path.cornerRadiiMm(), (std::vector<double>{1, 2.5, 0, 0}));
    // Both notations end up as pairs with the smaller index first, so [3,1] becomes {1, 3}. The
    // entry [1] has no second index and is dropped.
    EXPECT_EQ(path.linkedSegments(), (std::vector<std::vector<int>>{{0, 2}, {1, 3}}));
    EXPECT_EQ(path.simplificationAlgorithm(), PathSimplificationAlgorithm::visvalingamWhyatt);
    EXPECT_TRUE(path.useBezierInterpolation);

    const ShapePtr older = deserializeShape(Json::parse(
        R"({"type":"path","id":"path_0002","closed":true,
            "worldPoints":[{"x":100,"y":100},{"x":140,"y":100},{"x":120,"y":130}]})"));
    ASSERT_NE(older, nullptr);
    // Older paths store absolute points, and the position is worked out as the centre of their
    // bounding box: x from 100 to 140 gives 120, y from 100 to 130 gives 115. The world points
    // must come out unchanged.
    EXPECT_EQ(older->position, QPointF(120, 115));
    EXPECT_EQ(static_cast<const PathItem&>(*older).worldPoints(),
              (std::vector<QPointF>{{100, 100}, {140, 100}, {120, 130}}));

    const ShapePtr text = deserializeShape(Json::parse(R"({"type":"text","fontFamily":"comic"})"));
    ASSERT_NE(text, nullptr);
    const auto& t = static_cast<const TextItem&>(*text);
    EXPECT_EQ(t.text, QString());
    EXPECT_EQ(t.heightMm, 10);
    EXPECT_FALSE(t.italic);
    // An unknown font name falls back to monoLine and does not refuse the text. Missing text is
    // read as an empty string.
    EXPECT_EQ(t.fontFamily, TextVectorFont::monoLine);
}

TEST(ProjectReaderTest, SimplificationMinimumDistanceFromTheOlderPercentage) {
    const std::vector<QPointF> square = {{0, 0}, {20, 0}, {20, 20}, {0, 20}};
    EXPECT_EQ(readSimplificationMinDistanceMm(
                  Json::parse(R"({"simplificationMinDistancePercent":10})"), square, true, 1, 1),
              2);
    // The distance in millimetres is bounded too: 30 is cut to 10, which is half the average side
    // of 20.
    EXPECT_EQ(readSimplificationMinDistanceMm(Json::parse(R"({"simplificationMinDistanceMm":30})"),
                                              square, true, 1, 1),
              10);
    // With neither key present the distance is 1.
    EXPECT_EQ(readSimplificationMinDistanceMm(Json::object(), square, true, 1, 1), 1);
    // The repeated point makes a segment of length 0, which is left out of the average. Counting
    // it would give (0 + 5) / 2 = 2.5 instead of 5.
    EXPECT_EQ(averagePointDistanceMm({{0, 0}, {0, 0}, {3, 4}}, false, 1, 1), 5);
}

}  // namespace
}  // namespace quarv
