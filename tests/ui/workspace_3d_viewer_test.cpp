#include "ui/workspace_3d_viewer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QWheelEvent>
#include <cmath>

#include "cam/gcode_exporter.h"
#include "frame_compare.h"
#include "shapes/circle_item.h"
#include "shapes/rect_item.h"

namespace quarv {
namespace {

// A straight cut of 88 mm from the origin, 1 mm deep: with the plunge from
// the safe height and the rapid back up, a path of exactly 100 mm.
std::shared_ptr<const std::vector<ToolpathPreviewContour>> hundredMillimetrePath() {
    ToolpathPreviewContour preview;
    preview.shapeId = QStringLiteral("rect_1");
    preview.contour = {{QPointF(0, 0), QPointF(88, 0)}, false};
    preview.toolDiameterMm = 6;
    preview.depthMm = 1;
    preview.passDepthMm = 1;
    return std::make_shared<const std::vector<ToolpathPreviewContour>>(
        std::vector<ToolpathPreviewContour>{preview});
}

Workspace3DViewerArguments plateOnly() {
    return {.shapes = {},
            .previews = nullptr,
            .workAreaMm = QSizeF(420, 650),
            .plateThicknessMm = 18,
            .gcodeOriginMm = QPointF(0, 0)};
}

// A clock the test moves by hand, in microseconds.
struct ManualClock {
    std::shared_ptr<qint64> now = std::make_shared<qint64>(0);
    Workspace3DViewerDialog::Clock clock() const {
        return [now = now] { return *now; };
    }
};

void drag(QWidget* widget, QPointF from, QPointF to) {
    QMouseEvent press(QEvent::MouseButtonPress, from, widget->mapToGlobal(from), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent move(QEvent::MouseMove, to, widget->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, widget->mapToGlobal(to), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

void wheel(QWidget* widget, QPoint angleDelta) {
    const QPointF at(50, 50);
    QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), angleDelta, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

TEST(Workspace3DViewer, PlateReadoutGivesSizeAndThicknessWithOneDecimal) {
    Workspace3DViewerDialog dialog(plateOnly());
    EXPECT_EQ(dialog.plateLabel()->text(), "Plateau: 420.0 x 650.0 mm | Epaisseur: 18.0 mm");
    EXPECT_EQ(dialog.windowTitle(), "Visualisation 3D Workspace");
    EXPECT_EQ(dialog.closeButton()->toolTip(), "Fermer");
    EXPECT_EQ(dialog.size(),
              QSize(Workspace3DViewerDialog::kWidth, Workspace3DViewerDialog::kHeight));
}

TEST(Workspace3DViewer, WithoutToolpathsPlayIsDisabledAndReadoutsSayNone) {
    Workspace3DViewerDialog dialog(plateOnly());
    EXPECT_FALSE(dialog.playButton()->isEnabled());
    EXPECT_EQ(dialog.lengthLabel()->text(), "Longueur: Aucune trajectoire");
    EXPECT_EQ(dialog.zLabel()->text(), "Z (temps reel): --");
    EXPECT_TRUE(dialog.tabNote()->isHidden());
    dialog.togglePlaying();
    EXPECT_FALSE(dialog.state().playing);
}

TEST(Workspace3DViewer, OpensPausedWithTheToolAtTheStart) {
    Workspace3DViewerArguments arguments = plateOnly();
    arguments.previews = hundredMillimetrePath();
    Workspace3DViewerDialog dialog(arguments);
    EXPECT_TRUE(dialog.playButton()->isEnabled());
    EXPECT_FALSE(dialog.state().playing);
    EXPECT_EQ(dialog.playButton()->toolTip(), "Lecture");
    EXPECT_EQ(dialog.lengthLabel()->text(), "Longueur: 100.0 mm");
    EXPECT_EQ(dialog.zLabel()->text(), "Z (temps reel): 5.000 mm");
    EXPECT_EQ(dialog.speedLabel()->text(), "550 mm/s");
    dialog.playButton()->click();
    EXPECT_TRUE(dialog.state().playing);
    EXPECT_EQ(dialog.playButton()->toolTip(), "Pause");
}

TEST(Workspace3DViewer, DragTurnsTheViewAndPitchStaysInItsRange) {
    Workspace3DViewerDialog dialog(plateOnly());
    drag(dialog.canvas(), QPointF(100, 100), QPointF(200, 100));
    EXPECT_NEAR(dialog.state().camera.yawRad, 0, 1e-12);
    EXPECT_NEAR(dialog.state().camera.pitchRad, 0.75, 1e-12);
    drag(dialog.canvas(), QPointF(100, 100), QPointF(100, 1100));
    EXPECT_EQ(dialog.state().camera.pitchRad, 1.45);
    drag(dialog.canvas(), QPointF(100, 1100), QPointF(100, 0));
    EXPECT_EQ(dialog.state().camera.pitchRad, 0.1);

    dialog.resetButton()->click();
    EXPECT_EQ(dialog.state().camera, Workspace3DCamera{});
}

TEST(Workspace3DViewer, WheelZoomsOutWhenScrollingDownDownToTheFloor) {
    Workspace3DViewerDialog dialog(plateOnly());
    for (int step = 0; step < 10; ++step) {
        wheel(dialog.canvas(), QPoint(0, -120));
    }
    EXPECT_NEAR(dialog.state().camera.zoom, std::pow(0.92, 10), 1e-12);
    EXPECT_NEAR(dialog.state().camera.zoom, 0.434, 0.001);
    wheel(dialog.canvas(), QPoint(0, -120));
    wheel(dialog.canvas(), QPoint(0, -120));
    EXPECT_GT(dialog.state().camera.zoom, 0.35);
    wheel(dialog.canvas(), QPoint(0, -120));
    EXPECT_EQ(dialog.state().camera.zoom, 0.35);

    dialog.resetView();
    wheel(dialog.canvas(), QPoint(120, 0));  // sideways only: zooms in
    EXPECT_NEAR(dialog.state().camera.zoom, 1.08, 1e-12);
    for (int step = 0; step < 30; ++step) {
        wheel(dialog.canvas(), QPoint(0, 120));
    }
    EXPECT_EQ(dialog.state().camera.zoom, 4);
}

TEST(Workspace3DViewer, TicksAdvanceOnlyWhilePlayingAndWrapAtTheEnd) {
    ManualClock time;
    Workspace3DViewerArguments arguments = plateOnly();
    arguments.previews = hundredMillimetrePath();
    Workspace3DViewerDialog dialog(arguments, nullptr, time.clock());
    dialog.setSpeed(4000);
    EXPECT_EQ(dialog.speedSlider()->value() * 50, 4000);
    EXPECT_EQ(dialog.speedLabel()->text(), "4000 mm/s");

    *time.now = 10000;
    dialog.onSimulationTick();
    EXPECT_EQ(dialog.state().simulationDistanceMm, 0);  // paused

    dialog.togglePlaying();
    *time.now = 22500;  // 12.5 ms later: half the path
    dialog.onSimulationTick();
    EXPECT_NEAR(dialog.state().simulationDistanceMm, 50, 1e-9);
    EXPECT_NEAR(dialog.state().pose->positionMm.x(), 44, 1e-9);
    EXPECT_EQ(dialog.zLabel()->text(), "Z (temps reel): -1.000 mm");
    *time.now = 35000;  // 25 ms after the start: back at the start
    dialog.onSimulationTick();
    EXPECT_NEAR(dialog.state().simulationDistanceMm, 0, 1e-9);
    EXPECT_EQ(dialog.state().pose->zMm, 5);
    *time.now = 66250;  // another 31.25 ms: 125 mm, a quarter past the start
    dialog.onSimulationTick();
    EXPECT_NEAR(dialog.state().simulationDistanceMm, 25, 1e-9);

    dialog.togglePlaying();
    *time.now = 100000;
    dialog.onSimulationTick();
    EXPECT_NEAR(dialog.state().simulationDistanceMm, 25, 1e-9);
}

TEST(Workspace3DViewer, SliderSetsTheSpeedInStepsOfFifty) {
    Workspace3DViewerDialog dialog(plateOnly());
    QSlider* slider = dialog.speedSlider();
    EXPECT_EQ(slider->maximum() - slider->minimum(), 79);
    slider->setValue(slider->minimum());
    EXPECT_EQ(dialog.state().speedMmPerS, 50);
    EXPECT_EQ(dialog.speedLabel()->text(), "50 mm/s");
    slider->setValue(slider->maximum());
    EXPECT_EQ(dialog.state().speedMmPerS, 4000);
}

TEST(Workspace3DViewer, TabNoteShowsWhenAnySegmentCrossesATab) {
    auto rect = std::make_shared<RectItem>("rect_1", QPointF(44, 0), 88, 10);
    rect->machining.area = CutArea::contour;
    rect->machining.contourTabsMm = {QPointF(44, 0)};
    Workspace3DViewerArguments arguments = plateOnly();
    arguments.previews = hundredMillimetrePath();
    arguments.shapes = {rect};
    Workspace3DViewerDialog dialog(arguments);
    EXPECT_FALSE(dialog.tabNote()->isHidden());
    EXPECT_EQ(dialog.tabNote()->text(), "Onglets: visibles sur toutes les passes");
}

TEST(Workspace3DViewer, NewArgumentsRebuildOnlyForOtherPreviewsOrOrigin) {
    ManualClock time;
    Workspace3DViewerArguments arguments = plateOnly();
    arguments.previews = hundredMillimetrePath();
    Workspace3DViewerDialog dialog(arguments, nullptr, time.clock());
    dialog.togglePlaying();
    *time.now = 10000;
    dialog.onSimulationTick();
    const auto simulation = dialog.state().simulation;
    ASSERT_GT(dialog.state().simulationDistanceMm, 0);

    arguments.plateThicknessMm = 30;
    dialog.setArguments(arguments);
    EXPECT_EQ(dialog.state().simulation, simulation);
    EXPECT_GT(dialog.state().simulationDistanceMm, 0);

    arguments.previews =
        std::make_shared<const std::vector<ToolpathPreviewContour>>(*arguments.previews);
    dialog.setArguments(arguments);
    EXPECT_NE(dialog.state().simulation, simulation);
    EXPECT_EQ(dialog.state().simulationDistanceMm, 0);

    const auto rebuilt = dialog.state().simulation;
    arguments.gcodeOriginMm = QPointF(10, 0);
    dialog.setArguments(arguments);
    EXPECT_NE(dialog.state().simulation, rebuilt);
    EXPECT_NEAR(dialog.state().simulation->totalLengthMm(), 110, 1e-9);
}

// --- The painter ---

Workspace3DFrame frameOf(std::shared_ptr<const std::vector<ToolpathPreviewContour>> previews,
                         Workspace3DCamera camera = {}) {
    Workspace3DFrame frame;
    frame.previews = previews;
    frame.workAreaMm = QSizeF(420, 650);
    frame.plateThicknessMm = 18;
    frame.camera = camera;
    frame.shapes = std::make_shared<const std::vector<ShapeOutline3D>>();
    return frame;
}

QImage render(const Workspace3DPainter& painter, QSize size = QSize(800, 600)) {
    QImage image(size, QImage::Format_ARGB32);
    QPainter p(&image);
    painter.paint(p, QSizeF(size));
    return image;
}

// Pixels within a small distance of a colour: antialiased thin lines rarely
// cover a pixel whole.
int countColour(const QImage& image, QRgb rgb) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            count += std::abs(qRed(p) - qRed(rgb)) <= 24 &&
                     std::abs(qGreen(p) - qGreen(rgb)) <= 24 &&
                     std::abs(qBlue(p) - qBlue(rgb)) <= 24;
        }
    }
    return count;
}

TEST(Workspace3DPainter, PlateCentreProjectsToTheCanvasCentreAndFartherIsSmaller) {
    for (const Workspace3DCamera camera :
         {Workspace3DCamera{}, Workspace3DCamera{1.3, 0.1, 2}, Workspace3DCamera{-3, 1.45, 0.35}}) {
        const Workspace3DPainter painter(frameOf(nullptr, camera));
        const QSizeF size(800, 600);
        const ProjectedPoint centre = painter.project(QPointF(210, 325), size, 0);
        EXPECT_NEAR(centre.screen.x(), 400, 1e-9);
        EXPECT_NEAR(centre.screen.y(), 300, 1e-9);
        EXPECT_NEAR(centre.depth, 0, 1e-9);
    }
    // Seen from the side (no yaw, no pitch), world y runs away from the viewer.
    const Workspace3DPainter side(frameOf(nullptr, {0, 0, 1}));
    const Vec3 turned = side.rotate({1, 2, 3});
    EXPECT_DOUBLE_EQ(turned.x, 1);
    EXPECT_DOUBLE_EQ(turned.y, 2);
    EXPECT_DOUBLE_EQ(turned.z, 3);
    const QSizeF size(800, 600);
    const ProjectedPoint nearEdge = side.project(QPointF(420, 650), size, 0);
    const ProjectedPoint farEdge = side.project(QPointF(420, 0), size, 0);
    EXPECT_LT(nearEdge.depth, farEdge.depth);
    EXPECT_GT(nearEdge.screen.x() - 400, farEdge.screen.x() - 400);
}

TEST(Workspace3DPainter, NearerSideFacesCoverFartherOnes) {
    // A small, thick plate seen almost edge-on: the faces overlap on screen.
    Workspace3DFrame frame = frameOf(nullptr, {-0.8, 0.1, 1});
    frame.workAreaMm = QSizeF(100, 100);
    frame.plateThicknessMm = 80;
    const Workspace3DPainter painter(frame);
    const QSizeF size(800, 600);
    const QImage image = render(painter);
    // Each face's centre, where only a nearer face may cover it.
    struct FaceCentre {
        QPointF world;
        QRgb fill;
    };
    double nearestDepth = INFINITY;
    FaceCentre nearest{};
    for (const FaceCentre face : {FaceCentre{{50, 0}, 0xCBD5E1}, FaceCentre{{50, 100}, 0xCBD5E1},
                                  FaceCentre{{100, 50}, 0xBFCAD8}, FaceCentre{{0, 50}, 0xBFCAD8}}) {
        const ProjectedPoint p = painter.project(face.world, size, -40);
        if (p.depth < nearestDepth) {
            nearestDepth = p.depth;
            nearest = face;
        }
    }
    const QPoint at = painter.project(nearest.world, size, -40).screen.toPoint();
    EXPECT_EQ(image.pixel(at) & 0xFFFFFF, nearest.fill & 0xFFFFFF);
}

TEST(Workspace3DPainter, FrameShowsCutsRapidsTabsAndTheTool) {
    auto rect = std::make_shared<RectItem>("rect_1", QPointF(150, 200), 200, 200);
    rect->machining.area = CutArea::contour;
    rect->machining.contourTabsMm = {QPointF(150, 100)};
    rect->machining.contourTabWidthMm = 40;
    ToolpathPreviewContour preview;
    preview.shapeId = rect->id();
    preview.contour = {{QPointF(50, 100), QPointF(250, 100), QPointF(250, 300), QPointF(50, 300)},
                       true};
    preview.toolDiameterMm = 20;
    preview.depthMm = 3;
    preview.passDepthMm = 1.5;
    const std::vector<ToolpathPreviewContour> previews{preview};
    auto simulation = std::make_shared<const ToolpathSimulation>(
        ToolpathSimulation::build(previews, {rect}, QPointF(0, 0)));

    Workspace3DFrame frame =
        frameOf(std::make_shared<const std::vector<ToolpathPreviewContour>>(previews));
    frame.shapes = std::make_shared<const std::vector<ShapeOutline3D>>(shapeOutlines3D({rect}));
    frame.simulation = simulation;
    frame.camera.zoom = 2;
    const QImage withoutTool = render(Workspace3DPainter(frame));
    EXPECT_GT(countColour(withoutTool, 0xF1F5F9), 1000);  // background
    EXPECT_GT(countColour(withoutTool, 0xFFFFFF), 1000);  // plate top
    EXPECT_GT(countColour(withoutTool, 0x0284C7), 50);    // cuts
    EXPECT_GT(countColour(withoutTool, 0x7C3AED), 20);    // rapids
    EXPECT_GT(countColour(withoutTool, 0xDC2626), 10);    // tab crossings
    EXPECT_EQ(countColour(withoutTool, 0xF59E0B), 0);

    frame.pose = simulation->poseAtDistance(simulation->totalLengthMm() / 3);
    const Workspace3DPainter withTool(frame);
    const QImage image = render(withTool);
    EXPECT_GT(countColour(image, 0xF59E0B), 20);  // the top of the end mill
    EXPECT_TRUE(withTool.shouldRepaint(Workspace3DPainter(frameOf(nullptr))));
    EXPECT_FALSE(withTool.shouldRepaint(Workspace3DPainter(frame)));
}

// Rectangles and circles (forty unless told) in rows of 20 on a plate
// 1000 mm by 600 mm, as the viewer shows a large job: most cuts shorter
// than a pixel. Every
// fifth shape a pocket, every seventh a profile with two tabs, one cut by a
// laser, one not machined, the others profiles in 2 passes.
Workspace3DFrame frameOfLargeJob(Workspace3DCamera camera, int count = 40) {
    ShapeList shapes;
    for (int i = 0; i < count; ++i) {
        const QPointF centre(30 + (i % 20) * 48, 30 + (i / 20) * 56);
        ShapePtr shape;
        if (i % 2 == 0) {
            shape = std::make_shared<RectItem>(QStringLiteral("rect_%1").arg(i), centre, 36, 28,
                                               i % 4 == 0 ? 4 : 0);
        } else {
            shape = std::make_shared<CircleItem>(QStringLiteral("circle_%1").arg(i), centre, 16);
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
        m.toolType = i == 3 ? ToolType::laser : m.toolType;
        shape->isMachiningEnabled = i != 8;
        shapes.push_back(shape);
    }
    ToolpathPlanner planner;
    const auto previews = std::make_shared<const std::vector<ToolpathPreviewContour>>(
        planner.buildToolpathPreview(shapes, shapes, [](const ShapeItem&, const QString&) {}));
    Workspace3DFrame frame = frameOf(previews, camera);
    frame.workAreaMm = QSizeF(1000, 600);
    frame.plateThicknessMm = 20;
    frame.shapes = std::make_shared<const std::vector<ShapeOutline3D>>(shapeOutlines3D(shapes));
    frame.simulation = std::make_shared<const ToolpathSimulation>(
        ToolpathSimulation::build(*previews, shapes, QPointF(0, 600)));
    frame.pose = frame.simulation->poseAtDistance(frame.simulation->totalLengthMm() / 2);
    return frame;
}

// Every outline point and the middle of every cut, rapid and tab crossing
// that shows in `expected` still shows in `frame`. Gives the share of them
// that show.
double expectEveryItemStillShows(const Workspace3DPainter& painter, QSizeF size,
                                 const QImage& expected, const QImage& frame) {
    int shown = 0, items = 0;
    auto stillShows = [&](QPointF worldMm, double z, auto test) {
        const QPointF at = painter.project(worldMm, size, z).screen * frame.devicePixelRatio();
        const bool was = testing::anyPixelNear(expected, at, 1, test);
        shown += was;
        ++items;
        EXPECT_TRUE(!was || testing::anyPixelNear(frame, at, 1, test)) << at.x() << ", " << at.y();
    };
    for (const ShapeOutline3D& shape : *painter.frame().shapes) {
        for (const PolylineContour& polyline : shape.polylines) {
            for (const QPointF& point : polyline.points) {
                stillShows(point, 0, [&](QRgb p) {
                    return shape.laser ? qRed(p) - qGreen(p) > 80 : qRed(p) < 150;
                });
            }
        }
    }
    for (const SimulationSegment& s : painter.frame().simulation->segments()) {
        const QPointF middle = (s.startMm + s.endMm) / 2;
        const double z = (s.startZMm + s.endZMm) / 2;
        if (s.rapid) {
            stillShows(middle, z,
                       [](QRgb p) { return qRed(p) > 90 && qBlue(p) - qGreen(p) > 100; });
        } else if (s.isTab) {
            stillShows(middle, z, [](QRgb p) { return qRed(p) - qBlue(p) > 60; });
        } else {
            stillShows(middle, z, [](QRgb p) { return qRed(p) < 128 && qBlue(p) - qRed(p) > 80; });
        }
    }
    return items > 0 ? static_cast<double>(shown) / items : 0;
}

// The frame of a large job as it was drawn segment by segment, at the
// opening view and at a turned, near one: points and segments closer than
// a pixel may be drawn as one, off by two levels at most, and every outline
// point and the middle of every cut that showed in the stored picture still
// show. A new picture is written beside a stored one when they differ.
TEST(Workspace3DPainter, FrameOfALargeJobKeepsItsPixels) {
    struct View {
        const char* picture;
        Workspace3DCamera camera;
    };
    const View views[] = {
        {"workspace_3d_frame.png", Workspace3DCamera{}},
        {"workspace_3d_frame_near.png", Workspace3DCamera{1.3, 0.35, 2.6}},
    };
    const QSize size(1088, 610);
    for (const View& view : views) {
        SCOPED_TRACE(view.picture);
        const Workspace3DPainter painter(frameOfLargeJob(view.camera));
        const QImage frame = render(painter, size);
        const QString stored = QStringLiteral(QUARV_TEST_DATA_DIR "/golden/") + view.picture;
        const QImage expected = QImage(stored).convertToFormat(QImage::Format_ARGB32);
        const ::testing::AssertionResult same = testing::nearlySameFrame(frame, expected);
        if (!same) {
            frame.save(stored + QStringLiteral(".out.png"));
        }
        EXPECT_TRUE(same);

        EXPECT_GT(expectEveryItemStillShows(painter, QSizeF(size), expected, frame), 0.9);
    }
}

// The scene painted in bands on the thread pool against the single painter's
// scene: at the opening view, turned near ones, zoomed in so far that outline
// segments are taller than a band's margin, on screens of twice and of 1.25
// times the pixels, with 200 shapes, and with the previews drawn for want of
// a simulation; in bands of several heights, so that many outlines and cuts
// cross a seam.
// Anti-aliased pixels may be off by two levels, no other.
TEST(Workspace3DPainter, SceneInBandsIsTheSinglePaintersScene) {
    struct Case {
        Workspace3DCamera camera;
        qreal ratio;
        int bands;
        int shapes;
        bool simulated;
    };
    const Case cases[] = {
        {Workspace3DCamera{}, 1, Workspace3DPainter::kSceneBands, 40, true},
        {Workspace3DCamera{1.3, 0.35, 2.6}, 1, 7, 40, true},
        {Workspace3DCamera{-2.1, 1.2, 1.4}, 1, 61, 40, true},
        {Workspace3DCamera{0.3, 0.2, 4}, 1, Workspace3DPainter::kSceneBands, 40, true},
        {Workspace3DCamera{}, 2, Workspace3DPainter::kSceneBands, 40, true},
        {Workspace3DCamera{-2.1, 1.2, 1.4}, 1.25, Workspace3DPainter::kSceneBands, 40, true},
        {Workspace3DCamera{}, 1, Workspace3DPainter::kSceneBands, 200, true},
        {Workspace3DCamera{1.3, 0.35, 2.6}, 1, Workspace3DPainter::kSceneBands, 40, false},
    };
    const QSizeF size(1088, 610);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "ratio " << c.ratio << ", " << c.bands << " bands, "
                                          << c.shapes << " shapes");
        Workspace3DFrame frame = frameOfLargeJob(c.camera, c.shapes);
        if (!c.simulated) {
            frame.simulation.reset();
        }
        const Workspace3DPainter painter(frame);
        // The same start for both: at a ratio of 1.25 the scene covers half
        // of the last row.
        QImage single((size * c.ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        single.fill(Qt::black);
        single.setDevicePixelRatio(c.ratio);
        {
            QPainter p(&single);
            painter.paintScene(p, size);
        }
        QImage banded(single.size(), single.format());
        banded.fill(Qt::black);
        banded.setDevicePixelRatio(c.ratio);
        painter.paintScene(banded, size, c.bands);
        EXPECT_TRUE(testing::nearlySameFrame(banded, single));
        if (c.simulated) {
            EXPECT_GT(expectEveryItemStillShows(painter, size, single, banded), 0.2);
        }
    }
}

// The canvas shows the frame that one painter draws, within two levels, and
// after a turn of the view the turned frame, with nothing of the one before.
TEST(Workspace3DCanvas, ShowsTheSinglePaintersFrameAlsoAfterATurn) {
    Workspace3DCanvas canvas;
    canvas.resize(1088, 610);
    for (const Workspace3DCamera camera :
         {Workspace3DCamera{}, Workspace3DCamera{1.3, 0.35, 2.6}}) {
        SCOPED_TRACE(camera.yawRad);
        const Workspace3DPainter painter(frameOfLargeJob(camera));
        canvas.setPainter(painter);
        QImage shown(canvas.size(), QImage::Format_ARGB32_Premultiplied);
        canvas.render(&shown);
        EXPECT_TRUE(testing::nearlySameFrame(shown, render(painter, canvas.size())));
    }
}

}  // namespace
}  // namespace quarv
