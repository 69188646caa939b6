#include "utils/utf8_text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace quarv {

bool isValidUtf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned char* const end = p + bytes.size();
    while (p < end) {
        // Plain ASCII eight bytes at a time: the bulk of every JSON text.
        if (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, sizeof word);
            if ((word & 0x8080808080808080ull) == 0) {
                p += 8;
                continue;
            }
        }
        const unsigned char lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        int length = 0;
        // The range of the second byte, which rules out overlong forms,
        // surrogates and code points above U+10FFFF.
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) {
                low = 0xA0;
            } else if (lead == 0xED) {
                high = 0x9F;
            }
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) {
                low = 0x90;
            } else if (lead == 0xF4) {
                high = 0x8F;
            }
        } else {
            return false;
        }
        if (end - p < length || p[1] < low || p[1] > high) {
            return false;
        }
        for (int i = 2; i < length; ++i) {
            if ((p[i] & 0xC0) != 0x80) {
                return false;
            }
        }
        p += length;
    }
    return true;
}

std::optional<std::string_view> utf16FormOf(std::string_view bytes) {
    if (bytes.starts_with("\xFF\xFE")) {
        return "UTF-16LE";
    }
    if (bytes.starts_with("\xFE\xFF")) {
        return "UTF-16BE";
    }
    // Without a mark: the first characters, each a byte beside a zero one.
    constexpr std::size_t kLookedAt = 64;
    const std::size_t count = std::min(bytes.size(), kLookedAt) / 2 * 2;
    if (count < 4) {
        return std::nullopt;
    }
    bool low = true;   // zero in every odd byte, none in the even ones
    bool high = true;  // the other way round
    for (std::size_t i = 0; i < count; i += 2) {
        const bool evenZero = bytes[i] == '\0';
        const bool oddZero = bytes[i + 1] == '\0';
        low = low && !evenZero && oddZero;
        high = high && evenZero && !oddZero;
    }
    if (low) {
        return "UTF-16LE";
    }
    if (high) {
        return "UTF-16BE";
    }
    return std::nullopt;
}

}  // namespace quarv
