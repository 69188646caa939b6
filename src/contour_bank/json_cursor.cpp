/*
 * Reads JSON from left to right at one position, `pos_`, in `text_`, which is either the caller's
 * whole text or a view of `held_`, refilled by `fill` from `supply_`. `enter` opens an object or
 * list, and `nextMember` or `nextElement` walks it; the caller must read or skip the value between
 * two steps. `value`, `valueWithin` and `skip` do so by recursion, while `stepOverObject` follows
 * only strings and brackets. `skipList` checks a list and compares its layout with the encoder's
 * in the same pass. Text that can't be read ends in `fail`, which throws and leaves the position
 * where reading stopped.
 */
#include "contour_bank/json_cursor.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <unordered_set>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace quarv {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Surrogates don't reach this: `readString` joins or refuses them. U+20AC takes the third branch,
// where 0xE0 | 0x02, 0x80 | 0x02 and 0x80 | 0x2C give the bytes E2 82 AC.
void appendUtf8(unsigned codePoint, std::string& out) {
    if (codePoint < 0x80) {
        out.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

// The place of the member `key` of an object being built: a later member
// with the key of an earlier one takes its place.
Json& memberPlace(JsonMemberIndex& members, std::string&& key) {
    if (Json* found = members.find(key)) {
        return *found;
    }
    return members.add(std::move(key));
}

}  // namespace

// The longest number read: a longer one may run past the text at hand.
constexpr std::size_t kLongestNumber = 64;

// Drops the text already read, then takes pieces until `count` bytes are there or the text ends.
// With 10 bytes held, the position at 7 and 5 wanted, 3 bytes move to the front and the position
// becomes 0. Offsets and views taken before such a refill are void after it. After a false, the
// last few bytes can still be read.
bool JsonCursor::fill(std::size_t count) {
    if (text_.size() - pos_ >= count) {
        return true;
    }
    if (!supply_) {
        return false;
    }
    held_.erase(0, pos_);
    pos_ = 0;
    bool more = true;
    while (held_.size() < count && more) {
        // Later calls ask again even after a false, so the supply has to go on giving false at the
        // end.
        more = supply_(held_);
    }
    text_ = held_;
    return held_.size() >= count;
}

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// Bit i set when byte i of the 16 at `at` is a blank, or (for `marksOf`) a
// byte the copy of a value looks at: quote, backslash or bracket. Texts
// are mostly indents and digits, passed over 16 bytes at a time.
#ifdef __SSE2__
unsigned blanksOf(const char* at) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i spaces = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')),
                                        _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')));
    const __m128i controls = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')),
                                          _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t')));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(spaces, controls)));
}

unsigned marksOf(const char* at) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    // "[" and "{", "]" and "}" differ only in the bit 0x20.
    const __m128i folded = _mm_or_si128(bytes, _mm_set1_epi8(0x20));
    const __m128i brackets = _mm_or_si128(_mm_cmpeq_epi8(folded, _mm_set1_epi8('{')),
                                          _mm_cmpeq_epi8(folded, _mm_set1_epi8('}')));
    // Quotes and backslashes are compared unfolded: the added bit would make a byte 0x02 look like
    // a quote.
    const __m128i quotes = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')),
                                        _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\')));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(brackets, quotes)));
}
#else
unsigned blanksOf(const char* at) {
    unsigned mask = 0;
    for (int i = 0; i < 16; ++i) {
        mask |= isBlank(at[i]) ? 1u << i : 0u;
    }
    return mask;
}

unsigned marksOf(const char* at) {
    unsigned mask = 0;
    for (int i = 0; i < 16; ++i) {
        const char c = static_cast<char>(at[i] | 0x20);
        mask |= c == '{' || c == '}' || at[i] == '"' || at[i] == '\\' ? 1u << i : 0u;
    }
    return mask;
}
#endif

}  // namespace

void JsonCursor::skipBlanks() {
    // Most values and marks follow one another without blanks.
    if (pos_ < text_.size() && !isBlank(text_[pos_])) {
        return;
    }
    skipBlankRun();
}

void JsonCursor::skipBlankRun() {
    while (fill(1)) {
        const char* const data = text_.data();
        const std::size_t size = text_.size();
        while (pos_ + 16 <= size) {
            // Bits of the bytes that are no blanks: for two spaces and then a digit the lowest set
            // bit is 2, so the position moves on by 2. The mask drops the upper bits that the
            // inversion sets.
            const unsigned others = ~blanksOf(data + pos_) & 0xFFFFu;
            if (others != 0) {
                pos_ += static_cast<std::size_t>(std::countr_zero(others));
                return;
            }
            pos_ += 16;
        }
        while (pos_ < size) {
            if (!isBlank(data[pos_])) {
                return;
            }
            ++pos_;
        }
    }
}

void JsonCursor::expect(char c) {
    skipBlanks();
    if (pos_ >= text_.size() || text_[pos_] != c) {
        fail();
    }
    ++pos_;
}

// `depth_` counts the open objects and lists on top of the nesting given at the start, so the
// bound holds for the larger document. Each true result needs one matching end, taken by `close`
// or by code that lowers `depth_` itself.
bool JsonCursor::enter(char open) {
    skipBlanks();
    if (pos_ >= text_.size() || text_[pos_] != open) {
        return false;
    }
    if (depth_ >= kMaxJsonDepth) {
        fail();
    }
    ++depth_;
    ++pos_;
    return true;
}

// `first` has to start out true for each object or list and be kept by the caller between steps.
// In `[1,2]` the first step wants no comma, the second takes the one before 2 and the third takes
// the bracket. After the comma of `[1,]` this gives false, and reading a value at the bracket then
// fails.
bool JsonCursor::close(char end, bool& first) {
    skipBlanks();
    if (pos_ < text_.size() && text_[pos_] == end) {
        ++pos_;
        --depth_;
        return true;
    }
    if (!first) {
        expect(',');
    }
    first = false;
    return false;
}

bool JsonCursor::nextMember(bool& first, std::string& key) {
    if (close('}', first)) {
        return false;
    }
    expect('"');
    // Callers may have moved the last key out, so it is emptied before use; `readString` appends
    // and relies on that too.
    key.clear();
    readString(key);
    expect(':');
    return true;
}

bool JsonCursor::nextElement(bool& first) {
    return !close(']', first);
}

void JsonCursor::finish() {
    skipBlanks();
    // When the text comes in pieces, `skipBlanks` stops at the end of the held bytes only once
    // `fill` finds no more, so equality means the real end.
    if (pos_ != text_.size()) {
        fail();
    }
}

void JsonCursor::literal(std::string_view word) {
    // The result isn't needed: a text that ends early fails the comparison. What follows the word
    // is left to the next step, so `truex` fails only there.
    fill(word.size());
    if (text_.substr(pos_, word.size()) != word) {
        fail();
    }
    pos_ += word.size();
}

unsigned JsonCursor::readHex4() {
    if (pos_ + 4 > text_.size()) {
        fail();
    }
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = text_[pos_++];
        value <<= 4;
        if (c >= '0' && c <= '9') {
            value |= static_cast<unsigned>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            value |= static_cast<unsigned>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            value |= static_cast<unsigned>(c - 'A' + 10);
        } else {
            fail();
        }
    }
    return value;
}

// After the opening quote; leaves the position after the closing one.
void JsonCursor::readString(std::string& out) {
    while (true) {
        // Runs without quote, backslash or control character are copied at once.
        const std::size_t start = pos_;
        while (pos_ < text_.size()) {
            const auto c = static_cast<unsigned char>(text_[pos_]);
            if (c == '"' || c == '\\' || c < 0x20) {
                break;
            }
            ++pos_;
        }
        // Refused before the copy: a run of hundreds of megabytes is never
        // made.
        if (out.size() + (pos_ - start) > textLeft_) {
            throw TooLarge{true};
        }
        out.append(text_.data() + start, pos_ - start);
        if (pos_ >= text_.size()) {
            // The run goes on in the next piece of the text.
            if (!fill(1)) {
                fail();
            }
            continue;
        }
        // An escape takes at most twelve bytes ("\\ud83d\\ude00").
        fill(12);
        const char c = text_[pos_++];
        if (c == '"') {
            // SIZE_MAX stands for no bound and has to stay as it is. Otherwise the whole of `out`
            // is charged, so callers pass it empty; the check above has kept it within
            // `textLeft_`, so the subtraction can't wrap.
            if (textLeft_ != SIZE_MAX) {
                textLeft_ -= out.size();
            }
            return;
        }
        if (c != '\\' || pos_ >= text_.size()) {
            fail();  // a control character, or a text cut after a backslash
        }
        switch (text_[pos_++]) {
            case '"':
                out.push_back('"');
                break;
            case '\\':
                out.push_back('\\');
                break;
            case '/':
                out.push_back('/');
                break;
            case 'b':
                out.push_back('\b');
                break;
            case 'f':
                out.push_back('\f');
                break;
            case 'n':
                out.push_back('\n');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case 't':
                out.push_back('\t');
                break;
            case 'u': {
                unsigned codePoint = readHex4();
                if (codePoint >= 0xDC00 && codePoint <= 0xDFFF) {
                    fail();
                }
                if (codePoint >= 0xD800 && codePoint <= 0xDBFF) {
                    if (text_.substr(pos_, 2) != "\\u") {
                        fail();
                    }
                    pos_ += 2;
                    const unsigned low = readHex4();
                    if (low < 0xDC00 || low > 0xDFFF) {
                        fail();
                    }
                    // Each half carries ten bits: d83d and de00 give 0x10000 + (0x3D << 10) +
                    // 0x200 = 0x1F600.
                    codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (low - 0xDC00);
                }
                appendUtf8(codePoint, out);
                break;
            }
            default:
                fail();
        }
    }
}

Json JsonCursor::readNumber() {
    // A number must not be cut where a piece of the text ends. With 64 bytes at hand it is whole
    // if it stops within them, and one that fills them is refused below; with fewer at hand the
    // text itself has ended. The start is taken afterwards, since `fill` may move the position.
    const bool cut = fill(kLongestNumber);
    const std::size_t start = pos_;
    const auto digitsFrom = [&] {
        const std::size_t first = pos_;
        while (pos_ < text_.size() && isDigit(text_[pos_])) {
            ++pos_;
        }
        if (pos_ == first) {
            fail();
        }
    };
    const bool negative = text_[pos_] == '-';
    if (negative) {
        ++pos_;
    }
    // A leading zero stands alone: `012` gives 0 and leaves `12`, which the next step refuses.
    if (pos_ < text_.size() && text_[pos_] == '0') {
        ++pos_;
    } else {
        digitsFrom();
    }
    bool integral = true;
    if (pos_ < text_.size() && text_[pos_] == '.') {
        ++pos_;
        digitsFrom();
        integral = false;
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
        ++pos_;
        if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) {
            ++pos_;
        }
        digitsFrom();
        integral = false;
    }
    if (cut && pos_ - start >= kLongestNumber) {
        fail();
    }
    const char* const first = text_.data() + start;
    const char* const last = text_.data() + pos_;
    // Out of range in any form: left to the general reader, which turns
    // large integers into reals and refuses reals beyond the double range.
    if (integral && negative) {
        std::int64_t value = 0;
        if (std::from_chars(first, last, value).ec != std::errc()) {
            fail();
        }
        return Json(value);
    }
    if (integral) {
        std::uint64_t value = 0;
        if (std::from_chars(first, last, value).ec != std::errc()) {
            fail();
        }
        return Json(value);
    }
    double value = 0.0;
    if (std::from_chars(first, last, value).ec != std::errc()) {
        fail();
    }
    return Json(value);
}

bool JsonCursor::copyObject(std::string& out) {
    return stepOverObject(&out);
}

std::optional<std::string_view> JsonCursor::objectText() {
    skipBlanks();
    const std::size_t start = pos_;
    // `supply_` is asked first, since stepping through pieces would drop the bytes the result has
    // to point to.
    if (supply_ || !stepOverObject(nullptr)) {
        return std::nullopt;
    }
    return text_.substr(start, pos_ - start);
}

// Finds the end of the object by counting brackets outside strings; `{` and `[` count alike, so
// their pairing is not checked. Each block becomes a mask of quotes, backslashes and brackets, and
// only those bytes are looked at, lowest first. In `{"a":"}"}` the brace inside the quotes is
// passed over and the last one brings `nesting` to 0.
bool JsonCursor::stepOverObject(std::string* out) {
    skipBlanks();
    if (pos_ >= text_.size() || text_[pos_] != '{') {
        return false;
    }
    int nesting = 0;
    bool inString = false;
    // Marks before this position are escaped characters of a string.
    std::size_t resume = 0;
    std::size_t start = pos_;
    while (true) {
        const char* const data = text_.data();
        const std::size_t size = text_.size();
        while (pos_ < size) {
            const std::size_t block = pos_;
            unsigned marks = 0;
            if (block + 16 <= size) {
                marks = marksOf(data + block);
                pos_ += 16;
            } else {
                for (std::size_t i = block; i < size; ++i) {
                    const char c = static_cast<char>(data[i] | 0x20);
                    marks |= c == '{' || c == '}' || data[i] == '"' || data[i] == '\\'
                                 ? 1u << (i - block)
                                 : 0u;
                }
                pos_ = size;
            }
            for (; marks != 0; marks &= marks - 1) {
                const std::size_t at = block + static_cast<std::size_t>(std::countr_zero(marks));
                if (at < resume) {
                    continue;
                }
                const char c = data[at];
                if (inString) {
                    if (c == '\\') {
                        // The byte after a backslash is text, whatever it is, so an escaped quote
                        // does not end the string.
                        resume = at + 2;
                    } else if (c == '"') {
                        inString = false;
                    }
                } else if (c == '"') {
                    inString = true;
                } else if (c == '{' || c == '[') {
                    ++nesting;
                } else if ((c == '}' || c == ']') && --nesting == 0) {
                    // The position already stands after the whole block, so it is set back to just
                    // after the end bracket.
                    pos_ = at + 1;
                    if (out != nullptr) {
                        out->append(data + start, pos_ - start);
                    }
                    return true;
                }
            }
        }
        if (out != nullptr) {
            out->append(data + start, size - start);
        }
        // Carried into the next piece, whose positions start at 0: a backslash at 99, the last
        // byte of 100, gives 101 and so 1, which passes over the first new byte.
        resume = resume > size ? resume - size : 0;
        if (!fill(1)) {
            fail();
        }
        start = pos_;
    }
}

std::string_view JsonCursor::blanks() {
    // Kept across `skipBlanks`, so this needs a text held whole; a refill would shift the
    // position.
    const std::size_t start = pos_;
    skipBlanks();
    return text_.substr(start, pos_ - start);
}

namespace {

// A line break and the indent of `level`, as the indented text puts before
// a member or element at that level.
bool isLineAt(std::string_view blanks, int level) {
    // Level 2 asks for 5 bytes, a line feed and four spaces. The size is checked first, so
    // `blanks[0]` exists.
    return blanks.size() == std::size_t(1 + 2 * level) && blanks[0] == '\n' &&
           blanks.find_first_not_of(' ', 1) == std::string_view::npos;
}

}  // namespace

bool JsonCursor::isEncoderText(const Json& scalar, std::string_view text) {
    // A string read without escapes is its own text: the encoder escapes
    // only quotes, backslashes and control characters, which a string can
    // hold only escaped. An integer is written back as read but for "-0".
    if ((scalar.is_string() && text.find('\\') == std::string_view::npos) ||
        ((scalar.is_number_integer() || scalar.is_boolean() || scalar.is_null()) && text != "-0")) {
        return true;
    }
    // What is left may be spelt in several ways, as a real or an escape can, so the value is
    // encoded again and compared. `-0` comes here too, because `readNumber` made it the integer 0
    // and its sign is lost.
    scratch_.clear();
    appendIndentedJson(scalar, 0, scratch_);
    return scratch_ == text;
}

// Reads the whole value even once `indented` is false, since the JSON must still be checked and
// counted; the flag is shared down the recursion and never turns true again. Needs a text held
// whole, as the views of keys and blanks point into it.
void JsonCursor::skipValue(int level, bool& indented, ListText& counts) {
    if (pos_ >= text_.size()) {
        fail();
    }
    const char open = text_[pos_];
    ++counts.values;
    if (open == '"') {
        ++counts.texts;
    }
    if (open != '{' && open != '[') {
        // A value's own text is the encoder's text of it.
        const std::size_t start = pos_;
        const Json scalar = value();
        if (indented) {
            indented = isEncoderText(scalar, text_.substr(start, pos_ - start));
        }
        return;
    }
    const bool isObject = open == '{';
    ++counts.lists;
    enter(open);
    const char end = isObject ? '}' : ']';
    std::string_view gap = blanks();
    if (pos_ < text_.size() && text_[pos_] == end) {
        indented = indented && gap.empty();
        ++pos_;
        --depth_;
        return;
    }
    // The keys read so far, in their own text: in the encoder's form, equal
    // texts are equal keys. Looked through one by one while they are few,
    // through a set beyond.
    constexpr std::size_t kListedKeys = 32;
    std::vector<std::string_view> keys;
    std::unordered_set<std::string_view> keySet;
    const auto isNewKey = [&](std::string_view keyText) {
        // Key 33 finds the set empty, fills it with the first 32 and then joins it. A repeated key
        // ends the indented form, because reading keeps only one member of that name, and this is
        // not called again for the object.
        if (keys.size() < kListedKeys) {
            const bool fresh = std::find(keys.begin(), keys.end(), keyText) == keys.end();
            keys.push_back(keyText);
            return fresh;
        }
        if (keySet.empty()) {
            keySet.insert(keys.begin(), keys.end());
        }
        return keySet.insert(keyText).second;
    };
    std::string key;
    while (true) {
        // In the indented form at level 0, a member is a line feed, two spaces, the key, a colon,
        // one space and its value; the closing brace follows a bare line feed.
        indented = indented && isLineAt(gap, level + 1);
        if (isObject) {
            const std::size_t start = pos_;
            expect('"');
            key.clear();
            readString(key);
            if (indented) {
                const std::string_view keyText = text_.substr(start, pos_ - start);
                indented = isEncoderText(Json(key), keyText) && isNewKey(keyText);
            }
            indented = indented && blanks().empty();
            expect(':');
            // Stepped over whatever the form: the value after them is
            // stepped over too, not read.
            const std::string_view afterColon = blanks();
            indented = indented && afterColon == " ";
            ++counts.members;
        } else {
            skipBlanks();
        }
        skipValue(level + 1, indented, counts);
        gap = blanks();
        if (pos_ < text_.size() && text_[pos_] == end) {
            indented = indented && isLineAt(gap, level);
            ++pos_;
            --depth_;
            return;
        }
        indented = indented && gap.empty();
        expect(',');
        gap = blanks();
    }
}

// Walks the list's own elements here, to count the objects among them, and leaves the inside of
// each to `skipValue`. `values` and `lists` start at 1 for the list itself, which does not go
// through `skipValue`.
std::optional<JsonCursor::ListText> JsonCursor::skipList(int depth) {
    skipBlanks();
    if (pos_ >= text_.size() || text_[pos_] != '[') {
        return std::nullopt;
    }
    const std::size_t start = pos_;
    ListText list;
    list.indented = true;
    list.values = 1;
    list.lists = 1;
    enter('[');
    std::string_view gap = blanks();
    if (pos_ < text_.size() && text_[pos_] == ']') {
        ++pos_;
        --depth_;
        list.indented = gap.empty();
    } else {
        while (true) {
            list.indented = list.indented && isLineAt(gap, depth + 1);
            ++list.elements;
            if (pos_ < text_.size() && text_[pos_] == '{') {
                ++list.objects;
            } else {
                // The form asked for is that of the list's objects alone, so another element
                // spoils it; that element is still checked and counted.
                list.indented = false;
            }
            skipValue(depth + 1, list.indented, list);
            gap = blanks();
            if (pos_ < text_.size() && text_[pos_] == ']') {
                list.indented = list.indented && isLineAt(gap, depth);
                ++pos_;
                --depth_;
                break;
            }
            list.indented = list.indented && gap.empty();
            expect(',');
            gap = blanks();
        }
    }
    list.text = text_.substr(start, pos_ - start);
    return list;
}

// Tries one fixed order: `{"x":1,"y":2}` is read in one go, blanks allowed, while `y` first or a
// third member gives false with the position put back, so that the caller can walk the object by
// the usual steps. `x` and `y` may have been changed by then, and a malformed number raises
// `Unreadable` instead.
bool JsonCursor::readXY(Json& x, Json& y) {
    if (supply_) {
        return false;
    }
    const std::size_t start = pos_;
    const auto mark = [this](char c) {
        skipBlanks();
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    };
    const auto key = [&](char name) {
        if (!mark('"') || pos_ + 2 > text_.size() || text_[pos_] != name ||
            text_[pos_ + 1] != '"') {
            return false;
        }
        pos_ += 2;
        return mark(':');
    };
    const auto number = [this](Json& out) {
        skipBlanks();
        if (pos_ >= text_.size() || (text_[pos_] != '-' && !isDigit(text_[pos_]))) {
            return false;
        }
        out = readNumber();
        return true;
    };
    if (key('x') && number(x) && mark(',') && key('y') && number(y) && mark('}')) {
        // `mark` took the brace without `close`, so the depth is lowered here.
        --depth_;
        return true;
    }
    pos_ = start;
    return false;
}

Json JsonCursor::boundedValue(std::size_t maxValues, std::size_t maxTextBytes) {
    std::size_t budget = maxValues;
    textLeft_ = maxTextBytes;
    try {
        Json value = valueWithin(budget);
        textLeft_ = SIZE_MAX;
        return value;
    } catch (...) {
        // The bound must not outlive the call, or later strings would be held to it; a failed read
        // lifts it too.
        textLeft_ = SIZE_MAX;
        throw;
    }
}

// One budget is shared by the whole recursion and charged before a value is read. With 3,
// `[1,2,3]` charges the list, 1 and 2, and throws at 3.
Json JsonCursor::valueWithin(std::size_t& budget) {
    if (budget == 0) {
        throw TooLarge{};
    }
    --budget;
    skipBlanks();
    if (pos_ < text_.size() && text_[pos_] == '{') {
        enterObject();
        Json object = Json::object();
        bool first = true;
        std::string key;
        JsonMemberIndex members(object);
        while (nextMember(first, key)) {
            // The right side of an assignment is evaluated first, so the value is complete before
            // its member is found or added and the key given up.
            memberPlace(members, std::move(key)) = valueWithin(budget);
        }
        return object;
    }
    if (pos_ < text_.size() && text_[pos_] == '[') {
        enterArray();
        Json list = Json::array();
        bool first = true;
        while (nextElement(first)) {
            list.push_back(valueWithin(budget));
        }
        return list;
    }
    // Objects and lists are handled above, so `value` builds nothing here that the budget has not
    // counted.
    return value();
}

// The recursion is bounded because `enterObject` and `enterArray` refuse to pass `kMaxJsonDepth`.
// Strings go to a buffer kept between calls; other scalars are built and dropped.
void JsonCursor::skip() {
    skipBlanks();
    if (pos_ >= text_.size()) {
        fail();
    }
    switch (text_[pos_]) {
        case '{': {
            enterObject();
            bool first = true;
            std::string key;
            while (nextMember(first, key)) {
                skip();
            }
            return;
        }
        case '[': {
            enterArray();
            bool first = true;
            while (nextElement(first)) {
                skip();
            }
            return;
        }
        case '"':
            ++pos_;
            skipped_.clear();
            readString(skipped_);
            return;
        default:
            value();
    }
}

Json JsonCursor::value() {
    skipBlanks();
    if (pos_ >= text_.size()) {
        fail();
    }
    switch (text_[pos_]) {
        case '{': {
            enterObject();
            Json object = Json::object();
            bool first = true;
            std::string key;
            JsonMemberIndex members(object);
            while (nextMember(first, key)) {
                memberPlace(members, std::move(key)) = value();
            }
            return object;
        }
        case '[': {
            enterArray();
            Json list = Json::array();
            bool first = true;
            while (nextElement(first)) {
                list.push_back(value());
            }
            return list;
        }
        case '"': {
            ++pos_;
            std::string text;
            readString(text);
            return Json(std::move(text));
        }
        case 't':
            literal("true");
            return Json(true);
        case 'f':
            literal("false");
            return Json(false);
        case 'n':
            literal("null");
            return Json(nullptr);
        default:
            // A number starts with a digit or a minus, so `+1` and `.5` fail here, as does an end
            // bracket right after a comma.
            if (text_[pos_] == '-' || isDigit(text_[pos_])) {
                return readNumber();
            }
            fail();
    }
}

}  // namespace quarv
