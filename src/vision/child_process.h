#pragma once

#include <QFuture>
#include <QPromise>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace quarv {

// What a finished child process left behind.
struct ProcessResult {
    int exitCode = 0;
    QString standardOutput;
    QString standardError;
};

// The program could not be started at all (missing, not executable).
class ProcessStartError : public std::runtime_error {
  public:
    explicit ProcessStartError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

  private:
    QString message_;
};

enum class OutputEncoding {
    utf8Strict,  // malformed bytes throw FormatError
    local8Bit,   // the system's default text encoding
};

struct ProcessLimits {
    // None waits for the end however long it takes.
    std::optional<int> timeoutMs;
    // Standard error of a run stopped at the time limit; its exit code is -1.
    QString timeoutMessage;
    OutputEncoding encoding = OutputEncoding::utf8Strict;
    // Variables set for the child on top of this process's environment.
    std::vector<std::pair<QString, QString>> environment{};
};

// A flag the owner of a run raises to stop it: the run is then killed as at
// the time limit, within about 100 ms, with the standard error "Annule.".
using CancelFlag = std::shared_ptr<const std::atomic<bool>>;

// Runs a program with an argument list (never through a shell), in this
// process's working folder and environment (plus the limits' variables), and collects its exit code
// and both output streams. A run that outlives the limit is killed together with every process it
// started. Throws ProcessStartError when the program cannot be started.
ProcessResult runProcess(const QString& program, const QStringList& arguments,
                         const ProcessLimits& limits, const CancelFlag& cancel = nullptr);

// Runs a script with the first interpreter; when it fails, with the second.
// The first success wins; when both fail the first one's result is kept; when
// the first cannot start, the second's result (or start failure) is the
// answer. `check` may turn a result into a failure (for instance an exit code
// 0 that left no output file) before it is judged.
ProcessResult runPythonScript(const QString& script, const QStringList& arguments,
                              const QStringList& interpreters, const ProcessLimits& limits,
                              const std::function<ProcessResult(ProcessResult)>& check = {},
                              const CancelFlag& cancel = nullptr);

// Runs `work` on the global thread pool; the future holds its result, or the
// exception it threw.
template <typename T>
QFuture<T> runInBackground(std::function<T()> work) {
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, work = std::move(work)] {
        try {
            promise->addResult(work());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

}  // namespace quarv
