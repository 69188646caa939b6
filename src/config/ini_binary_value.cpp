#include "config/ini_binary_value.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace quarv {
namespace {

// The longest prefix looked for, "@DateTime(".
constexpr qsizetype kPrefixLength = 10;

bool isIniSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

bool isOctal(char c) {
    return c >= '0' && c <= '7';
}

// The length of the UTF-8 sequence that starts at `at` when all its
// continuation bytes follow there; 0 for a stray continuation byte or a
// sequence cut short.
qsizetype completeUtf8Length(QByteArrayView text, qsizetype at) {
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    const qsizetype length = lead >= 0xF0 && lead <= 0xF7   ? 4
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xC0 && lead <= 0xDF ? 2
                                                            : 0;
    if (length == 0 || at + length > text.size()) {
        return 0;
    }
    for (qsizetype i = at + 1; i < at + length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return 0;
        }
    }
    return length;
}

// One line of the ini text: [start, end), and the place of its first '='
// outside quotes, -1 when it has none.
struct IniLine {
    qsizetype start = 0;
    qsizetype end = 0;
    qsizetype equals = -1;
};

// The line that starts at `pos`, as QSettings cuts it: leading blanks are
// skipped; a line ends at a line break or ';' outside quotes; a backslash
// keeps the character after it (a break so escaped continues the line); a
// line starting with ';' is a comment, skipped to its end. Nothing once the
// text is used up.
std::optional<IniLine> nextLine(QByteArrayView text, qsizetype& pos) {
    const qsizetype size = text.size();
    IniLine line;
    line.start = pos;
    while (line.start < size && isIniSpace(text[line.start])) {
        ++line.start;
    }
    bool inQuotes = false;
    qsizetype i = line.start;
    while (i < size) {
        const char c = text[i++];
        if (c == '=') {
            if (!inQuotes && line.equals < 0) {
                line.equals = i - 1;
            }
        } else if (c == '\n' || c == '\r') {
            if (i == line.start + 1) {
                ++line.start;
            } else if (!inQuotes) {
                --i;
                break;
            }
        } else if (c == '\\') {
            if (i < size) {
                const char escaped = text[i++];
                if (i < size) {
                    const char next = text[i];
                    if ((escaped == '\n' && next == '\r') || (escaped == '\r' && next == '\n')) {
                        ++i;
                    }
                }
            }
        } else if (c == '"') {
            inQuotes = !inQuotes;
        } else if (c == ';') {
            if (i == line.start + 1) {
                while (i < size && text[i] != '\n' && text[i] != '\r') {
                    ++i;
                }
                line.start = i;
            } else if (!inQuotes) {
                --i;
                break;
            }
        }
    }
    pos = i;
    line.end = i;
    if (line.end <= line.start) {
        return std::nullopt;
    }
    return line;
}

// The first characters of one item of a value once its quotes and escapes
// are undone.
class ItemStart {
  public:
    void add(char16_t c) {
        if (length_ < kPrefixLength) {
            chars_[static_cast<std::size_t>(length_++)] = c;
        }
    }
    bool isBinary() const { return startsWith(u"@Variant(") || startsWith(u"@DateTime("); }
    void clear() { length_ = 0; }

  private:
    bool startsWith(std::u16string_view prefix) const {
        return std::u16string_view(chars_.data(), static_cast<std::size_t>(length_))
                   .substr(0, prefix.size()) == prefix;
    }

    std::array<char16_t, kPrefixLength> chars_{};
    qsizetype length_ = 0;
};

// Whether an item of `value` (the text after '=') is a binary value, read as
// QSettings reads a value: blanks before an item are skipped, a quote opens
// or closes a quoted part (a comma inside is text), a comma outside quotes
// ends an item, and a backslash starts an escape: a named one (\n, \t, \",
// \\ …), \x and hexadecimal digits or \ and octal digits (as many as follow,
// the last sixteen bits kept), a line continuation, or any other character,
// which gives nothing.
//
// Bytes beyond ASCII are decoded as UTF-8 along the value, and an
// unfinished sequence gives its character (or its replacement) only when a
// later byte comes, after any escapes in between. So only a lead byte whose
// continuation bytes follow at once counts as a character of the item's
// start; other bytes beyond ASCII are left out, which can only make more
// items look binary, never fewer.
bool hasBinaryItem(QByteArrayView value) {
    static constexpr std::array<std::pair<char, char16_t>, 11> kNamedEscapes{{
        {'a', u'\a'},
        {'b', u'\b'},
        {'f', u'\f'},
        {'n', u'\n'},
        {'r', u'\r'},
        {'t', u'\t'},
        {'v', u'\v'},
        {'"', u'"'},
        {'?', u'?'},
        {'\'', u'\''},
        {'\\', u'\\'},
    }};
    const qsizetype size = value.size();
    ItemStart item;
    bool inQuotes = false;
    qsizetype i = 0;
    const auto skipBlanks = [&] {
        while (i < size && (value[i] == ' ' || value[i] == '\t')) {
            ++i;
        }
    };
    skipBlanks();
    while (i < size) {
        const char c = value[i];
        if (c == '\\') {
            ++i;
            if (i >= size) {
                break;
            }
            const char escaped = value[i++];
            bool named = false;
            for (const auto& [code, meaning] : kNamedEscapes) {
                if (escaped == code) {
                    item.add(meaning);
                    named = true;
                    break;
                }
            }
            if (named) {
                continue;
            }
            if (escaped == 'x') {
                if (i < size && hexValue(value[i]) >= 0) {
                    char16_t unit = 0;
                    while (i < size && hexValue(value[i]) >= 0) {
                        unit = static_cast<char16_t>((unit << 4) | hexValue(value[i++]));
                    }
                    item.add(unit);
                }
            } else if (isOctal(escaped)) {
                char16_t unit = static_cast<char16_t>(escaped - '0');
                while (i < size && isOctal(value[i])) {
                    unit = static_cast<char16_t>((unit << 3) | (value[i++] - '0'));
                }
                item.add(unit);
            } else if (escaped == '\n' || escaped == '\r') {
                if (i < size && (value[i] == '\n' || value[i] == '\r') && value[i] != escaped) {
                    ++i;
                }
            }
        } else if (c == '"') {
            ++i;
            inQuotes = !inQuotes;
            if (!inQuotes) {
                skipBlanks();
            }
        } else if (c == ',' && !inQuotes) {
            if (item.isBinary()) {
                return true;
            }
            item.clear();
            ++i;
            skipBlanks();
        } else if (static_cast<unsigned char>(c) < 0x80) {
            item.add(static_cast<char16_t>(c));
            ++i;
        } else {
            const qsizetype length = completeUtf8Length(value, i);
            if (length > 0) {
                item.add(u'\uFFFD');
                i += length;
            } else {
                ++i;
            }
        }
    }
    return item.isBinary();
}

}  // namespace

std::optional<QString> firstBinaryIniValue(QByteArrayView text) {
    qsizetype pos = 0;
    while (const std::optional<IniLine> line = nextLine(text, pos)) {
        // A section header, or a line without a key.
        if (text[line->start] == '[' || line->equals < 0) {
            continue;
        }
        if (hasBinaryItem(text.sliced(line->equals + 1, line->end - line->equals - 1))) {
            // Named as written, cut short: a key may be as long as the file.
            const qsizetype keyLength = std::min<qsizetype>(line->equals - line->start, 100);
            return QString::fromUtf8(text.sliced(line->start, keyLength)).trimmed();
        }
    }
    return std::nullopt;
}

}  // namespace quarv
