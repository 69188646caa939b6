#include "ui/snack_bar.h"

namespace quarv {

SnackBar::SnackBar(QWidget* parent, int displayMs) : QLabel(parent), displayMs_(displayMs) {
    setObjectName(QStringLiteral("snackBar"));
    setWordWrap(true);
    setMargin(12);
    setStyleSheet(
        QStringLiteral("#snackBar { background: #323232; color: white; border-radius: 4px; }"));
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &SnackBar::showNext);
    connect(this, &QLabel::linkActivated, this, &SnackBar::onLink);
    hide();
}

void SnackBar::showMessage(const QString& text) {
    enqueue({text, QString(), nullptr});
}

void SnackBar::showMessageWithAction(const QString& text, const QString& actionLabel,
                                     std::function<void()> action) {
    enqueue({text, actionLabel, std::move(action)});
}

int SnackBar::showOnlyMessage(const QString& text, int displayMs) {
    queue_.clear();
    standing_.reset();
    timer_.stop();
    untimedMs_.reset();
    sticky_ = false;
    const int handle = nextHandle_++;
    enqueue({text, QString(), nullptr, displayMs, handle});
    return handle;
}

void SnackBar::closeMessage(int handle) {
    if (handle == 0) {
        return;
    }
    if (currentHandle_ == handle && !isHidden()) {
        timer_.stop();
        untimedMs_.reset();
        showNext();
        return;
    }
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
        if (it->handle == handle) {
            queue_.erase(it);
            return;
        }
    }
}

void SnackBar::enqueue(Message message) {
    if (message.action) {
        // Only the newest standing message is kept.
        standing_ = std::move(message);
    } else {
        queue_.enqueue(std::move(message));
    }
    // A standing message on screen gives way at once; a timed one keeps its
    // time.
    if (!timer_.isActive() && !untimedMs_) {
        showNext();
    }
}

QString SnackBar::currentMessage() const {
    return isHidden() ? QString() : current_;
}

void SnackBar::triggerAction() {
    onLink(QStringLiteral("action"));
}

void SnackBar::onLink(const QString& link) {
    if (!sticky_ || !standing_) {
        return;
    }
    const std::function<void()> action = std::move(standing_->action);
    standing_.reset();
    sticky_ = false;
    showNext();
    if (link == QLatin1String("action") && action) {
        action();
    }
}

void SnackBar::showNext() {
    untimedMs_.reset();
    // Timed messages first: a standing message shows only when none waits.
    sticky_ = queue_.isEmpty() && standing_.has_value();
    if (queue_.isEmpty() && !sticky_) {
        hide();
        clear();
        current_.clear();
        currentHandle_ = 0;
        return;
    }
    const Message message = sticky_ ? *standing_ : queue_.dequeue();
    current_ = message.text;
    currentHandle_ = message.handle;
    if (sticky_) {
        setTextFormat(Qt::RichText);
        setText(message.text.toHtmlEscaped() +
                QStringLiteral("&nbsp;&nbsp;<a href=\"action\" style=\"color:#7FE0D0\">%1</a>"
                               "&nbsp;&nbsp;<a href=\"close\" style=\"color:white\">&#x2715;</a>")
                    .arg(message.actionLabel.toHtmlEscaped()));
    } else {
        setTextFormat(Qt::PlainText);
        setText(message.text);
        untimedMs_ = message.displayMs > 0 ? message.displayMs : displayMs_;
    }
    // A longer text wraps onto more lines: the bar grows upwards from where
    // its bottom edge was placed, so that no line is cut off.
    const int bottom = y() + height();
    resize(width(), heightForWidth(width()));
    move(x(), bottom - height());
    show();
    raise();
    // In a window that is not shown no paint will come: the time runs now.
    if (untimedMs_ && !isVisible()) {
        timer_.start(*untimedMs_);
        untimedMs_.reset();
    }
}

void SnackBar::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    if (untimedMs_) {
        timer_.start(*untimedMs_);
        untimedMs_.reset();
    }
}

}  // namespace quarv
