#include "ui/parallel_jobs.h"

#include <QRunnable>
#include <QThreadPool>
#include <exception>
#include <latch>
#include <memory>
#include <mutex>
#include <vector>

#include "utils/thread_sanitizer.h"

namespace quarv {
namespace {

// What the jobs of one call share: the caller's jobs, the latch they count
// down and the first exception one of them threw, which would otherwise
// escape the pool's thread and end the program (the latch never counted
// down).
struct Jobs {
    explicit Jobs(int count, const std::function<void(int)>& job) : job(job), finished(count) {}

    void fail(std::exception_ptr thrown) {
        const std::lock_guard<std::mutex> lock(failureMutex);
        if (!failure) {
            failure = std::move(thrown);
        }
    }

    const std::function<void(int)>& job;
    std::latch finished;
    std::mutex failureMutex;
    std::exception_ptr failure;
};

// One job, owned by the caller (the pool does not delete it): the pool
// hands it over to its thread under its own locks, which a ThreadSanitizer
// build does not see, so the hand-over is told to it (released once the job
// is made, acquired as it runs).
class Job final : public QRunnable {
  public:
    Job(Jobs& jobs, int index) : jobs_(jobs), index_(index) {
        setAutoDelete(false);
        threadSanitizerRelease(this);
    }

    void run() override {
        threadSanitizerAcquire(this);
        try {
            jobs_.job(index_);
        } catch (...) {
            jobs_.fail(std::current_exception());
        }
        // The last touch of the job: the caller may delete it after this.
        jobs_.finished.count_down();
    }

  private:
    Jobs& jobs_;
    const int index_;
};

}  // namespace

void runJobsInParallel(int count, const std::function<void(int)>& job) {
    runJobsInParallelAlongside(count, job, [] {});
}

void runJobsInParallelAlongside(int count, const std::function<void(int)>& job,
                                const std::function<void()>& meanwhile) {
    if (count <= 0) {
        meanwhile();
        return;
    }
    Jobs jobs(count, job);
    std::vector<std::unique_ptr<Job>> made;
    made.reserve(static_cast<std::size_t>(count));
    QThreadPool* pool = QThreadPool::globalInstance();
    int started = 0;
    try {
        for (; started < count; ++started) {
            made.push_back(std::make_unique<Job>(jobs, started));
            pool->start(made.back().get());
        }
    } catch (...) {
        // A job that could not be made or started (no memory for it) never
        // runs.
        jobs.fail(std::current_exception());
        jobs.finished.count_down(count - started);
    }
    // The jobs hold on to this frame: they are waited for whatever
    // `meanwhile` does.
    try {
        meanwhile();
    } catch (...) {
        jobs.finished.wait();
        throw;
    }
    jobs.finished.wait();
    if (jobs.failure) {
        std::rethrow_exception(jobs.failure);
    }
}

}  // namespace quarv
