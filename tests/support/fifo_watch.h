#pragma once

#include <QFile>
#include <QString>
#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quarv::testing {

// A named pipe at `path` with a watcher at its other end for as long as the
// object lives. Code that opens the pipe never hangs the test: a reader
// blocked in its opening is let through to an empty end, a writer blocked in
// its opening is let through and its bytes are drained. Either way the pipe
// counts as touched, so a test checks that a path of this kind was refused
// before it was opened.
class FifoWatch {
  public:
    explicit FifoWatch(const QString& path)
        : path_(QFile::encodeName(path)),
          made_(::mkfifo(path_.constData(), 0600) == 0),
          previousPipeHandler_(std::signal(SIGPIPE, SIG_IGN)),
          watcher_([this] { watch(); }) {}

    ~FifoWatch() {
        stop_ = true;
        watcher_.join();
        std::signal(SIGPIPE, previousPipeHandler_);
    }

    FifoWatch(const FifoWatch&) = delete;
    FifoWatch& operator=(const FifoWatch&) = delete;

    bool made() const { return made_; }
    // Whether anything opened the pipe, for reading or for writing.
    bool touched() const { return touched_; }

  private:
    void watch() {
        while (!stop_) {
            // Opening for writing without waiting succeeds only while someone
            // has the pipe open for reading (or waits to).
            const int writer = ::open(path_.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0) {
                touched_ = true;
                ::close(writer);
            }
            // A reader that does not wait lets a waiting writer through;
            // "try again" means a writer has the pipe open.
            const int reader = ::open(path_.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (reader >= 0) {
                char buffer[4096];
                const ssize_t read = ::read(reader, buffer, sizeof buffer);
                if (read > 0 || (read < 0 && errno == EAGAIN)) {
                    touched_ = true;
                }
                ::close(reader);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    QByteArray path_;
    bool made_;
    void (*previousPipeHandler_)(int);
    std::atomic<bool> stop_{false};
    std::atomic<bool> touched_{false};
    std::thread watcher_;
};

}  // namespace quarv::testing
