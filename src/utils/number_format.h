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

}  // namespace quarv
