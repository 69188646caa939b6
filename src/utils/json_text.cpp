#include "utils/json_text.h"
#include "utils/json_pieces.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "utils/format_error.h"
#include "utils/heap_bytes.h"
#include "utils/utf8_text.h"
#include "utils/value_excerpt.h"

namespace quarv {

// Without building pieces of text on the way: documents hold hundreds of
// thousands of reals.
void appendJsonReal(double value, std::string& out) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    // Nearly every real of a document lies between 1e-6 and 2^53 in
    // magnitude: there the shortest fixed form has the digits of the shortest
    // exponent form and is the text itself, given a fraction when it has
    // none. (Above 2^53 the fixed form spells the exact integer instead.)
    const double magnitude = std::fabs(value);
    if (magnitude == 0 || (magnitude >= 1e-6 && magnitude < 0x1p53)) {
        char fixed[48];
        const char* const end =
            std::to_chars(fixed, fixed + sizeof fixed, value, std::chars_format::fixed).ptr;
        const std::size_t length = static_cast<std::size_t>(end - fixed);
        out.append(fixed, length);
        if (std::char_traits<char>::find(fixed, length, '.') == nullptr) {
            out += ".0";
        }
        return;
    }
    char scientific[64];
    const char* const end = std::to_chars(scientific, scientific + sizeof scientific, value,
                                          std::chars_format::scientific)
                                .ptr;
    // "-d.ddde+XX": split into sign, significant digits and decimal exponent.
    const char* pos = scientific;
    if (*pos == '-') {
        out.push_back('-');
        ++pos;
    }
    const char* const ePos = std::find(pos, end, 'e');
    char digits[32];
    std::size_t count = 0;
    for (const char* c = pos; c < ePos; ++c) {
        if (*c != '.') {
            digits[count++] = *c;
        }
    }
    int exponent = 0;
    const char* exponentText = ePos + 1;
    if (*exponentText == '+') {
        ++exponentText;
    }
    std::from_chars(exponentText, end, exponent);
    while (count > 1 && digits[count - 1] == '0') {
        --count;
    }
    if (exponent >= 21 || exponent < -6) {
        out.push_back(digits[0]);
        if (count > 1) {
            out.push_back('.');
            out.append(digits + 1, count - 1);
        }
        out.push_back('e');
        out.push_back(exponent >= 0 ? '+' : '-');
        char exponentDigits[8];
        const char* const exponentEnd =
            std::to_chars(exponentDigits, exponentDigits + sizeof exponentDigits,
                          std::abs(exponent))
                .ptr;
        out.append(exponentDigits, static_cast<std::size_t>(exponentEnd - exponentDigits));
        return;
    }
    if (exponent < 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out.append(digits, count);
        return;
    }
    const std::size_t integerDigits = static_cast<std::size_t>(exponent) + 1;
    if (count <= integerDigits) {
        out.append(digits, count);
        out.append(integerDigits - count, '0');
        out += ".0";
        return;
    }
    out.append(digits, integerDigits);
    out.push_back('.');
    out.append(digits + integerDigits, count - integerDigits);
}

std::string formatJsonReal(double value) {
    std::string text;
    appendJsonReal(value, text);
    return text;
}

void appendJsonString(std::string_view text, std::string& out) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    // Runs of characters that need no escape are copied at once.
    std::size_t runStart = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '"' && c != '\\' && static_cast<unsigned char>(c) >= 0x20) {
            continue;
        }
        out.append(text, runStart, i - runStart);
        runStart = i + 1;
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += "\\u00";
                out.push_back(kHex[(c >> 4) & 0xF]);
                out.push_back(kHex[c & 0xF]);
        }
    }
    out.append(text, runStart, text.size() - runStart);
    out.push_back('"');
}

namespace {

template <typename Integer>
void appendInteger(Integer value, std::string& out) {
    char buffer[24];
    const char* const end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out.append(buffer, static_cast<std::size_t>(end - buffer));
}

void encodeInto(const Json& value, bool indented, int depth, std::string& out,
                const JsonPieceWriter* pieces) {
    const auto newline = [&](int level) {
        if (indented) {
            out.push_back('\n');
            out.append(static_cast<std::size_t>(level) * 2, ' ');
        }
    };
    switch (value.type()) {
        case Json::value_t::object: {
            if (value.empty()) {
                out += "{}";
                return;
            }
            out.push_back('{');
            bool first = true;
            for (auto it = value.begin(); it != value.end(); ++it) {
                if (!first) {
                    out.push_back(',');
                }
                first = false;
                newline(depth + 1);
                appendJsonString(it.key(), out);
                out += indented ? ": " : ":";
                encodeInto(it.value(), indented, depth + 1, out, pieces);
            }
            newline(depth);
            out.push_back('}');
            return;
        }
        case Json::value_t::array: {
            if (value.empty()) {
                out += "[]";
                return;
            }
            out.push_back('[');
            bool first = true;
            for (const Json& element : value) {
                if (!first) {
                    out.push_back(',');
                }
                first = false;
                newline(depth + 1);
                encodeInto(element, indented, depth + 1, out, pieces);
            }
            newline(depth);
            out.push_back(']');
            return;
        }
        case Json::value_t::string:
            appendJsonString(value.get_ref<const std::string&>(), out);
            return;
        case Json::value_t::number_float:
            appendJsonReal(value.get<double>(), out);
            return;
        case Json::value_t::number_integer:
            appendInteger(value.get<std::int64_t>(), out);
            return;
        case Json::value_t::number_unsigned:
            appendInteger(value.get<std::uint64_t>(), out);
            return;
        case Json::value_t::boolean:
            out += value.get<bool>() ? "true" : "false";
            return;
        case Json::value_t::binary:
            if (pieces != nullptr) {
                (*pieces)(value.get_binary().subtype(), depth, out);
                return;
            }
            out += value.dump();
            return;
        default:
            out += value.dump();
            return;
    }
}

}  // namespace

std::string encodeJson(const Json& value, bool indented) {
    std::string out;
    encodeInto(value, indented, 0, out, nullptr);
    return out;
}

void appendIndentedJson(const Json& value, int depth, std::string& out) {
    encodeInto(value, true, depth, out, nullptr);
}

void encodeJsonWithPieces(const Json& value, const std::vector<std::string_view>& pieces,
                          std::string& out) {
    const JsonPieceWriter writePiece = [&pieces](std::uint64_t piece, int, std::string& text) {
        text += pieces.at(piece);
    };
    encodeInto(value, false, 0, out, &writePiece);
}

void encodeJsonWithPieces(const Json& value, bool indented, const JsonPieceWriter& writePiece,
                          std::string& out) {
    encodeInto(value, indented, 0, out, &writePiece);
}

namespace {

// The parser's token as a message quotes it: a few dozen characters at most,
// never half of a UTF-8 sequence.
QString quotedToken(const std::string& token) {
    std::size_t cut = std::min<std::size_t>(token.size(), kMaxQuotedValueChars * 4);
    while (cut < token.size() && cut > 0 &&
           (static_cast<unsigned char>(token[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    QString quoted = QString::fromUtf8(token.data(), static_cast<qsizetype>(cut));
    const bool shortened = cut < token.size() || quoted.size() > kMaxQuotedValueChars;
    quoted = valueExcerpt(quoted);
    if (shortened && !quoted.endsWith(QStringLiteral("..."))) {
        quoted += QStringLiteral("...");
    }
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// What the reader says of a lexical fault the parser describes as
// `parserText` ("invalid string: control character U+0001 (SOH) must be
// escaped to \u0001"), with the token it stopped at: a few fixed reasons,
// each with its French in the reasons' table.
QString lexicalFault(std::string_view parserText, const std::string& token) {
    const QString quoted = quotedToken(token);
    const auto startsWith = [parserText](std::string_view prefix) {
        return parserText.substr(0, prefix.size()) == prefix;
    };
    constexpr std::string_view kControl = "invalid string: control character ";
    if (startsWith(kControl) && parserText.size() >= kControl.size() + 6) {
        return QStringLiteral("control character %1 in a text: %2")
            .arg(QString::fromLatin1(parserText.substr(kControl.size(), 6)), quoted);
    }
    if (startsWith("invalid string: missing closing quote")) {
        return QStringLiteral("text without its closing quote: ") + quoted;
    }
    if (startsWith("invalid string: ill-formed UTF-8")) {
        return QStringLiteral("invalid UTF-8 byte in a text: ") + quoted;
    }
    if (startsWith("invalid string:")) {
        return QStringLiteral("invalid escape in a text: ") + quoted;
    }
    if (startsWith("invalid number")) {
        return QStringLiteral("invalid number: ") + quoted;
    }
    if (startsWith("invalid literal")) {
        return QStringLiteral("invalid literal: ") + quoted;
    }
    return QStringLiteral("invalid character: ") + quoted;
}

// The reason a text is not JSON, at the parser's place in it: "line 1,
// column 4: unexpected ']'; expected '[', '{', or a literal", "line 1,
// column 6: number out of range: '1e999'". A value of the text is quoted by
// its first few dozen characters only: the parser's own message holds it
// whole, megabytes of it in a crafted file.
QString syntaxFault(std::int64_t line, std::int64_t column, const std::string& token, int id,
                    std::string_view parserMessage) {
    QString fault;
    // The parser's number overflow (out_of_range.406).
    if (id == 406) {
        fault = QStringLiteral("number out of range: ") + quotedToken(token);
    } else {
        // "... syntax error while parsing <context> - <fault>", the fault
        // either the parser's "unexpected <token kind>; expected <kind>",
        // which holds no text of the file, or a lexical fault followed by
        // "; last read: '<token>'".
        constexpr std::string_view kContext = "syntax error while parsing ";
        const std::size_t contextAt = parserMessage.find(kContext);
        const std::size_t dash = contextAt == std::string_view::npos
                                     ? std::string_view::npos
                                     : parserMessage.find(" - ", contextAt + kContext.size());
        const std::string_view detail =
            dash == std::string_view::npos ? std::string_view() : parserMessage.substr(dash + 3);
        if (detail.substr(0, 11) == "unexpected ") {
            fault = QString::fromUtf8(detail.data(),
                                      static_cast<qsizetype>(std::min<std::size_t>(
                                          detail.size(), std::size_t(kMaxQuotedValueChars) * 4)));
        } else {
            fault = lexicalFault(detail, token);
        }
    }
    return QStringLiteral("line %1, column %2: %3").arg(line).arg(column).arg(fault);
}

QString jsonSyntaxMessage(std::string_view text, std::size_t position, const std::string& token,
                          int id, std::string_view parserMessage) {
    const std::string_view before = text.substr(0, std::min(position, text.size()));
    const std::size_t lastNewline = before.rfind('\n');
    const auto line = std::count(before.begin(), before.end(), '\n') + 1;
    const std::size_t column =
        lastNewline == std::string_view::npos ? position : position - lastNewline - 1;
    return syntaxFault(line, static_cast<std::int64_t>(column), token, id, parserMessage);
}

// Builds the tree of a text as the parser reads it, with bounds on nesting
// and on the memory the tree takes. Lists and objects grow as the standard
// vector grows them (their room doubles), which the estimate follows; an
// object's members are found through a `JsonMemberIndex` while it is open,
// whose index counts too.
class BoundedTreeBuilder {
  public:
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;

    BoundedTreeBuilder(Json& root, std::int64_t maxBytes, std::string_view text)
        : root_(root), maxBytes_(maxBytes), text_(text) {}

    bool null() { return put(nullptr); }
    bool boolean(bool value) { return put(value); }
    bool number_integer(number_integer_t value) { return put(value); }
    bool number_unsigned(number_unsigned_t value) { return put(value); }
    bool number_float(number_float_t value, const string_t&) { return put(value); }
    bool string(string_t& value) {
        // The text's own object; its characters come with the text.
        charge(kStringBytes);
        return put(std::move(value));
    }
    bool binary(binary_t& value) { return put(std::move(value)); }

    bool start_object(std::size_t) { return open(Json::value_t::object); }
    bool start_array(std::size_t) { return open(Json::value_t::array); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(string_t& key) {
        Open& top = open_.back();
        if (Json* found = top.members.find(key)) {
            member_ = found;
            return true;
        }
        grow(top, top.value->size() + 1, sizeof(Json::object_t::value_type));
        const std::size_t indexed = top.members.indexed();
        member_ = &top.members.add(std::move(key));
        const std::int64_t indexBytes =
            std::int64_t(top.members.indexed() - indexed) * JsonMemberIndex::kIndexEntryBytes;
        top.indexBytes += indexBytes;
        charge(indexBytes);
        return true;
    }

    template <typename Exception>
    bool parse_error(std::size_t position, const std::string& lastToken, const Exception& error) {
        throw JsonTextError(jsonSyntaxMessage(text_, position, lastToken, error.id, error.what()),
                            JsonTextError::Kind::syntax);
    }

  private:
    // A text's own object, and a list's or object's own vector.
    static constexpr std::int64_t kStringBytes = 48;
    static constexpr std::int64_t kContainerBytes = 32;

    struct Open {
        Json* value;
        std::size_t room = 0;  // the slots its vector has room for
        // An object's members; unused for a list.
        JsonMemberIndex members;
        std::int64_t indexBytes = 0;
    };

    void charge(std::int64_t bytes) {
        used_ += bytes;
        if (used_ > maxBytes_) {
            throw JsonTextError(QStringLiteral("JSON values taking more than %1 MiB of memory.")
                                    .arg(maxBytes_ >> 20),
                                JsonTextError::Kind::tooLarge);
        }
    }

    // Room for `size` slots of `slotBytes` in the vector of `top`.
    void grow(Open& top, std::size_t size, std::size_t slotBytes) {
        if (size <= top.room) {
            return;
        }
        const std::size_t room = std::max<std::size_t>(1, top.room * 2);
        charge(heapBlockBytes(room * slotBytes) -
               (top.room > 0 ? heapBlockBytes(top.room * slotBytes) : 0));
        top.room = room;
    }

    // The place of the value that comes next, made in its list or member.
    template <typename Value>
    bool put(Value&& value) {
        place() = Json(std::forward<Value>(value));
        return true;
    }

    Json& place() {
        if (open_.empty()) {
            return root_;
        }
        Open& top = open_.back();
        if (top.value->is_array()) {
            auto& list = top.value->get_ref<Json::array_t&>();
            grow(top, list.size() + 1, sizeof(Json));
            return list.emplace_back();
        }
        return *member_;
    }

    bool open(Json::value_t type) {
        if (open_.size() >= static_cast<std::size_t>(kMaxJsonDepth)) {
            throw JsonTextError(
                QStringLiteral("JSON nested deeper than %1 levels.").arg(kMaxJsonDepth),
                JsonTextError::Kind::tooDeep);
        }
        charge(kContainerBytes);
        Json& value = place();
        value = Json(type);
        open_.push_back(Open{&value, 0, JsonMemberIndex(value)});
        return true;
    }

    bool close() {
        // The index goes with the object's end.
        used_ -= open_.back().indexBytes;
        open_.pop_back();
        return true;
    }

    Json& root_;
    std::int64_t maxBytes_;
    std::string_view text_;
    std::int64_t used_ = 0;
    std::vector<Open> open_;
    Json* member_ = nullptr;
};

}  // namespace

namespace {
// The members of an object, as the list they are kept in: the object's own
// insertion looks for the key first, which the index has done.
using Members = std::vector<Json::object_t::value_type>;
static_assert(std::is_base_of_v<Members, Json::object_t>);

// Members of an object looked through one by one before it gets an index.
constexpr std::size_t kIndexedMembers = 32;

Members& membersOf(Json& object) {
    return static_cast<Members&>(object.get_ref<Json::object_t&>());
}
}  // namespace

struct JsonMemberIndex::Index {
    std::unordered_map<std::string, std::size_t> places;
};

JsonMemberIndex::JsonMemberIndex(Json& object) : object_(&object) {}
JsonMemberIndex::~JsonMemberIndex() = default;
JsonMemberIndex::JsonMemberIndex(JsonMemberIndex&&) noexcept = default;
JsonMemberIndex& JsonMemberIndex::operator=(JsonMemberIndex&&) noexcept = default;

Json* JsonMemberIndex::find(const std::string& key) {
    if (!object_->is_object()) {
        return nullptr;
    }
    Members& members = membersOf(*object_);
    if (index_) {
        const auto found = index_->places.find(key);
        return found == index_->places.end() ? nullptr : &members[found->second].second;
    }
    for (auto& member : members) {
        if (member.first == key) {
            return &member.second;
        }
    }
    return nullptr;
}

Json& JsonMemberIndex::add(std::string&& key) {
    Members& members = membersOf(*object_);
    if (index_) {
        index_->places.emplace(key, members.size());
    }
    members.emplace_back(std::move(key), nullptr);
    if (!index_ && members.size() > kIndexedMembers) {
        index_ = std::make_unique<Index>();
        for (std::size_t i = 0; i < members.size(); ++i) {
            index_->places.emplace(members[i].first, i);
        }
    }
    return members.back().second;
}

std::size_t JsonMemberIndex::indexed() const {
    return index_ ? index_->places.size() : 0;
}

void releaseJsonTree(Json& value) noexcept {
    // From the leaves up: each value is freed once it holds nothing, which
    // its destructor does without the room it takes for a larger value.
    if (value.is_array()) {
        auto& list = value.get_ref<Json::array_t&>();
        while (!list.empty()) {
            releaseJsonTree(list.back());
            list.pop_back();
        }
    } else if (value.is_object()) {
        auto& members =
            static_cast<std::vector<Json::object_t::value_type>&>(value.get_ref<Json::object_t&>());
        while (!members.empty()) {
            releaseJsonTree(members.back().second);
            members.pop_back();
        }
    }
    value = nullptr;
}

std::size_t longestJsonString(std::string_view text) {
    std::size_t longest = 0;
    std::size_t pos = 0;
    while ((pos = text.find('"', pos)) != std::string_view::npos) {
        const std::size_t start = ++pos;
        while (pos < text.size() && text[pos] != '"') {
            pos += text[pos] == '\\' ? 2 : 1;
        }
        longest = std::max(longest, std::min(pos, text.size()) - start);
        ++pos;
    }
    return longest;
}

QString jsonSyntaxFault(std::int64_t line, std::int64_t column, const std::string& token, int id,
                        std::string_view parserMessage) {
    return syntaxFault(line, column, token, id, parserMessage);
}

Json parseJsonText(std::string_view text, std::int64_t maxTreeBytes) {
    Json root;
    try {
        BoundedTreeBuilder builder(root, maxTreeBytes, text);
        Json::sax_parse(text.begin(), text.end(), &builder);
    } catch (...) {
        releaseJsonTree(root);
        throw;
    }
    return root;
}

Json parseJsonDocument(const QByteArray& bytes, std::int64_t maxTreeBytes) {
    if (!isValidUtf8(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())))) {
        throw FormatError(QStringLiteral("Invalid UTF-8 text."));
    }
    try {
        return parseJsonText(bytes, maxTreeBytes);
    } catch (const JsonTextError& error) {
        if (error.tooLarge()) {
            throw;
        }
        throw FormatError(error.tooDeep() ? QStringLiteral("Invalid JSON: nesting too deep.")
                                          : QStringLiteral("Invalid JSON: ") + error.message());
    }
}

}  // namespace quarv
