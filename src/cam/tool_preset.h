#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "shapes/machining_settings.h"
#include "utils/json_text.h"

namespace quarv {

// "tool_", microseconds since the epoch, "_", a random number below 1048576.
QString newToolPresetId();

// The values of a preset that are held to an interval, the same wherever a
// preset is made: the tool library's fields, its stored copy and a
// project's library (the bounds of `shape_limits`).
enum class ToolValue {
    diameter,
    spindleRpm,
    laserPower,
    feedRate,
    plungeRate,
    overlap,
    passDepth,
};
struct ToolValueRange {
    double minimum = 0;
    double maximum = 0;
    bool contains(double value) const { return value >= minimum && value <= maximum; }
};
// A laser turns no spindle and plunges at no rate: 0 is in its range.
ToolValueRange toolValueRange(ToolValue value, ToolType kind);
// The key of the value in the preset's JSON form ("feedRateMmMin").
const char* toolValueKey(ToolValue value);

// One entry of the tool library: a named tool with its cutting values.
// Shapes link to it through `MachiningSettings::toolPresetId`. Immutable in
// use: edits build a new preset with `copyWith` and replace the entry.
struct ToolPreset {
    QString id;
    QString name;
    ToolType kind = ToolType::milling;
    double diameterMm = 6;
    double vBitAngleDeg = 90;
    double vBitTipDiameterMm = 0;
    double spindleRpm = 12000;
    double laserPowerPercent = 50;
    double feedRateMmMin = 800;
    double plungeRateMmMin = 250;
    double overlapPercent = 30;
    double passDepthMm = 1;

    Json toJson() const;
    // A value that was brought into its range: the key, as stored, as kept.
    struct ClampedValue {
        QString key;
        double stored = 0;
        double kept = 0;
    };
    // Never fails: wrong types and unreadable numbers take the defaults,
    // numbers are clamped into their ranges (each clamp is added to
    // `clamped` when given), a blank id takes `fallbackId`, a blank name
    // "Tool".
    static ToolPreset fromJson(const Json& object, const QString& fallbackId,
                               std::vector<ClampedValue>* clamped = nullptr);

    // Copies the tool into the settings and links them to this preset.
    void applyTo(MachiningSettings& settings) const;

    struct Changes {
        std::optional<QString> name = std::nullopt;
        std::optional<double> diameterMm = std::nullopt;
        std::optional<double> spindleRpm = std::nullopt;
        std::optional<double> laserPowerPercent = std::nullopt;
        std::optional<double> feedRateMmMin = std::nullopt;
        std::optional<double> plungeRateMmMin = std::nullopt;
        std::optional<double> overlapPercent = std::nullopt;
        std::optional<double> passDepthMm = std::nullopt;
    };
    ToolPreset copyWith(const Changes& changes) const;

    bool operator==(const ToolPreset& other) const = default;
};

// Holds the V-bit values of a preset read from a file to the V-bit rule
// (`vbit_rule`; the tip of another kind of tool, which it carries unused,
// only to 0 .. the largest tool), as every library read does (a project's
// and the stored one), so that a shape the preset is applied to takes no
// value its fields would not; a value that is not a finite number takes the
// default. Gives what it changed.
std::vector<ToolPreset::ClampedValue> holdVBitWithinFieldRanges(ToolPreset& preset);

}  // namespace quarv
