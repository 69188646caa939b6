#pragma once

#include <QByteArray>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "utils/format_error.h"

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
// The indented text of a value that stands `depth` levels down in a larger
// document, appended to `out`: what `encodeJson` writes for it there. Lets a
// writer build a large document one piece at a time.
void appendIndentedJson(const Json& value, int depth, std::string& out);

// Levels of nesting of objects and lists a JSON text may have. No real file
// comes near it; it keeps the recursion of the value readers and writers
// shallow.
constexpr int kMaxJsonDepth = 256;

// Why `parseJsonText` refused a text: `message()` is the JSON parser's own
// message for text that is not JSON, or "JSON nested deeper than 256 levels."
class JsonTextError : public FormatError {
  public:
    JsonTextError(const QString& message, bool tooDeep) : FormatError(message), tooDeep_(tooDeep) {}
    bool tooDeep() const { return tooDeep_; }

  private:
    bool tooDeep_;
};

// The one way every reader turns JSON text into a value. Nesting deeper than
// `kMaxJsonDepth` is refused while the text is read, before any deeper level
// is built, so no deep value is ever walked or freed. Throws JsonTextError.
Json parseJsonText(std::string_view text);
inline Json parseJsonText(const QByteArray& bytes) {
    return parseJsonText(
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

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
