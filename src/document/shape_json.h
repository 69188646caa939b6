#pragma once

#include <QPointF>
#include <memory>
#include <vector>

#include "shapes/machining_settings.h"
#include "shapes/shape_item.h"
#include "utils/json_text.h"

namespace quarv {

class WatermarkItem;

// Label sizes given to shapes whose object carries none (older files keep
// them in their canvas object).
struct ShapeLabelDefaults {
    double depthLabelTextSizeMm = 5.5;
    double nameLabelTextSizeMm = 6;
};

// The shape form of the project document: the common keys, then the keys of
// the shape's kind, in a fixed order so that equal shapes give equal texts.
Json serializeShape(const ShapeItem& shape);
Json serializeMachining(const MachiningSettings& settings);
// The compact text of `serializeShape(shape)`, byte for byte what
// `encodeJson` makes of it, appended to `out` without building the object:
// undo steps encode every new shape.
void appendCompactShapeText(const ShapeItem& shape, std::string& out);
// The indented text of `serializeShape(shape)` standing `depth` levels down
// in a document, byte for byte what `appendIndentedJson` makes of it,
// appended to `out`: the project file writes every shape this way.
void appendIndentedShapeText(const ShapeItem& shape, int depth, std::string& out);

// A shape from its object, or nullptr when the object cannot make one. Never
// throws: missing or unreadable values take their defaults.
ShapePtr deserializeShape(const Json& object, ShapeLabelDefaults labels = {});
void applyCommonShapeFields(ShapeItem& shape, const Json& object, ShapeLabelDefaults labels);
// A copy of the shape through its document form, on which an edit can be
// tried: the shape as a save and a reopening would give it back, without
// what lies beside that form (a path's simplification source); nullptr
// when the form makes no shape.
ShapePtr documentCopyOfShape(const ShapeItem& shape);
MachiningSettings deserializeMachining(const Json& object);
// The keys of the values of a shape object that the reading brings into
// their ranges (the label text sizes, the overlap and the laser power), in
// the order they are read; a value that does not read is no such value.
std::vector<QString> shapeValuesHeldOnRead(const Json& object);
// An entry of the older top-level "watermarks" list, or nullptr.
std::shared_ptr<WatermarkItem> deserializeLegacyWatermark(const Json& object);

double readSimplificationMinDistanceMm(const Json& object, const std::vector<QPointF>& points,
                                       bool closed, double scaleX, double scaleY);
double averagePointDistanceMm(const std::vector<QPointF>& points, bool closed, double scaleX,
                              double scaleY);

// A laser never cuts outside a contour: such an operation becomes a contour.
void enforceAllowedOperationsForToolType(MachiningSettings& settings);

// The toolpath preview signature of a shape: the state key of its document
// form without its name and label placement (see shape_state_key.h), so
// renaming a shape or moving its labels keeps the cached preview.
std::string toolpathPreviewSignature(const ShapeItem& shape);

// A deep copy made through the JSON text; anything but an object gives an
// empty object.
Json cloneJsonMap(const Json& object);

}  // namespace quarv
