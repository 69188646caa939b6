#pragma once

#include <QLabel>
#include <QQueue>
#include <QTimer>

namespace quarv {

// The transient message bar at the bottom of the window: each message shows
// for four seconds; messages that arrive meanwhile wait their turn.
class SnackBar : public QLabel {
    Q_OBJECT

  public:
    explicit SnackBar(QWidget* parent = nullptr, int displayMs = kDisplayMs);

    void showMessage(const QString& text);
    // The message on screen, empty when the bar is hidden.
    QString currentMessage() const;
    int pendingCount() const { return static_cast<int>(queue_.size()); }

    static constexpr int kDisplayMs = 4000;

  private:
    void showNext();

    QQueue<QString> queue_;
    QTimer timer_;
};

}  // namespace quarv
