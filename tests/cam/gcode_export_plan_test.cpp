/*
 * Tests the planning step that runs on a list of shapes before any G-code is written: which shapes
 * can be cut, in what order, in which tool groups and under which file names. Shapes come from the
 * rect helper, which starts from default settings and applies a small edit, so a test spells out
 * just what it changes. The single rules are checked one by one, and planExport is then checked
 * for combining them into one ExportPlan, where a refusal text means no export. Tests share no
 * state: each builds its own shapes.
 */
#include "cam/gcode_export_plan.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "cam/gcode_exporter.h"
#include "shapes/rect_item.h"
#include "shapes/watermark_item.h"
#include "utils/value_labels.h"

namespace quarv {
namespace {

// The id doubles as the name, so a refusal message, which quotes the name, can be matched against
// the id a test gave. The shape is centred on (50, 50), 40 mm wide and 30 mm high. With no edit
// given the std::function is empty, and calling it would throw std::bad_function_call, hence the
// check before the call.
std::shared_ptr<RectItem> rect(const QString& id,
                               std::function<void(MachiningSettings&)> edit = {}) {
    auto shape = std::make_shared<RectItem>(id, QPointF(50, 50), 40, 30);
    shape->name = id;
    if (edit) {
        edit(shape->machining);
    }
    return shape;
}

QStringList ids(const ShapeList& shapes) {
    QStringList list;
    for (const ShapePtr& shape : shapes) {
        list << shape->id();
    }
    return list;
}

TEST(GcodeExportPlan, EligibilityFollowsToolTypeAndRates) {
    struct Case {
        const char* what;
        std::function<void(ShapeItem&)> edit;
        bool eligible;
    };
    const std::vector<Case> cases = {
        {"default milling shape", [](ShapeItem&) {}, true},
        {"feed 0", [](ShapeItem& s) { s.machining.feedRateMmMin = 0; }, false},
        {"machining disabled", [](ShapeItem& s) { s.isMachiningEnabled = false; }, false},
        {"milling depth 0", [](ShapeItem& s) { s.machining.depthMm = 0; }, false},
        {"milling spindle 0", [](ShapeItem& s) { s.machining.spindleRpm = 0; }, false},
        {"milling plunge 0", [](ShapeItem& s) { s.machining.plungeRateMmMin = 0; }, false},
        {"milling diameter 0", [](ShapeItem& s) { s.machining.toolDiameterMm = 0; }, false},
        {"V-bit depth 0",
         [](ShapeItem& s) {
             // Picking a V-bit does not lift the depth rule: it needs a depth above zero just as
             // an end mill does.
             s.machining.toolType = ToolType::vBit;
             s.machining.depthMm = 0;
         },
         false},
        {"laser power 0",
         [](ShapeItem& s) {
             s.machining.toolType = ToolType::laser;
             s.machining.laserPowerPercent = 0;
         },
         false},
        {"laser ignores depth and spindle",
         [](ShapeItem& s) {
             // The zeros that rule out a milling shape do no harm here, as a beam has no depth or
             // spindle speed to run at.
             s.machining.toolType = ToolType::laser;
             s.machining.depthMm = 0;
             s.machining.spindleRpm = 0;
         },
         true},
        {"NaN feed", [](ShapeItem& s) { s.machining.feedRateMmMin = std::nan(""); }, false},
    };
    for (const Case& c : cases) {
        // A fresh shape for each case keeps one edit from leaking into the next.
        auto shape = rect("r");
        c.edit(*shape);
        EXPECT_EQ(isShapeEligibleForGcode(*shape), c.eligible) << c.what;
    }
    const WatermarkItem watermark(QByteArray(), "watermark_0001", QSizeF(10, 10), QPointF(), 10, 10,
                                  0.5);
    EXPECT_FALSE(isShapeEligibleForGcode(watermark));
}

TEST(GcodeExportPlan, ToolGroupKeys) {
    // Equal keys put shapes in one group, and the key also settles the sort between groups of the
    // same type and diameter. Changing a field's place, unit or rounding therefore changes both.
    const auto endMill = rect("a", [](MachiningSettings& m) {
        m.toolDiameterMm = 3;
        m.spindleRpm = 18000;
        m.feedRateMmMin = 1200;
        m.plungeRateMmMin = 300;
        m.toolOverlapPercent = 40;
        m.passDepthMm = 1.5;
    });
    // After the type come diameter, spindle, feed, plunge, overlap and pass depth. Lengths are in
    // thousandths of a millimetre and the overlap in tenths of a percent, so 3 mm reads 3000, 40 %
    // reads 400 and 1.5 mm reads 1500.
    EXPECT_EQ(toolGroupKey(*endMill), "custom:milling:3000:18000:1200:300:400:1500");

    const auto vBit = rect("b", [](MachiningSettings& m) {
        m.toolType = ToolType::vBit;
        m.toolDiameterMm = 6.35;
        m.vBitAngleDeg = 60;
        m.vBitTipDiameterMm = 0.2;
        m.spindleRpm = 16000;
        m.feedRateMmMin = 600;
        m.plungeRateMmMin = 200;
        m.toolOverlapPercent = 30;
        m.passDepthMm = 0.5;
    });
    // A V-bit adds its angle and tip diameter after the tool diameter, both with one decimal and
    // not scaled; the remaining fields follow as for an end mill.
    EXPECT_EQ(toolGroupKey(*vBit), "custom:vBit:6350:60.0:0.2:16000:600:200:300:500");

    const auto laser = rect("c", [](MachiningSettings& m) {
        m.toolType = ToolType::laser;
        m.toolDiameterMm = 0.2;
        m.laserPowerPercent = 72.5;
        m.feedRateMmMin = 1000;
        m.plungeRateMmMin = 250;
        m.toolOverlapPercent = 30;
        m.passDepthMm = 1;
    });
    // Laser power takes the place of the spindle speed, rounded to a whole percent (72.5 gives
    // 73). The plunge rate of 250 is written as 0, so two laser shapes that differ in plunge alone
    // still share a group.
    EXPECT_EQ(toolGroupKey(*laser), "custom:laser:200:73:1000:0:300:1000");

    // A preset link replaces the tool values in the key altogether, so editing those values does
    // not move a linked shape to another group.
    const auto linked = rect("d", [](MachiningSettings& m) { m.toolPresetId = "tool_1_2"; });
    EXPECT_EQ(toolGroupKey(*linked), "preset:tool_1_2");
    const auto blankLink = rect("e", [](MachiningSettings& m) { m.toolPresetId = ""; });
    // Just the prefix is compared, because the rest of the key comes from default settings this
    // test does not fix.
    EXPECT_TRUE(toolGroupKey(*blankLink).startsWith("custom:milling:"));
}

TEST(GcodeExportPlan, GroupsByLinkOrToolValues) {
    const auto linkedSmall = rect("a", [](MachiningSettings& m) {
        m.toolPresetId = "tool_x";
        m.toolDiameterMm = 3;
    });
    const auto linkedLarge = rect("b", [](MachiningSettings& m) {
        m.toolPresetId = "tool_x";
        // The diameters differ on purpose (3 and 6 mm): the shared preset must outweigh them.
        m.toolDiameterMm = 6;
    });
    const auto slow = rect("c", [](MachiningSettings& m) { m.toolDiameterMm = 3; });
    const auto fast = rect("d", [](MachiningSettings& m) {
        m.toolDiameterMm = 3;
        // One differing rate is enough to split two unlinked shapes that use the same 3 mm tool.
        m.feedRateMmMin = 1500;
    });
    const std::vector<ToolGroup> groups = groupShapesByTool({linkedSmall, slow, linkedLarge, fast});
    ASSERT_EQ(groups.size(), 3u);
    std::vector<QStringList> members;
    for (const ToolGroup& group : groups) {
        members.push_back(ids(group.shapes));
    }
    // The lists are counted wherever they occur, so this test leaves the order of the groups open.
    // The order inside a group does matter: "a" comes before "b", as in the input.
    EXPECT_TRUE(std::count(members.begin(), members.end(), QStringList{"a", "b"}) == 1);
    EXPECT_TRUE(std::count(members.begin(), members.end(), QStringList{"c"}) == 1);
    EXPECT_TRUE(std::count(members.begin(), members.end(), QStringList{"d"}) == 1);
}

TEST(GcodeExportPlan, GroupsSortByToolTypeThenDiameterThenKey) {
    const auto laser = rect("laser", [](MachiningSettings& m) {
        m.toolType = ToolType::laser;
        // The smallest diameter of the five, yet the laser group comes after the 6 mm mill: tool
        // type is compared before diameter.
        m.toolDiameterMm = 0.1;
    });
    const auto six = rect("six", [](MachiningSettings& m) { m.toolDiameterMm = 6; });
    const auto two = rect("two", [](MachiningSettings& m) { m.toolDiameterMm = 2; });
    const auto vBit = rect("vbit", [](MachiningSettings& m) {
        m.toolType = ToolType::vBit;
        m.toolDiameterMm = 1;
    });
    const auto twoFast = rect("twoFast", [](MachiningSettings& m) {
        m.toolDiameterMm = 2;
        m.feedRateMmMin = 1000;
    });
    QStringList order;
    for (const ToolGroup& group : groupShapesByTool({vBit, laser, six, twoFast, two})) {
        // The five keys all differ, so each group holds one shape and its first id names the whole
        // group.
        order << group.shapes.front()->id();
    }
    // Same type and diameter: "...:1000:..." sorts before "...:800:...".
    EXPECT_EQ(order, (QStringList{"twoFast", "two", "six", "laser", "vbit"}));
}

TEST(GcodeExportPlan, ExecutionOrderPutsListedIdsFirstAndDropsWatermarks) {
    const auto a = rect("a");
    const auto b = rect("b");
    const auto c = rect("c");
    const auto watermark = std::make_shared<WatermarkItem>(QByteArray(), "watermark_0001",
                                                           QSizeF(10, 10), QPointF(), 10, 10, 0.5);
    // Listed ids lead in list order, giving c then a, and shapes the list leaves out follow in
    // their input order, giving b. An id with no shape, such as "gone", is passed over, and a
    // watermark is dropped even when it is listed.
    EXPECT_EQ(
        ids(orderShapesForExecution({a, watermark, b, c}, {"c", "gone", "watermark_0001", "a"})),
        (QStringList{"c", "a", "b"}));
    EXPECT_TRUE(orderShapesForExecution({}, {"a"}).empty());
}

TEST(GcodeExportPlan, PerToolProgramPathsKeepFolderAndSeparator) {
    // The extension is recognised whatever its case and written back in lower case; numbering
    // starts at 1 and the backslashes stay as given.
    EXPECT_EQ(perToolProgramPaths("C:\\out\\job.GCODE", 3),
              (std::vector<QString>{"C:\\out\\job_T1.gcode", "C:\\out\\job_T2.gcode",
                                    "C:\\out\\job_T3.gcode"}));
    // Spaces around the file name are trimmed, so " wing " becomes "wing", while the folder is
    // left alone.
    EXPECT_EQ(perToolProgramPaths("/home/u/cuts/ wing .gcode", 2),
              (std::vector<QString>{"/home/u/cuts/wing_T1.gcode", "/home/u/cuts/wing_T2.gcode"}));
    EXPECT_EQ(perToolProgramPaths("job.gcode", 1), std::vector<QString>{"job_T1.gcode"});
    // Nothing is left of this name once trimmed, so "program" stands in for it.
    EXPECT_EQ(perToolProgramPaths("/  .gcode", 1), std::vector<QString>{"program_T1.gcode"});
}

TEST(GcodeExportPlan, VCarveCheckNamesTheFirstRefusedShape) {
    ToolpathPlanner planner;
    // A V-bit outside V-carve mode is refused by the planner, even with feed 0.
    const auto vBitContour = rect("v1", [](MachiningSettings& m) {
        m.toolType = ToolType::vBit;
        m.feedRateMmMin = 0;
    });
    // The name is made to differ from the id "v1" to show that the message quotes the name.
    vBitContour->name = "Lettre A";
    // Disabled shapes are not checked at all.
    const auto disabled = rect("v0", [](MachiningSettings& m) { m.toolType = ToolType::vBit; });
    disabled->isMachiningEnabled = false;
    const auto plain = rect("p");
    // The list is walked in order: "p" has nothing to refuse, "v0" is disabled and passed over,
    // and "v1" gives the error. A refusal is returned as text, and an empty optional means that no
    // shape was refused.
    EXPECT_EQ(firstVCarvePlanError(planner, {plain, disabled, vBitContour}),
              QString::fromUtf8("Lettre A : Une fraise en V nécessite le mode Gravure en V."));
    EXPECT_FALSE(firstVCarvePlanError(planner, {plain, disabled}));
}

TEST(GcodeExportPlan, PlanExportRefusesOrGroupsAsBothExportsDo) {
    const auto plain = rect("plain");
    const auto laser = rect("laser", [](MachiningSettings& m) {
        m.toolType = ToolType::laser;
        m.laserPowerPercent = 40;
    });
    // One millimetre of depth would take a million passes at this step, which is what lands the
    // shape in tooManyPasses.
    const auto deep = rect("deep", [](MachiningSettings& m) { m.passDepthMm = 1e-6; });
    const auto off = rect("off");
    off->isMachiningEnabled = false;
    const auto vBitContour = rect("vbit", [](MachiningSettings& m) {
        m.toolType = ToolType::vBit;
        m.feedRateMmMin = 0;
    });
    struct Case {
        const char* what;
        ShapeList ordered;
        std::optional<QString> refusal;
        QStringList eligible;
        int groups;
        QStringList tooManyPasses;
    };
    // In the last case "off" drops out of the eligible shapes and three tool keys remain: one
    // laser key and two milling keys. The refusal stays empty although "deep" needs too many
    // passes: that list is reported beside the plan and does not stop it.
    const std::vector<Case> cases = {
        {"nothing machined", {off}, QStringLiteral("Aucune forme usinable a exporter."), {}, 0, {}},
        {"a refused V-carve comes first, even with nothing eligible",
         {off, vBitContour},
         QString::fromUtf8("vbit : Une fraise en V nécessite le mode Gravure en V."),
         {},
         0,
         {}},
        // The deep shape's pass depth gives it a tool key of its own.
        {"three tool keys",
         {laser, off, plain, deep},
         std::nullopt,
         {"laser", "plain", "deep"},
         3,
         {"deep"}},
    };
    ToolpathPlanner planner;
    for (const Case& c : cases) {
        const ExportPlan plan = planExport(planner, c.ordered);
        EXPECT_EQ(plan.refusal, c.refusal) << c.what;
        // The ordered list keeps disabled shapes too; just the eligible list and the groups are
        // filtered.
        EXPECT_EQ(ids(plan.ordered), ids(c.ordered)) << c.what;
        EXPECT_EQ(ids(plan.eligible), c.eligible) << c.what;
        EXPECT_EQ(static_cast<int>(plan.groups.size()), c.groups) << c.what;
        EXPECT_EQ(ids(plan.tooManyPasses), c.tooManyPasses) << c.what;
    }
}

// No program is written from a value no machine can use: the export names
// the first machined shape holding one and the value's key.
TEST(GcodeExportPlan, ShapesBeyondTheLimitsAreRefusedByName) {
    struct Case {
        const char* what;
        std::function<void(RectItem&)> edit;
        std::optional<QString> refusal;
    };
    // The label is looked up rather than typed out, so rewording a value's French label does not
    // break these cases; the sentence around it and the shape's name are fixed here.
    const auto refused = [](const char* key) {
        return QStringLiteral("far : Valeur hors limites (") +
               valueLabel(QLatin1String(key)).french + QStringLiteral(").");
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Case> cases = {
        {"x of 1e308", [](RectItem& r) { r.position.setX(1e308); }, refused("position")},
        {"3e8 mm wide", [](RectItem& r) { r.widthMm = 3e8; }, refused("size")},
        {"feed of 1e308", [](RectItem& r) { r.machining.feedRateMmMin = 1e308; },
         refused("feedRateMmMin")},
        {"plunge beyond 300000", [](RectItem& r) { r.machining.plungeRateMmMin = 300001; },
         refused("plungeRateMmMin")},
        {"spindle of 1e6 rpm", [](RectItem& r) { r.machining.spindleRpm = 1e6; },
         refused("spindleRpm")},
        {"depth not a number", [nan](RectItem& r) { r.machining.depthMm = nan; },
         refused("depthMm")},
        {"a tab 1e9 mm away",
         [](RectItem& r) {
             r.machining.contourTabsMm = {{1e9, 0}};
         },
         refused("contourTabsMm")},
        // Above zero but below what the tool fields take: a program would
        // call it a tool of "0.00mm".
        {"tool of 1e-320 mm", [](RectItem& r) { r.machining.toolDiameterMm = 1e-320; },
         refused("toolDiameterMm")},
        {"feed of 0.5", [](RectItem& r) { r.machining.feedRateMmMin = 0.5; },
         refused("feedRateMmMin")},
        {"the smallest tool and slowest rates",
         [](RectItem& r) {
             // These values sit on the lower limits themselves, which are inclusive: a feed of 1
             // passes where 0.5 was refused above.
             r.machining.toolDiameterMm = 0.01;
             r.machining.feedRateMmMin = 1;
             r.machining.plungeRateMmMin = 1;
             r.machining.spindleRpm = 1;
         },
         std::nullopt},
        {"10 km away and the fastest feed",
         [](RectItem& r) {
             // The rectangle is 40 mm wide around its centre, so its right edge lies at 9 999 920
             // mm, still short of 1e7 mm or 10 km. The feed sits on the upper limit of 300000,
             // which is inclusive too.
             r.position = QPointF(1e7 - 100, 0);
             r.machining.feedRateMmMin = 300000;
         },
         std::nullopt},
        {"not machined",
         [](RectItem& r) {
             // Limits are not applied to a shape that will not be cut, however wild its position.
             r.position.setX(1e308);
             r.isMachiningEnabled = false;
         },
         std::nullopt},
    };
    ToolpathPlanner planner;
    for (const Case& c : cases) {
        auto far = rect("far");
        c.edit(*far);
        // "near" stays cuttable in each case. Without it, the disabled "far" would leave nothing
        // to machine and the plan would be refused for that reason instead.
        EXPECT_EQ(planExport(planner, {rect("near"), far}).refusal, c.refusal) << c.what;
    }
}

// A plateau's program stays in the folder of programs whatever its id holds.
TEST(GcodeExportPlan, PlateauProgramFileNameLeadsNowhereElse) {
    // Slashes, backslashes, colons and control characters each become an underscore, so no part of
    // the id can act as a folder or drive. Dots are kept: ".." plus the extension makes
    // "...gcode", a plain file name. The NUL is added as a QChar because a string literal would
    // end at it.
    const std::pair<QString, QString> cases[] = {
        {"plateau_1", "plateau_1.gcode"},
        {"../../etc/cron.d/x", ".._.._etc_cron.d_x.gcode"},
        {"/tmp/abs", "_tmp_abs.gcode"},
        {"..\\up", ".._up.gcode"},
        {"C:job", "C_job.gcode"},
        {"..", "...gcode"},
        {QString("a") + QChar(0) + "b\n", "a_b_.gcode"},
    };
    for (const auto& [id, name] : cases) {
        EXPECT_EQ(plateauProgramFileName(id), name) << id.toStdString();
    }
}

}  // namespace
}  // namespace quarv
