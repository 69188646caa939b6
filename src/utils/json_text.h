#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace quarv {

using Json = nlohmann::ordered_json;

// Text of a real in the document form: the shortest decimal that reads back
// exactly, integral values with a fractional part ("10.0"), exponent form only
// for magnitudes from 1e21 up or below 1e-6 ("1e+21", "1.5e-7"). A value that
// is not finite has no JSON form and is written as null.
std::string formatJsonReal(double value);

// JSON text of a value: compact (no blanks at all) or indented by two spaces
// per level with one member or element per line; empty objects and lists stay
// "{}" and "[]". Keys keep their stored order; reals use `formatJsonReal`, so
// a real that happens to be integral never turns into an integer.
std::string encodeJson(const Json& value, bool indented);

}  // namespace quarv
