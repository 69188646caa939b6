#pragma once

#include <QLabel>
#include <QQueue>
#include <QTimer>
#include <functional>
#include <optional>

namespace quarv {

// The transient message bar at the bottom of the window: each message shows
// for four seconds from the moment it is first drawn, so that a message
// given just before a long piece of work (the first frame of a large
// drawing) is seen for its whole time; messages that arrive meanwhile wait
// their turn. A message with an action stands until the user closes it, but
// never in the way of a newer one: any later message takes its place at
// once, and the standing message comes back once no other waits (a newer
// standing message replaces it).
class SnackBar : public QLabel {
    Q_OBJECT

  public:
    explicit SnackBar(QWidget* parent = nullptr, int displayMs = kDisplayMs);

    void showMessage(const QString& text);
    // A message with an action link and a close link; it stays until one of
    // them is used, stepping aside while later messages show.
    void showMessageWithAction(const QString& text, const QString& actionLabel,
                               std::function<void()> action);
    // Removes every message, shown, waiting or standing aside, and shows
    // `text` alone for
    // `displayMs`. The handle returned closes it early (closeMessage).
    int showOnlyMessage(const QString& text, int displayMs);
    // Closes the message of `handle`, shown or waiting; nothing once it is gone.
    void closeMessage(int handle);
    // Test access: uses the action of the message on screen, if any.
    void triggerAction();
    // The message on screen, empty when the bar is hidden.
    QString currentMessage() const;
    // Timed messages waiting their turn (a standing message set aside is not
    // counted).
    int pendingCount() const { return static_cast<int>(queue_.size()); }

    static constexpr int kDisplayMs = 4000;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    struct Message {
        QString text;
        QString actionLabel;
        std::function<void()> action;
        int displayMs = 0;  // the bar's own duration when 0
        int handle = 0;
    };
    void enqueue(Message message);
    void showNext();
    void onLink(const QString& link);

    QQueue<Message> queue_;
    // The standing message, shown or set aside; none once it is closed.
    std::optional<Message> standing_;
    QString current_;
    int currentHandle_ = 0;
    int nextHandle_ = 1;
    int displayMs_;
    bool sticky_ = false;  // the standing message is on screen
    // A timed message is on screen but not drawn yet: its time, in
    // milliseconds, starts with its first paint.
    std::optional<int> untimedMs_;
    QTimer timer_;
};

}  // namespace quarv
