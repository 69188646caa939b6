#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <memory>
#include <optional>

namespace quarv {

struct ToolpathPreviewContour;

// What the board needs to draw one preview contour: its path, bounds and the
// segment that carries the direction arrow. Built once per contour object
// and reused for as long as that object lives.
struct ToolpathRenderGeometry {
    QPainterPath path;
    QRectF bounds;
    std::optional<QPointF> arrowStart;
    std::optional<QPointF> arrowEnd;

    // The geometry of a contour object, built on first use. Entries follow
    // the life of their contour: a contour that is gone takes its entry along.
    static std::shared_ptr<const ToolpathRenderGeometry> of(
        const std::shared_ptr<const ToolpathPreviewContour>& contour);
    static ToolpathRenderGeometry build(const ToolpathPreviewContour& contour);
    static std::size_t cacheSize();
};

}  // namespace quarv
