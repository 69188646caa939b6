#pragma once

#include <QColor>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "foam/foam_outline_draft.h"
#include "shapes/shape_item.h"

namespace quarv {

// What the outline editor edits and shows, fixed for its whole life.
struct FoamOutlineEditorArguments {
    FoamStock stock;
    QSizeF sizeMm;
    ShapeList shapes;  // drawn behind the outline, never changed
    QString plateauName;
    double gridStepMm = 10;
    bool snapToGrid = false;
};

// Draws the outline editor's canvas: the outline over the plateau's shapes,
// then the insertion handles and the vertices in screen pixels.
struct FoamOutlinePainter {
    std::vector<QPointF> points;
    ShapeList shapes;
    QPointF pan;
    double scale = 1;
    std::optional<int> selected;
    QColor accent;
    bool error = false;

    // Segments shorter than this on screen get no insertion handle.
    static constexpr double kHandleSegmentPx = 32;

    void paint(QPainter& painter, QSizeF size) const;
};

// The full-window editor of a plateau's foam outline: drag the vertices,
// insert a point on a segment through its "+" handle, delete a point, give
// a segment an exact length through the segment dimension dialog, with an
// undo and redo of its own, zoom, pan and optional grid snapping. It returns
// the new outline on "Appliquer la forme" when it changed and is valid.
// French only.
class FoamOutlineEditor : public QDialog {
    Q_OBJECT

  public:
    // Runs the segment dimension dialog: the new points, or nothing.
    using DimensionDialog = std::function<std::optional<std::vector<QPointF>>(
        const std::vector<QPointF>& points, int initialSegment,
        const std::function<std::optional<QString>(const std::vector<QPointF>&)>& validator)>;

    static constexpr double kMinScale = 0.005;
    static constexpr double kMaxScale = 100;
    static constexpr double kVertexPickPx = 13;
    static constexpr double kHandlePickPx = 10;

    explicit FoamOutlineEditor(const FoamOutlineEditorArguments& arguments,
                               QWidget* parent = nullptr);
    ~FoamOutlineEditor() override;

    void setDimensionDialog(DimensionDialog dialog) { dimensionDialog_ = std::move(dialog); }
    const std::optional<FoamOutlineResult>& outlineResult() const { return result_; }

    const FoamOutlineDraft& draft() const { return *draft_; }
    double scale() const { return scale_; }
    QPointF pan() const { return pan_; }
    std::optional<int> selected() const { return selected_; }
    bool snap() const { return snap_; }
    bool gestureUnderWay() const { return activePointer_.has_value(); }
    QString message() const { return error_.value_or(QString()); }

    QPointF toWorld(QPointF canvasPoint) const { return (canvasPoint - pan_) / scale_; }
    QPointF toScreen(QPointF worldPoint) const { return worldPoint * scale_ + pan_; }

    // The operations behind the canvas and the controls.
    void fit(QSizeF canvasSize);
    void zoom(QPointF focal, double factor);
    // `pointer` owns the gesture it starts; `primaryOnly` is the primary
    // button pressed alone.
    void pointerDown(int pointer, QPointF position, bool primaryOnly);
    void pointerMove(int pointer, QPointF position);
    void pointerEnd(int pointer);
    void wheel(QPointF position, double deltaY);
    void removeSelected();
    void history(bool redo);
    void dimension();
    void applyShape();
    // "Annuler": closes with nothing, at once.
    void cancel();
    // Escape and the window's own close: with the outline changed, asks
    // before the work is dropped; the default answer keeps it.
    void reject() override;

    // Test access.
    QWidget* canvas() const { return canvas_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* summaryLabel() const { return summary_; }
    QLabel* statusLabel() const { return status_; }
    QPushButton* dimensionButton() const { return dimension_; }
    QToolButton* undoButton() const { return undo_; }
    QToolButton* redoButton() const { return redo_; }
    QPushButton* removeButton() const { return remove_; }
    QToolButton* zoomOutButton() const { return zoomOut_; }
    QToolButton* zoomInButton() const { return zoomIn_; }
    QToolButton* centerButton() const { return center_; }
    QPushButton* snapChip() const { return snapChip_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* applyButton() const { return apply_; }
    FoamOutlinePainter painter() const;

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    friend class FoamOutlineCanvas;
    void canvasResized(QSizeF size);
    void takeFocus();
    void refresh();

    FoamOutlineEditorArguments arguments_;
    std::unique_ptr<FoamOutlineDraft> draft_;
    DimensionDialog dimensionDialog_;
    bool snap_ = false;
    std::optional<QSizeF> canvasSize_;
    double scale_ = 1;
    QPointF pan_;
    QPointF lastPointer_;
    QPointF grab_;
    std::optional<int> activePointer_;
    std::optional<int> selected_;
    bool dragging_ = false;
    std::optional<QString> error_;
    std::optional<FoamOutlineResult> result_;

    QLabel* title_ = nullptr;
    QWidget* canvas_ = nullptr;
    QLabel* summary_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* dimension_ = nullptr;
    QToolButton* undo_ = nullptr;
    QToolButton* redo_ = nullptr;
    QPushButton* remove_ = nullptr;
    QToolButton* zoomOut_ = nullptr;
    QToolButton* zoomIn_ = nullptr;
    QToolButton* center_ = nullptr;
    QPushButton* snapChip_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* apply_ = nullptr;
};

}  // namespace quarv
