/*
 * Defines the limits of a tool's cutting values, their stored JSON form, and how a tool is written
 * into a shape's settings. The range and key lookups share one enum, so that reading can clamp a
 * value and report the change under its stored key. Reading leaves the V-bit angle and tip as
 * found; holding them is a separate pass over the finished preset, because the tip's limit depends
 * on the diameter. Applying a preset copies its values without checking them, so both passes
 * belong before it.
 */
#include "cam/tool_preset.h"

#include <QRandomGenerator>
#include <chrono>
#include <cmath>

#include "shapes/shape_limits.h"
#include "utils/json_values.h"
#include "utils/math.h"

namespace quarv {

// Only the lower bounds of spindle speed and plunge rate depend on the kind. A laser may have 0
// there but is not forced to it: a positive value within the limits stays in the preset.
ToolValueRange toolValueRange(ToolValue value, ToolType kind) {
    using namespace shape_limits;
    const bool laser = kind == ToolType::laser;
    switch (value) {
        case ToolValue::diameter:
            return {kMinToolDiameterMm, kMaxToolDiameterMm};
        case ToolValue::spindleRpm:
            return {laser ? 0 : kMinSpindleRpm, kMaxSpindleRpm};
        case ToolValue::laserPower:
            return {0, kMaxPercent};
        case ToolValue::feedRate:
            return {kMinRateMmMin, kMaxRateMmMin};
        case ToolValue::plungeRate:
            return {laser ? 0 : kMinRateMmMin, kMaxRateMmMin};
        case ToolValue::overlap:
            return {0, kMaxOverlapPercent};
        case ToolValue::passDepth:
            return {kMinPassDepthMm, kMaxPassDepthMm};
    }
    // Reached only by a value outside the enumerators; the range 0 to 0 then contains nothing but
    // 0.
    return {};
}

// `toJson` spells the same keys out itself. A key changed in one place only would make `fromJson`
// miss the stored number and take its fallback.
const char* toolValueKey(ToolValue value) {
    switch (value) {
        case ToolValue::diameter:
            return "diameterMm";
        case ToolValue::spindleRpm:
            return "spindleRpm";
        case ToolValue::laserPower:
            return "laserPowerPercent";
        case ToolValue::feedRate:
            return "feedRateMmMin";
        case ToolValue::plungeRate:
            return "plungeRateMmMin";
        case ToolValue::overlap:
            return "overlapPercent";
        case ToolValue::passDepth:
            return "passDepthMm";
    }
    return "";
}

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

ToolPreset ToolPreset::fromJson(const Json& object, const QString& fallbackId,
                                std::vector<ClampedValue>* clamped) {
    ToolPreset preset;
    const auto kindName = jsonText(jsonMember(object, "kind"));
    // The first fallback covers a kind that gives no text, the second a text that names no known
    // kind. The kind has to be set before any `readInRange` call, since the ranges are looked up
    // with it.
    preset.kind = toolTypeFromString(kindName.value_or(QStringLiteral("milling")))
                      .value_or(ToolType::milling);
    const auto read = [&](const char* key, double fallback) {
        return readDouble(jsonMember(object, key), fallback);
    };
    const auto readInRange = [&](ToolValue value, double fallback) {
        const char* key = toolValueKey(value);
        const ToolValueRange range = toolValueRange(value, preset.kind);
        const double stored = read(key, fallback);
        const double kept = clampDouble(stored, range.minimum, range.maximum);
        // The fallback passes through the same clamp as a stored number. A stored overlap of -5,
        // for example, is kept as 0 and reported as "overlapPercent", -5, 0.
        if (clamped != nullptr && !(kept == stored)) {
            clamped->push_back(ClampedValue{QString::fromLatin1(key), stored, kept});
        }
        return kept;
    };
    preset.diameterMm = readInRange(ToolValue::diameter, 6);
    preset.spindleRpm = readInRange(ToolValue::spindleRpm, 12000);
    preset.feedRateMmMin = readInRange(ToolValue::feedRate, 800);
    preset.plungeRateMmMin = readInRange(ToolValue::plungeRate, 250);
    preset.overlapPercent = readInRange(ToolValue::overlap, 30);
    preset.passDepthMm = readInRange(ToolValue::passDepth, 1);
    preset.laserPowerPercent = readInRange(ToolValue::laserPower, 50);
    // Neither clamped nor reported here; `holdVBitWithinFieldRanges` does both.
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

// Expects a diameter already within its range, as `fromJson` leaves it, because a V-bit's tip is
// held against it.
std::vector<ToolPreset::ClampedValue> holdVBitWithinFieldRanges(ToolPreset& preset) {
    std::vector<ToolPreset::ClampedValue> changed;
    const auto hold = [&changed](double& value, double held, const char* key) {
        // The old value is recorded before it is overwritten. NaN equals nothing, itself included,
        // so it always counts as changed.
        if (!(held == value)) {
            changed.push_back({QString::fromLatin1(key), value, held});
            value = held;
        }
    };
    hold(preset.vBitAngleDeg, vbit_rule::heldAngleDeg(preset.vBitAngleDeg), "vBitAngleDeg");
    // The tip follows the diameter for a V-bit; the other kinds carry it
    // unused, at 0 or more.
    const double tip = preset.vBitTipDiameterMm;
    // The finite test comes before the clamp so that an infinite tip becomes 0 rather than the
    // largest diameter. A milling tool with a tip of -2 also gets 0.
    hold(preset.vBitTipDiameterMm,
         preset.kind == ToolType::vBit ? vbit_rule::heldTipMm(tip, preset.diameterMm)
         : std::isfinite(tip)          ? clampDouble(tip, 0, shape_limits::kMaxToolDiameterMm)
                                       : 0.0,
         "vBitTipDiameterMm");
    return changed;
}

void ToolPreset::applyTo(MachiningSettings& settings) const {
    settings.toolPresetId = id;
    settings.toolType = kind;
    settings.toolDiameterMm = diameterMm;
    settings.vBitAngleDeg = vBitAngleDeg;
    settings.vBitTipDiameterMm = vBitTipDiameterMm;
    // A V-bit forces the carving area, and another tool only replaces that one. A pocket given a
    // V-bit and then a milling cutter therefore ends as a contour: the earlier choice is not
    // restored.
    if (kind == ToolType::vBit) {
        settings.area = CutArea::vCarve;
    } else if (settings.area == CutArea::vCarve) {
        settings.area = CutArea::contour;
    }
    // The zeros are written whatever the preset holds, as a laser read without a spindle speed
    // carries the fallback of 12000. Other kinds leave the laser power in the settings untouched.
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

// An unset change keeps the present value. The id stays too, so shapes linked by it still match
// the replaced entry. New values are not clamped here.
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

QString newToolPresetId() {
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    // The random part separates ids made within the same microsecond; nothing here compares the
    // result with ids already in use.
    return QStringLiteral("tool_%1_%2")
        .arg(static_cast<qint64>(micros))
        .arg(QRandomGenerator::global()->bounded(1048576));
}

}  // namespace quarv
