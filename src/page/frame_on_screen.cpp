/*
 * Runs a short local event loop, so that pending events are handled while user input waits.
 */
#include "page/frame_on_screen.h"

#include <QEventLoop>
#include <QTimer>

namespace quarv {

void awaitFrameOnScreen() {
    constexpr int kPauseMs = 16;
    QEventLoop loop;
    QTimer::singleShot(kPauseMs, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace quarv
