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
    hide();
}

void SnackBar::showMessage(const QString& text) {
    queue_.enqueue(text);
    if (!timer_.isActive()) {
        showNext();
    }
}

QString SnackBar::currentMessage() const {
    return isHidden() ? QString() : text();
}

void SnackBar::showNext() {
    if (queue_.isEmpty()) {
        hide();
        clear();
        return;
    }
    setText(queue_.dequeue());
    show();
    raise();
    timer_.start();
}

}  // namespace quarv
