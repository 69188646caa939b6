/*
 * Holds close requests for the main window and passes them to one registered handler, which later
 * calls close() to let the window go. The closing flag stops the window's own close event from
 * coming back as a new request. The free functions forward to a single guard and do nothing, or
 * report an error, when none is installed.
 */
#include "ui/app_window_close_guard.h"

namespace quarv {

AppWindowCloseGuard::AppWindowCloseGuard(std::unique_ptr<WindowControl> control)
    : control_(std::move(control)) {}

void AppWindowCloseGuard::initialize() {
    if (initialized_) {
        return;
    }
    // Set before the wait, so a control that is not ready is not tried again.
    initialized_ = true;
    if (control_->waitUntilReady()) {
        return;
    }
    control_->setPreventClose(true);
}

void AppWindowCloseGuard::registerHandler(AppWindowCloseHandler handler) {
    handler_ = std::move(handler);
    if (!listening_) {
        control_->subscribe([this] { onWindowClose(); });
        listening_ = true;
    }
}

void AppWindowCloseGuard::unregisterHandler(const AppWindowCloseHandler& handler) {
    // Compares pointers, so a late call from an old owner leaves a newer handler in place.
    if (handler_ == handler) {
        handler_.reset();
    }
    if (listening_ && !handler_) {
        control_->unsubscribe();
        listening_ = false;
    }
}

void AppWindowCloseGuard::onWindowClose() {
    if (closing_) {
        return;
    }
    if (!handler_) {
        close();
        return;
    }
    // The copy keeps the function alive if the handler unregisters itself while running.
    const AppWindowCloseHandler handler = handler_;
    (*handler)();
}

std::optional<QString> AppWindowCloseGuard::close() {
    if (closing_) {
        return std::nullopt;
    }
    closing_ = true;
    // Done first so that a later initialize() cannot switch interception back on.
    initialize();
    std::optional<QString> error = control_->setPreventClose(false);
    if (!error) {
        error = control_->closeWindow();
    }
    if (error) {
        const std::optional<QString> restoreError = control_->setPreventClose(true);
        // Reset only on failure, so the user can try again; after success further calls do
        // nothing.
        closing_ = false;
        return restoreError ? restoreError : error;
    }
    return std::nullopt;
}

namespace {
std::unique_ptr<AppWindowCloseGuard>& guardSlot() {
    static std::unique_ptr<AppWindowCloseGuard> guard;
    return guard;
}
}  // namespace

void installAppWindowCloseGuard(std::unique_ptr<WindowControl> control) {
    guardSlot() = std::make_unique<AppWindowCloseGuard>(std::move(control));
}

void removeAppWindowCloseGuard() {
    guardSlot().reset();
}

AppWindowCloseGuard* appWindowCloseGuard() {
    return guardSlot().get();
}

void initializeAppWindowCloseGuard() {
    if (auto* guard = appWindowCloseGuard()) {
        guard->initialize();
    }
}

void registerAppWindowCloseHandler(AppWindowCloseHandler handler) {
    if (auto* guard = appWindowCloseGuard()) {
        guard->registerHandler(std::move(handler));
        guard->initialize();
    }
}

void unregisterAppWindowCloseHandler(const AppWindowCloseHandler& handler) {
    if (auto* guard = appWindowCloseGuard()) {
        guard->unregisterHandler(handler);
    }
}

std::optional<QString> closeAppWindow() {
    if (auto* guard = appWindowCloseGuard()) {
        return guard->close();
    }
    return QStringLiteral("no window");
}

}  // namespace quarv
