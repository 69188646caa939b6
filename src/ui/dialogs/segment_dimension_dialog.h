#pragma once

#include <QColor>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <functional>
#include <optional>
#include <vector>

#include "utils/segment_dimension.h"

namespace quarv {

// Draws an outline with numbered points, its selected segment and that
// segment's length, framed whole in the canvas (no zoom or pan).
struct SegmentDimensionPainter {
    std::vector<QPointF> points;  // millimetres
    bool closed = true;
    int selected = 0;
    QColor accent;

    static constexpr double kHitDistancePx = 16;
    // Above this many points only the selected segment's ends are numbered.
    static constexpr int kNumberedPointsMax = 24;

    std::vector<QPointF> screenPoints(QSizeF size) const;
    // The segment nearest to a canvas position, closer than 16 px; of two
    // at the same distance the lower index.
    std::optional<int> hitSegment(QPointF position, QSizeF size) const;
    void paint(QPainter& painter, QSizeF size) const;
};

// Gives one segment of a closed outline an exact length, or makes it
// horizontal or vertical, by moving its end point; the start and every
// other point stay. Keeps its own undo and redo, checks the outline after
// every change with the caller's validator, and hands back the whole new
// point list, or nothing when cancelled or unchanged. French only.
class SegmentDimensionDialog : public QDialog {
    Q_OBJECT

  public:
    using Validator = std::function<std::optional<QString>(const std::vector<QPointF>&)>;

    SegmentDimensionDialog(std::vector<QPointF> points, bool closed, int initialSegment,
                           Validator validator, std::function<void(bool)> onChanged,
                           QWidget* parent = nullptr);

    // The new points once applied with a change; nothing otherwise.
    const std::optional<std::vector<QPointF>>& resultPoints() const { return result_; }

    const std::vector<QPointF>& points() const { return points_; }
    int selected() const { return selected_; }
    bool edited() const { return edited_; }
    bool changed() const;
    QString message() const { return error_.value_or(QString()); }
    SegmentDimensionPainter painter() const;

    // The operations behind the controls.
    void selectSegment(int index);
    void change(SegmentDirection direction);
    void history(bool redo);
    void apply();

    // Test access.
    QComboBox* segmentChoice() const { return segment_; }
    QLineEdit* lengthField() const { return length_; }
    QPushButton* setLengthButton() const { return setLength_; }
    QPushButton* horizontalButton() const { return horizontal_; }
    QPushButton* verticalButton() const { return vertical_; }
    QLabel* statusLabel() const { return status_; }
    QToolButton* undoButton() const { return undo_; }
    QToolButton* redoButton() const { return redo_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* applyButton() const { return apply_; }
    QWidget* drawing() const { return drawing_; }

  private:
    int next() const { return (selected_ + 1) % static_cast<int>(points_.size()); }
    void sync();
    void refresh();

    const std::vector<QPointF> input_;
    bool closed_;
    Validator validator_;
    std::function<void(bool)> onChanged_;
    std::vector<QPointF> points_;
    int selected_ = 0;
    bool edited_ = false;
    std::optional<QString> error_;
    std::vector<std::vector<QPointF>> undoStack_;
    std::vector<std::vector<QPointF>> redoStack_;
    std::optional<std::vector<QPointF>> result_;

    QWidget* drawing_ = nullptr;
    QComboBox* segment_ = nullptr;
    QLineEdit* length_ = nullptr;
    QPushButton* setLength_ = nullptr;
    QPushButton* horizontal_ = nullptr;
    QPushButton* vertical_ = nullptr;
    QLabel* status_ = nullptr;
    QToolButton* undo_ = nullptr;
    QToolButton* redo_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* apply_ = nullptr;
};

}  // namespace quarv
