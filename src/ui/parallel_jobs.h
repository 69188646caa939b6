#pragma once

#include <functional>

namespace quarv {

// Runs job(0) .. job(count - 1) on the application's shared thread pool, as
// many at once as it has threads, and returns when every one has finished.
// The jobs must not wait on each other.
void runJobsInParallel(int count, const std::function<void(int)>& job);

// Runs the jobs as runJobsInParallel does and, meanwhile, `meanwhile` on the
// caller's thread; returns when both are done. The jobs must not wait on
// `meanwhile`, nor it on them.
void runJobsInParallelAlongside(int count, const std::function<void(int)>& job,
                                const std::function<void()>& meanwhile);

}  // namespace quarv
