/*
 * Finds plateaus and tool presets by a linear scan that stops at the first match; a plateau comes
 * back as the pointer the list holds, a preset as a copy detached from the library.
 */
#include "document/document.h"

namespace quarv {

PlateauPtr Document::plateauById(const std::optional<QString>& id) const {
    if (!id) {
        return nullptr;
    }
    for (const PlateauPtr& plateau : foamPlateaus) {
        if (plateau->id == *id) {
            return plateau;
        }
    }
    return nullptr;
}

std::optional<ToolPreset> Document::toolPresetById(const std::optional<QString>& id) const {
    if (!id || id->isEmpty()) {
        return std::nullopt;
    }
    for (const ToolPreset& preset : toolLibrary) {
        if (preset.id == *id) {
            return preset;
        }
    }
    return std::nullopt;
}

}  // namespace quarv
