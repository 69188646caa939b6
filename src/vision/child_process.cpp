/*
 * Runs external programs to their end, blocking the calling thread, and returns exit code and
 * decoded output. A program that cannot be started throws ProcessStartError, while one that
 * crashes, times out or is cancelled returns exit code -1. The Python runner relies on that
 * difference when it chooses between its first two interpreters.
 */
#include "vision/child_process.h"

#include <signal.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QStringDecoder>

#include "utils/format_error.h"

namespace quarv {
namespace {

QString decode(const QByteArray& bytes, OutputEncoding encoding) {
    if (encoding == OutputEncoding::local8Bit) {
        return QString::fromLocal8Bit(bytes);
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder(bytes);
    if (decoder.hasError()) {
        throw FormatError(QStringLiteral("Sortie du programme non UTF-8."));
    }
    return text;
}

}  // namespace

ProcessResult runProcess(const QString& program, const QStringList& arguments,
                         const ProcessLimits& limits, const CancelFlag& cancel) {
    QProcess process;
    // Its own process group, so that a time-out also ends what it started.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    if (!limits.environment.empty()) {
        // Setting an environment replaces the inherited one entirely, so the additions go on top
        // of a copy; otherwise the child would lose variables such as PATH.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const auto& [name, value] : limits.environment) {
            environment.insert(name, value);
        }
        process.setProcessEnvironment(environment);
    }
    process.start(program, arguments, QIODevice::ReadOnly);
    if (!process.waitForStarted(-1)) {
        throw ProcessStartError(
            QStringLiteral("Impossible de lancer %1: %2").arg(program, process.errorString()));
    }
    // Waits in short slices so that a cancellation is seen quickly.
    constexpr int kSliceMs = 100;
    // The clock starts after the launch, so the time-out covers only the running program.
    QElapsedTimer elapsed;
    elapsed.start();
    bool finished = false;
    bool cancelled = false;
    while (!finished) {
        int slice = kSliceMs;
        if (limits.timeoutMs) {
            const qint64 left = *limits.timeoutMs - elapsed.elapsed();
            if (left <= 0) {
                break;
            }
            // The last slice is shortened to the time left: with a limit of 7000 ms and 6950
            // elapsed, it waits 50 ms.
            slice = static_cast<int>(std::min<qint64>(slice, left));
        }
        if (cancel && cancel->load()) {
            cancelled = true;
            break;
        }
        // waitForFinished also returns false when the process has already ended, so the state is
        // checked as well.
        finished = process.waitForFinished(slice) || process.state() == QProcess::NotRunning;
    }
    if (!finished && process.state() != QProcess::NotRunning) {
        const qint64 pid = process.processId();
        // A negative id addresses the whole process group. The guard matters because kill with 0
        // would hit this program's own group.
        if (pid > 0) {
            ::kill(static_cast<pid_t>(-pid), SIGKILL);
        }
        process.kill();
        // Waiting here makes sure the child is gone before the caller removes the files it was
        // using.
        process.waitForFinished(-1);
        // Whatever it printed is incomplete and not looked at.
        return ProcessResult{-1, QString(),
                             cancelled ? QStringLiteral("Annule.") : limits.timeoutMessage};
    }
    ProcessResult result;
    // After a crash the exit code means nothing, so -1 marks it as a failure.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.standardOutput = decode(process.readAllStandardOutput(), limits.encoding);
    result.standardError = decode(process.readAllStandardError(), limits.encoding);
    return result;
}

ProcessResult runPythonScript(const QString& script, const QStringList& arguments,
                              const QStringList& interpreters, const ProcessLimits& limits,
                              const std::function<ProcessResult(ProcessResult)>& check,
                              const CancelFlag& cancel) {
    const QStringList scriptArguments = QStringList{script} + arguments;
    auto run = [&](const QString& interpreter) {
        // The check runs per interpreter and can turn exit code 0 into a failure, which then leads
        // to the second attempt.
        ProcessResult result = runProcess(interpreter, scriptArguments, limits, cancel);
        return check ? check(std::move(result)) : result;
    };
    if (interpreters.isEmpty()) {
        throw ProcessStartError(QStringLiteral("Aucun interpreteur Python."));
    }
    std::optional<ProcessResult> first;
    try {
        first = run(interpreters.front());
    } catch (const ProcessStartError&) {
        if (interpreters.size() < 2) {
            throw;
        }
        // The first interpreter never ran, so the second one's outcome stands as it is, including
        // a failure to start.
        return run(interpreters.at(1));
    }
    if (first->exitCode == 0 || interpreters.size() < 2) {
        return *first;
    }
    try {
        ProcessResult second = run(interpreters.at(1));
        // The second result counts only if it succeeded. If the first ended with 2 and the second
        // with 1, the caller gets the first.
        return second.exitCode == 0 ? second : *first;
    } catch (const ProcessStartError&) {
        return *first;
    }
}

}  // namespace quarv
