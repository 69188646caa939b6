#pragma once

#include <QPointF>
#include <QSizeF>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "document/undo_history.h"
#include "page/canvas_pointer.h"
#include "page/canvas_selection.h"
#include "page/gestures/canvas_gesture.h"
#include "page/gestures/editing_states.h"
#include "page/page_context.h"
#include "ui/board_canvas.h"

namespace quarv {

// The canvas's pointer input: the gestures, registered once in the order in
// which a press is offered to them, and what every gesture shares (the
// pointer, the dead zone, touch and pinch, the end of a gesture). A new
// gesture is one unit under page/gestures/ and one line in the constructor.
class CanvasTools : public GestureHost {
  public:
    // What the tools ask of the page beyond the common context.
    struct Hooks {
        // The toolpath preview hides during shape gestures and comes back
        // after them.
        std::function<void()> rebuildToolpathsPreview;
        // A primary press on another plateau activates it first.
        std::function<void(const PlateauPtr&)> activatePlateau;
        // The tool-centre paths of one shape alone (the tab editor's target).
        std::function<ToolpathContours(const ShapeItem&)> toolpathsForShape;
        // The message bar: one message alone for a while, and its early end.
        std::function<int(const QString& text, int displayMs)> showOnlyMessage;
        std::function<void(int handle)> closeMessage;
    };

    CanvasTools(PageContext& page, Hooks hooks);
    ~CanvasTools();

    PageContext& page() const override { return page_; }
    EditorController& controller() const override { return page_.controller; }
    CanvasSelection& selection() override { return selection_; }
    const CanvasSelection& selection() const { return selection_; }
    const CanvasPointer& pointer() const override { return pointer_; }
    QPointF toWorld(QPointF canvasPx) const override;

    // Whether Control (or Meta) is held; tests may force it.
    bool isPrimaryShortcutPressed() const override;
    void setPrimaryShortcutOverride(std::optional<bool> pressed) { shortcutOverride_ = pressed; }

    // The gesture that runs, if any.
    DragMode dragMode() const;
    // A gesture that changes shapes runs: the toolpath preview hides.
    bool isShapeGesture() const;
    // The registered unit of that type.
    template <class Gesture>
    Gesture& gesture() const {
        for (const auto& g : gestures_) {
            if (auto* found = dynamic_cast<Gesture*>(g.get())) {
                return *found;
            }
        }
        std::abort();
    }

    // The state of the persistent modes, owned by their gestures.
    PointEditingState& pointEditing() override;
    TabEditingState& tabEditing() override;
    ToolpathContours toolpathsForShape(const ShapeItem& shape) const override;
    int showOnlyMessage(const QString& text, int displayMs) override;
    void closeMessage(int handle) override;
    QSizeF canvasSizePx;

    void pointerDown(const CanvasPointerEvent& event);
    void pointerMove(const CanvasPointerEvent& event);
    void pointerUp(const CanvasPointerEvent& event);
    void pointerCancel(const CanvasPointerEvent& event);
    void pointerHover(const CanvasPointerEvent& event);
    void pointerLeave();
    void scroll(QPointF positionPx, double deltaY);
    void scaleStart(QPointF focalPx, int pointerCount);
    void scaleUpdate(QPointF focalPx, double scale, int pointerCount);
    void scaleEnd();

    // Ends every transient state of the tools (plateau change, new or loaded
    // document); the running gesture itself stays.
    void resetTransientState();
    // The follow-up of every document change: the modes drop what no longer
    // fits the selection.
    void documentChanged();
    // What the tools draw over the board.
    CanvasOverlay overlay() const;

  private:
    template <class Gesture>
    void add() {
        gestures_.push_back(std::make_unique<Gesture>(*this));
    }
    void press(const CanvasPointerEvent& event);
    void cancelDragForTouchTransform();
    void endGesture();
    void resetDragState();
    void clearHover();

    PageContext& page_;
    Hooks hooks_;
    CanvasSelection selection_;
    std::vector<std::unique_ptr<CanvasGesture>> gestures_;
    CanvasGesture* active_ = nullptr;
    CanvasPointer pointer_;
    std::set<int> activeTouchPointers_;
    bool touchTransformActive_ = false;
    double pinchStartPpm_ = 1;
    QPointF pinchAnchorMm_;
    std::optional<bool> shortcutOverride_;
};

}  // namespace quarv
