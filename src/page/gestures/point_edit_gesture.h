#pragma once

#include <QPointF>
#include <optional>
#include <vector>

#include "page/gestures/canvas_gesture.h"

namespace quarv {

class LineItem;
class PathItem;

// Point editing of the one selected path or line: a press picks a point and
// drags it (snapping to the points of other shapes, else to the grid), a
// press on a segment's midpoint marker inserts a point there (a line becomes
// a three-point path) and drags it; for paths, two sub-modes link two picked
// points by a segment or merge them. The modes persist between gestures;
// a drag, with its inserted point, is one undo step.
class PointEditGesture : public CanvasGesture {
  public:
    using CanvasGesture::CanvasGesture;

    // A segment midpoint marker under the pointer.
    struct SegmentHit {
        int insertIndex;   // where a new point goes
        int segmentIndex;  // the segment's first point
        QPointF midpointMm;
    };
    // A point of another shape that a dragged point snaps to.
    struct SnapCandidate {
        QPointF pointMm;
        double distanceMm;
    };

    DragMode mode() const override { return DragMode::editPoint; }
    Press press(const GesturePress& press) override;
    void move(const GestureMotion& motion) override;
    void release(QPointF releasePx) override;
    void reset() override { state_.endDrag(); }
    bool holdsState() const override { return state_.holdsDrag(); }
    bool editsShapes() const override { return true; }
    bool hover(QPointF canvasPx) override;
    void documentChanged() override;
    void paint(CanvasOverlay& overlay) const override { state_.paint(overlay); }

    PointEditingState& state() { return state_; }
    const PointEditingState& state() const { return state_; }

    // Exactly one shape is selected and it is a path or a line.
    bool canEditSelectedPoints() const;
    // Switches point editing; on only while a path or line can be edited.
    // On ends tab editing; off ends both point tools.
    void setEditPathPointsMode(bool on);
    // The inspector's switches of the two path tools and their picks.
    void setSegmentLinkMode(bool on);
    void clearSegmentLinkPick();
    void setPointMergeMode(bool on);
    void clearPointMergePick();
    // Ends point editing and every pick, hover and drag of it.
    void resetModes();

    // The point whose canvas position is within reach of `canvasPx`. Over
    // coincident points, repeated calls at one place step through them.
    std::optional<int> hitTestEditablePoint(QPointF canvasPx, const std::vector<QPointF>& points,
                                            const QString& shapeId);
    std::optional<SegmentHit> hitTestSegmentMidpoint(QPointF canvasPx, bool closed,
                                                     const std::vector<QPointF>& points) const;
    // Replaces the line by an open path a, q, b with the same id, selected;
    // null when the line is not among the active shapes.
    std::shared_ptr<PathItem> convertLineToPathWithInsertedPoint(
        const std::shared_ptr<LineItem>& line, QPointF q);
    // The snap reach of a dragged point: 10 px, kept within 0.5..3 mm.
    double pointSnapToleranceMm() const;
    std::optional<SnapCandidate> nearestOtherEntityPoint(QPointF p, const ShapeItem& edited,
                                                         double tolerance) const;

  private:
    // The one selected path or line, else null.
    ShapePtr editedShape() const;
    void switchTool(bool on, bool& tool, std::optional<int>& pick, bool& otherTool,
                    std::optional<int>& otherPick);
    Press pressPoint(const ShapePtr& shape, QPointF canvasPx);
    Press startDrag(int index);
    void handlePathSegmentPointClick(PathItem& path, int index);
    void handlePathPointMergeClick(PathItem& path, int index);
    void setPointSnapTarget(std::optional<QPointF> target);
    void setHover(std::optional<int> point, std::optional<int> segment);
    void setPoint(int index, QPointF target);

    PointEditingState state_;
    // The coincident-point cycle of the last hit test.
    std::vector<int> pointHitCandidates_;
    int pointHitCycle_ = 0;
    std::optional<QPointF> pointHitScreenPx_;
    std::optional<QString> pointHitShapeId_;
};

}  // namespace quarv
