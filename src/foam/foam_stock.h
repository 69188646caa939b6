#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "utils/json_text.h"
#include "utils/path2d.h"

namespace quarv {

enum class FoamStockShape { rectangle, round, path };
QString toString(FoamStockShape shape);
std::optional<FoamStockShape> foamStockShapeFromString(const QString& name);

// The outline of a slab of stock and its two preview colours. A stock has no
// size of its own: its outline is produced for the size of the plateau that
// carries it. Immutable: editing a stock means building a new one.
class FoamStock {
  public:
    static constexpr std::uint32_t kDefaultTopColor = 0xFF080808u;
    static constexpr std::uint32_t kDefaultCoreColor = 0xFFB01820u;
    static constexpr int kMaxPoints = 4096;

    // `points` are the normalised outline of a path stock (bounds exactly
    // 0..1, implicitly closed); rectangle and round stocks keep none.
    explicit FoamStock(FoamStockShape shape = FoamStockShape::rectangle,
                       std::vector<QPointF> points = {}, std::uint32_t topColor = kDefaultTopColor,
                       std::uint32_t coreColor = kDefaultCoreColor);

    FoamStockShape shape() const { return shape_; }
    const std::vector<QPointF>& points() const { return points_; }
    std::uint32_t topColor() const { return topColor_; }
    std::uint32_t coreColor() const { return coreColor_; }

    // The outline in plateau-local millimetres for a slab of that size.
    std::vector<QPointF> outline(QSizeF size) const;
    Path2D outlinePath(QSizeF size) const;

    Json toJson() const;
    // Nothing, never an error, for any unusable value.
    static std::optional<FoamStock> fromJson(const Json& value);

    static QRectF boundsOf(const std::vector<QPointF>& points);
    static std::vector<QPointF> normalize(const std::vector<QPointF>& points);
    // A French message naming the first fault of a path outline, or nothing
    // when the points make a valid outline.
    static std::optional<QString> contourError(const std::vector<QPointF>& points);

    bool operator==(const FoamStock& other) const = default;

  private:
    FoamStockShape shape_;
    std::vector<QPointF> points_;
    std::uint32_t topColor_;
    std::uint32_t coreColor_;
};

}  // namespace quarv
