/*
 * Applies an operation choice to one shape's machining settings, and reduces a selection to what
 * batch controls can show: the shapes they may edit, and the depth or operation those shapes
 * share. The setter writes in place and reports nothing, so its callers announce the change.
 */
#include "ui/side_panel/machining_edits.h"

#include <cmath>

#include "shapes/shape_limits.h"

namespace quarv {

void setMachiningOperation(ShapeItem& shape, std::optional<CutArea> area) {
    shape.isMachiningEnabled = area.has_value();
    if (!area) {
        return;
    }
    MachiningSettings& m = shape.machining;
    m.area = *area;
    if (*area == CutArea::vCarve) {
        // Tested before the type is overwritten, so choosing V-carve again on a V-bit keeps its
        // preset link.
        if (m.toolType != ToolType::vBit) {
            unlinkToolPreset(m);
        }
        m.toolType = ToolType::vBit;
        // The angle and tip a milling tool carried unseen take the V-bit
        // rule, in the fields the V-carving shows.
        vbit_rule::holdToRule(m);
    } else if (m.toolType == ToolType::vBit) {
        unlinkToolPreset(m);
        m.toolType = ToolType::milling;
    }
}

ShapeList multiMachiningTargets(const ShapeList& selection) {
    ShapeList targets;
    for (const ShapePtr& shape : selection) {
        if (shape && shape->type() != ShapeType::watermark) {
            targets.push_back(shape);
        }
    }
    return targets;
}

std::optional<double> commonDepthMm(const ShapeList& targets) {
    if (targets.empty()) {
        return std::nullopt;
    }
    const double first = targets.front()->machining.depthMm;
    for (const ShapePtr& shape : targets) {
        // The comparison is negated so that a NaN depth counts as a disagreement: NaN <= 1e-9 is
        // false.
        if (!(std::abs(shape->machining.depthMm - first) <= 1e-9)) {
            return std::nullopt;
        }
    }
    return first;
}

std::optional<CutArea> commonCutArea(const ShapeList& targets) {
    if (targets.empty()) {
        return std::nullopt;
    }
    const CutArea first = targets.front()->machining.area;
    for (const ShapePtr& shape : targets) {
        if (shape->machining.area != first) {
            return std::nullopt;
        }
    }
    return first;
}

}  // namespace quarv
