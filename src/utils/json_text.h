#pragma once

#include <QByteArray>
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

// Deepest nesting of objects and lists outside strings in JSON text. Readers
// count first, so hostile files never reach the parser or the recursion of
// the value readers and writers.
int jsonNestingDepth(const QByteArray& bytes);
constexpr int kMaxJsonDepth = 256;

// Bytes of a JSON document to its value: strict UTF-8, at most
// `kMaxJsonDepth` levels of nesting, valid JSON. Raises a FormatError
// ("Invalid UTF-8 text.", "Invalid JSON: nesting too deep." or "Invalid JSON: "
// and the parser's message) otherwise.
Json parseJsonDocument(const QByteArray& bytes);

// A JSON list of `toJson(item)` for every item, in order.
template <typename Items, typename ToJson>
Json jsonArrayOf(const Items& items, ToJson toJson) {
    Json list = Json::array();
    for (const auto& item : items) {
        list.push_back(toJson(item));
    }
    return list;
}

// A JSON list of every item's own `toJson()`, in order.
template <typename Items>
Json jsonArrayOf(const Items& items) {
    return jsonArrayOf(items, [](const auto& item) { return item.toJson(); });
}

}  // namespace quarv
