// The jobs the benchmarks measure, shared with the tests that check that
// making them faster left their programs byte for byte the same.

#pragma once

#include <QString>
#include <memory>
#include <vector>

#include "shapes/circle_item.h"
#include "shapes/line_item.h"
#include "shapes/path_item.h"
#include "shapes/rect_item.h"
#include "shapes/text_item.h"

namespace quarv::bench {

inline void setMilling(ShapeItem& shape, CutArea area) {
    MachiningSettings& m = shape.machining;
    m.toolDiameterMm = 3.175;
    m.depthMm = 6;
    m.passDepthMm = 2;
    m.area = area;
}

// A 20 x (count / 20) grid of rectangles (some rounded), circles, lines,
// TrueType words and open paths with rounded corners, cut inside and outside
// in turn; every fourth rectangle or circle with two tabs.
inline ShapeList mixedJob(int count = 200) {
    ShapeList job;
    for (int i = 0; i < count; ++i) {
        const QPointF centre(20 + (i % 20) * 40, 20 + (i / 20) * 40);
        const CutArea area = (i / 5) % 2 == 0 ? CutArea::contour : CutArea::contourOutside;
        ShapePtr shape;
        switch (i % 5) {
            case 0:
                shape = std::make_shared<RectItem>(QString("rect_%1").arg(i), centre, 30, 20,
                                                   i % 2 == 0 ? 0 : 4, (i * 7) % 90);
                break;
            case 1:
                shape = std::make_shared<CircleItem>(QString("circle_%1").arg(i), centre, 12);
                break;
            case 2:
                shape = LineItem::fromWorldPoints(QString("line_%1").arg(i),
                                                  centre - QPointF(15, 5), centre + QPointF(15, 5));
                break;
            case 3:
                shape = std::make_shared<TextItem>(QString("text_%1").arg(i), centre,
                                                   QStringLiteral("Foam"), 12,
                                                   TextVectorFont::robotoRegular);
                break;
            default: {
                PathItemOptions options;
                options.cornerRadiiMm = std::vector<double>{0, 4, 6, 4, 0};
                shape = std::make_shared<PathItem>(
                    QString("path_%1").arg(i), centre,
                    std::vector<QPointF>{{-15, 10}, {-8, -10}, {0, 8}, {8, -10}, {15, 10}}, false,
                    options);
                break;
            }
        }
        setMilling(*shape, area);
        if (i % 4 == 0 && i % 5 < 2) {
            shape->machining.contourTabsMm = {centre + QPointF(0, -9), centre + QPointF(0, 9)};
        }
        job.push_back(std::move(shape));
    }
    return job;
}

// One closed path of five points with corner radii 4, 10, 0, 6 and 3 mm,
// cut with a 6 mm tool in four passes, leaving 0.2 mm of stock.
inline ShapePtr roundedFivePointPath(CutArea area = CutArea::contourOutside) {
    PathItemOptions options;
    options.cornerRadiiMm = std::vector<double>{4, 10, 0, 6, 3};
    auto path = std::make_shared<PathItem>(
        QStringLiteral("path_0001"), QPointF(60, 60),
        std::vector<QPointF>{{-30, -20}, {25, -28}, {35, 10}, {0, 30}, {-28, 18}}, true, options);
    MachiningSettings& m = path->machining;
    m.area = area;
    m.toolDiameterMm = 6;
    m.stockAllowanceMm = 0.2;
    m.depthMm = 8;
    m.passDepthMm = 2;
    return path;
}

}  // namespace quarv::bench
