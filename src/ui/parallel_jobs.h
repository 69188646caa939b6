#pragma once

#include <functional>

namespace quarv {

// Runs job(0) .. job(count - 1) on the application's shared thread pool, as
// many at once as it has threads, and returns when every one has finished.
// The jobs must not wait on each other. A job that throws does not end the
// program: the first exception thrown is rethrown here, once every job has
// ended (the others still run).
//
// Thread rule: a job may read what the caller set up before the call, and
// write only what no other job touches (its own slot of a vector, say);
// what it makes lazily in values other jobs see (a shape's cached outline,
// a font's face, a kept outline) is made under that value's own lock.
void runJobsInParallel(int count, const std::function<void(int)>& job);

// Runs the jobs as runJobsInParallel does and, meanwhile, `meanwhile` on the
// caller's thread; returns when both are done. The jobs must not wait on
// `meanwhile`, nor it on them. An exception of `meanwhile` is rethrown
// before one of a job.
void runJobsInParallelAlongside(int count, const std::function<void(int)>& job,
                                const std::function<void()>& meanwhile);

}  // namespace quarv
