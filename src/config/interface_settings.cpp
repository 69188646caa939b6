/*
 * Turns stored preferences into an InterfaceSettings and back, over a QSettings the caller owns.
 * Three small readers fetch one key apiece and answer nullopt for a value that is missing or can't
 * be used, so the choice of fallback stays in readInterfaceSettings. That function starts from the
 * settings in force, lays the stored values over them and clamps the machine's numbers.
 * writeInterfaceSettings stores the same keys and then syncs.
 */
#include "config/interface_settings.h"

#include <cmath>
#include <optional>

#include "foam/foam_plateau.h"
#include "utils/math.h"

namespace quarv {
namespace {

namespace keys = preference_keys;

// QVariant's conversion accepts the texts "nan" and "inf" as numbers, hence the finiteness test on
// top of `ok`: a NaN would pass through comparisons in the clamping unpredictably.
std::optional<double> readReal(const QSettings& settings, const char* key) {
    const QVariant value = settings.value(QLatin1String(key));
    if (!value.isValid()) {
        return std::nullopt;
    }
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok || !std::isfinite(number)) {
        return std::nullopt;
    }
    return number;
}

// A value set in this session may still be a real bool, while one read from ini text is a string,
// so both forms are taken. " TRUE " gives true; "yes" or a missing key gives nullopt.
std::optional<bool> readBool(const QSettings& settings, const char* key) {
    const QVariant value = settings.value(QLatin1String(key));
    if (value.typeId() == QMetaType::Bool) {
        return value.toBool();
    }
    const QString text = value.toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1")) {
        return true;
    }
    if (text == QLatin1String("false") || text == QLatin1String("0")) {
        return false;
    }
    return std::nullopt;
}

// Read as 64 bits because an opaque colour exceeds a signed 32-bit integer: 0xFFE8D7BC is
// 4293449660. The range test comes before the cast, which would otherwise wrap -1 to 0xFFFFFFFF.
std::optional<std::uint32_t> readArgb(const QSettings& settings, const char* key) {
    const QVariant value = settings.value(QLatin1String(key));
    bool ok = false;
    const qlonglong number = value.toLongLong(&ok);
    if (!ok || number < 0 || number > 0xFFFFFFFFLL) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(number);
}

}  // namespace

InterfaceSettings readInterfaceSettings(const QSettings& settings,
                                        const InterfaceSettings& inForce) {
    InterfaceSettings result = inForce;
    const QString languageText = settings.value(QLatin1String(keys::kLanguage)).toString();
    const QString profileText = settings.value(QLatin1String(keys::kMachineProfile)).toString();

    // The detection looks at the machine in force, not at the stored sizes.
    result.machineProfile =
        machineProfileFromString(profileText)
            .value_or(detectMachineProfile(inForce.workAreaMm, inForce.maxTravelSpeedMmMin));
    const double width =
        readReal(settings, keys::kMachineWidth).value_or(inForce.workAreaMm.width());
    const double height =
        readReal(settings, keys::kMachineHeight).value_or(inForce.workAreaMm.height());
    using namespace plateau_limits;
    // The clamp comes after the fallback, so a side taken from `inForce` is bounded too.
    result.workAreaMm = QSizeF(clampDouble(width, kMinSideMm, kMaxSideMm),
                               clampDouble(height, kMinSideMm, kMaxSideMm));
    result.maxTravelSpeedMmMin = clampDouble(
        readReal(settings, keys::kMachineMaxSpeed).value_or(inForce.maxTravelSpeedMmMin),
        kMinTravelSpeedMmMin, kMaxTravelSpeedMmMin);
    result.showPocketDepthFill = readBool(settings, keys::kShowPocketDepthFill).value_or(true);
    result.pocketDepthFillColor = readArgb(settings, keys::kPocketDepthFillColor)
                                      .value_or(InterfaceSettings::kDefaultPocketFillColor);
    result.useFoamMachiningDefaults =
        readBool(settings, keys::kUseFoamMachiningDefaults).value_or(false);
    // The comparison is exact: "EN" reads as French.
    result.language =
        languageText == QLatin1String("en") ? AppLanguage::english : AppLanguage::francais;
    return result;
}

void writeInterfaceSettings(QSettings& settings, const InterfaceSettings& values) {
    settings.setValue(QLatin1String(keys::kLanguage), toString(values.language));
    settings.setValue(QLatin1String(keys::kMachineProfile), toString(values.machineProfile));
    settings.setValue(QLatin1String(keys::kMachineWidth), values.workAreaMm.width());
    settings.setValue(QLatin1String(keys::kMachineHeight), values.workAreaMm.height());
    settings.setValue(QLatin1String(keys::kMachineMaxSpeed), values.maxTravelSpeedMmMin);
    settings.setValue(QLatin1String(keys::kShowPocketDepthFill), values.showPocketDepthFill);
    // Widened to a signed 64-bit number, the type readArgb converts back from.
    settings.setValue(QLatin1String(keys::kPocketDepthFillColor),
                      static_cast<qlonglong>(values.pocketDepthFillColor));
    settings.setValue(QLatin1String(keys::kUseFoamMachiningDefaults),
                      values.useFoamMachiningDefaults);
    // Writes pending changes out now; a failure shows in settings.status(), not here.
    settings.sync();
}

}  // namespace quarv
