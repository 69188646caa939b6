/*
 * Describes the outline and colours of a slab independently of its size. A path is stored as
 * fractions of the slab, 0 to 1 on both axes, and becomes millimetres only when outline or
 * outlinePath receives a size; rectangle and round need no points. contourError decides whether a
 * polygon is usable, and fromJson rejects a stored path that fails it. Its checks run in a fixed
 * order because boundsOf needs a point and normalize needs a width and a height above zero.
 */
#include "foam/foam_stock.h"

#include <cmath>

#include "utils/enum_names.h"
#include "utils/json_values.h"
#include "utils/math.h"
#include "utils/vector2d.h"

namespace quarv {

namespace {

constexpr EnumNameTable<FoamStockShape, 3> kShapeNames{{
    {FoamStockShape::rectangle, "rectangle"},
    {FoamStockShape::round, "round"},
    {FoamStockShape::path, "path"},
}};

constexpr int kRoundOutlinePoints = 128;

// Whether `p` lies on segment a-b, with the tolerances of the outline check.
bool pointOnSegment(QPointF p, QPointF a, QPointF b) {
    // An absolute tolerance suits the caller, contourError, because it passes points already
    // scaled to the unit square.
    constexpr double eps = 1e-10;
    // The cross product is twice the area of triangle a-b-p, so near zero means p is on the line
    // through a and b; the box test below then limits it to the segment.
    if (std::abs(cross(b - a, p - a)) >= eps) {
        return false;
    }
    return p.x() >= std::min(a.x(), b.x()) - eps && p.x() <= std::max(a.x(), b.x()) + eps &&
           p.y() >= std::min(a.y(), b.y()) - eps && p.y() <= std::max(a.y(), b.y()) + eps;
}

bool segmentsCross(QPointF a, QPointF b, QPointF c, QPointF d) {
    const double d1 = cross(d - c, a - c);
    const double d2 = cross(d - c, b - c);
    const double d3 = cross(b - a, c - a);
    const double d4 = cross(b - a, d - a);
    // Opposite signs on both segments mean that each one's ends lie on either side of the other.
    // For (0,0)-(1,1) and (0,1)-(1,0) both products are -1, a proper crossing.
    if (d1 * d2 < 0 && d3 * d4 < 0) {
        return true;
    }
    // An end that touches the other segment, or a collinear overlap, makes a product zero and
    // escapes the test above, so each end is tried separately.
    return pointOnSegment(a, c, d) || pointOnSegment(b, c, d) || pointOnSegment(c, a, b) ||
           pointOnSegment(d, a, b);
}

std::optional<std::uint32_t> colorInteger(const Json* value) {
    if (value == nullptr || !value->is_number_integer()) {
        return std::nullopt;
    }
    // Unsigned values are handled first because reading a large one as int64 would wrap:
    // 18446744073709551615 would become -1 and pass as a colour.
    if (value->is_number_unsigned()) {
        const auto number = value->get<std::uint64_t>();
        return number <= 0xFFFFFFFFull ? std::optional(static_cast<std::uint32_t>(number))
                                       : std::nullopt;
    }
    const auto number = value->get<std::int64_t>();
    // Negative values down to the 32-bit minimum are taken as the signed form of the same bits:
    // -16777216 becomes 0xFF000000.
    if (number < -2147483648LL || number > 0xFFFFFFFFLL) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(number & 0xFFFFFFFFLL);
}

}  // namespace

QString toString(FoamStockShape shape) {
    return enumName(kShapeNames, shape);
}

std::optional<FoamStockShape> foamStockShapeFromString(const QString& name) {
    return enumFromName(kShapeNames, name);
}

FoamStock::FoamStock(FoamStockShape shape, std::vector<QPointF> points, std::uint32_t topColor,
                     std::uint32_t coreColor)
    : shape_(shape),
      points_(shape == FoamStockShape::path ? std::move(points) : std::vector<QPointF>{}),
      topColor_(topColor),
      coreColor_(coreColor) {}

std::vector<QPointF> FoamStock::outline(QSizeF size) const {
    const double w = size.width();
    const double h = size.height();
    std::vector<QPointF> result;
    switch (shape_) {
        case FoamStockShape::rectangle:
            return {{0, 0}, {w, 0}, {w, h}, {0, h}};
        case FoamStockShape::round:
            result.reserve(kRoundOutlinePoints);
            for (int i = 0; i < kRoundOutlinePoints; ++i) {
                // Starts at the middle of the right side and does not repeat the first point. For
                // 420 × 650, i = 0 gives (420, 325) and i = 32 gives (210, 650).
                const double t = i * 2 * kPi / kRoundOutlinePoints;
                result.emplace_back(w * (std::cos(t) + 1) / 2, h * (std::sin(t) + 1) / 2);
            }
            return result;
        case FoamStockShape::path:
            result.reserve(points_.size());
            for (const QPointF& p : points_) {
                result.emplace_back(p.x() * w, p.y() * h);
            }
            return result;
    }
    return result;
}

Path2D FoamStock::outlinePath(QSizeF size) const {
    Path2D path;
    if (shape_ == FoamStockShape::round) {
        // An ellipse: a unit circle stretched to the slab.
        Path2D circle;
        circle.addCircle(QPointF(0, 0), 1);
        QTransform stretch;
        // QTransform applies the last operation first: the circle is scaled to half the size, then
        // moved to the slab's centre. Swapping the two calls would scale the translation as well.
        stretch.translate(size.width() / 2, size.height() / 2);
        stretch.scale(size.width() / 2, size.height() / 2);
        return circle.transformed(stretch);
    }
    path.addPolygon(outline(size), true);
    return path;
}

Json FoamStock::toJson() const {
    Json object = Json::object();
    object["shape"] = toString(shape_).toStdString();
    Json points = Json::array();
    for (const QPointF& p : points_) {
        points.push_back(jsonPoint(p));
    }
    object["points"] = std::move(points);
    object["topColor"] = topColor_;
    object["coreColor"] = coreColor_;
    return object;
}

std::optional<FoamStock> FoamStock::fromJson(const Json& value) {
    if (!value.is_object()) {
        return std::nullopt;
    }
    const auto shapeName = jsonText(jsonMember(value, "shape"));
    const auto shape = shapeName ? foamStockShapeFromString(*shapeName) : std::nullopt;
    if (!shape) {
        return std::nullopt;
    }
    std::vector<QPointF> points;
    if (*shape == FoamStockShape::path) {
        const Json* list = jsonMember(value, "points");
        // The length is checked before any entry is read, which also bounds the pairwise edge
        // comparison in contourError.
        if (list == nullptr || !list->is_array() || list->size() > kMaxPoints) {
            return std::nullopt;
        }
        points.reserve(list->size());
        for (const Json& entry : *list) {
            const auto x = jsonFiniteNumber(jsonMember(entry, "x"));
            const auto y = jsonFiniteNumber(jsonMember(entry, "y"));
            if (!x || !y || *x < 0 || *x > 1 || *y < 0 || *y > 1) {
                return std::nullopt;
            }
            points.emplace_back(*x, *y);
        }
        if (contourError(points)) {
            return std::nullopt;
        }
    }
    // An unreadable colour only falls back to its default, whereas a bad shape or path rejects the
    // whole stock.
    return FoamStock(*shape, std::move(points),
                     colorInteger(jsonMember(value, "topColor")).value_or(kDefaultTopColor),
                     colorInteger(jsonMember(value, "coreColor")).value_or(kDefaultCoreColor));
}

QRectF FoamStock::boundsOf(const std::vector<QPointF>& points) {
    // The list must not be empty, as front() has no defined result then.
    double left = points.front().x();
    double right = left;
    double top = points.front().y();
    double bottom = top;
    for (const QPointF& p : points) {
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

std::vector<QPointF> FoamStock::normalize(const std::vector<QPointF>& points) {
    const QRectF bounds = boundsOf(points);
    std::vector<QPointF> result;
    result.reserve(points.size());
    for (const QPointF& p : points) {
        // Each axis is scaled on its own, so proportions are not kept: x from 100 to 300 maps 150
        // to 0.25 whatever the height. Both extents must be above zero.
        result.emplace_back((p.x() - bounds.left()) / bounds.width(),
                            (p.y() - bounds.top()) / bounds.height());
    }
    return result;
}

std::optional<QString> FoamStock::contourError(const std::vector<QPointF>& points) {
    if (points.size() < 3) {
        return QStringLiteral("Placez au moins trois points.");
    }
    if (points.size() > static_cast<std::size_t>(kMaxPoints)) {
        return QStringLiteral("Le contour est trop détaillé (4 096 points maximum).");
    }
    // Must precede the bounds, since NaN compares false with everything and could slip through min
    // and max unnoticed.
    for (const QPointF& p : points) {
        if (!std::isfinite(p.x()) || !std::isfinite(p.y())) {
            return QStringLiteral("Le contour contient des coordonnées invalides.");
        }
    }
    const QRectF bounds = boundsOf(points);
    if (!(bounds.width() > 1e-8) || !(bounds.height() > 1e-8)) {
        return QStringLiteral("Le contour doit avoir une largeur et une hauteur.");
    }
    // From here on the tolerances apply to unit coordinates, so the verdict does not depend on
    // whether the outline came in fractions or millimetres.
    const std::vector<QPointF> unit = normalize(points);
    const std::size_t n = unit.size();
    // Coincident neighbours are reported before any crossing: the closing
    // edge of a list that repeats its first point touches the first edge.
    for (std::size_t i = 0; i < n; ++i) {
        const QPointF a = unit[i];
        const QPointF b = unit[(i + 1) % n];
        if (std::hypot(b.x() - a.x(), b.y() - a.y()) < 1e-8) {
            return QStringLiteral("Deux points consécutifs sont confondus.");
        }
    }
    double area = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const QPointF a = unit[i];
        const QPointF b = unit[(i + 1) % n];
        // Neighbouring edges share a point and would always count as touching, so the search
        // starts two edges on, and the closing edge is skipped against the first. With four points
        // only the pairs 0-2 and 1-3 are compared; a triangle has none.
        for (std::size_t j = i + 2; j < n; ++j) {
            if (i == 0 && j == n - 1) {
                continue;
            }
            if (segmentsCross(a, b, unit[j], unit[(j + 1) % n])) {
                return QStringLiteral(
                    "Le contour se croise. Déplacez ou retirez les points concernés.");
            }
        }
        // Shoelace sum: twice the enclosed area, signed by the direction of travel, hence the
        // absolute value below. The full unit square gives 2, while (0,0), (0.5,0.5), (1,1) gives
        // 0 and is refused although it has width and height.
        area += a.x() * b.y() - b.x() * a.y();
    }
    if (std::abs(area) < 1e-8) {
        return QStringLiteral("Le contour doit délimiter une surface.");
    }
    return std::nullopt;
}

}  // namespace quarv
