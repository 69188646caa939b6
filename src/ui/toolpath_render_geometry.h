#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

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

    // The outline of `path` stroked `width` millimetres wide with round caps
    // and joins: filling it paints exactly what stroking the path with such
    // a pen paints, without stroking again. The tool's band keeps its width
    // at every zoom and is built once; the centre line is as wide as a few
    // pixels, so its outline follows the zoom and those of the last two
    // zooms are kept. Looking up a kept outline changes nothing, so threads
    // may share the kept outlines once they are built.
    const QPainterPath& bandOutline(double width) const;
    const QPainterPath& lineOutline(double width) const;

  private:
    using KeptOutline = std::pair<double, QPainterPath>;
    const QPainterPath& outline(std::vector<KeptOutline>& kept, std::size_t keep,
                                double width) const;
    mutable std::vector<KeptOutline> bandOutlines_;
    mutable std::vector<KeptOutline> lineOutlines_;  // oldest first
};

}  // namespace quarv
