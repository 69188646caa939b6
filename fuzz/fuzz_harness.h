#pragma once

#include <QByteArray>
#include <cstddef>
#include <cstdint>

// The body of every harness: one input to one reader entry. The process is
// prepared once by the shared LLVMFuzzerInitialize (fuzz_harness_init.cpp).
#define QUARV_FUZZ_HARNESS(entry)                                                       \
    extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { \
        entry(QByteArray::fromRawData(reinterpret_cast<const char*>(data),              \
                                      static_cast<qsizetype>(size)));                   \
        return 0;                                                                       \
    }
