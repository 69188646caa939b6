#include "ui/app_window_close_guard_io.h"

#include <QCloseEvent>
#include <QTimer>

namespace quarv {

QtWindowControl::QtWindowControl(QWidget* window) : window_(window) {
    if (window_) {
        window_->installEventFilter(this);
    }
}

std::optional<QString> QtWindowControl::waitUntilReady() {
    if (!window_) {
        return QStringLiteral("no window");
    }
    return std::nullopt;
}

std::optional<QString> QtWindowControl::setPreventClose(bool prevent) {
    preventClose_ = prevent;
    return std::nullopt;
}

std::optional<QString> QtWindowControl::closeWindow() {
    if (!window_) {
        return QStringLiteral("no window");
    }
    if (!window_->close()) {
        return QStringLiteral("the window refused to close");
    }
    return std::nullopt;
}

void QtWindowControl::subscribe(std::function<void()> onCloseRequest) {
    onCloseRequest_ = std::move(onCloseRequest);
}

void QtWindowControl::unsubscribe() {
    onCloseRequest_ = nullptr;
}

bool QtWindowControl::eventFilter(QObject* watched, QEvent* event) {
    // A close is held only while someone listens for it: with nobody to ask
    // the user, holding it would leave a window that cannot be closed.
    if (watched == window_ && event->type() == QEvent::Close && preventClose_ && onCloseRequest_) {
        event->ignore();
        // Let the close event finish before the page asks the user.
        QTimer::singleShot(0, this, [this] {
            if (onCloseRequest_) {
                onCloseRequest_();
            }
        });
        return true;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace quarv
