#pragma once

#include <QString>
#include <optional>

#include "shapes/machining_settings.h"
#include "utils/json_text.h"

namespace quarv {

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
    // Never fails: wrong types and unreadable numbers take the defaults,
    // numbers are clamped, a blank id takes `fallbackId`, a blank name "Tool".
    static ToolPreset fromJson(const Json& object, const QString& fallbackId);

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

}  // namespace quarv
