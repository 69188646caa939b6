// The kept drawing of a preview contour: the pixels of its outlines and the
// memory a board of many contours keeps once painted.

#include "ui/toolpath_render_geometry.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <QImage>
#include <QPainter>
#include <QPainterPathStroker>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "cam/toolpath_contours.h"
#include "ui/board_painter.h"
#include "ui/board_scene_cache.h"
#include "utils/geo_utils.h"

namespace quarv {
namespace {

ToolpathPreviewContour contourOf(std::vector<QPointF> points, bool closed, double toolMm) {
    ToolpathPreviewContour contour;
    contour.shapeId = QStringLiteral("rect_1");
    contour.contour.points = std::move(points);
    contour.contour.closed = closed;
    contour.toolDiameterMm = toolMm;
    return contour;
}

std::vector<QPointF> ring(QPointF centre, double radius, int points) {
    std::vector<QPointF> ring;
    for (int i = 0; i < points; ++i) {
        const double a = 2 * M_PI * i / points;
        ring.push_back(centre + radius * QPointF(std::cos(a), std::sin(a)));
    }
    return ring;
}

std::vector<QPointF> zigzag(int rows) {
    std::vector<QPointF> points;
    for (int i = 0; i < rows; ++i) {
        points.emplace_back(i % 2 == 0 ? 2 : 38, 2 + 0.3 * i);
        points.emplace_back(i % 2 == 0 ? 38 : 2, 2 + 0.3 * i);
    }
    return points;
}

// The outline filled as it is kept and the same outline stroked anew give
// the same pixels, for small outlines (filled through a copy) and large ones
// (filled in place), at a zoom and a fraction of a pixel.
TEST(ToolpathRenderGeometry, FilledOutlinesArePixelForPixelTheStrokedContour) {
    struct Case {
        const char* name;
        ToolpathPreviewContour contour;
        double width;
        bool large;
    };
    const Case cases[] = {
        {"segment", contourOf({{3, 4}, {17, 4.4}}, false, 2), 2, false},
        {"ring", contourOf(ring({20, 20}, 9, 45), true, 2), 2, false},
        {"zigzag band", contourOf(zigzag(120), false, 3), 3, true},
        {"zigzag line", contourOf(zigzag(120), false, 3), 0.4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto geometry = ToolpathRenderGeometry::build(c.contour);
        EXPECT_TRUE(geometry.path == polylinesToPath({c.contour.contour}).toPainterPath());
        const QPainterPath outline = geometry.bandOutline(c.width);
        EXPECT_EQ(ToolpathRenderGeometry::keepsConversion(outline), c.large);

        QPainterPathStroker stroker;
        stroker.setWidth(c.width);
        stroker.setCapStyle(Qt::RoundCap);
        stroker.setJoinStyle(Qt::RoundJoin);
        const QPainterPath stroked = stroker.createStroke(geometry.path);
        EXPECT_TRUE(outline == stroked);
        EXPECT_EQ(outline.fillRule(), stroked.fillRule());

        const auto paint = [](const std::function<void(QPainter&)>& fill) {
            QImage image(QSize(330, 330), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setTransform(QTransform(7.3, 0, 0, 7.3, 0.37, 0.81));
            fill(p);
            return image;
        };
        const QColor colour(30, 90, 200, 120);
        const QImage expected = paint([&](QPainter& p) { p.fillPath(stroked, colour); });
        EXPECT_EQ(
            paint([&](QPainter& p) { ToolpathRenderGeometry::fillOutline(p, outline, colour); }),
            expected);
        // Filled again, as the next frame fills it.
        EXPECT_EQ(
            paint([&](QPainter& p) { ToolpathRenderGeometry::fillOutline(p, outline, colour); }),
            expected);
    }
}

// A board of thousands of short passes (a sheet pocketed between holes) is
// painted through the scene cache, in parts on the pool: the outlines of
// its contours are kept, but not Qt's conversion of each filled path, some
// 3 KB apiece.
TEST(ToolpathRenderGeometry, APaintedBoardOfShortPassesKeepsLittleForEach) {
    constexpr int kColumns = 60;
    constexpr int kRows = 50;
    BoardPaintInput board;
    board.workAreaMm = QSizeF(1220, 1020);
    board.ppm = 0.5;
    board.pan = QPointF(5, 5);
    board.showToolpaths = true;
    const QSize canvas(620, 520);
    QImage image(canvas, QImage::Format_ARGB32_Premultiplied);
    BoardSceneCache cache;
    {
        // Warms the painter and the pool on another board.
        QPainter p(&image);
        BoardPaintInput other = board;
        other.toolpaths.push_back(std::make_shared<const ToolpathPreviewContour>(
            contourOf({{3, 4}, {17, 4.4}}, false, 2)));
        cache.paint(p, other, canvas, 1, BoardSceneCache::Quality::exact);
    }
    for (int i = 0; i < kColumns * kRows; ++i) {
        const QPointF start(10 + 20 * (i % kColumns), 10 + 20 * (i / kColumns));
        board.toolpaths.push_back(std::make_shared<const ToolpathPreviewContour>(
            contourOf({start, start + QPointF(14, 0)}, false, 2)));
    }
    const auto heap = [] { return static_cast<double>(mallinfo2().uordblks); };
    const double before = heap();
    {
        QPainter p(&image);
        cache.paint(p, board, canvas, 1, BoardSceneCache::Quality::exact);
    }
    const double perContour = (heap() - before) / (kColumns * kRows);
    // Geometry, path, two outlines and the board's notes: about 2.4 KB;
    // with the two conversions kept, about 9 KB.
    EXPECT_LT(perContour, 4000);
}

}  // namespace
}  // namespace quarv
