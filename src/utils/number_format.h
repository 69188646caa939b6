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

// The shortest plain decimal text that reads back as the value, never in
// exponent form, with ".0" on whole numbers: 12 gives "12.0", 2.5 "2.5",
// 1e6 "1000000.0", 1e-4 "0.0001". Independent of the locales; non-finite
// values give "nan", "inf" or "-inf".
std::string formatPlainDecimal(double value);

// The fewest decimals, from `atLeast` up to `atMost`, whose `formatFixed`
// text reads back as the value; `atMost` when none does. A field filled with
// that many decimals shows 3.175 whole where two decimals would cut it.
int decimalsNeeded(double value, int atLeast, int atMost);

// Decimal text of the integer part of a value, at any magnitude (1920.7 gives
// "1920", -0.5 gives "0", 1e30 gives all 31 digits of that double), without
// ever converting it to an integer type. Non-finite values as `formatFixed`.
std::string formatIntegerPart(double value);

}  // namespace quarv
