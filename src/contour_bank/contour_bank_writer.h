#pragma once

#include <QObject>
#include <QString>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "contour_bank/contour_bank.h"

namespace quarv {

// Writes bank files on a thread of its own, so that a large bank never
// freezes the window while it is compressed and written. Writes run one at a
// time, in the order they were asked for. A write still waiting for its turn
// is replaced by a newer one to the same file, which holds its changes too;
// the replaced one never runs and its outcome is dropped.
//
// Each write's outcome (no error, or the error the store raised) is handed
// to its callback on the thread that owns the writer: from that thread's
// event loop, or from `wait`, whichever comes first, and only once.
class ContourBankWriter : public QObject {
  public:
    using Outcome = std::function<void(std::exception_ptr error)>;

    ContourBankWriter();
    // Lets every write asked for finish (nothing asked for is lost); the
    // outcomes not yet handed over are dropped.
    ~ContourBankWriter() override;
    ContourBankWriter(const ContourBankWriter&) = delete;
    ContourBankWriter& operator=(const ContourBankWriter&) = delete;

    void write(const QString& path, std::shared_ptr<const ContourBankFile> bank, Outcome outcome);
    // Blocks until every write asked for has finished, then hands over the
    // outcomes not yet given.
    void wait();

  private:
    struct Job {
        QString path;
        std::shared_ptr<const ContourBankFile> bank;
        Outcome outcome;
    };

    void run();
    void deliver();

    ContourBankStore store_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> waiting_;
    bool running_ = false;
    bool stopping_ = false;
    std::vector<std::pair<Outcome, std::exception_ptr>> finished_;
    std::thread thread_;
};

}  // namespace quarv
