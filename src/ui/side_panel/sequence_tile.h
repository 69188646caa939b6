#pragma once

#include <QFrame>
#include <QLabel>
#include <QString>
#include <functional>

#include "ui/side_panel/panel_inputs.h"

namespace quarv {

// The grip at the end of a sequence tile; dragging starts only here.
class InspectorDragHandle : public QLabel {
    Q_OBJECT
  public:
    explicit InspectorDragHandle(QWidget* parent = nullptr);

    std::function<void()> onPress;
    std::function<void(QPoint globalPos)> onMove;
    std::function<void(QPoint globalPos)> onRelease;

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    bool pressed_ = false;
};

// One tile of the execution sequence: its number, title, kind and status,
// tool diameter and depth, and the drag handle.
class InspectorExecutionTile : public QFrame {
    Q_OBJECT
  public:
    explicit InspectorExecutionTile(QWidget* parent = nullptr);

    // Shows the tile at `index` (from 0) in the sequence.
    void setup(int index, const ExecutionTrajectoryTileData& data, bool english,
               std::function<void()> onTap);
    // Sizes the number's badge to hold any number of `digits` digits whole:
    // a disc up to two digits, a pill as wide as the number beyond, so that
    // every tile of one list has the same badge.
    void setNumberDigits(int digits);

    // The place and the shape of the tile shown.
    int index() const { return index_; }
    const QString& shapeId() const { return shapeId_; }

    QLabel* numberLabel() const { return number_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* subtitleLabel() const { return subtitle_; }
    InspectorDragHandle* handle() const { return handle_; }

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    QLabel* number_;
    QLabel* title_;
    QLabel* subtitle_;
    InspectorDragHandle* handle_;
    std::function<void()> onTap_;
    int index_ = -1;
    int numberDigits_ = 0;
    QString shapeId_;
};

}  // namespace quarv
