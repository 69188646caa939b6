/*
 * Hands bank saves to one background thread and brings their outcomes back to the owner's thread.
 * `write` queues jobs, `run` saves them from the front and puts the outcomes in `finished_`, and
 * `deliver`, called by a queued event or by `wait`, passes them on. `mutex_` guards the queue,
 * both flags and `finished_`.
 */
#include "contour_bank/contour_bank_writer.h"

#include <QMetaObject>

namespace quarv {

// `thread_` is declared last, so the members `run` uses are built before the thread starts.
ContourBankWriter::ContourBankWriter() : thread_([this] { run(); }) {}

ContourBankWriter::~ContourBankWriter() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void ContourBankWriter::write(const QString& path, std::shared_ptr<const ContourBankFile> bank,
                              Outcome outcome) {
    {
        const std::lock_guard lock(mutex_);
        // Only the last job is compared: with A then B waiting, another A is queued after B.
        if (!waiting_.empty() && waiting_.back().path == path) {
            waiting_.back() = Job{path, std::move(bank), std::move(outcome)};
        } else {
            waiting_.push_back(Job{path, std::move(bank), std::move(outcome)});
        }
    }
    changed_.notify_all();
}

void ContourBankWriter::wait() {
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return waiting_.empty() && !running_; });
    }
    deliver();
}

void ContourBankWriter::run() {
    std::unique_lock lock(mutex_);
    while (true) {
        changed_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
        // Empty here only when stopping, so queued jobs are saved first.
        if (waiting_.empty()) {
            return;
        }
        Job job = std::move(waiting_.front());
        waiting_.pop_front();
        running_ = true;
        lock.unlock();
        std::exception_ptr error;
        try {
            store_.save(job.path, *job.bank);
        } catch (...) {
            error = std::current_exception();
        }
        job.bank.reset();
        lock.lock();
        running_ = false;
        finished_.emplace_back(std::move(job.outcome), error);
        changed_.notify_all();
        QMetaObject::invokeMethod(
            this, [this] { deliver(); }, Qt::QueuedConnection);
    }
}

void ContourBankWriter::deliver() {
    std::vector<std::pair<Outcome, std::exception_ptr>> finished;
    {
        const std::lock_guard lock(mutex_);
        finished.swap(finished_);
    }
    // Run without the lock, so an outcome may call `write`.
    for (auto& [outcome, error] : finished) {
        if (outcome) {
            outcome(error);
        }
    }
}

}  // namespace quarv
