#pragma once

#include <QDialog>
#include <QImage>
#include <QPointF>
#include <QSizeF>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "cam/toolpath_simulation.h"
#include "ui/workspace_3d_painter.h"

class QLabel;
class QPushButton;
class QSlider;
class QTimer;
class QToolButton;

namespace quarv {

// What the viewer shows: the active plateau's shapes, their toolpath
// previews, and the plateau's work area, thickness and G-code origin.
struct Workspace3DViewerArguments {
    ShapeList shapes;
    std::shared_ptr<const std::vector<ToolpathPreviewContour>> previews;
    QSizeF workAreaMm;
    double plateThicknessMm = 0;
    QPointF gcodeOriginMm;
};

// The state of an open viewer: the camera, the playback and the simulation.
struct Workspace3DViewerState {
    static constexpr double kInitialSpeedMmPerS = 550;

    Workspace3DCamera camera;
    bool playing = false;
    double speedMmPerS = kInitialSpeedMmPerS;
    std::shared_ptr<const ToolpathSimulation> simulation;  // never null once built
    double simulationDistanceMm = 0;
    std::optional<ToolPose> pose;
};

// The canvas of the viewer: paints one frame and turns drags and wheel steps
// into view changes for its owner.
class Workspace3DCanvas : public QWidget {
  public:
    explicit Workspace3DCanvas(QWidget* parent = nullptr);

    // Shows `painter`, repainting only when its frame differs from the shown one.
    void setPainter(Workspace3DPainter painter);
    const std::optional<Workspace3DPainter>& painter() const { return painter_; }

    // The pointer's movement since the previous move while a button is held.
    std::function<void(QPointF delta)> onDrag;
    // The wheel's vertical movement, positive when scrolling down (content
    // moving up), as the platform reports it in eighths of a degree.
    std::function<void(double scrollDeltaY)> onWheel;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    std::optional<Workspace3DPainter> painter_;
    // The frame without the tool, kept while only the tool moves.
    QImage scene_;
    std::optional<Workspace3DPainter> scenePainter_;
    std::optional<QPointF> lastDragPoint_;
};

// A modal window that plays the job in 3D over the plate: the slab, the
// shapes at the stock top and at their depth, the simulated cuts, tab
// crossings and rapids, and the tool moving along them. French only.
// Declares no signals or slots of its own, so it needs no meta-object.
class Workspace3DViewerDialog : public QDialog {
  public:
    static constexpr int kWidth = 1120;
    static constexpr int kHeight = 790;
    static constexpr int kTickMs = 16;
    static constexpr double kDragRadPerPx = 0.008;
    static constexpr double kZoomOutPerStep = 0.92;
    static constexpr double kZoomInPerStep = 1.08;
    static constexpr double kMinSpeedMmPerS = 50;
    static constexpr double kMaxSpeedMmPerS = 4000;
    static constexpr double kSpeedStepMmPerS = 50;

    // Microseconds on a steady clock.
    using Clock = std::function<qint64()>;

    explicit Workspace3DViewerDialog(Workspace3DViewerArguments arguments,
                                     QWidget* parent = nullptr, Clock clock = {});
    ~Workspace3DViewerDialog() override;

    // New arguments; the simulation is rebuilt when the preview list is
    // another list or the G-code origin moved.
    void setArguments(Workspace3DViewerArguments arguments);

    const Workspace3DViewerState& state() const { return state_; }

    void resetView();
    void togglePlaying();
    void setSpeed(double speedMmPerS);
    // Turns the view by a drag of `delta` pixels.
    void rotateByDrag(QPointF delta);
    // Zooms out for a positive scroll delta (scrolling down), in otherwise.
    void zoomByWheel(double scrollDeltaY);
    // One step of the animation timer: advances the tool by the speed times
    // the time since the previous step while playing, looping at the end.
    void onSimulationTick();

    QLabel* plateLabel() const { return plateLabel_; }
    QPushButton* resetButton() const { return resetButton_; }
    QToolButton* closeButton() const { return closeButton_; }
    QToolButton* playButton() const { return playButton_; }
    QSlider* speedSlider() const { return speedSlider_; }
    QLabel* speedLabel() const { return speedLabel_; }
    QLabel* lengthLabel() const { return lengthLabel_; }
    QLabel* zLabel() const { return zLabel_; }
    QLabel* tabNote() const { return tabNote_; }
    Workspace3DCanvas* canvas() const { return canvas_; }

  private:
    void buildLayout();
    void rebuildSimulationData();
    void startSimulationTimer();
    // Shows the state: texts, buttons and the canvas's frame.
    void refresh();

    Workspace3DViewerArguments arguments_;
    std::shared_ptr<const std::vector<ShapeOutline3D>> outlines_;
    Workspace3DViewerState state_;
    Clock clock_;
    QTimer* timer_ = nullptr;
    std::optional<qint64> lastTickUs_;

    QLabel* plateLabel_ = nullptr;
    QPushButton* resetButton_ = nullptr;
    QToolButton* closeButton_ = nullptr;
    QToolButton* playButton_ = nullptr;
    QSlider* speedSlider_ = nullptr;
    QLabel* speedLabel_ = nullptr;
    QLabel* lengthLabel_ = nullptr;
    QLabel* zLabel_ = nullptr;
    QLabel* tabNote_ = nullptr;
    Workspace3DCanvas* canvas_ = nullptr;
};

}  // namespace quarv
