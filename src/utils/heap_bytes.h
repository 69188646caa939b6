#pragma once

#include <QString>
#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace quarv {

// The room the heap gives a block of `bytes`: a header and a multiple of 16
// bytes, 32 at least. For estimates of the memory a file read keeps.
inline std::int64_t heapBlockBytes(std::size_t bytes) {
    return std::max<std::int64_t>(32,
                                  static_cast<std::int64_t>((bytes + 8 + 15) & ~std::size_t(15)));
}

// The room the characters of a text take: UTF-16 after a header of 16 bytes.
inline std::int64_t heapTextBytes(const QString& text) {
    return text.isEmpty() ? 0
                          : heapBlockBytes(16 + 2 * (static_cast<std::size_t>(text.size()) + 1));
}

}  // namespace quarv
