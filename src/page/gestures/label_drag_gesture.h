#pragma once

#include <QRectF>
#include <optional>

#include "page/gestures/canvas_gesture.h"

namespace quarv {

// A press on a shape's name or depth label selects the shape and drags the
// label; a line links the label to the shape meanwhile. The whole drag is
// one undo step; labels never snap to the grid.
class LabelDragGesture : public CanvasGesture {
  public:
    using CanvasGesture::CanvasGesture;

    enum class AnnotationKind { name, depth };
    struct AnnotationHit {
        ShapePtr shape;
        AnnotationKind kind;
        QRectF rectMm;
    };

    DragMode mode() const override { return DragMode::moveAnnotation; }
    Press press(const GesturePress& press) override;
    void move(const GestureMotion& motion) override;
    void reset() override;
    bool holdsState() const override { return annotationShape_ || state_.holdsDrag(); }
    void paint(CanvasOverlay& overlay) const override { state_.paint(overlay); }

    // The label's box in world millimetres, as the painter draws it; empty
    // for an empty text (never hit).
    QRectF annotationRectWorld(const ShapeItem& shape, AnnotationKind kind) const;
    // The topmost shown label under the point (depth before name).
    std::optional<AnnotationHit> hitTestAnnotation(QPointF p) const;

  private:
    void updateCenters();

    ShapePtr annotationShape_;
    std::optional<AnnotationKind> annotationKind_;
    LabelDragState state_;
};

}  // namespace quarv
