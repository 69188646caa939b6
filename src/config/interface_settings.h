#pragma once

#include <QSettings>
#include <QSizeF>
#include <cstdint>

#include "config/app_language.h"
#include "config/keyboard_shortcuts.h"
#include "config/machine_profile.h"

namespace quarv {

// The settings that outlive a project: the interface language, the machine
// defaults (model, work area, maximum travel speed), the pocket depth fill
// on the canvas and its colour, the foam machining defaults switch and the
// single-key shortcuts. The shortcuts live in their own file; the others in
// the preference store under the keys below.
struct InterfaceSettings {
    // The values of a page before anything is loaded.
    static constexpr std::uint32_t kDefaultPocketFillColor = 0xFFE8D7BC;

    AppLanguage language = AppLanguage::francais;
    MachineProfile machineProfile = MachineProfile::custom;
    QSizeF workAreaMm{420, 650};
    double maxTravelSpeedMmMin = 4000;
    bool showPocketDepthFill = true;
    std::uint32_t pocketDepthFillColor = kDefaultPocketFillColor;
    bool useFoamMachiningDefaults = false;
    KeyboardShortcutConfig shortcuts = KeyboardShortcutConfig::defaults();
};

// The preference keys, in the order they are written.
namespace preference_keys {
inline constexpr const char* kLanguage = "quarv_ui_language_v1";
inline constexpr const char* kMachineProfile = "quarv_machine_profile_v1";
inline constexpr const char* kMachineWidth = "quarv_machine_width_mm_v1";
inline constexpr const char* kMachineHeight = "quarv_machine_height_mm_v1";
inline constexpr const char* kMachineMaxSpeed = "quarv_machine_max_speed_mm_min_v1";
inline constexpr const char* kShowPocketDepthFill = "quarv_show_pocket_depth_fill_v1";
inline constexpr const char* kPocketDepthFillColor = "quarv_pocket_depth_fill_color_v1";
inline constexpr const char* kUseFoamMachiningDefaults = "quarv_use_foam_machining_defaults_v1";
}  // namespace preference_keys

// Reads the eight stored preferences over `inForce` (the shortcuts are left
// as they are). A missing or unreadable value keeps the value in force (the
// language becomes French, the fill on, its colour beige, the foam defaults
// off); a missing or unknown machine name is detected from the work area
// and speed in force. Work area sides are clamped to 1..100000 mm and the
// speed to 1..300000 mm/min; a stored number that is not finite counts as
// unreadable, and so does a colour that is not a 32-bit value.
InterfaceSettings readInterfaceSettings(const QSettings& settings,
                                        const InterfaceSettings& inForce);

// Writes the eight preferences in their order; the shortcuts are not part
// of them.
void writeInterfaceSettings(QSettings& settings, const InterfaceSettings& values);

}  // namespace quarv
