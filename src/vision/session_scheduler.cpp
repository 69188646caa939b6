/*
 * Builds a scheduler on Qt's single-shot timers; `owner` must still exist at each call.
 */
#include "vision/session_scheduler.h"

#include <QTimer>

namespace quarv {

SessionScheduler qtScheduler(QObject* owner) {
    return [owner](int delayMs, std::function<void()> work) {
        QTimer::singleShot(delayMs, owner, std::move(work));
    };
}

}  // namespace quarv
