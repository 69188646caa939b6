// The 3D workspace viewer over a job of 200 shapes: one painted frame (also
// of 800 shapes), the simulation built when the viewer opens, and one
// animation tick (the tick's own work, then the tick with the readouts and
// the frame handed to the canvas). The tick runs every 16 ms.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include "cam/gcode_exporter.h"
#include "shapes/circle_item.h"
#include "shapes/rect_item.h"
#include "ui/workspace_3d_viewer.h"

namespace quarv {
namespace {

struct Job {
    ShapeList shapes;
    std::shared_ptr<const std::vector<ToolpathPreviewContour>> previews;
    QSizeF plateMm;
};

// Rectangles and circles in rows of 20 on a plate 1000 mm wide and 600 mm
// long per 200 shapes; every fifth shape a pocket, every seventh a profile
// with two tabs, the others profiles in 2 passes.
Job jobOfShapes(int count) {
    Job made;
    made.plateMm = QSizeF(1000, 600 * ((count + 199) / 200));
    {
        for (int i = 0; i < count; ++i) {
            const QPointF centre(30 + (i % 20) * 48, 30 + (i / 20) * 56);
            ShapePtr shape;
            if (i % 2 == 0) {
                shape = std::make_shared<RectItem>(QStringLiteral("rect_%1").arg(i), centre, 36, 28,
                                                   i % 4 == 0 ? 4 : 0);
            } else {
                shape =
                    std::make_shared<CircleItem>(QStringLiteral("circle_%1").arg(i), centre, 16);
            }
            MachiningSettings& m = shape->machining;
            m.toolDiameterMm = 3;
            m.depthMm = 4;
            m.passDepthMm = 2;
            if (i % 5 == 0) {
                m.area = CutArea::pocket;
            } else if (i % 7 == 0) {
                m.contourTabsMm = {centre + QPointF(0, 16), centre - QPointF(0, 16)};
            }
            made.shapes.push_back(shape);
        }
        ToolpathPlanner planner;
        made.previews = std::make_shared<const std::vector<ToolpathPreviewContour>>(
            planner.buildToolpathPreview(made.shapes, made.shapes,
                                         [](const ShapeItem&, const QString&) {}));
    }
    return made;
}

const Job& jobOf200Shapes() {
    static const Job job = jobOfShapes(200);
    return job;
}

void BM_BuildSimulationOf200Shapes(benchmark::State& state) {
    const Job& job = jobOf200Shapes();
    for (auto _ : state) {
        const ToolpathSimulation simulation =
            ToolpathSimulation::build(*job.previews, job.shapes, QPointF(0, job.plateMm.height()));
        benchmark::DoNotOptimize(simulation.totalLengthMm());
    }
}
BENCHMARK(BM_BuildSimulationOf200Shapes)->Unit(benchmark::kMillisecond);

// The viewer's frame of a job on its plate, 20 mm thick.
Workspace3DFrame frameOf(const Job& job) {
    Workspace3DFrame frame;
    frame.shapes = std::make_shared<const std::vector<ShapeOutline3D>>(shapeOutlines3D(job.shapes));
    frame.previews = job.previews;
    frame.simulation = std::make_shared<const ToolpathSimulation>(
        ToolpathSimulation::build(*job.previews, job.shapes, QPointF(0, job.plateMm.height())));
    frame.workAreaMm = job.plateMm;
    frame.plateThicknessMm = 20;
    return frame;
}

Workspace3DFrame frameOf200Shapes() {
    return frameOf(jobOf200Shapes());
}

void BM_PaintViewerFrameWithShapes(benchmark::State& state) {
    const Job job = jobOfShapes(static_cast<int>(state.range(0)));
    Workspace3DFrame frame = frameOf(job);
    frame.pose = frame.simulation->poseAtDistance(frame.simulation->totalLengthMm() / 2);
    const Workspace3DPainter painter(frame);
    // About the canvas of the viewer's window.
    QImage image(1088, 610, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        painter.paint(image, QSizeF(image.size()));
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["segments"] = static_cast<double>(frame.simulation->segments().size());
}
// The frame is painted in bands on the thread pool: timed by the clock on
// the wall, not the calling thread's processor time.
BENCHMARK(BM_PaintViewerFrameWithShapes)
    ->Arg(200)
    ->Arg(800)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A frame while the tool plays: the canvas keeps the scene and draws only
// the tool at its new place.
void BM_PaintPlayingFrameWith200Shapes(benchmark::State& state) {
    Workspace3DFrame frame = frameOf200Shapes();
    Workspace3DCanvas canvas;
    canvas.resize(1088, 610);
    QImage image(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    double distance = 0;
    for (auto _ : state) {
        distance = std::fmod(distance + 4000 * 0.016, frame.simulation->totalLengthMm());
        frame.pose = frame.simulation->poseAtDistance(distance);
        canvas.setPainter(Workspace3DPainter(frame));
        canvas.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_PaintPlayingFrameWith200Shapes)->Unit(benchmark::kMillisecond);

// What one tick computes: the distance moved in 16 ms and the pose there.
void BM_SimulationTickPose(benchmark::State& state) {
    const Job& job = jobOf200Shapes();
    const ToolpathSimulation simulation =
        ToolpathSimulation::build(*job.previews, job.shapes, QPointF(0, 600));
    double distance = 0;
    for (auto _ : state) {
        distance = std::fmod(distance + 4000 * 0.016, simulation.totalLengthMm());
        benchmark::DoNotOptimize(simulation.poseAtDistance(distance));
    }
}
BENCHMARK(BM_SimulationTickPose)->Unit(benchmark::kMicrosecond);

// A whole tick of the open dialog while playing at the top speed: the pose,
// the readouts and the new frame for the canvas (its painting is the frame
// benchmark above).
void BM_ViewerDialogTick(benchmark::State& state) {
    const Job& job = jobOf200Shapes();
    auto now = std::make_shared<qint64>(0);
    Workspace3DViewerDialog dialog({.shapes = job.shapes,
                                    .previews = job.previews,
                                    .workAreaMm = QSizeF(1000, 600),
                                    .plateThicknessMm = 20,
                                    .gcodeOriginMm = QPointF(0, 600)},
                                   nullptr, [now] { return *now; });
    dialog.setSpeed(4000);
    dialog.togglePlaying();
    for (auto _ : state) {
        *now += 16000;
        dialog.onSimulationTick();
    }
}
BENCHMARK(BM_ViewerDialogTick)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quarv
