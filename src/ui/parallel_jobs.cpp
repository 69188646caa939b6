#include "ui/parallel_jobs.h"

#include <QThreadPool>
#include <latch>

namespace quarv {

void runJobsInParallel(int count, const std::function<void(int)>& job) {
    runJobsInParallelAlongside(count, job, [] {});
}

void runJobsInParallelAlongside(int count, const std::function<void(int)>& job,
                                const std::function<void()>& meanwhile) {
    if (count <= 0) {
        meanwhile();
        return;
    }
    std::latch finished(count);
    QThreadPool* pool = QThreadPool::globalInstance();
    for (int index = 0; index < count; ++index) {
        pool->start([&job, &finished, index] {
            job(index);
            finished.count_down();
        });
    }
    // The jobs hold on to this frame: they are waited for whatever
    // `meanwhile` does.
    try {
        meanwhile();
    } catch (...) {
        finished.wait();
        throw;
    }
    finished.wait();
}

}  // namespace quarv
