#pragma once

#include <QPointF>
#include <optional>
#include <vector>

#include "page/gestures/canvas_gesture.h"

namespace quarv {

// Contour-tab editing of the one selected profiled shape: a click on an
// existing tab removes it, a click near the shape's toolpath adds a tab at
// the nearest toolpath point; a click farther from both goes on as an
// ordinary press. The mode persists between clicks; each click is one undo
// step, recorded by the page's follow-up work.
class TabEditGesture : public CanvasGesture {
  public:
    using CanvasGesture::CanvasGesture;

    // An existing tab, or a proposed point on the toolpath (no index).
    struct TabHit {
        QPointF positionMm;
        std::optional<int> tabIndex;
    };

    DragMode mode() const override { return DragMode::none; }
    Press press(const GesturePress& press) override;
    bool hover(QPointF canvasPx) override;
    void documentChanged() override;
    void paint(CanvasOverlay& overlay) const override;

    TabEditingState& state() { return state_; }
    const TabEditingState& state() const { return state_; }

    // Exactly one shape is selected, machined, not by a laser, and cut along
    // its contour (inside or outside).
    bool isContourTabEditingAvailable() const;
    ShapePtr selectedContourTabShape() const;
    std::vector<QPointF> selectedContourTabPointsMm() const;
    // The inspector's switch: on only while available; on ends point editing.
    void setContourTabEditMode(bool on);

    std::optional<TabHit> hitTestContourTab(const ShapeItem& shape, QPointF p) const;
    static QPointF closestPointOnSegment(QPointF p, QPointF a, QPointF b);
    // True when the press was taken.
    bool handleContourTabPrimaryClick(QPointF canvasPx, QPointF worldMm);

  private:
    void updateContourTabHover(QPointF canvasPx);
    void setContourTabHover(std::optional<QPointF> positionMm, std::optional<int> index);

    TabEditingState state_;
};

}  // namespace quarv
