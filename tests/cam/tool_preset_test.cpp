/*
 * Checks how a tool preset is read from JSON, written back, applied to machining settings and
 * copied with changes. Reading is forgiving: a missing or unreadable number takes its default, and
 * a ranged number out of bounds is moved to the nearest bound, with a note of the stored and kept
 * values if the caller asks for one. The ranges depend on the tool kind, and the export's limit
 * check has to agree with them.
 */
#include "cam/tool_preset.h"

#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "document/qt_print.h"
#include "shapes/shape_limits.h"

namespace quarv {
namespace {

// "F" becomes the id when the JSON has none, so a test can tell the fallback from a stored id.
ToolPreset read(const char* json) {
    return ToolPreset::fromJson(Json::parse(json), "F");
}

TEST(ToolPresetTest, EmptyMapGivesEveryDefault) {
    const ToolPreset preset = read("{}");
    // The id and name are set by hand; the other fields tie the fallbacks of fromJson to the
    // defaults of a fresh ToolPreset. A default changed on one side alone fails here.
    ToolPreset expected;
    expected.id = "F";
    expected.name = "Tool";
    EXPECT_EQ(preset, expected);
}

TEST(ToolPresetTest, FromJsonToleratesAndClampsValues) {
    struct Case {
        const char* json;
        std::function<bool(const ToolPreset&)> check;
    };
    // A speed of zero is kept for a laser but raised to 1 for milling. A decimal comma is
    // accepted, while text, a boolean or NaN gives the default diameter of 6. The V-bit angle is
    // not clamped: 500 comes through unchanged. Names and ids are trimmed first, so a name made of
    // blanks counts as missing.
    const std::vector<Case> cases = {
        {R"({"kind":"laser","spindleRpm":0,"plungeRateMmMin":0})",
         [](const ToolPreset& p) { return p.spindleRpm == 0 && p.plungeRateMmMin == 0; }},
        {R"({"kind":"milling","spindleRpm":0,"plungeRateMmMin":0})",
         [](const ToolPreset& p) { return p.spindleRpm == 1 && p.plungeRateMmMin == 1; }},
        {R"({"diameterMm":"3,175"})", [](const ToolPreset& p) { return p.diameterMm == 3.175; }},
        {R"({"diameterMm":"abc"})", [](const ToolPreset& p) { return p.diameterMm == 6; }},
        {R"({"diameterMm":true})", [](const ToolPreset& p) { return p.diameterMm == 6; }},
        {R"({"diameterMm":"NaN"})", [](const ToolPreset& p) { return p.diameterMm == 6; }},
        {R"({"overlapPercent":120})", [](const ToolPreset& p) { return p.overlapPercent == 95; }},
        {R"({"overlapPercent":-5})", [](const ToolPreset& p) { return p.overlapPercent == 0; }},
        {R"({"kind":"router"})", [](const ToolPreset& p) { return p.kind == ToolType::milling; }},
        {R"({"kind":"vBit","vBitAngleDeg":500})",
         [](const ToolPreset& p) { return p.kind == ToolType::vBit && p.vBitAngleDeg == 500; }},
        {R"({"name":"   ","id":"  t1 "})",
         [](const ToolPreset& p) { return p.name == "Tool" && p.id == "t1"; }},
    };
    for (const Case& c : cases) {
        // The predicate yields just true or false, so the JSON is printed to show which row
        // failed.
        EXPECT_TRUE(c.check(read(c.json))) << c.json;
    }
}

// What the read brings into range is named, so that the user can be told:
// a stored feed of 1e9 is used as 300000, not silently.
TEST(ToolPresetTest, FromJsonNamesEveryValueItClamps) {
    using Clamps = std::vector<std::tuple<std::string, double, double>>;
    struct Case {
        const char* json;
        Clamps clamps;
    };
    // Rows hold the key, the stored value and the value used. Whole lists are compared, so the
    // order of the reports matters: the diameter comes before the pass depth. A value exactly on a
    // bound, such as 300000 or 0.01, is not reported.
    const Case cases[] = {
        {R"({"feedRateMmMin":1e9})", {{"feedRateMmMin", 1e9, 300000}}},
        {R"({"diameterMm":50000,"passDepthMm":0})",
         {{"diameterMm", 50000, 10000}, {"passDepthMm", 0, 0.01}}},
        {R"({"diameterMm":1e-320})", {{"diameterMm", 1e-320, 0.01}}},
        {R"({"overlapPercent":"96"})", {{"overlapPercent", 96, 95}}},
        {R"({"kind":"laser","spindleRpm":0,"plungeRateMmMin":0,"laserPowerPercent":101})",
         {{"laserPowerPercent", 101, 100}}},
        {R"({"kind":"milling","spindleRpm":0})", {{"spindleRpm", 0, 1}}},
        // Missing and unreadable values take their defaults: nothing clamped.
        {R"({"feedRateMmMin":"abc"})", {}},
        {R"({"feedRateMmMin":300000,"diameterMm":0.01})", {}},
    };
    for (const Case& c : cases) {
        // A new list for every row keeps the reports of one read out of the next.
        std::vector<ToolPreset::ClampedValue> clamped;
        ToolPreset::fromJson(Json::parse(c.json), "F", &clamped);
        Clamps got;
        for (const ToolPreset::ClampedValue& v : clamped) {
            got.emplace_back(v.key.toStdString(), v.stored, v.kept);
        }
        EXPECT_EQ(got, c.clamps) << c.json;
    }
}

// One set of bounds: every value the tool fields take is read back as it is
// and passes the export's check; a value just beyond is clamped by the read
// and refused by the export's check.
TEST(ToolPresetTest, TheToolRangesAreTheBoundsOfEveryShape) {
    const ToolValue values[] = {ToolValue::diameter, ToolValue::spindleRpm, ToolValue::laserPower,
                                ToolValue::feedRate, ToolValue::plungeRate, ToolValue::overlap,
                                ToolValue::passDepth};
    for (ToolType kind : {ToolType::milling, ToolType::laser}) {
        for (ToolValue value : values) {
            const ToolValueRange range = toolValueRange(value, kind);
            const char* key = toolValueKey(value);
            // Both bounds are legal and maximum + 1 is the value beyond. For the milling overlap
            // the last two are 95 and 96, and both end up as 95.
            for (double stored : {range.minimum, range.maximum, range.maximum + 1}) {
                Json object = Json::object();
                // The kind has to be stored as well, because the read picks its range by kind and
                // the range above was asked for this one.
                object["kind"] = toString(kind).toStdString();
                object[key] = stored;
                std::vector<ToolPreset::ClampedValue> clamped;
                const ToolPreset preset = ToolPreset::fromJson(object, "F", &clamped);
                const bool beyond = stored > range.maximum;
                // The other keys are missing and take defaults, which do not count as clamped, so
                // a report can come from the tested value alone.
                EXPECT_EQ(clamped.size(), beyond ? 1u : 0u) << key << " " << stored;
                EXPECT_EQ(preset.toJson()[key].get<double>(), beyond ? range.maximum : stored);
                // Keys and settings members do not all share a name: diameterMm goes to
                // toolDiameterMm and overlapPercent to toolOverlapPercent. A value added to the
                // list above needs a row here too, or at() throws.
                const std::map<std::string, double MachiningSettings::*> member = {
                    {"diameterMm", &MachiningSettings::toolDiameterMm},
                    {"spindleRpm", &MachiningSettings::spindleRpm},
                    {"laserPowerPercent", &MachiningSettings::laserPowerPercent},
                    {"feedRateMmMin", &MachiningSettings::feedRateMmMin},
                    {"plungeRateMmMin", &MachiningSettings::plungeRateMmMin},
                    {"overlapPercent", &MachiningSettings::toolOverlapPercent},
                    {"passDepthMm", &MachiningSettings::passDepthMm},
                };
                // The value as a shape would take it from the preset.
                MachiningSettings settings;
                // The tool type stays at its default in both rounds, so the check must accept the
                // laser's minimums as well.
                settings.*member.at(key) = stored;
                EXPECT_EQ(machiningValueBeyondLimits(settings).has_value(), beyond)
                    << key << " " << stored;
            }
        }
    }
}

TEST(ToolPresetTest, JsonRoundTripKeepsThePresetAndKeyOrder) {
    ToolPreset preset;
    preset.id = "tool_1";
    preset.name = "V 60";
    preset.kind = ToolType::vBit;
    preset.diameterMm = 6.35;
    preset.vBitAngleDeg = 60;
    preset.vBitTipDiameterMm = 0.2;
    preset.laserPowerPercent = 0;
    // The fallback id "other" must not appear, since the stored id wins.
    EXPECT_EQ(ToolPreset::fromJson(preset.toJson(), "other"), preset);
    // Comparing text fixes the order of the keys, which comparing presets would not notice. Fields
    // not set above appear with their defaults, such as the feed of 800.0, so a changed default
    // changes this string.
    EXPECT_EQ(encodeJson(preset.toJson(), false),
              R"({"id":"tool_1","name":"V 60","kind":"vBit","diameterMm":6.35,"vBitAngleDeg":60.0,)"
              R"("vBitTipDiameterMm":0.2,"spindleRpm":12000.0,"laserPowerPercent":0.0,)"
              R"("feedRateMmMin":800.0,"plungeRateMmMin":250.0,"overlapPercent":30.0,)"
              R"("passDepthMm":1.0})");
}

TEST(ToolPresetTest, ApplyToCopiesTheToolAndAdjustsTheOperation) {
    ToolPreset milling;
    milling.id = "m";
    milling.feedRateMmMin = 1500;
    ToolPreset laser = milling;
    laser.id = "l";
    laser.kind = ToolType::laser;
    laser.laserPowerPercent = 80;
    ToolPreset vBit = milling;
    vBit.id = "v";
    vBit.kind = ToolType::vBit;

    // One settings object goes through all the steps, so every preset is applied on top of what
    // the previous one left.
    MachiningSettings settings;
    settings.area = CutArea::vCarve;
    settings.laserPowerPercent = 33;
    settings.depthMm = 4;
    // V-carving does not go with a milling tool, so the area falls back to contour. The laser
    // power stays at 33 and the depth at 4, because this preset writes neither.
    milling.applyTo(settings);
    EXPECT_EQ(settings.area, CutArea::contour);
    EXPECT_EQ(settings.laserPowerPercent, 33);
    EXPECT_EQ(settings.toolPresetId, QStringLiteral("m"));
    EXPECT_EQ(settings.feedRateMmMin, 1500);
    EXPECT_EQ(settings.depthMm, 4);

    settings.area = CutArea::pocket;
    milling.applyTo(settings);
    EXPECT_EQ(settings.area, CutArea::pocket);

    // The laser preset took over the milling speeds when it was copied, yet the settings receive
    // zero for spindle and plunge.
    laser.applyTo(settings);
    EXPECT_EQ(settings.spindleRpm, 0);
    EXPECT_EQ(settings.plungeRateMmMin, 0);
    EXPECT_EQ(settings.laserPowerPercent, 80);
    EXPECT_EQ(settings.toolType, ToolType::laser);

    // A V bit sets the area to V-carving, whatever the earlier steps left there.
    vBit.applyTo(settings);
    EXPECT_EQ(settings.area, CutArea::vCarve);
}

TEST(ToolPresetTest, CopyWithKeepsIdentityAndUnchangedFields) {
    ToolPreset preset;
    preset.id = "t";
    preset.kind = ToolType::vBit;
    preset.vBitAngleDeg = 30;
    // Members not named in the initializer stay unset, which copyWith takes as "keep the old
    // value".
    const ToolPreset copy = preset.copyWith({.passDepthMm = 0.5});
    EXPECT_EQ(copy.id, "t");
    EXPECT_EQ(copy.kind, ToolType::vBit);
    EXPECT_EQ(copy.vBitAngleDeg, 30);
    EXPECT_EQ(copy.passDepthMm, 0.5);
    EXPECT_EQ(copy.feedRateMmMin, preset.feedRateMmMin);
}

}  // namespace
}  // namespace quarv
