/*
 * Turns loosely typed JSON values into Qt and standard types, putting a default in place of what
 * cannot be used, and builds JSON objects from points and sizes. Lookups give a pointer into the
 * caller's tree, or null when there is nothing to point at, and the readers accept null, so a
 * lookup can be passed straight to a reader. The kind checks sit in small helpers that the readers
 * for numbers, points, lists and colours build on. No state is kept between calls.
 */
#include "utils/json_values.h"

#include <cctype>
#include <cmath>
#include <limits>

namespace quarv {

// The pointer refers into `value` itself, so it holds only while that tree lives and the member is
// not moved or removed.
const Json* jsonMember(const Json& value, const char* key) {
    if (!value.is_object()) {
        return nullptr;
    }
    const auto it = value.find(key);
    return it == value.end() ? nullptr : &*it;
}

const Json* jsonObjectMember(const Json& value, const char* key) {
    const Json* member = jsonMember(value, key);
    return member != nullptr && member->is_object() ? member : nullptr;
}

std::optional<double> jsonFiniteNumber(const Json* value) {
    if (value == nullptr || !value->is_number()) {
        return std::nullopt;
    }
    const double number = value->get<double>();
    if (!std::isfinite(number)) {
        return std::nullopt;
    }
    return number;
}

std::optional<QString> jsonText(const Json* value) {
    if (value == nullptr || !value->is_string()) {
        return std::nullopt;
    }
    return QString::fromStdString(value->get_ref<const std::string&>());
}

QString readTrimmedText(const Json* value) {
    return jsonText(value).value_or(QString()).trimmed();
}

namespace {

std::optional<double> parseDecimalText(const QString& text) {
    QString normalized = text.trimmed();
    normalized.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double number = normalized.toDouble(&ok);
    if (!ok || !std::isfinite(number)) {
        return std::nullopt;
    }
    return number;
}

std::optional<std::uint32_t> colorFromNumber(double number) {
    const double whole = std::trunc(number);
    if (!std::isfinite(whole) || whole < -2147483648.0 || whole > 4294967295.0) {
        return std::nullopt;
    }
    const auto asInteger = static_cast<long long>(whole);
    return static_cast<std::uint32_t>(asInteger & 0xFFFFFFFFLL);
}

// Eight digits fill 32 bits exactly, so longer text is refused even when its leading digits are
// zeros. toUInt would tolerate a sign or a "0x" prefix by itself, which is why readColor runs
// `isHexDigits` first.
std::optional<std::uint32_t> parseHex(const QString& digits) {
    if (digits.isEmpty() || digits.size() > 8) {
        return std::nullopt;
    }
    bool ok = false;
    const uint parsed = digits.toUInt(&ok, 16);
    if (!ok) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(parsed);
}

bool isHexDigits(const QString& text) {
    for (QChar c : text) {
        // toLatin1 gives 0 for characters outside Latin-1; the test on the code unit also shuts
        // out 128 to 255, whatever the C locale says of them.
        if (!std::isxdigit(static_cast<unsigned char>(c.toLatin1())) || c.unicode() > 127) {
            return false;
        }
    }
    return !text.isEmpty();
}

}  // namespace

double readDouble(const Json* value, double fallback) {
    if (const auto number = jsonFiniteNumber(value)) {
        return *number;
    }
    if (const auto text = jsonText(value)) {
        return parseDecimalText(*text).value_or(fallback);
    }
    return fallback;
}

bool readBool(const Json* value, bool fallback) {
    if (value == nullptr) {
        return fallback;
    }
    if (value->is_boolean()) {
        return value->get<bool>();
    }
    if (value->is_number()) {
        return value->get<double>() != 0;
    }
    if (const auto text = jsonText(value)) {
        const QString word = text->trimmed().toLower();
        if (word == QLatin1String("true") || word == QLatin1String("1")) {
            return true;
        }
        if (word == QLatin1String("false") || word == QLatin1String("0")) {
            return false;
        }
    }
    // Text that is none of the four words ends here too: "yes" and "1.0" both give the fallback.
    return fallback;
}

QPointF readOffset(const Json* value, QPointF fallback) {
    if (value == nullptr || !value->is_object()) {
        return fallback;
    }
    // The coordinates fall back separately: {"x": 5} with a fallback of (1, 2) gives (5, 2).
    return {readDouble(jsonMember(*value, "x"), fallback.x()),
            readDouble(jsonMember(*value, "y"), fallback.y())};
}

QSizeF readSize(const Json* value, QSizeF fallback) {
    if (value == nullptr || !value->is_object()) {
        return fallback;
    }
    return {readDouble(jsonMember(*value, "width"), fallback.width()),
            readDouble(jsonMember(*value, "height"), fallback.height())};
}

QRectF readBoundsRect(const Json* value) {
    if (value == nullptr || !value->is_object()) {
        return {};
    }
    return {readDouble(jsonMember(*value, "left"), 0), readDouble(jsonMember(*value, "top"), 0),
            readDouble(jsonMember(*value, "width"), 0),
            readDouble(jsonMember(*value, "height"), 0)};
}

std::vector<double> readDoubleList(const Json* value) {
    std::vector<double> result;
    if (value == nullptr || !value->is_array()) {
        return result;
    }
    result.reserve(value->size());
    for (const Json& element : *value) {
        // An unreadable element becomes 0 instead of being dropped, so positions match the JSON
        // list: ["1,5", null, 2] gives 1.5, 0, 2.
        result.push_back(readDouble(&element, 0));
    }
    return result;
}

std::vector<QPointF> readOffsetList(const Json* value) {
    std::vector<QPointF> result;
    if (value == nullptr || !value->is_array()) {
        return result;
    }
    result.reserve(value->size());
    for (const Json& element : *value) {
        if (element.is_object()) {
            result.push_back(readOffset(&element, QPointF(0, 0)));
        }
    }
    return result;
}

std::vector<std::pair<int, int>> readIndexPairList(const Json* value) {
    std::vector<std::pair<int, int>> result;
    if (value == nullptr || !value->is_array()) {
        return result;
    }
    const auto asIndex = [](const Json* item) -> std::optional<int> {
        const auto number = jsonFiniteNumber(item);
        if (!number) {
            return std::nullopt;
        }
        // Cutting the fraction before the comparison lets 2147483647.9 through as the largest int,
        // while keeping the cast below within range.
        const double whole = std::trunc(*number);
        if (whole < std::numeric_limits<int>::min() || whole > std::numeric_limits<int>::max()) {
            return std::nullopt;
        }
        return static_cast<int>(whole);
    };
    for (const Json& element : *value) {
        // Both stay null for an element of another shape, and `asIndex` turns null into nothing,
        // so that element is dropped. Numeric text is dropped as well, unlike in `readDouble`:
        // [1.9, -2] gives (1, -2), ["1", 2] gives no pair.
        const Json* a = nullptr;
        const Json* b = nullptr;
        if (element.is_object()) {
            a = jsonMember(element, "a");
            b = jsonMember(element, "b");
        } else if (element.is_array() && element.size() >= 2) {
            a = &element[0];
            b = &element[1];
        }
        const auto first = asIndex(a);
        const auto second = asIndex(b);
        if (first && second) {
            result.emplace_back(*first, *second);
        }
    }
    return result;
}

std::uint32_t readColor(const Json* value, std::uint32_t fallback) {
    if (const auto number = jsonFiniteNumber(value)) {
        return colorFromNumber(*number).value_or(fallback);
    }
    const auto text = jsonText(value);
    if (!text) {
        return fallback;
    }
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty()) {
        return fallback;
    }
    if (trimmed.startsWith(QLatin1Char('#'))) {
        const QString digits = trimmed.mid(1);
        if (isHexDigits(digits) && digits.size() == 6) {
            // Six digits carry no alpha, so it is set to opaque: "#FF8000" gives 0xFFFF8000. The
            // dereference relies on the digit and length checks just made, which parseHex cannot
            // then refuse.
            return 0xFF000000u | *parseHex(digits);
        }
        if (isHexDigits(digits) && digits.size() == 8) {
            return *parseHex(digits);
        }
    }
    // A "#" text of another length also arrives here, still with its "#", and fails the digit
    // check. Without "#", no alpha is added: "FF8000" gives 0x00FF8000.
    QString digits = trimmed;
    if (trimmed.startsWith(QLatin1String("0x")) || trimmed.startsWith(QLatin1String("0X"))) {
        digits = trimmed.mid(2);
    }
    if (!isHexDigits(digits)) {
        return fallback;
    }
    return parseHex(digits).value_or(fallback);
}

Json jsonPoint(QPointF point) {
    Json object = Json::object();
    // Assigning a double stores a real, so 10 is written as "10.0"; the order of the assignments
    // is the order of the keys in the text.
    object["x"] = point.x();
    object["y"] = point.y();
    return object;
}

Json jsonSize(QSizeF size) {
    Json object = Json::object();
    object["width"] = size.width();
    object["height"] = size.height();
    return object;
}

}  // namespace quarv
