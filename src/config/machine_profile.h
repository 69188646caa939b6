#pragma once

#include <QSizeF>
#include <QString>
#include <optional>

namespace quarv {

// The machine models the settings know, with their work area and speed.
enum class MachineProfile { k31, k31xl, custom };

// The maximum travel speeds a machine takes, wherever one is set or read.
inline constexpr double kMinTravelSpeedMmMin = 1;
inline constexpr double kMaxTravelSpeedMmMin = 300000;
QString toString(MachineProfile profile);
std::optional<MachineProfile> machineProfileFromString(const QString& name);

// The first preset (k31, then k31xl) whose width, height and speed each lie
// within 0.001 of the given ones; otherwise custom.
MachineProfile detectMachineProfile(QSizeF workAreaMm, double maxTravelSpeedMmMin);

}  // namespace quarv
