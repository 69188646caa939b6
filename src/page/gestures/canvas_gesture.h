#pragma once

#include <QPointF>

#include "cam/toolpath_contours.h"
#include "document/editor_controller.h"
#include "document/undo_history.h"
#include "page/canvas_pointer.h"
#include "page/canvas_selection.h"
#include "page/gestures/editing_states.h"
#include "page/page_context.h"
#include "ui/board_canvas.h"

namespace quarv {

// What a gesture may use of the canvas tools: the page's context, the
// shared pointer, the selection queries, the state of the persistent modes
// that other gestures consult, the toolpaths of a shape and the message bar.
// The canvas tools implement it.
class GestureHost {
  public:
    virtual PageContext& page() const = 0;
    virtual EditorController& controller() const = 0;
    virtual CanvasSelection& selection() = 0;
    virtual const CanvasPointer& pointer() const = 0;
    virtual QPointF toWorld(QPointF canvasPx) const = 0;
    virtual bool isPrimaryShortcutPressed() const = 0;
    virtual PointEditingState& pointEditing() = 0;
    virtual TabEditingState& tabEditing() = 0;
    // The tool-centre paths of one shape alone, as the G-code follows them.
    virtual ToolpathContours toolpathsForShape(const ShapeItem& shape) const = 0;
    // Removes every message of the message bar and shows `text` for
    // `displayMs`; the handle closes that message early.
    virtual int showOnlyMessage(const QString& text, int displayMs) = 0;
    // Closes the message of `handle` if it is still there.
    virtual void closeMessage(int handle) = 0;

  protected:
    ~GestureHost() = default;
};

// A press as the gestures are offered it, in registration order.
struct GesturePress {
    CanvasPointerEvent event;
    // Control (or Meta) is held: the press adds to the selection.
    bool additive = false;
    // On a resize handle of the one selected shape, outside point and tab
    // editing: even with Control the press is a plain one.
    bool onResizeHandle = false;

    bool primary() const { return event.buttons == kPrimaryButton; }
    static constexpr int kPrimaryButton = 1;
    static constexpr int kSecondaryButton = 2;
    static constexpr int kMiddleButton = 4;
};

// A move of the pointer while a gesture runs.
struct GestureMotion {
    QPointF worldMm;      // where the pointer is now
    QPointF worldDelta;   // since the last move, in millimetres
    QPointF canvasDelta;  // since the last move, in canvas pixels
};

// One gesture of the canvas (moving shapes, panning, measuring...). The
// dispatcher offers each press to the registered gestures in turn; the first
// that takes it runs until the release or a cancel. A gesture keeps its own
// state and reaches the page through its host, the canvas tools.
class CanvasGesture {
  public:
    enum class Press {
        ignored,  // not this gesture's press: offer it to the next
        handled,  // a click: done at once, nothing runs
        started,  // this gesture runs until the release
    };

    explicit CanvasGesture(GestureHost& host) : host_(host) {}
    virtual ~CanvasGesture() = default;
    CanvasGesture(const CanvasGesture&) = delete;
    CanvasGesture& operator=(const CanvasGesture&) = delete;

    virtual DragMode mode() const = 0;
    virtual Press press(const GesturePress& press) = 0;
    virtual void move(const GestureMotion&) {}
    // The button went up while this gesture ran; the history transaction is
    // closed and every gesture reset after it.
    virtual void release(QPointF) {}
    // Forgets the gesture's state (after every release and on cancel).
    virtual void reset() {}
    // The gesture holds something to undo or to draw, running or not.
    virtual bool holdsState() const { return false; }
    // The gesture changes shapes while it runs (the toolpath preview hides).
    virtual bool editsShapes() const { return false; }
    // The pointer hovers the canvas with no button down; true when this
    // gesture's mode took the hover.
    virtual bool hover(QPointF) { return false; }
    // After every change notification of the document.
    virtual void documentChanged() {}
    virtual void paint(CanvasOverlay&) const {}

  protected:
    GestureHost& tools() const { return host_; }

  private:
    GestureHost& host_;
};

}  // namespace quarv
