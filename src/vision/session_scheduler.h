#pragma once

#include <QObject>
#include <functional>

namespace quarv {

// How a capture session waits: runs `work` once, `delayMs` later, from the
// event loop. Tests give one they step by hand.
using SessionScheduler = std::function<void(int delayMs, std::function<void()> work)>;

// Single-shot Qt timers; work still due when `owner` is destroyed never runs.
SessionScheduler qtScheduler(QObject* owner);

}  // namespace quarv
