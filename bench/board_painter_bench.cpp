// One frame of the board: 500 shapes with their toolpath preview painted
// into a full-HD image.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "cam/gcode_exporter.h"
#include "shapes/circle_item.h"
#include "shapes/rect_item.h"
#include "ui/board_painter.h"

namespace quarv {
namespace {

BoardPaintInput boardOf500Shapes() {
    BoardPaintInput in;
    in.workAreaMm = QSizeF(1000, 600);
    in.ppm = 1.8;
    in.pan = QPointF(20, 20);
    for (int i = 0; i < 500; ++i) {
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

void BM_PaintBoardWith500Shapes(benchmark::State& state) {
    const BoardPainter painter(boardOf500Shapes());
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&image);
        painter.paint(p, QSizeF(1920, 1080));
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_PaintBoardWith500Shapes)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quarv

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
