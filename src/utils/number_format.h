#pragma once

#include <string>

namespace quarv {

// Fixed-point text of a value with exactly `decimals` digits after the point,
// independent of the C and Qt locales. A value lying exactly halfway between
// two candidates (an exact binary tie such as 0.0625 at three decimals) is
// rounded away from zero; every other value is correctly rounded. A negative
// value that rounds to zero keeps its sign ("-0.000"). Non-finite values give
// "nan", "inf" or "-inf"; writers of machine programs must never pass them.
std::string formatFixed(double value, int decimals);

// Decimal text of the integer part of a value, at any magnitude (1920.7 gives
// "1920", -0.5 gives "0", 1e30 gives all 31 digits of that double), without
// ever converting it to an integer type. Non-finite values as `formatFixed`.
std::string formatIntegerPart(double value);

}  // namespace quarv
