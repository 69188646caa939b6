#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

#include "foam/foam_stock.h"
#include "shapes/shape_item.h"
#include "utils/json_text.h"

namespace quarv {

// The sizes a plateau takes, wherever one is set: the project reader brings a
// stored value to them, the fields of the work area and of the machine hold
// to them.
namespace plateau_limits {
inline constexpr double kMinSideMm = 1;
inline constexpr double kMaxSideMm = 100000;
inline constexpr double kMinThicknessMm = 0.1;
inline constexpr double kMaxThicknessMm = 10000;
}  // namespace plateau_limits

// A plateau whose stored values the reading brought to their bounds: its name
// (its id when the name is blank) and the keys of the values changed
// ("size", "thickness", "gcodeOriginMm").
struct ClampedPlateauValues {
    QString plateau;
    std::vector<QString> keys;
    bool operator==(const ClampedPlateauValues&) const = default;
};

// One slab of stock on the machine bed. Its shapes, G-code origin and outline
// live in plateau-local millimetres (origin at the slab's top-left corner,
// y down); `offset` places that origin in the common workspace.
class FoamPlateau {
  public:
    static constexpr int kMaxPlateaus = 25;

    // Writes the value of a whole list of shapes (an array of shape objects,
    // or what stands for one).
    using ShapeListWriter = std::function<Json(const ShapeList&)>;
    // Turns one shape object into a shape, or nothing when it is not one.
    using ShapeReader = std::function<ShapePtr(const Json&)>;

    FoamPlateau(QString id, QString name, QSizeF size, double thickness,
                std::optional<FoamStock> stock, std::optional<QPointF> gcodeOriginMm = {},
                ShapeList shapes = {});

    QRectF bounds() const { return QRectF(offset, size); }

    Json toJson(const ShapeListWriter& listWriter) const;
    // Every plateau of a project file, or a FormatError with the first fault;
    // nothing of a partial list survives a failure. A size,
    // thickness or origin beyond its bound is no fault: it is brought to the
    // bound, and the plateau is added to `clamped` when given.
    static std::vector<std::shared_ptr<FoamPlateau>> decodeList(
        const Json& value, const ShapeReader& shapeReader,
        std::vector<ClampedPlateauValues>* clamped = nullptr);
    // The check of each shape the reading of a list makes: a FormatError
    // when the object made no shape or the shape's id is among `ids`, which
    // then holds it.
    static void checkShapeRead(const ShapePtr& shape, std::unordered_set<QString>& ids);
    // Lays the plateaus out five to a row, 100 mm apart both ways, each row as
    // tall as its tallest plateau.
    static void arrange(const std::vector<std::shared_ptr<FoamPlateau>>& plateaus);

    QString id;
    QString name;
    QSizeF size;
    double thickness;
    std::optional<FoamStock> stock;
    QPointF gcodeOriginMm;
    ShapeList shapes;
    QPointF offset;
};

using PlateauPtr = std::shared_ptr<FoamPlateau>;
using PlateauList = std::vector<PlateauPtr>;

}  // namespace quarv
