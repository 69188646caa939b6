#pragma once

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <memory>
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

// The memory a value read by `parseJsonText` may take, in bytes, beyond the
// text of its strings and keys (which the size of the text bounds): what
// its lists, objects, members and values take, as the heap gives it. A text
// of short values makes a tree of many times its size ("[{},{},...]" takes
// about 16 times its text); a reader of files passes the bound it allows.
inline constexpr std::int64_t kUnboundedJsonTree = INT64_MAX;

// Why `parseJsonText` refused a text: `message()` is the JSON parser's own
// message for text that is not JSON, "JSON nested deeper than 256 levels."
// or "JSON values taking more than N MiB of memory.".
class JsonTextError : public FormatError {
  public:
    enum class Kind { syntax, tooDeep, tooLarge };
    JsonTextError(const QString& message, Kind kind) : FormatError(message), kind_(kind) {}
    bool tooDeep() const { return kind_ == Kind::tooDeep; }
    bool tooLarge() const { return kind_ == Kind::tooLarge; }

  private:
    Kind kind_;
};

// The one way every reader turns JSON text into a value. Nesting deeper than
// `kMaxJsonDepth`, and a tree that would take more than `maxTreeBytes`, are
// refused while the text is read, before any deeper level or any value
// beyond the bound is built; what was built is then freed without taking
// more memory. A later member of an object with the key of an earlier one
// replaces it in its place; objects of many members are read in time
// proportional to their size. Throws JsonTextError, or std::bad_alloc when
// memory runs out first.
Json parseJsonText(std::string_view text, std::int64_t maxTreeBytes = kUnboundedJsonTree);
inline Json parseJsonText(const QByteArray& bytes, std::int64_t maxTreeBytes = kUnboundedJsonTree) {
    return parseJsonText(
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), maxTreeBytes);
}

// The reason a text is not JSON, in the words `parseJsonText` gives it,
// from the place the parser stopped at (its line from 1, its column from 0),
// the token it stopped on and its own error id and message: for a reader
// that parses a stream and counts the place itself.
QString jsonSyntaxFault(std::int64_t line, std::int64_t column, const std::string& token, int id,
                        std::string_view parserMessage);

// Bytes of a JSON document to its value: strict UTF-8, at most
// `kMaxJsonDepth` levels of nesting, valid JSON. Raises a FormatError
// ("Invalid UTF-8 text.", "Invalid JSON: nesting too deep." or "Invalid JSON: "
// and the parser's message) otherwise, and the JsonTextError of a tree
// beyond `maxTreeBytes`.
Json parseJsonDocument(const QByteArray& bytes, std::int64_t maxTreeBytes = kUnboundedJsonTree);

// The members of one object being built from a text, as parsers build it: a
// later member with the key of an earlier one replaces it in its place. Keys
// are looked for one by one while the object is small and through an index
// once it is not, so that an object of many members is built in time
// proportional to its size.
class JsonMemberIndex {
  public:
    // `object` must be an object, and stays one while members are added.
    explicit JsonMemberIndex(Json& object);
    ~JsonMemberIndex();
    JsonMemberIndex(JsonMemberIndex&&) noexcept;
    JsonMemberIndex& operator=(JsonMemberIndex&&) noexcept;

    // The value of the member `key`, or nullptr when there is none yet.
    Json* find(const std::string& key);
    // A new member `key` (not there yet) holding null: its value.
    Json& add(std::string&& key);
    // Keys held in the index, each taking about `kIndexEntryBytes`.
    std::size_t indexed() const;
    static constexpr std::int64_t kIndexEntryBytes = 80;

  private:
    struct Index;
    Json* object_;
    std::unique_ptr<Index> index_;
};

// The bytes of the longest string or key of a JSON text, as written between
// its quotes: for a bound on texts checked before anything is built. Only
// quotes and backslashes are read, so any text gives a length.
std::size_t longestJsonString(std::string_view text);

// Frees a value of at most `kMaxJsonDepth` levels (any value `parseJsonText`
// gives) without allocating, as the value's own destructor does when memory
// runs short: it leaves null.
void releaseJsonTree(Json& value) noexcept;

// Releases a value that way when it goes out of scope.
class JsonTreeRelease {
  public:
    explicit JsonTreeRelease(Json& value) : value_(value) {}
    ~JsonTreeRelease() { releaseJsonTree(value_); }
    JsonTreeRelease(const JsonTreeRelease&) = delete;
    JsonTreeRelease& operator=(const JsonTreeRelease&) = delete;

  private:
    Json& value_;
};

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
