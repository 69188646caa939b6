// The boards the painter benchmarks draw, shared with the tests that keep
// their frames unchanged.

#pragma once

#include <algorithm>
#include <cmath>

#include "bench_drawings.h"
#include "cam/gcode_exporter.h"
#include "shapes/circle_item.h"
#include "shapes/rect_item.h"
#include "svg/svg_importer.h"
#include "ui/board_painter.h"

namespace quarv::bench {

// `count` rectangles (some rounded) and circles in rows of `columns`, every
// fifth a pocket, with their toolpath preview, names shown and two shapes
// selected.
inline BoardPaintInput boardOfShapes(int count = 500, int columns = 25) {
    BoardPaintInput in;
    in.workAreaMm = QSizeF(1000, 600);
    in.ppm = 1.8;
    in.pan = QPointF(20, 20);
    for (int i = 0; i < count; ++i) {
        const QPointF centre(20 + (i % columns) * 38, 20 + (i / columns) * 28);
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
    ToolpathPlanner planner;
    for (ToolpathPreviewContour& c : planner.buildToolpathPreview(
             in.shapes, in.shapes, [](const ShapeItem&, const QString&) {})) {
        in.toolpaths.push_back(std::make_shared<const ToolpathPreviewContour>(std::move(c)));
    }
    in.showToolpaths = true;
    in.showShapeNames = true;
    return in;
}

// The board of `count` shapes in as many columns as keep it about as wide
// against its height as a full-HD canvas (25 for 500 shapes, 100 for 8000), on
// a work area and at a zoom scaled with the columns, so that the whole board
// is in view on that canvas.
inline BoardPaintInput wholeBoardOfShapes(int count) {
    const int columns = std::max(1, static_cast<int>(std::lround(std::sqrt(1.25 * count))));
    BoardPaintInput in = boardOfShapes(count, columns);
    const double k = columns / 25.0;
    in.workAreaMm = QSizeF(1000 * k, 600 * k);
    in.ppm = 1.8 / k;
    return in;
}

// The imported drawing of `count` small detailed paths (about 4 px across
// with some 120 points each) on a first plateau of 420 x 650 mm, beside an
// empty second one, seen as the editor's canvas of 887 x 748 px shows them
// after the import. With `onSecond` the empty plateau is the active one and
// the drawing lies faded on the other.
inline BoardPaintInput boardOfSmallPaths(int count, bool onSecond = false) {
    auto first = std::make_shared<FoamPlateau>(QStringLiteral("p1"), QStringLiteral("Plateau 1"),
                                               QSizeF(420, 650), 30, std::nullopt);
    auto second = std::make_shared<FoamPlateau>(QStringLiteral("p2"), QStringLiteral("Plateau 2"),
                                                QSizeF(300, 300), 30, std::nullopt);
    second->offset = QPointF(520, 0);
    first->shapes = SvgImporter().import(makeSvgOfSmallClosedPaths(count));
    const PlateauPtr& active = onSecond ? second : first;
    BoardPaintInput in;
    in.foamPlateaus = PlateauList{first, second};
    in.activePlateauId = active->id;
    in.activeOffset = active->offset;
    in.workAreaMm = active->size;
    in.shapes = active->shapes;
    in.ppm = 0.814154;
    in.pan = QPointF(272.527692, 129.4) + active->offset * in.ppm;
    return in;
}

}  // namespace quarv::bench
