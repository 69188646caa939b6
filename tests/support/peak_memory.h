#pragma once

// The memory a piece of work takes at its peak, measured in a child process
// of its own: the growth of the resident set over what it was when the
// work began. For tests where the size of a file is the point: a reader
// that builds a file's values whole takes many times its size.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>

namespace quarv::testing {

// True in a build with AddressSanitizer, whose shadow memory and quarantine
// of freed blocks make a resident set no measure of what the code keeps.
constexpr bool kMemoryIsSanitized =
#if defined(__SANITIZE_ADDRESS__)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif

namespace detail {

// A line "Name:   1234 kB" of /proc/self/status, in bytes.
inline std::int64_t statusBytes(const char* name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(name) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0) {
            return std::stoll(line.substr(prefix.size())) * 1024;
        }
    }
    return -1;
}

}  // namespace detail

// Runs `work` in a child process and gives how many bytes its resident set
// grew to at the peak over where it stood before; none when that could not
// be measured, or when `work` threw or returned false (it checks its own
// result: the test's expectations do not reach back from the child).
template <typename Work>
std::optional<std::int64_t> peakMemoryGrowth(Work work) {
    int pipe[2];
    if (::pipe(pipe) != 0) {
        return std::nullopt;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipe[0]);
        ::close(pipe[1]);
        return std::nullopt;
    }
    if (child == 0) {
        ::close(pipe[0]);
        // The peak starts again from the resident set of now.
        {
            std::ofstream clear("/proc/self/clear_refs");
            clear << "5";
        }
        const std::int64_t before = detail::statusBytes("VmRSS");
        bool done = false;
        try {
            done = work();
        } catch (...) {
        }
        const std::int64_t peak = detail::statusBytes("VmHWM");
        const std::int64_t growth = !done || before < 0 || peak < 0 ? -1 : peak - before;
        const bool written = ::write(pipe[1], &growth, sizeof growth) == sizeof growth;
        ::_exit(written ? 0 : 1);
    }
    ::close(pipe[1]);
    std::int64_t growth = -1;
    const bool read = ::read(pipe[0], &growth, sizeof growth) == sizeof growth;
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!read || growth < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return growth;
}

}  // namespace quarv::testing
