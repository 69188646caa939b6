#pragma once

#include <QFile>
#include <QString>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include <dirent.h>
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
//
// Bytes written count, and of the openings only those in this process: a
// child started meanwhile holds copies of the watcher's own ends between its
// fork and its exec, which let the watcher through as if someone had opened
// the pipe.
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
                if (openedHere(writer)) {
                    touched_ = true;
                }
                ::close(writer);
            }
            // A reader that does not wait lets a waiting writer through;
            // "try again" means a writer has the pipe open.
            const int reader = ::open(path_.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (reader >= 0) {
                if (writtenOrHeldHere(reader)) {
                    touched_ = true;
                }
                ::close(reader);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Whether a descriptor of this process other than `own` is open on the
    // pipe, looked for a while: an opening the watcher let through takes a
    // moment to return.
    static bool openedHere(int own) {
        struct stat pipe {};
        if (::fstat(own, &pipe) != 0) {
            return false;
        }
        for (int look = 0; look < 20; ++look) {
            if (heldBesides(own, pipe)) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // Through the watcher's reading end `reader`: whether bytes came, which
    // only a writer sends, or a writing end of this process is open (the
    // reading says "try again" while any writing end is, a child's copy of
    // the watcher's own included). Drains what comes meanwhile.
    static bool writtenOrHeldHere(int reader) {
        struct stat pipe {};
        if (::fstat(reader, &pipe) != 0) {
            return false;
        }
        char buffer[4096];
        for (int look = 0; look < 20; ++look) {
            const ssize_t read = ::read(reader, buffer, sizeof buffer);
            if (read > 0) {
                return true;
            }
            if (read == 0 || errno != EAGAIN) {
                return false;  // no writing end left
            }
            if (heldBesides(reader, pipe)) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    static bool heldBesides(int own, const struct stat& pipe) {
        DIR* const fds = ::opendir("/proc/self/fd");
        if (fds == nullptr) {
            return true;  // cannot tell: count it
        }
        bool held = false;
        while (const dirent* entry = ::readdir(fds)) {
            const int fd = std::atoi(entry->d_name);
            if (entry->d_name[0] == '.' || fd == own || fd == ::dirfd(fds)) {
                continue;
            }
            struct stat target {};
            if (::fstat(fd, &target) == 0 && target.st_dev == pipe.st_dev &&
                target.st_ino == pipe.st_ino) {
                held = true;
                break;
            }
        }
        ::closedir(fds);
        return held;
    }

    QByteArray path_;
    bool made_;
    void (*previousPipeHandler_)(int);
    std::atomic<bool> stop_{false};
    std::atomic<bool> touched_{false};
    std::thread watcher_;
};

}  // namespace quarv::testing
