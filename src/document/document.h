#pragma once

#include <QPointF>
#include <QSizeF>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "cam/tool_preset.h"
#include "config/machine_profile.h"
#include "foam/foam_plateau.h"

namespace quarv {

// The open document: what the project file keeps and the undo history
// restores. Its values are edited through the EditorController only; the
// view of it (zoom, pan, selection, display flags) is the ViewState.
struct Document {
    // The plateau with this id, else none.
    PlateauPtr plateauById(const std::optional<QString>& id) const;
    // The library entry with this id, else none (also for a blank id).
    std::optional<ToolPreset> toolPresetById(const std::optional<QString>& id) const;

    PlateauList foamPlateaus;
    std::vector<ToolPreset> toolLibrary;
    // The tool given to new shapes, when it names a library entry.
    std::optional<QString> defaultToolPresetId;
    // The G-code order of the shapes by id (watermarks apart).
    std::vector<QString> executionOrderShapeIds;
    // The work area, thickness and G-code origin of a document whose last
    // plateau was removed: shown and saved then (the file's "canvas" values),
    // read back from such a file, and the first plateau's when one is made.
    QSizeF noPlateauWorkAreaMm{420, 650};
    double noPlateauThicknessMm = 18;
    QPointF noPlateauGcodeOriginMm{0, 650};
    std::uint32_t contourFillColor = 0;
    MachineProfile machineProfile = MachineProfile::custom;
    double maxTravelSpeedMmMin = 4000;
};

}  // namespace quarv
