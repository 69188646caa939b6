#pragma once

#include <QIcon>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

class QPainter;

namespace quarv {

// The turning arc that says "working": three quarters of a circle, turned a
// twelfth of a turn further at each frame.
void paintBusyArc(QPainter& painter, const QRectF& box, int frame, const QColor& color);

// A progress indicator standing alone, for an area that waits for something
// (a camera being opened). It turns while it is shown.
class BusyIndicator : public QWidget {
  public:
    explicit BusyIndicator(int diameter = 32, QWidget* parent = nullptr);

    bool turning() const { return timer_.isActive(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    QTimer timer_;
    int frame_ = 0;
};

// A push button whose icon becomes a small turning progress indicator while
// the work it stands for runs; its own icon comes back afterwards. Work run
// on the user-interface thread holds the event loop, so the button repaints
// at once when it turns busy: the indicator then shows for the whole run.
// The button keeps room for an icon, so that it keeps its size either way.
class BusyButton : public QPushButton {
  public:
    explicit BusyButton(const QString& text, QWidget* parent = nullptr);

    void setBusy(bool busy);
    bool isBusy() const { return busy_; }

    QSize sizeHint() const override;

  private:
    QSize withIconRoom(QSize size) const;
    void showFrame();

    QTimer timer_;
    QIcon idleIcon_;
    int frame_ = 0;
    bool busy_ = false;
};

}  // namespace quarv
