/*
 * Overwrites the target's descriptive and machining fields but leaves its id, position and
 * rotation alone, so tab points within the machining settings arrive with their world coordinates
 * unchanged.
 */
#include "shapes/shape_common_state.h"

#include "shapes/shape_item.h"

namespace quarv {

void copyShapeCommonState(const ShapeItem& source, ShapeItem& target) {
    target.name = source.name;
    target.contourGroupId = source.contourGroupId;
    target.isMachiningEnabled = source.isMachiningEnabled;
    target.nameLabelOffsetMm = source.nameLabelOffsetMm;
    target.depthLabelOffsetMm = source.depthLabelOffsetMm;
    target.nameLabelTextSizeMm = source.nameLabelTextSizeMm;
    target.depthLabelTextSizeMm = source.depthLabelTextSizeMm;
    target.machining = source.machining;
}

}  // namespace quarv
