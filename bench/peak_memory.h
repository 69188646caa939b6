#pragma once

#include <sys/resource.h>

namespace quarv::bench {

// The process's peak resident memory so far, in megabytes.
inline double peakResidentMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

}  // namespace quarv::bench
