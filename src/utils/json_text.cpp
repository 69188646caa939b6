#include "utils/json_text.h"
#include "utils/json_pieces.h"

#include <QStringDecoder>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "utils/format_error.h"

namespace quarv {

std::string formatJsonReal(double value) {
    if (!std::isfinite(value)) {
        return "null";
    }
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string scientific(buffer, result.ptr);
    // "-d.ddde+XX": split into sign, significant digits and decimal exponent.
    std::string sign;
    std::size_t pos = 0;
    if (scientific[0] == '-') {
        sign = "-";
        pos = 1;
    }
    const std::size_t ePos = scientific.find('e');
    std::string digits;
    for (std::size_t i = pos; i < ePos; ++i) {
        if (scientific[i] != '.') {
            digits.push_back(scientific[i]);
        }
    }
    const int exponent = std::atoi(scientific.c_str() + ePos + 1);
    while (digits.size() > 1 && digits.back() == '0') {
        digits.pop_back();
    }
    if (exponent >= 21 || exponent < -6) {
        std::string text = sign + digits.substr(0, 1);
        if (digits.size() > 1) {
            text += "." + digits.substr(1);
        }
        return text + "e" + (exponent >= 0 ? "+" : "-") + std::to_string(std::abs(exponent));
    }
    if (exponent < 0) {
        return sign + "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    }
    const std::size_t integerDigits = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= integerDigits) {
        return sign + digits + std::string(integerDigits - digits.size(), '0') + ".0";
    }
    return sign + digits.substr(0, integerDigits) + "." + digits.substr(integerDigits);
}

namespace {

// JSON string literal: quotes, backslash and control characters escaped, the
// rest (UTF-8 included) copied as it is.
void appendQuoted(const std::string& text, std::string& out) {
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

void encodeInto(const Json& value, bool indented, int depth, std::string& out,
                const std::vector<std::string_view>* pieces) {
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
                appendQuoted(it.key(), out);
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
            appendQuoted(value.get_ref<const std::string&>(), out);
            return;
        case Json::value_t::number_float:
            out += formatJsonReal(value.get<double>());
            return;
        case Json::value_t::binary:
            if (pieces != nullptr) {
                out += pieces->at(value.get_binary().subtype());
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

void encodeJsonWithPieces(const Json& value, const std::vector<std::string_view>& pieces,
                          std::string& out) {
    encodeInto(value, false, 0, out, &pieces);
}

Json parseJsonText(std::string_view text) {
    // The parser reads iteratively and tells the depth of every list and
    // object before it opens it; throwing there leaves only the shallow part
    // built so far to free.
    const Json::parser_callback_t bounded = [](int depth, Json::parse_event_t event, Json&) {
        const bool opens =
            event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
        if (opens && depth >= kMaxJsonDepth) {
            throw JsonTextError(
                QStringLiteral("JSON nested deeper than %1 levels.").arg(kMaxJsonDepth), true);
        }
        return true;
    };
    try {
        return Json::parse(text.begin(), text.end(), bounded);
    } catch (const Json::exception& error) {
        throw JsonTextError(QString::fromUtf8(error.what()), false);
    }
}

Json parseJsonDocument(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    [[maybe_unused]] const QString decoded = utf8.decode(bytes);
    if (utf8.hasError()) {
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
