#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "ui/app_window_close_guard_io.h"

namespace quarv {

using AppWindowCloseHandler = std::shared_ptr<const std::function<void()>>;

// Closing the main window must not lose work: from start-up on every close
// request is held and handed to the registered handler (the editor page),
// which asks the user and then calls close() to really close the window.
class AppWindowCloseGuard {
  public:
    explicit AppWindowCloseGuard(std::unique_ptr<WindowControl> control);

    // The one initialisation: waits for the window control and switches
    // close interception on. Errors are swallowed; later calls do nothing.
    void initialize();
    void registerHandler(AppWindowCloseHandler handler);
    void unregisterHandler(const AppWindowCloseHandler& handler);
    // Called by the window control for a close request.
    void onWindowClose();
    // Lifts the interception and closes the window; on failure interception
    // is back on and the error text is returned.
    std::optional<QString> close();

    bool isClosing() const { return closing_; }
    bool isListening() const { return listening_; }

  private:
    std::unique_ptr<WindowControl> control_;
    AppWindowCloseHandler handler_;
    bool initialized_ = false;
    bool listening_ = false;
    bool closing_ = false;
};

// The process-wide guard over the main window, and its four entry points.
void installAppWindowCloseGuard(std::unique_ptr<WindowControl> control);
void removeAppWindowCloseGuard();
AppWindowCloseGuard* appWindowCloseGuard();
void initializeAppWindowCloseGuard();
void registerAppWindowCloseHandler(AppWindowCloseHandler handler);
void unregisterAppWindowCloseHandler(const AppWindowCloseHandler& handler);
std::optional<QString> closeAppWindow();

}  // namespace quarv
