// The boards the painter benchmarks draw, shared with the tests that keep
// their frames unchanged.

#pragma once

#include "cam/gcode_exporter.h"
#include "shapes/circle_item.h"
#include "shapes/rect_item.h"
#include "ui/board_painter.h"

namespace quarv::bench {

// `count` rectangles (some rounded) and circles in rows of 25, every fifth a
// pocket, with their toolpath preview, names shown and two shapes selected.
inline BoardPaintInput boardOfShapes(int count = 500) {
    BoardPaintInput in;
    in.workAreaMm = QSizeF(1000, 600);
    in.ppm = 1.8;
    in.pan = QPointF(20, 20);
    for (int i = 0; i < count; ++i) {
        const QPointF centre(20 + (i % 25) * 38, 20 + (i / 25) * 28);
        ShapePtr shape;
        if (i % 2 == 0) {
            shape = std::make_shared<RectItem>(QStringLiteral("rect_%1").arg(i), centre, 30, 20,
                                               i % 4 == 0 ? 3 : 0);
        } else {
            shape = std::make_shared<CircleItem>(QStringLiteral("circle_%1").arg(i), centre, 11);
        }
        shape->machining.toolDiameterMm = 3;
        if (i % 5 == 0) {
            shape->machining.area = CutArea::pocket;
        }
        in.shapes.push_back(shape);
    }
    in.selection = {in.shapes[3], in.shapes[4]};
    GCodeExporter exporter;
    for (ToolpathPreviewContour& c : exporter.buildToolpathPreview(
             in.shapes, in.shapes, [](const ShapeItem&, const QString&) {})) {
        in.toolpaths.push_back(std::make_shared<const ToolpathPreviewContour>(std::move(c)));
    }
    in.showToolpaths = true;
    in.showShapeNames = true;
    return in;
}

}  // namespace quarv::bench
