/*
 * Shows the board and translates Qt input into calls on a handler, which may be absent. setFrame()
 * stores what to draw and paintEvent() draws it through the scene cache, with the handles on top.
 * While the view keeps changing, the cache may draw a lagging view; a timer then triggers an exact
 * repaint. Mouse, wheel, key and pinch events are converted to widget positions and plain values
 * before they reach the handler.
 */
#include "ui/board_canvas.h"

#include <QGestureEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPinchGesture>
#include <QWheelEvent>

namespace quarv {
namespace {

// Packs the buttons into bits: left and right held together give 1 | 2 = 3.
int buttonSet(Qt::MouseButtons buttons) {
    int set = 0;
    if (buttons & Qt::LeftButton)
        set |= 1;
    if (buttons & Qt::RightButton)
        set |= 2;
    if (buttons & Qt::MiddleButton)
        set |= 4;
    return set;
}

}  // namespace

BoardCanvas::BoardCanvas(QWidget* parent) : QWidget(parent) {
    // Without tracking, Qt sends move events only while a button is held, and onPointerHover()
    // would not be called.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // Qt no longer clears the background, so each paint must cover the whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    grabGesture(Qt::PinchGesture);
    viewSettle_.setSingleShot(true);
    viewSettle_.setInterval(120);
    connect(&viewSettle_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void BoardCanvas::setFrame(BoardPaintInput board, std::optional<SelectionHandlesPainter> handles) {
    if (board.ppm != board_.ppm || board.pan.x() != board_.pan.x() ||
        board.pan.y() != board_.pan.y()) {
        // Restarts the 120 ms wait at each pan or zoom change, so the exact repaint comes only
        // once the view has rested that long. Other changes to the board do not start it.
        viewSettle_.start();
    }
    board_ = std::move(board);
    handles_ = std::move(handles);
    update();
}

void BoardCanvas::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    scene_.paint(painter, board_, size(), devicePixelRatioF(),
                 viewSettle_.isActive() ? BoardSceneCache::Quality::viewMayLag
                                        : BoardSceneCache::Quality::exact);
    if (handles_) {
        handles_->paint(painter);
    }
}

void BoardCanvas::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (handler_) {
        handler_->onCanvasResized(QSizeF(size()));
    }
}

CanvasPointerEvent BoardCanvas::pointerEvent(QMouseEvent* event) const {
    CanvasPointerEvent e;
    e.touch = event->pointerType() == QPointingDevice::PointerType::Finger;
    e.pointerId =
        event->pointingDevice() ? static_cast<int>(event->pointingDevice()->systemId()) : 0;
    e.buttons = buttonSet(event->buttons());
    e.positionPx = event->position();
    return e;
}

void BoardCanvas::mousePressEvent(QMouseEvent* event) {
    pressed_ = true;
    if (handler_) {
        handler_->onPointerDown(pointerEvent(event));
    }
}

void BoardCanvas::mouseMoveEvent(QMouseEvent* event) {
    if (!handler_) {
        return;
    }
    const CanvasPointerEvent e = pointerEvent(event);
    if (e.buttons == 0) {
        handler_->onPointerHover(e);
    } else {
        handler_->onPointerMove(e);
    }
}

void BoardCanvas::mouseReleaseEvent(QMouseEvent* event) {
    // On release, buttons() holds only those still down, so a drag with two buttons stays pressed
    // until the last one is up. Updated before the handler runs, so a focus change it causes after
    // the last release is not taken for a cancel.
    pressed_ = event->buttons() != Qt::NoButton;
    if (handler_) {
        handler_->onPointerUp(pointerEvent(event));
    }
}

void BoardCanvas::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (handler_) {
        handler_->onPointerLeave();
    }
}

void BoardCanvas::wheelEvent(QWheelEvent* event) {
    if (handler_) {
        // Qt reports a wheel turned away from the user as a positive angle;
        // the handler takes a positive delta as scrolling down.
        handler_->onScroll(event->position(), -event->angleDelta().y());
    }
    // Accepted even without a handler, so the wheel does not scroll a parent widget.
    event->accept();
}

void BoardCanvas::keyPressEvent(QKeyEvent* event) {
    // Held keys repeat; only the first press counts.
    if (handler_ && !event->isAutoRepeat() &&
        handler_->onKeyDown(event->key(), event->modifiers(), event->text())) {
        event->accept();
        return;
    }
    // Repeats and keys the handler declines go on to Qt's default handling.
    QWidget::keyPressEvent(event);
}

bool BoardCanvas::event(QEvent* event) {
    // A release that will never come (the grab or the focus went elsewhere
    // in the middle of a drag) ends the gesture as a cancel.
    const QEvent::Type type = event->type();
    if (pressed_ &&
        (type == QEvent::UngrabMouse || type == QEvent::FocusOut || type == QEvent::TouchCancel)) {
        // Cleared first, so that several of these events in a row give one cancel only. The event
        // itself still goes on to the code below.
        pressed_ = false;
        if (handler_) {
            handler_->onPointerCancel(CanvasPointerEvent{});
        }
    }
    if (event->type() == QEvent::Gesture && handler_) {
        auto* gestureEvent = static_cast<QGestureEvent*>(event);
        if (auto* pinch = static_cast<QPinchGesture*>(gestureEvent->gesture(Qt::PinchGesture))) {
            const QPointF focal = mapFromGlobal(pinch->centerPoint());
            switch (pinch->state()) {
                case Qt::GestureStarted:
                    pinching_ = true;
                    handler_->onScaleStart(focal, 2);
                    break;
                case Qt::GestureUpdated:
                    // The factor is the total since the pinch began, not the change since the last
                    // update, so the handler must apply it to the scale at the start.
                    handler_->onScaleUpdate(focal, pinch->totalScaleFactor(), 2);
                    break;
                case Qt::GestureFinished:
                // A canceled pinch ends like a finished one, so each way out closes what
                // onScaleStart() opened.
                case Qt::GestureCanceled:
                    pinching_ = false;
                    handler_->onScaleEnd();
                    break;
                default:
                    break;
            }
            gestureEvent->accept(pinch);
            return true;
        }
    }
    return QWidget::event(event);
}

}  // namespace quarv
