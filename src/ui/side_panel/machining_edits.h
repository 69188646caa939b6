#pragma once

#include <optional>

#include "shapes/shape_item.h"

namespace quarv {

// Switches a shape's operation; none switches machining off and keeps the
// previous operation and tool, so that switching back restores them.
// Changing the tool type to or from a V-bit clears the preset link.
void setMachiningOperation(ShapeItem& shape, std::optional<CutArea> area);

// A tool value typed by hand no longer matches the preset it came from.
inline void unlinkToolPreset(MachiningSettings& settings) {
    settings.toolPresetId.reset();
}

// The shapes of a selection that batch machining edits: every non-watermark.
ShapeList multiMachiningTargets(const ShapeList& selection);

// The targets' depth when all agree within 1e-9 of the first, else none.
std::optional<double> commonDepthMm(const ShapeList& targets);
// The targets' operation when all agree, else none.
std::optional<CutArea> commonCutArea(const ShapeList& targets);

}  // namespace quarv
