/*
 * Converts machine models to and from their names through one table, and recognises a model from
 * its measurements through a second table of presets.
 */
#include "config/machine_profile.h"

#include <cmath>

#include "utils/enum_names.h"

namespace quarv {

namespace {

constexpr EnumNameTable<MachineProfile, 3> kProfileNames{{
    {MachineProfile::k31, "k31"},
    {MachineProfile::k31xl, "k31xl"},
    {MachineProfile::custom, "custom"},
}};

struct ProfilePreset {
    MachineProfile profile;
    double width;
    double height;
    double speed;
};

// No row for custom: it is what detection gives when no row here matches.
constexpr ProfilePreset kPresets[] = {
    {MachineProfile::k31, 420, 650, 4000},
    {MachineProfile::k31xl, 830, 1230, 4000},
};

}  // namespace

QString toString(MachineProfile profile) {
    return enumName(kProfileNames, profile);
}

std::optional<MachineProfile> machineProfileFromString(const QString& name) {
    return enumFromName(kProfileNames, name);
}

MachineProfile detectMachineProfile(QSizeF workAreaMm, double maxTravelSpeedMmMin) {
    for (const ProfilePreset& preset : kPresets) {
        // Sides are not interchangeable: 420.0005 by 650 at 4000 matches k31, but 650 by 420 gives
        // custom. A NaN fails its comparison, so it gives custom too.
        if (std::abs(workAreaMm.width() - preset.width) <= 0.001 &&
            std::abs(workAreaMm.height() - preset.height) <= 0.001 &&
            std::abs(maxTravelSpeedMmMin - preset.speed) <= 0.001) {
            return preset.profile;
        }
    }
    return MachineProfile::custom;
}

}  // namespace quarv
