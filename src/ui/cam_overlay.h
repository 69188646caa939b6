#pragma once

#include <QLabel>
#include <QPointF>
#include <QPushButton>
#include <QWidget>
#include <functional>

namespace quarv {

// The status box at the bottom left of the canvas: the zoom and pan of the
// view and a button that fits the view again.
class CamOverlay : public QWidget {
    Q_OBJECT

  public:
    explicit CamOverlay(QWidget* parent = nullptr);

    void setView(double ppm, QPointF pan);
    void setOnResetView(std::function<void()> onResetView);

    QString statusText() const { return status_->text(); }
    QPushButton* resetButton() const { return reset_; }

    static QString formatStatus(double ppm, QPointF pan);

  private:
    QLabel* status_;
    QPushButton* reset_;
    std::function<void()> onResetView_;
};

}  // namespace quarv
