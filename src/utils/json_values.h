#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "utils/json_text.h"

namespace quarv {

// Tolerant readers of decoded JSON values. A reader never throws: a missing
// value, a value of the wrong kind, an unparsable text and a number that is
// not finite (NaN, Infinity) all give the default.

// The member `key` of an object, or nullptr when `value` is not an object or
// has no such member.
const Json* jsonMember(const Json& value, const char* key);
// The member only when it is an object.
const Json* jsonObjectMember(const Json& value, const char* key);
// A JSON number (integer or real) that is finite; nothing for anything else.
std::optional<double> jsonFiniteNumber(const Json* value);
// The text of a JSON string, untrimmed; nothing for anything else.
std::optional<QString> jsonText(const Json* value);
// A JSON string trimmed; the empty text for anything else.
QString readTrimmedText(const Json* value);

// A number as a real; a text with every "," taken as "." and parsed as a
// decimal number (surrounding blanks allowed).
double readDouble(const Json* value, double fallback);
// A boolean; a number (true unless 0); a text "true"/"1" or "false"/"0"
// after trimming and lower-casing.
bool readBool(const Json* value, bool fallback);
QPointF readOffset(const Json* value, QPointF fallback);
QSizeF readSize(const Json* value, QSizeF fallback);
// ("left", "top", "width", "height"), each 0 when unreadable.
QRectF readBoundsRect(const Json* value);
std::vector<double> readDoubleList(const Json* value);
// One point per object element; other elements are skipped.
std::vector<QPointF> readOffsetList(const Json* value);
// Pairs from {"a", "b"} objects or lists of at least two items; a pair is kept
// only when both are finite numbers within the range of int (fraction cut off).
std::vector<std::pair<int, int>> readIndexPairList(const Json* value);
// A 32-bit ARGB colour from a number (integer part; values from -2^31 to
// 2^32 - 1, negative ones as their two's complement) or from a text: "#" and
// six hex digits (opaque), "#" and eight, "0x" and hex digits, or bare hex
// digits (ARGB). Anything else, or a value out of 32 bits, gives the fallback.
std::uint32_t readColor(const Json* value, std::uint32_t fallback);

// Writing helpers: reals are always stored as JSON reals.
Json jsonPoint(QPointF point);
Json jsonSize(QSizeF size);

}  // namespace quarv
