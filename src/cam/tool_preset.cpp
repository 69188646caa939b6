#include "cam/tool_preset.h"

#include "utils/json_values.h"
#include "utils/math.h"

namespace quarv {

Json ToolPreset::toJson() const {
    Json object = Json::object();
    object["id"] = id.toStdString();
    object["name"] = name.toStdString();
    object["kind"] = toString(kind).toStdString();
    object["diameterMm"] = diameterMm;
    object["vBitAngleDeg"] = vBitAngleDeg;
    object["vBitTipDiameterMm"] = vBitTipDiameterMm;
    object["spindleRpm"] = spindleRpm;
    object["laserPowerPercent"] = laserPowerPercent;
    object["feedRateMmMin"] = feedRateMmMin;
    object["plungeRateMmMin"] = plungeRateMmMin;
    object["overlapPercent"] = overlapPercent;
    object["passDepthMm"] = passDepthMm;
    return object;
}

ToolPreset ToolPreset::fromJson(const Json& object, const QString& fallbackId) {
    ToolPreset preset;
    const auto kindName = jsonText(jsonMember(object, "kind"));
    preset.kind = toolTypeFromString(kindName.value_or(QStringLiteral("milling")))
                      .value_or(ToolType::milling);
    const double low = preset.kind == ToolType::laser ? 0 : 1;
    const auto read = [&](const char* key, double fallback) {
        return readDouble(jsonMember(object, key), fallback);
    };
    preset.diameterMm = clampDouble(read("diameterMm", 6), 0.01, 10000);
    preset.spindleRpm = clampDouble(read("spindleRpm", 12000), low, 300000);
    preset.feedRateMmMin = clampDouble(read("feedRateMmMin", 800), 1, 300000);
    preset.plungeRateMmMin = clampDouble(read("plungeRateMmMin", 250), low, 300000);
    preset.overlapPercent = clampDouble(read("overlapPercent", 30), 0, 95);
    preset.passDepthMm = clampDouble(read("passDepthMm", 1), 0.01, 1000);
    preset.laserPowerPercent = clampDouble(read("laserPowerPercent", 50), 0, 100);
    preset.vBitAngleDeg = read("vBitAngleDeg", 90);
    preset.vBitTipDiameterMm = read("vBitTipDiameterMm", 0);
    preset.id = readTrimmedText(jsonMember(object, "id"));
    if (preset.id.isEmpty()) {
        preset.id = fallbackId;
    }
    preset.name = readTrimmedText(jsonMember(object, "name"));
    if (preset.name.isEmpty()) {
        preset.name = QStringLiteral("Tool");
    }
    return preset;
}

void ToolPreset::applyTo(MachiningSettings& settings) const {
    settings.toolPresetId = id;
    settings.toolType = kind;
    settings.toolDiameterMm = diameterMm;
    settings.vBitAngleDeg = vBitAngleDeg;
    settings.vBitTipDiameterMm = vBitTipDiameterMm;
    if (kind == ToolType::vBit) {
        settings.area = CutArea::vCarve;
    } else if (settings.area == CutArea::vCarve) {
        settings.area = CutArea::contour;
    }
    if (kind == ToolType::laser) {
        settings.spindleRpm = 0;
        settings.laserPowerPercent = laserPowerPercent;
        settings.plungeRateMmMin = 0;
    } else {
        settings.spindleRpm = spindleRpm;
        settings.plungeRateMmMin = plungeRateMmMin;
    }
    settings.feedRateMmMin = feedRateMmMin;
    settings.toolOverlapPercent = overlapPercent;
    settings.passDepthMm = passDepthMm;
}

ToolPreset ToolPreset::copyWith(const Changes& changes) const {
    ToolPreset copy = *this;
    copy.name = changes.name.value_or(name);
    copy.diameterMm = changes.diameterMm.value_or(diameterMm);
    copy.spindleRpm = changes.spindleRpm.value_or(spindleRpm);
    copy.laserPowerPercent = changes.laserPowerPercent.value_or(laserPowerPercent);
    copy.feedRateMmMin = changes.feedRateMmMin.value_or(feedRateMmMin);
    copy.plungeRateMmMin = changes.plungeRateMmMin.value_or(plungeRateMmMin);
    copy.overlapPercent = changes.overlapPercent.value_or(overlapPercent);
    copy.passDepthMm = changes.passDepthMm.value_or(passDepthMm);
    return copy;
}

}  // namespace quarv
