#pragma once

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

namespace quarv {

// Answers the next modal window of type W once it is up: `answer` runs with
// it from the event loop that the window's exec() runs. Returns a flag that
// says whether it ran. A window that has not come within two seconds is no
// longer waited for, so a stale answer never reaches a later test.
template <typename W>
std::shared_ptr<bool> whenModal(std::function<void(W*)> answer) {
    auto done = std::make_shared<bool>(false);
    auto* timer = new QTimer;
    timer->setInterval(5);
    auto ticks = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, done, ticks, answer = std::move(answer)] {
        auto* window = qobject_cast<W*>(QApplication::activeModalWidget());
        if (window == nullptr || !window->isVisible()) {
            if (++*ticks > 400) {
                timer->stop();
                timer->deleteLater();
            }
            return;
        }
        timer->stop();
        timer->deleteLater();
        *done = true;
        answer(window);
    });
    timer->start();
    return done;
}

// Runs `attempt` and presses `key` in the question it brings up. Gives the
// question's text, empty when no question came.
inline QString keyInQuestion(const std::function<void()>& attempt, Qt::Key key) {
    auto asked = std::make_shared<QString>();
    whenModal<QMessageBox>([asked, key](QMessageBox* question) {
        *asked = question->text();
        QTest::keyClick(question, key);
    });
    attempt();
    return *asked;
}

// Runs `attempt` on `window` where no modal window should follow, and tells
// whether one came anyway. Such a window is rejected at once, so a test that
// fails goes on instead of waiting for an answer that never comes.
inline bool opensAModal(QWidget* window, const std::function<void()>& attempt) {
    bool opened = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&opened, window] {
        auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (modal != nullptr && modal != window) {
            opened = true;
            modal->reject();
        }
    });
    guard.start(500);
    attempt();
    return opened;
}

// Presses `key` on `window` where no modal window should follow.
inline bool keyOpensAModal(QWidget* window, Qt::Key key) {
    return opensAModal(window, [window, key] { QTest::keyClick(window, key); });
}

}  // namespace quarv
