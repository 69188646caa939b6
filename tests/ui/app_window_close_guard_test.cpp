/*
 * Tests the guard that intercepts requests to close the window, against a fake control that counts
 * calls and keeps the callback it is given. With a handler registered a request goes to the
 * handler and the window stays open; without one the guard closes the window itself. The tests
 * send requests through the kept callback or straight to the guard, then check which way they
 * went.
 */
#include "ui/app_window_close_guard.h"

#include <gtest/gtest.h>

namespace quarv {
namespace {

// A window control that records what the guard asks of it.
struct FakeControl : WindowControl {
    int readyCalls = 0;
    bool preventClose = false;
    int closeCalls = 0;
    // Makes closeWindow report an error; the attempt is still counted.
    bool refuseClose = false;
    std::function<void()> subscriber;
    int subscribeCalls = 0;

    // In this interface an empty optional means success and a string is the error.
    std::optional<QString> waitUntilReady() override {
        ++readyCalls;
        return std::nullopt;
    }
    std::optional<QString> setPreventClose(bool prevent) override {
        preventClose = prevent;
        return std::nullopt;
    }
    std::optional<QString> closeWindow() override {
        ++closeCalls;
        if (refuseClose) {
            return QStringLiteral("refused");
        }
        return std::nullopt;
    }
    void subscribe(std::function<void()> onCloseRequest) override {
        ++subscribeCalls;
        subscriber = std::move(onCloseRequest);
    }
    void unsubscribe() override { subscriber = nullptr; }
};

struct GuardFixture : ::testing::Test {
    // The guard owns the control. This plain pointer only looks at it, and it comes before the
    // guard because the guard is built from it.
    FakeControl* control = new FakeControl;
    AppWindowCloseGuard guard{std::unique_ptr<WindowControl>(control)};
    int handled = 0;
    AppWindowCloseHandler handler =
        std::make_shared<const std::function<void()>>([this] { ++handled; });
};

TEST_F(GuardFixture, InitialisesOnceAndInterceptsClosing) {
    guard.initialize();
    guard.initialize();
    EXPECT_EQ(control->readyCalls, 1);
    EXPECT_TRUE(control->preventClose);
}

TEST_F(GuardFixture, CloseRequestGoesToTheHandler) {
    guard.initialize();
    guard.registerHandler(handler);
    ASSERT_TRUE(control->subscriber);
    // Sends the request as the window would.
    control->subscriber();
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(control->closeCalls, 0);
}

TEST_F(GuardFixture, CloseRequestWithoutHandlerClosesAtOnce) {
    guard.initialize();
    guard.registerHandler(handler);
    guard.unregisterHandler(handler);
    EXPECT_FALSE(guard.isListening());
    // Calls the guard directly, so the test does not rely on a subscription outliving its handler.
    guard.onWindowClose();
    EXPECT_EQ(handled, 0);
    EXPECT_EQ(control->closeCalls, 1);
    EXPECT_FALSE(control->preventClose);
}

TEST_F(GuardFixture, RequestDuringCloseIsIgnored) {
    guard.registerHandler(handler);
    guard.initialize();
    // A window control that asks again while closing.
    control->refuseClose = false;
    ASSERT_FALSE(guard.close().has_value());
    // A successful close leaves the guard in its closing state. Later requests then reach neither
    // the handler nor the window, and a second close() reports success without another
    // closeWindow.
    EXPECT_TRUE(guard.isClosing());
    guard.onWindowClose();
    EXPECT_EQ(handled, 0);
    EXPECT_FALSE(guard.close().has_value());
    EXPECT_EQ(control->closeCalls, 1);
}

TEST_F(GuardFixture, RefusedCloseRestoresInterception) {
    guard.initialize();
    guard.registerHandler(handler);
    control->refuseClose = true;
    const auto error = guard.close();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(*error, QStringLiteral("refused"));
    // After a refusal interception is on again and the closing state is cleared, so the next
    // request reaches the handler.
    EXPECT_TRUE(control->preventClose);
    EXPECT_FALSE(guard.isClosing());
    control->subscriber();
    EXPECT_EQ(handled, 1);
}

TEST_F(GuardFixture, UnregisteringAnotherHandlerKeepsTheStoredOne) {
    guard.registerHandler(handler);
    auto other = std::make_shared<const std::function<void()>>([] {});
    // Handlers are told apart by identity, so one that was never registered removes nothing.
    guard.unregisterHandler(other);
    EXPECT_TRUE(guard.isListening());
    // initialize() was not called: registering the handler is enough to subscribe.
    control->subscriber();
    EXPECT_EQ(handled, 1);
}

}  // namespace
}  // namespace quarv
