/*
 * Plays toolpaths in a 3D window whose dialog holds the camera, playback and simulation state,
 * while a child canvas draws it. Each change of state ends in refresh(), which rewrites the texts
 * and buttons and hands the canvas a new frame. Drags and wheel steps travel the other way, from
 * the canvas through its callbacks to the dialog's camera. A timer advances the tool by measured
 * time, and the canvas keeps an image of the scene so that a moving tool does not redraw
 * everything. The widgets and the simulation must both exist before the first refresh(), which
 * dereferences them unchecked.
 */
#include "ui/workspace_3d_viewer.h"

#include <QElapsedTimer>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "ui/material_icon.h"
#include "utils/number_format.h"

namespace quarv {
namespace {

QString fixed(double value, int decimals) {
    return QString::fromStdString(formatFixed(value, decimals));
}

QString speedText(double speedMmPerS) {
    return fixed(speedMmPerS, 0) + QStringLiteral(" mm/s");
}

// The timer sits behind a shared pointer because std::function copies its target: all copies of
// the clock then read the same start time, and the timer lives as long as the last of them.
Workspace3DViewerDialog::Clock steadyClock() {
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    return [timer] { return timer->nsecsElapsed() / 1000; };
}

}  // namespace

Workspace3DCanvas::Workspace3DCanvas(QWidget* parent) : QWidget(parent) {
    setMouseTracking(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void Workspace3DCanvas::setPainter(Workspace3DPainter painter) {
    // Compared before the old painter is overwritten. The first painter counts as changed, since
    // there is nothing to compare it with.
    const bool changed = !painter_ || painter.shouldRepaint(*painter_);
    painter_ = std::move(painter);
    if (changed) {
        update();
    }
}

void Workspace3DCanvas::paintEvent(QPaintEvent*) {
    if (!painter_) {
        return;
    }
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    // Compared with the frame the image was painted from, not with the last one set: several
    // setPainter() calls can fall between two paints, and a view change in any of them must still
    // be noticed.
    if (!scenePainter_ || painter_->sceneDiffers(*scenePainter_) || scene_.size() != pixels ||
        scene_.devicePixelRatio() != ratio) {
        // The scene covers every pixel: an image of the same size is
        // painted over.
        if (scene_.size() != pixels) {
            scene_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        }
        // Set before painting, because the scene is laid out in logical size: a canvas of 800 x
        // 600 at ratio 1.5 has an image of 1200 x 900 pixels, which drawImage() then shows at 800
        // x 600.
        scene_.setDevicePixelRatio(ratio);
        painter_->paintScene(scene_, QSizeF(size()));
        scenePainter_ = painter_;
    }
    QPainter p(this);
    p.drawImage(QPointF(0, 0), scene_);
    painter_->paintTool(p, QSizeF(size()));
}

void Workspace3DCanvas::mousePressEvent(QMouseEvent* event) {
    lastDragPoint_ = event->position();
}

void Workspace3DCanvas::mouseMoveEvent(QMouseEvent* event) {
    // A move counts only after a press seen by this canvas. The anchor then follows the pointer,
    // so each delta is an increment and the deltas add up to the whole drag.
    if (!lastDragPoint_ || event->buttons() == Qt::NoButton) {
        return;
    }
    const QPointF delta = event->position() - *lastDragPoint_;
    lastDragPoint_ = event->position();
    if (onDrag) {
        onDrag(delta);
    }
}

void Workspace3DCanvas::mouseReleaseEvent(QMouseEvent*) {
    // Letting go of one button ends the drag even if another is still held; the next press sets a
    // new anchor.
    lastDragPoint_.reset();
}

void Workspace3DCanvas::wheelEvent(QWheelEvent* event) {
    // The platform counts a wheel turned away from the user as positive;
    // scrolling down is the other way.
    if (onWheel) {
        onWheel(-event->angleDelta().y());
    }
    event->accept();
}

// The outlines are built from arguments_, not from the moved-from parameter, which works because
// arguments_ is declared first in the class and so initialised first. In the body, the layout
// comes before the simulation, whose rebuild already refreshes the widgets.
Workspace3DViewerDialog::Workspace3DViewerDialog(Workspace3DViewerArguments arguments,
                                                 QWidget* parent, Clock clock)
    : QDialog(parent),
      arguments_(std::move(arguments)),
      outlines_(
          std::make_shared<const std::vector<ShapeOutline3D>>(shapeOutlines3D(arguments_.shapes))),
      clock_(clock ? std::move(clock) : steadyClock()) {
    setWindowTitle(QStringLiteral("Visualisation 3D Workspace"));
    setModal(true);
    resize(kWidth, kHeight);
    buildLayout();
    rebuildSimulationData();
    startSimulationTimer();
}

// The timer is a child object, deleted only by the base destructor after state_ is gone, so it is
// stopped while the state still exists.
Workspace3DViewerDialog::~Workspace3DViewerDialog() {
    timer_->stop();
}

// Widgets are created without a parent and get the dialog as theirs when their layout is attached,
// so Qt deletes them with it. Labels made without text are filled by refresh().
void Workspace3DViewerDialog::buildLayout() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);

    auto* titleRow = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Visualisation 3D Workspace"));
    QFont titleFont = title->font();
    titleFont.setPointSizeF(18);
    titleFont.setBold(true);
    title->setFont(titleFont);
    titleRow->addWidget(title, 1);
    plateLabel_ = new QLabel(QStringLiteral("Plateau: ") + fixed(arguments_.workAreaMm.width(), 1) +
                             QStringLiteral(" x ") + fixed(arguments_.workAreaMm.height(), 1) +
                             QStringLiteral(" mm | Epaisseur: ") +
                             fixed(arguments_.plateThicknessMm, 1) + QStringLiteral(" mm"));
    titleRow->addWidget(plateLabel_);
    resetButton_ = new QPushButton(QStringLiteral("Reset vue"));
    connect(resetButton_, &QPushButton::clicked, this, [this] { resetView(); });
    titleRow->addWidget(resetButton_);
    closeButton_ = new QToolButton;
    closeButton_->setIcon(materialIcon(QStringLiteral("close")));
    closeButton_->setToolTip(QStringLiteral("Fermer"));
    connect(closeButton_, &QToolButton::clicked, this, &QDialog::reject);
    titleRow->addWidget(closeButton_);
    layout->addLayout(titleRow);

    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);

    auto* controls = new QHBoxLayout;
    playButton_ = new QToolButton;
    connect(playButton_, &QToolButton::clicked, this, [this] { togglePlaying(); });
    controls->addWidget(playButton_);
    controls->addWidget(new QLabel(QStringLiteral("Vitesse simulation")));
    speedSlider_ = new QSlider(Qt::Horizontal);
    // One slider step is one speed step: 79 steps from the lowest speed.
    speedSlider_->setRange(static_cast<int>(kMinSpeedMmPerS / kSpeedStepMmPerS),
                           static_cast<int>(kMaxSpeedMmPerS / kSpeedStepMmPerS));
    speedSlider_->setPageStep(1);
    speedSlider_->setMinimumWidth(220);
    // Connected only after setRange(), which lifts the slider's initial 0 to 1 and emits
    // valueChanged. Connected earlier, that signal would replace the initial 550 mm/s with 50 and
    // refresh before a simulation exists.
    connect(speedSlider_, &QSlider::valueChanged, this,
            [this](int value) { setSpeed(value * kSpeedStepMmPerS); });
    controls->addWidget(speedSlider_);
    speedLabel_ = new QLabel;
    controls->addWidget(speedLabel_);
    controls->addSpacing(16);
    lengthLabel_ = new QLabel;
    controls->addWidget(lengthLabel_);
    controls->addSpacing(16);
    zLabel_ = new QLabel;
    QFont zFont = zLabel_->font();
    zFont.setWeight(QFont::DemiBold);
    zLabel_->setFont(zFont);
    controls->addWidget(zLabel_);
    controls->addSpacing(16);
    tabNote_ = new QLabel(QStringLiteral("Onglets: visibles sur toutes les passes"));
    tabNote_->setStyleSheet(QStringLiteral("color: #DC2626; font-weight: bold;"));
    controls->addWidget(tabNote_);
    controls->addStretch(1);
    layout->addLayout(controls);

    canvas_ = new Workspace3DCanvas;
    canvas_->onDrag = [this](QPointF delta) { rotateByDrag(delta); };
    canvas_->onWheel = [this](double scrollDeltaY) { zoomByWheel(scrollDeltaY); };
    layout->addWidget(canvas_, 1);

    auto* legend = new QLabel(
        QStringLiteral("Drag: rotation | Molette: zoom | Bleu: G1 | Violet: G0 | Rouge: formes "
                       "laser / onglets | Orange: fraise en simulation"));
    legend->setStyleSheet(
        QStringLiteral("background-color: rgba(229, 231, 235, 89); padding: 6px 10px;"));
    layout->addWidget(legend);
}

void Workspace3DViewerDialog::setArguments(Workspace3DViewerArguments arguments) {
    // Decided before the move below replaces the old arguments. The preview lists are compared by
    // pointer, so another list with equal contents also rebuilds and sends the tool back to the
    // start.
    const bool rebuild = arguments.previews != arguments_.previews ||
                         arguments.gcodeOriginMm != arguments_.gcodeOriginMm;
    arguments_ = std::move(arguments);
    outlines_ =
        std::make_shared<const std::vector<ShapeOutline3D>>(shapeOutlines3D(arguments_.shapes));
    if (rebuild) {
        rebuildSimulationData();
    } else {
        refresh();
    }
}

// A null preview list counts as an empty one. Distance and pose go back to the start, while
// camera, speed and the playing flag are kept.
void Workspace3DViewerDialog::rebuildSimulationData() {
    static const std::vector<ToolpathPreviewContour> kNoPreviews;
    auto simulation = std::make_shared<const ToolpathSimulation>(
        ToolpathSimulation::build(arguments_.previews ? *arguments_.previews : kNoPreviews,
                                  arguments_.shapes, arguments_.gcodeOriginMm));
    state_.simulation = std::move(simulation);
    state_.simulationDistanceMm = 0;
    state_.pose = state_.simulation->poseAtDistance(0);
    refresh();
}

void Workspace3DViewerDialog::startSimulationTimer() {
    if (timer_) {
        timer_->stop();
    } else {
        timer_ = new QTimer(this);
        timer_->setTimerType(Qt::PreciseTimer);
        connect(timer_, &QTimer::timeout, this, [this] { onSimulationTick(); });
    }
    // Gives the first tick a time to measure from.
    lastTickUs_ = clock_();
    timer_->start(kTickMs);
}

void Workspace3DViewerDialog::onSimulationTick() {
    const qint64 now = clock_();
    const std::optional<qint64> previous = lastTickUs_;
    // Stored before the early returns, so time spent paused is never counted: after a 10 s pause
    // the tool goes on by one tick's distance, not by 5500 mm at 550 mm/s.
    lastTickUs_ = now;
    const ToolpathSimulation& simulation = *state_.simulation;
    // Written as a negated comparison so that a NaN length is refused too; a length near zero
    // would make the fmod() below meaningless.
    if (!previous || !state_.playing || !(simulation.totalLengthMm() > 0.000001) ||
        simulation.segments().empty()) {
        return;
    }
    const double dt = static_cast<double>(now - *previous) / 1000000.0;
    if (!(dt > 0)) {
        return;
    }
    // Uses the measured time, not the nominal interval, so late ticks do not slow the tool: 16 ms
    // at 550 mm/s gives 8.8 mm, 32 ms gives 17.6 mm.
    state_.simulationDistanceMm += state_.speedMmPerS * dt;
    if (state_.simulationDistanceMm >= simulation.totalLengthMm()) {
        // The remainder copes with a step longer than the whole path: on a 100 mm path, 645 mm
        // becomes 45 mm. Landing exactly on the end gives 0.
        state_.simulationDistanceMm =
            std::fmod(state_.simulationDistanceMm, simulation.totalLengthMm());
    }
    state_.pose = simulation.poseAtDistance(state_.simulationDistanceMm);
    refresh();
}

void Workspace3DViewerDialog::resetView() {
    state_.camera = Workspace3DCamera{};
    refresh();
}

void Workspace3DViewerDialog::togglePlaying() {
    // The button is disabled without segments, but this method is public and can be called
    // directly.
    if (state_.simulation->segments().empty()) {
        return;
    }
    state_.playing = !state_.playing;
    refresh();
}

void Workspace3DViewerDialog::setSpeed(double speedMmPerS) {
    state_.speedMmPerS = std::clamp(speedMmPerS, kMinSpeedMmPerS, kMaxSpeedMmPerS);
    refresh();
}

void Workspace3DViewerDialog::rotateByDrag(QPointF delta) {
    Workspace3DCamera& camera = state_.camera;
    camera.yawRad += delta.x() * kDragRadPerPx;
    // Only the pitch is bounded; the yaw may turn without end. From the initial 0.75 rad, a drag
    // of 100 px down would give 1.55 and is held at 1.45.
    camera.pitchRad = std::clamp(camera.pitchRad + delta.y() * kDragRadPerPx,
                                 Workspace3DCamera::kMinPitchRad, Workspace3DCamera::kMaxPitchRad);
    refresh();
}

void Workspace3DViewerDialog::zoomByWheel(double scrollDeltaY) {
    Workspace3DCamera& camera = state_.camera;
    // Only the sign of the delta matters, so a large scroll event is still one step. The steps
    // multiply and are not exact inverses: one out and one in leave 0.92 * 1.08 = 0.9936 of the
    // zoom.
    camera.zoom = std::clamp(camera.zoom * (scrollDeltaY > 0 ? kZoomOutPerStep : kZoomInPerStep),
                             Workspace3DCamera::kMinZoom, Workspace3DCamera::kMaxZoom);
    refresh();
}

void Workspace3DViewerDialog::refresh() {
    const ToolpathSimulation& simulation = *state_.simulation;
    const bool hasPath = !simulation.segments().empty();
    playButton_->setEnabled(hasPath);
    playButton_->setIcon(
        materialIcon(state_.playing ? QStringLiteral("pause") : QStringLiteral("play_arrow")));
    playButton_->setToolTip(state_.playing ? QStringLiteral("Pause") : QStringLiteral("Lecture"));
    const QString speed = speedText(state_.speedMmPerS);
    speedLabel_->setText(speed);
    {
        // Without the blocker the slider would call setSpeed() with its rounded value: a speed of
        // 575 mm/s shows as step 12 and would be overwritten with 600.
        const QSignalBlocker quiet(speedSlider_);
        speedSlider_->setValue(
            static_cast<int>(std::lround(state_.speedMmPerS / kSpeedStepMmPerS)));
    }
    speedSlider_->setToolTip(speed);
    lengthLabel_->setText(QStringLiteral("Longueur: ") +
                          (hasPath ? fixed(simulation.totalLengthMm(), 1) + QStringLiteral(" mm")
                                   : QStringLiteral("Aucune trajectoire")));
    zLabel_->setText(
        QStringLiteral("Z (temps reel): ") +
        (state_.pose ? fixed(state_.pose->zMm, 3) + QStringLiteral(" mm") : QStringLiteral("--")));
    tabNote_->setVisible(simulation.hasTabSegments());
    // A new painter is built on every call, but the lists are shared by pointer, and setPainter()
    // decides whether anything has to be repainted.
    canvas_->setPainter(Workspace3DPainter({.shapes = outlines_,
                                            .previews = arguments_.previews,
                                            .simulation = state_.simulation,
                                            .pose = state_.pose,
                                            .workAreaMm = arguments_.workAreaMm,
                                            .plateThicknessMm = arguments_.plateThicknessMm,
                                            .camera = state_.camera}));
}

}  // namespace quarv
