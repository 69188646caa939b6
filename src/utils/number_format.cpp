#include "utils/number_format.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace quarv {
namespace {

// True when `value` is exactly halfway between two numbers of `decimals`
// decimals. Writing value = m * 2^e with m odd, value * 2 * 10^d equals
// m * 5^d * 2^(e + 1 + d), which is an odd integer exactly when e = -(d + 1).
bool isExactTie(double value, int decimals) {
    if (value == 0.0 || !std::isfinite(value)) {
        return false;
    }
    int exponent = 0;
    const double fraction = std::frexp(std::fabs(value), &exponent);
    // fraction in [0.5, 1): the 53-bit integer mantissa is fraction * 2^53.
    auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
    exponent -= 53;
    while (mantissa != 0 && (mantissa & 1U) == 0) {
        mantissa >>= 1;
        ++exponent;
    }
    return exponent == -(decimals + 1);
}

std::string toFixedChars(double value, int decimals) {
    char buffer[512];
    const auto result =
        std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc()) {
        return std::string();
    }
    return std::string(buffer, result.ptr);
}

// Adds one unit in the last place to the magnitude of a decimal text.
void incrementMagnitude(std::string& text) {
    int i = static_cast<int>(text.size()) - 1;
    for (; i >= 0; --i) {
        char& c = text[static_cast<std::size_t>(i)];
        if (c == '.') {
            continue;
        }
        if (c < '0' || c > '9') {
            break;
        }
        if (c == '9') {
            c = '0';
            continue;
        }
        ++c;
        return;
    }
    // Every digit carried: put a leading 1 after a sign, if any.
    const std::size_t firstDigit = (!text.empty() && text[0] == '-') ? 1 : 0;
    text.insert(text.begin() + static_cast<std::ptrdiff_t>(firstDigit), '1');
}

}  // namespace

std::string formatFixed(double value, int decimals) {
    if (decimals < 0) {
        decimals = 0;
    }
    if (std::isnan(value)) {
        return "nan";
    }
    if (std::isinf(value)) {
        return value > 0 ? "inf" : "-inf";
    }
    if (!isExactTie(value, decimals)) {
        return toFixedChars(value, decimals);
    }
    // The tie has exactly decimals + 1 digits, the last a 5: drop it and round
    // the magnitude up.
    std::string text = toFixedChars(value, decimals + 1);
    text.pop_back();
    if (!text.empty() && text.back() == '.') {
        text.pop_back();
    }
    incrementMagnitude(text);
    return text;
}

std::string formatPlainDecimal(double value) {
    if (!std::isfinite(value)) {
        return formatFixed(value, 0);
    }
    // The largest double has 309 digits before the point.
    char buffer[400];
    const auto result =
        std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed);
    std::string text(buffer, result.ptr);
    if (text.find('.') == std::string::npos) {
        text += ".0";
    }
    return text;
}

int decimalsNeeded(double value, int atLeast, int atMost) {
    if (!std::isfinite(value)) {
        return atLeast;
    }
    for (int decimals = atLeast; decimals < atMost; ++decimals) {
        const std::string text = formatFixed(value, decimals);
        double back = 0;
        std::from_chars(text.data(), text.data() + text.size(), back);
        if (back == value) {
            return decimals;
        }
    }
    return atMost;
}

std::string formatIntegerPart(double value) {
    const double whole = std::trunc(value);
    return whole == 0 ? std::string("0") : formatFixed(whole, 0);
}

}  // namespace quarv
