// Jobs run on the shared pool: every one has run when the call returns, and
// the caller's own work runs on the caller's thread meanwhile.

#include "ui/parallel_jobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

namespace quarv {
namespace {

TEST(ParallelJobs, TheCallerWorksMeanwhileAndEveryJobHasRunOnReturn) {
    for (const int count : {0, 1, 5, 40}) {
        SCOPED_TRACE(count);
        std::vector<std::atomic<int>> runs(static_cast<std::size_t>(count));
        std::atomic<bool> meanwhileDone{false};
        std::thread::id meanwhileThread;
        runJobsInParallelAlongside(
            count,
            [&](int job) {
                // Slower than the caller's work, so a return before the
                // jobs end would show.
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                ++runs[static_cast<std::size_t>(job)];
            },
            [&] {
                meanwhileThread = std::this_thread::get_id();
                meanwhileDone = true;
            });
        EXPECT_TRUE(meanwhileDone);
        EXPECT_EQ(meanwhileThread, std::this_thread::get_id());
        for (const std::atomic<int>& run : runs) {
            EXPECT_EQ(run.load(), 1);
        }
    }
}

// The caller's work failing leaves no job running on the caller's frame.
TEST(ParallelJobs, JobsHaveRunWhenTheCallersWorkThrows) {
    std::atomic<int> runs{0};
    EXPECT_THROW(runJobsInParallelAlongside(
                     8,
                     [&](int) {
                         std::this_thread::sleep_for(std::chrono::milliseconds(5));
                         ++runs;
                     },
                     [] { throw std::runtime_error("meanwhile"); }),
                 std::runtime_error);
    EXPECT_EQ(runs.load(), 8);
}

// A job that throws (an allocation that fails) reaches the caller once
// every job has ended, instead of ending the program; the first failure of
// several is the one carried back.
TEST(ParallelJobs, AJobsExceptionReachesTheCallerAfterEveryJobEnded) {
    for (const int failing : {1, 3, 16}) {
        SCOPED_TRACE(failing);
        std::atomic<int> ended{0};
        std::atomic<bool> meanwhileRan{false};
        const auto run = [&] {
            runJobsInParallelAlongside(
                16,
                [&](int job) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    ++ended;
                    if (job % 16 < failing) {
                        throw std::bad_alloc();
                    }
                },
                [&] { meanwhileRan = true; });
        };
        EXPECT_THROW(run(), std::bad_alloc);
        EXPECT_EQ(ended.load(), 16);
        EXPECT_TRUE(meanwhileRan);
    }
}

// The caller's own failure is the one it sees when both fail.
TEST(ParallelJobs, TheCallersExceptionWinsOverAJobs) {
    EXPECT_THROW(
        runJobsInParallelAlongside(
            4, [](int) { throw std::bad_alloc(); }, [] { throw std::runtime_error("meanwhile"); }),
        std::runtime_error);
}

}  // namespace
}  // namespace quarv
