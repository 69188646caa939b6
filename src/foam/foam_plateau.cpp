/*
 * Builds plateaus, writes them to JSON, reads a list of them back and lays them out in rows.
 * Reading treats two kinds of trouble differently: a wrong structure, a missing number or a
 * repeated id throws FormatError, while a finite number beyond its limits is brought to the
 * nearest limit and can be reported to the caller. The shapes go through reader and writer
 * functions supplied by the caller. The layout offset is neither written nor read, so arrange has
 * to run on a loaded list to place it.
 */
#include "foam/foam_plateau.h"

#include <algorithm>
#include <set>
#include <unordered_set>
#include <utility>

#include "utils/format_error.h"
#include "utils/import_limits.h"
#include "utils/json_values.h"

namespace quarv {

// Without a given origin, the G-code origin is the bottom-left corner in the y-down frame: (0,
// 300) for a height of 300.
FoamPlateau::FoamPlateau(QString id, QString name, QSizeF size, double thickness,
                         std::optional<FoamStock> stock, std::optional<QPointF> gcodeOriginMm,
                         ShapeList shapes)
    : id(std::move(id)),
      name(std::move(name)),
      size(size),
      thickness(thickness),
      stock(std::move(stock)),
      gcodeOriginMm(gcodeOriginMm.value_or(QPointF(0, size.height()))),
      shapes(std::move(shapes)) {}

Json FoamPlateau::toJson(const ShapeListWriter& listWriter) const {
    Json object = Json::object();
    object["id"] = id.toStdString();
    object["name"] = name.toStdString();
    object["size"] = jsonSize(size);
    object["thickness"] = thickness;
    object["gcodeOriginMm"] = jsonPoint(gcodeOriginMm);
    // The key is left out when there is no stock; decodeList reads a missing key the same way.
    if (stock) {
        object["stock"] = stock->toJson();
    }
    object["shapes"] = listWriter(shapes);
    return object;
}

namespace {

// A stored number brought into [low, high]; `changed` tells whether it was
// beyond.
double heldWithin(double value, double low, double high, bool& changed) {
    // The value must not be NaN, which the callers ensure by passing finite numbers. The flag is
    // only ever raised, so one flag can cover several values: with limits 1 and 10, 12 becomes 10
    // and raises it, and a following 5 leaves it raised.
    const double held = std::clamp(value, low, high);
    changed = changed || held != value;
    return held;
}

}  // namespace

// The null test comes first because the id is read through the pointer. Inserting also does the
// duplicate test, as it reports whether the id was new.
void FoamPlateau::checkShapeRead(const ShapePtr& shape, std::unordered_set<QString>& ids) {
    if (!shape || !ids.insert(shape->id()).second) {
        throw FormatError(QStringLiteral("Contour invalide ou dupliqué."));
    }
}

PlateauList FoamPlateau::decodeList(const Json& value, const ShapeReader& shapeReader,
                                    std::vector<ClampedPlateauValues>* clamped) {
    using namespace plateau_limits;
    if (!value.is_array() || value.size() > static_cast<std::size_t>(kMaxPlateaus)) {
        throw FormatError(QStringLiteral("Un projet peut contenir au maximum 25 plateaux."));
    }
    PlateauList result;
    std::set<QString> plateauIds;
    // Declared outside the loop, so a shape id may occur once in the whole list, not once per
    // plateau.
    std::unordered_set<QString> shapeIds;
    for (const Json& entry : value) {
        const Json* sizeObject = jsonObjectMember(entry, "size");
        const Json* shapeList = jsonMember(entry, "shapes");
        if (sizeObject == nullptr || shapeList == nullptr || !shapeList->is_array()) {
            throw FormatError(QStringLiteral("Plateau invalide."));
        }
        const auto id = jsonText(jsonMember(entry, "id"));
        if (!id || id->isEmpty() || plateauIds.count(*id) != 0) {
            throw FormatError(QStringLiteral("Identifiant de plateau invalide ou dupliqué."));
        }
        plateauIds.insert(*id);
        const auto width = jsonFiniteNumber(jsonMember(*sizeObject, "width"));
        const auto height = jsonFiniteNumber(jsonMember(*sizeObject, "height"));
        if (!width || !height) {
            throw FormatError(QStringLiteral("Dimensions de plateau invalides."));
        }
        // Shared by width and height, which are reported together under "size".
        bool sizeChanged = false;
        const QSizeF size(heldWithin(*width, kMinSideMm, kMaxSideMm, sizeChanged),
                          heldWithin(*height, kMinSideMm, kMaxSideMm, sizeChanged));
        std::optional<FoamStock> stock;
        const Json* stockValue = jsonMember(entry, "stock");
        // An explicit null means no stock, whereas a value that is present but cannot be decoded
        // rejects the list.
        if (stockValue != nullptr && !stockValue->is_null()) {
            stock = FoamStock::fromJson(*stockValue);
            if (!stock) {
                throw FormatError(QStringLiteral("Contour de plateau invalide."));
            }
        }
        // Uses the height after limiting, so a default origin sits on the bottom edge of the
        // plateau as it is kept.
        QPointF origin(0, size.height());
        bool originChanged = false;
        const Json* originValue = jsonMember(entry, "gcodeOriginMm");
        if (originValue != nullptr && !originValue->is_null()) {
            const auto x = jsonFiniteNumber(jsonMember(*originValue, "x"));
            const auto y = jsonFiniteNumber(jsonMember(*originValue, "y"));
            if (!originValue->is_object() || !x || !y) {
                throw FormatError(QStringLiteral("Origine de plateau invalide."));
            }
            // The origin is limited by the general coordinate range, not by the plateau's sides,
            // so it may lie outside the plateau.
            constexpr double kMax = import_limits::kMaxCoordinateMm;
            origin = QPointF(heldWithin(*x, -kMax, kMax, originChanged),
                             heldWithin(*y, -kMax, kMax, originChanged));
        }
        ShapeList shapes;
        shapes.reserve(shapeList->size());
        shapeIds.reserve(shapeIds.size() + shapeList->size());
        for (const Json& shapeObject : *shapeList) {
            // Checked here so that the reader is handed nothing but JSON objects.
            if (!shapeObject.is_object()) {
                throw FormatError(QStringLiteral("Contour invalide."));
            }
            ShapePtr shape = shapeReader(shapeObject);
            checkShapeRead(shape, shapeIds);
            shapes.push_back(std::move(shape));
        }
        const auto name = jsonText(jsonMember(entry, "name"));
        // The id was inserted above and ids are unique, so the set's size is the entry's position
        // counted from 1: an unnamed third entry becomes "Plateau 3".
        const QString plateauName =
            name ? *name : QStringLiteral("Plateau %1").arg(plateauIds.size());
        const auto storedThickness = jsonFiniteNumber(jsonMember(entry, "thickness"));
        if (!storedThickness) {
            throw FormatError(QStringLiteral("Dimensions de plateau invalides."));
        }
        bool thicknessChanged = false;
        const double thickness =
            heldWithin(*storedThickness, kMinThicknessMm, kMaxThicknessMm, thicknessChanged);
        // The limits apply even when the caller passes no list; only the note is skipped.
        if (clamped != nullptr && (sizeChanged || thicknessChanged || originChanged)) {
            // A blank name would not tell the user which plateau is meant, so the id stands in for
            // it in the note.
            ClampedPlateauValues noted{plateauName.trimmed().isEmpty() ? *id : plateauName, {}};
            for (const auto& [changed, key] :
                 {std::pair{sizeChanged, "size"}, std::pair{thicknessChanged, "thickness"},
                  std::pair{originChanged, "gcodeOriginMm"}}) {
                if (changed) {
                    noted.keys.push_back(QString::fromLatin1(key));
                }
            }
            clamped->push_back(std::move(noted));
        }
        result.push_back(std::make_shared<FoamPlateau>(
            *id, plateauName, size, thickness, std::move(stock), origin, std::move(shapes)));
    }
    return result;
}

// Changes the plateaus through their pointers although the list is const. Rows hold five plateaus,
// left to right in list order, with gaps of 100.
void FoamPlateau::arrange(const PlateauList& plateaus) {
    double x = 0;
    double y = 0;
    double rowHeight = 0;
    for (std::size_t i = 0; i < plateaus.size(); ++i) {
        // Without the test for i > 0, the first row would start at y = 100. Index 5 opens the
        // second row below the tallest plateau of the first: heights of 300 and 500 put it at y =
        // 600.
        if (i > 0 && i % 5 == 0) {
            y += rowHeight + 100;
            rowHeight = 0;
            x = 0;
        }
        FoamPlateau& plateau = *plateaus[i];
        plateau.offset = QPointF(x, y);
        rowHeight = std::max(rowHeight, plateau.size.height());
        // Widths of 200 and 300 give x offsets of 0 and 300, and 700 for the third plateau.
        x += plateau.size.width() + 100;
    }
}

}  // namespace quarv
