#include "ui/snack_bar.h"

namespace quarv {

SnackBar::SnackBar(QWidget* parent, int displayMs) : QLabel(parent) {
    setObjectName(QStringLiteral("snackBar"));
    setWordWrap(true);
    setMargin(12);
    setStyleSheet(
        QStringLiteral("#snackBar { background: #323232; color: white; border-radius: 4px; }"));
    timer_.setSingleShot(true);
    timer_.setInterval(displayMs);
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

void SnackBar::enqueue(Message message) {
    queue_.enqueue(std::move(message));
    if (!timer_.isActive() && !sticky_) {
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
    if (!sticky_) {
        return;
    }
    const std::function<void()> action = std::move(currentAction_);
    sticky_ = false;
    showNext();
    if (link == QLatin1String("action") && action) {
        action();
    }
}

void SnackBar::showNext() {
    if (queue_.isEmpty()) {
        hide();
        clear();
        current_.clear();
        return;
    }
    Message message = queue_.dequeue();
    current_ = message.text;
    if (message.action) {
        sticky_ = true;
        currentAction_ = std::move(message.action);
        setTextFormat(Qt::RichText);
        setText(message.text.toHtmlEscaped() +
                QStringLiteral("&nbsp;&nbsp;<a href=\"action\" style=\"color:#7FE0D0\">%1</a>"
                               "&nbsp;&nbsp;<a href=\"close\" style=\"color:white\">&#x2715;</a>")
                    .arg(message.actionLabel.toHtmlEscaped()));
    } else {
        setTextFormat(Qt::PlainText);
        setText(message.text);
        timer_.start();
    }
    show();
    raise();
}

}  // namespace quarv
