#include "utils/json_text.h"
#include "utils/json_pieces.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "utils/format_error.h"
#include "utils/utf8_text.h"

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

// The parser's own tree builder with a bound on nesting. The parser reads
// iteratively and opens every list and object through here; refusing there
// leaves only the shallow part built so far to free.
class BoundedTreeBuilder : public nlohmann::detail::json_sax_dom_parser<Json> {
  public:
    using Base = nlohmann::detail::json_sax_dom_parser<Json>;
    explicit BoundedTreeBuilder(Json& root) : Base(root, true) {}

    bool start_object(std::size_t elements) {
        enter();
        return Base::start_object(elements);
    }
    bool end_object() {
        --depth_;
        return Base::end_object();
    }
    bool start_array(std::size_t elements) {
        enter();
        return Base::start_array(elements);
    }
    bool end_array() {
        --depth_;
        return Base::end_array();
    }

  private:
    void enter() {
        if (depth_ >= kMaxJsonDepth) {
            throw JsonTextError(
                QStringLiteral("JSON nested deeper than %1 levels.").arg(kMaxJsonDepth), true);
        }
        ++depth_;
    }

    int depth_ = 0;
};

}  // namespace

Json parseJsonText(std::string_view text) {
    Json root;
    BoundedTreeBuilder builder(root);
    try {
        Json::sax_parse(text.begin(), text.end(), &builder);
    } catch (const Json::exception& error) {
        throw JsonTextError(QString::fromUtf8(error.what()), false);
    }
    return root;
}

Json parseJsonDocument(const QByteArray& bytes) {
    if (!isValidUtf8(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())))) {
        throw FormatError(QStringLiteral("Invalid UTF-8 text."));
    }
    try {
        return parseJsonText(bytes);
    } catch (const JsonTextError& error) {
        throw FormatError(error.tooDeep() ? QStringLiteral("Invalid JSON: nesting too deep.")
                                          : QStringLiteral("Invalid JSON: ") + error.message());
    }
}

}  // namespace quarv
