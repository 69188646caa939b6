/*
 * Turns world positions into Qt mouse events sent straight to the page's canvas widget, so gesture
 * tests pass through its real event handling and can then check the shapes and undo steps.
 */
#pragma once

#include <QApplication>
#include <QMouseEvent>

#include "page/page_fixture.h"

namespace quarv {

// Drives the page's real canvas widget with Qt mouse events at world points.
struct CanvasMouseFixture : PageFixture {
    // Here button is the one that changed and buttons those held after the event, hence NoButton
    // for moves and an empty set on release.
    void send(QEvent::Type type, QPointF world, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QWidget* canvas = page->canvas();
        const QPointF local = px(world);
        QMouseEvent event(type, local, canvas->mapToGlobal(local), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(canvas, &event);
    }
    void mouseDown(QPointF world) {
        send(QEvent::MouseButtonPress, world, Qt::LeftButton, Qt::LeftButton);
    }
    void mouseDrag(QPointF world) { send(QEvent::MouseMove, world, Qt::NoButton, Qt::LeftButton); }
    void mouseUp(QPointF world) {
        send(QEvent::MouseButtonRelease, world, Qt::LeftButton, Qt::NoButton);
    }
    void mouseHover(QPointF world) { send(QEvent::MouseMove, world, Qt::NoButton, Qt::NoButton); }
    void mouseClick(QPointF world) {
        mouseDown(world);
        mouseUp(world);
    }
    void mouseDragFromTo(QPointF from, QPointF to) {
        mouseDown(from);
        // The halfway move gives the gesture an intermediate position before the final one.
        mouseDrag((from + to) / 2);
        mouseDrag(to);
        mouseUp(to);
    }

    std::size_t undoSteps() { return page->history().undoSnapshots().size(); }
    ShapePtr shapeWithId(const QString& id) {
        for (const ShapePtr& shape : controller().shapes()) {
            if (shape->id() == id) {
                return shape;
            }
        }
        // An unknown id gives nullptr.
        return nullptr;
    }
};

}  // namespace quarv
