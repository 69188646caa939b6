#pragma once

#include <QPointF>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

#include "ui/board_painter.h"
#include "ui/board_scene_cache.h"
#include "ui/selection_handles.h"

namespace quarv {

// One pointer event as the canvas handlers see it: device kind, pointer id,
// the pressed buttons as a set (primary 1, secondary 2, middle 4) and the
// position in canvas pixels.
struct CanvasPointerEvent {
    bool touch = false;
    int pointerId = 0;
    int buttons = 0;
    QPointF positionPx;
};

// Where the canvas sends its input; the editor page implements it.
class CanvasHandler {
  public:
    virtual ~CanvasHandler() = default;
    virtual void onPointerDown(const CanvasPointerEvent& event) = 0;
    virtual void onPointerMove(const CanvasPointerEvent& event) = 0;
    virtual void onPointerUp(const CanvasPointerEvent& event) = 0;
    virtual void onPointerCancel(const CanvasPointerEvent& event) = 0;
    virtual void onPointerHover(const CanvasPointerEvent& event) = 0;
    virtual void onPointerLeave() = 0;
    // A wheel scroll at a canvas position; `deltaY` > 0 scrolls down.
    virtual void onScroll(QPointF positionPx, double deltaY) = 0;
    virtual void onScaleStart(QPointF focalPx, int pointerCount) = 0;
    virtual void onScaleUpdate(QPointF focalPx, double scale, int pointerCount) = 0;
    virtual void onScaleEnd() = 0;
    virtual void onCanvasResized(QSizeF sizePx) = 0;
    // A key pressed while the canvas has the focus, with the text it types;
    // true when it was used.
    virtual bool onKeyDown(int key, Qt::KeyboardModifiers modifiers,
                           const QString& typedText = QString()) = 0;
};

// The central drawing area: paints the board and the selection handles that
// the page hands it, and turns Qt's mouse, wheel and pinch events into the
// page's pointer handlers.
class BoardCanvas : public QWidget {
    Q_OBJECT

  public:
    explicit BoardCanvas(QWidget* parent = nullptr);

    void setHandler(CanvasHandler* handler) { handler_ = handler; }
    // Replaces what is drawn and repaints.
    void setFrame(BoardPaintInput board, std::optional<SelectionHandlesPainter> handles);

    const BoardPaintInput& board() const { return board_; }
    // The shapes of the frame, taken out of it for the next frame to follow:
    // a frame is set right after.
    ShapeList takeShapes() { return std::move(board_.shapes); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

  private:
    CanvasPointerEvent pointerEvent(QMouseEvent* event) const;

    CanvasHandler* handler_ = nullptr;
    BoardPaintInput board_;
    std::optional<SelectionHandlesPainter> handles_;
    // The scene kept between frames; while the view moves, frames show it
    // moved, and once the view has rested for the timer's interval the
    // exact scene is painted.
    BoardSceneCache scene_;
    QTimer viewSettle_;
    bool pinching_ = false;
    // A button is down on the canvas: a lost grab or focus cancels the gesture.
    bool pressed_ = false;
};

}  // namespace quarv
