#pragma once

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "vision/session_scheduler.h"

namespace quarv::test {

// A capture session's time, stepped by the test; the cameras still answer
// from the event loop.
struct SteppedTime {
    int nowMs = 0;
    std::vector<std::pair<int, std::function<void()>>> due;

    SessionScheduler scheduler() {
        return [this](int delayMs, std::function<void()> work) {
            due.emplace_back(nowMs + delayMs, std::move(work));
        };
    }
    // Runs, in order, what falls due up to `ms` from now.
    void advance(int ms) {
        const int end = nowMs + ms;
        for (;;) {
            const auto next =
                std::min_element(due.begin(), due.end(),
                                 [](const auto& a, const auto& b) { return a.first < b.first; });
            if (next == due.end() || next->first > end) {
                break;
            }
            nowMs = next->first;
            std::function<void()> work = std::move(next->second);
            due.erase(next);
            work();
        }
        nowMs = end;
    }
};

}  // namespace quarv::test
