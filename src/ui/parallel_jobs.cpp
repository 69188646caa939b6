#include "ui/parallel_jobs.h"

#include <QThreadPool>
#include <latch>

namespace quarv {

void runJobsInParallel(int count, const std::function<void(int)>& job) {
    if (count <= 0) {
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
    finished.wait();
}

}  // namespace quarv
