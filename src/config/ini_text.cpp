#include "config/ini_text.h"

#include <QDataStream>
#include <QIODevice>
#include <QMap>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringDecoder>
#include <QStringEncoder>
#include <array>
#include <optional>
#include <utility>

#include "utils/format_error.h"

namespace quarv {

QString tooManyIniValuesReason() {
    return QStringLiteral("Preferences holding more than %1 values.").arg(kMaxIniValues);
}

namespace {

// Counts one more key or list item of a text.
void countValue(qsizetype& values) {
    if (++values > kMaxIniValues) {
        throw FormatError(tooManyIniValuesReason());
    }
}

bool isIniSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Characters that end a run of plain text within a line.
bool isLineSpecial(char c) {
    return c == '\n' || c == '\r' || c == '"' || c == ';' || c == '=' || c == '\\';
}

int hexValue(char16_t c) {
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

int octalValue(char c) {
    return c >= '0' && c <= '7' ? c - '0' : -1;
}

// One line of the text: where it starts, how long it is, and the place of
// its first '=' outside quotes (-1 when it has none).
struct IniLine {
    qsizetype start = 0;
    qsizetype length = 0;
    qsizetype equals = -1;
};

// The line that starts at `pos`: leading blanks and breaks are skipped; a line
// ends at a line break or ';' outside quotes; a backslash keeps the character
// after it (a break so escaped continues the line); a line starting with ';'
// is a comment, skipped with the blanks after it. Nothing once the text is
// used up.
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
        while (i < size && !isLineSpecial(text[i])) {
            ++i;
        }
        if (i == size) {
            break;
        }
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
        } else if (i == line.start + 1) {  // ';' opening a comment line
            while (i < size && text[i] != '\n' && text[i] != '\r') {
                ++i;
            }
            while (i < size && isIniSpace(text[i])) {
                ++i;
            }
            line.start = i;
        } else if (!inQuotes) {  // ';' after text: the rest is a comment
            --i;
            break;
        }
    }
    pos = i;
    line.length = i - line.start;
    if (line.length <= 0) {
        return std::nullopt;
    }
    return line;
}

// A key or section name as written: "\" stands for "/", "%XX" and "%UXXXX"
// for the character of that hexadecimal code.
QString unescapedKey(QByteArrayView key) {
    const QString decoded = QString::fromUtf8(key);
    const qsizetype size = decoded.size();
    QString result;
    result.reserve(size);
    qsizetype i = 0;
    while (i < size) {
        const QChar c = decoded.at(i);
        if (c == u'\\') {
            result += u'/';
            ++i;
            continue;
        }
        if (c != u'%' || i == size - 1) {
            result += c;
            ++i;
            continue;
        }
        qsizetype firstDigit = i + 1;
        qsizetype digits = 2;
        if (decoded.at(firstDigit) == u'U') {
            ++firstDigit;
            digits = 4;
        }
        bool ok = false;
        const ushort code = firstDigit + digits <= size
                                ? QStringView(decoded).sliced(firstDigit, digits).toUShort(&ok, 16)
                                : 0;
        if (!ok) {
            result += u'%';
            ++i;
            continue;
        }
        result += QChar(code);
        i = firstDigit + digits;
    }
    return result;
}

void chopTrailingBlanks(QString& text, qsizetype limit) {
    qsizetype n = text.size() - 1;
    while (n >= limit && (text.at(n) == u' ' || text.at(n) == u'\t')) {
        text.truncate(n--);
    }
}

// The items of a value as written after '=': blanks before an item are
// skipped and trailing ones dropped unless quoted; a quote opens or closes a
// quoted part (where a comma is text); a comma outside quotes ends an item and
// makes the value a list; a backslash starts an escape: a named one (\n, \t,
// \", \\ …), \x and hexadecimal digits or \ and octal digits (as many as
// follow, the last sixteen bits kept), a line continuation, or any other
// character, which gives nothing. Text between escapes is UTF-8, decoded
// along the value; a byte-order mark is a character like any other.
// `values` counts the items made, against `kMaxIniValues`.
void unescapeValue(QByteArrayView value, IniEntry& entry, qsizetype& values) {
    static constexpr std::array<std::pair<char, char>, 11> kNamedEscapes{{
        {'a', '\a'},
        {'b', '\b'},
        {'f', '\f'},
        {'n', '\n'},
        {'r', '\r'},
        {'t', '\t'},
        {'v', '\v'},
        {'"', '"'},
        {'?', '?'},
        {'\'', '\''},
        {'\\', '\\'},
    }};
    QStringDecoder fromUtf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    const qsizetype size = value.size();
    QString item;
    bool inQuotes = false;
    bool itemIsQuoted = false;
    qsizetype i = 0;
    const auto skipBlanks = [&] {
        while (i < size && (value[i] == ' ' || value[i] == '\t')) {
            ++i;
        }
    };
    // Escapes and quotes protect what comes before them from the chop.
    qsizetype chopLimit = 0;
    // A numeric escape: the digits that follow, `base` 16 or 8.
    const auto numericEscape = [&](char16_t code, int base) {
        while (i < size) {
            const int digit =
                base == 16 ? hexValue(static_cast<unsigned char>(value[i])) : octalValue(value[i]);
            if (digit < 0) {
                break;
            }
            code = static_cast<char16_t>(code * base + digit);
            ++i;
        }
        item += QChar(code);
        chopLimit = item.size();
    };
    // A backslash that ends the value keeps the blanks before it.
    bool chopAtEnd = true;
    skipBlanks();
    while (i < size) {
        const char c = value[i];
        if (c == '\\') {
            ++i;
            if (i >= size) {
                chopAtEnd = false;
                break;
            }
            const char escaped = value[i++];
            bool named = false;
            for (const auto& [code, meaning] : kNamedEscapes) {
                if (escaped == code) {
                    item += QLatin1Char(meaning);
                    named = true;
                    break;
                }
            }
            if (named) {
                chopLimit = item.size();
                continue;
            }
            if (escaped == 'x') {
                if (i < size && hexValue(static_cast<unsigned char>(value[i])) >= 0) {
                    numericEscape(0, 16);
                    continue;
                }
            } else if (octalValue(escaped) >= 0) {
                numericEscape(static_cast<char16_t>(octalValue(escaped)), 8);
                continue;
            } else if (escaped == '\n' || escaped == '\r') {
                if (i < size && (value[i] == '\n' || value[i] == '\r') && value[i] != escaped) {
                    ++i;
                }
            }
            chopLimit = item.size();
        } else if (c == '"') {
            ++i;
            itemIsQuoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes) {
                skipBlanks();
                chopLimit = item.size();
            }
        } else if (c == ',' && !inQuotes) {
            if (!itemIsQuoted) {
                chopTrailingBlanks(item, chopLimit);
            }
            entry.isList = true;
            countValue(values);
            entry.items.append(item);
            item.clear();
            itemIsQuoted = false;
            ++i;
            skipBlanks();
            chopLimit = 0;
        } else {
            // Within quotes a comma is text like any other: a quoted list
            // of millions of short items is decoded in one run.
            qsizetype end = i + 1;
            while (end < size && value[end] != '\\' && value[end] != '"' &&
                   (inQuotes || value[end] != ',')) {
                ++end;
            }
            item += fromUtf8(value.sliced(i, end - i));
            i = end;
        }
    }
    if (!itemIsQuoted && chopAtEnd) {
        chopTrailingBlanks(item, chopLimit);
    }
    entry.items.append(item);
}

// The text of one value or list item: "@@" stands for a text starting with
// "@", "@String(…)" for a text holding a null character; anything else is
// the text as it stands.
QString itemText(const QString& item) {
    if (item.startsWith(QLatin1String("@@"))) {
        return item.sliced(1);
    }
    if (item.startsWith(QLatin1String("@String(")) && item.endsWith(u')')) {
        return item.sliced(8).chopped(1);
    }
    return item;
}

void appendEscapedKey(const QString& key, QByteArray& result) {
    for (const QChar qc : key) {
        const char16_t c = qc.unicode();
        if (c == u'/') {
            result += '\\';
        } else if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                   (c >= u'0' && c <= u'9') || c == u'_' || c == u'-' || c == u'.') {
            result += static_cast<char>(c);
        } else if (c <= 0xFF) {
            result += '%';
            result += QByteArray::number(c, 16).toUpper().rightJustified(2, '0');
        } else {
            result += "%U";
            result += QByteArray::number(c, 16).toUpper().rightJustified(4, '0');
        }
    }
}

bool isHexDigit(char16_t c) {
    return hexValue(c) >= 0;
}

// One text as a value: escapes for control characters, quotes and
// backslashes; quotes around it when it holds ';', ',' or '=', or starts or
// ends with a blank. A text that stands for a binary form keeps every
// character beyond ASCII as an escape; any other is written in UTF-8.
void appendEscapedText(const QString& text, QByteArray& result) {
    bool needsQuotes = false;
    bool escapeNextIfDigit = false;
    const bool utf8 = !(text.startsWith(QLatin1String("@ByteArray(")) ||
                        text.startsWith(QLatin1String("@Variant(")) ||
                        text.startsWith(QLatin1String("@DateTime(")));
    const qsizetype start = result.size();
    QStringEncoder toUtf8(QStringEncoder::Utf8);
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        if (c == u';' || c == u',' || c == u'=') {
            needsQuotes = true;
        }
        if (escapeNextIfDigit && isHexDigit(c)) {
            result += "\\x" + QByteArray::number(c, 16);
            continue;
        }
        escapeNextIfDigit = false;
        switch (c) {
            case u'\0':
                result += "\\0";
                escapeNextIfDigit = true;
                break;
            case u'\a':
                result += "\\a";
                break;
            case u'\b':
                result += "\\b";
                break;
            case u'\f':
                result += "\\f";
                break;
            case u'\n':
                result += "\\n";
                break;
            case u'\r':
                result += "\\r";
                break;
            case u'\t':
                result += "\\t";
                break;
            case u'\v':
                result += "\\v";
                break;
            case u'"':
            case u'\\':
                result += '\\';
                result += static_cast<char>(c);
                break;
            default:
                if (c <= 0x1F || (c >= 0x7F && !utf8)) {
                    result += "\\x" + QByteArray::number(c, 16);
                    escapeNextIfDigit = true;
                } else if (c < 0x80) {
                    // Most of any text, written as it is: a value of tens of
                    // megabytes encoded a character at a time took seconds.
                    result += static_cast<char>(c);
                } else if (utf8) {
                    result += QByteArray(toUtf8(QStringView(&qc, 1)));
                } else {
                    result += static_cast<char>(c);
                }
        }
    }
    if (needsQuotes ||
        (start < result.size() && (result.at(start) == ' ' || result.back() == ' '))) {
        result.insert(start, '"');
        result += '"';
    }
}

// A value as the text QSettings writes for it.
QString valueText(const QVariant& value) {
    switch (value.metaType().id()) {
        case QMetaType::UnknownType:
            return QStringLiteral("@Invalid()");
        case QMetaType::QByteArray:
            return QLatin1String("@ByteArray(") + QLatin1String(value.toByteArray()) + u')';
        case QMetaType::QString:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Bool:
        case QMetaType::Float:
        case QMetaType::Double: {
            const QString text = value.toString();
            if (text.contains(QChar::Null)) {
                return QLatin1String("@String(") + text + u')';
            }
            return text.startsWith(u'@') ? QStringLiteral("@") + text : text;
        }
        case QMetaType::QRect: {
            const QRect r = value.toRect();
            return QString::asprintf("@Rect(%d %d %d %d)", r.x(), r.y(), r.width(), r.height());
        }
        case QMetaType::QSize: {
            const QSize s = value.toSize();
            return QString::asprintf("@Size(%d %d)", s.width(), s.height());
        }
        case QMetaType::QPoint: {
            const QPoint p = value.toPoint();
            return QString::asprintf("@Point(%d %d)", p.x(), p.y());
        }
        default: {
            // Written as QSettings writes it; never read back from that form.
            const bool dateTime = value.userType() == QMetaType::QDateTime;
            QByteArray stream;
            {
                QDataStream out(&stream, QIODevice::WriteOnly);
                out.setVersion(dateTime ? QDataStream::Qt_5_6 : QDataStream::Qt_4_0);
                out << value;
            }
            return QLatin1String(dateTime ? "@DateTime(" : "@Variant(") + QLatin1String(stream) +
                   u')';
        }
    }
}

void appendValue(const QVariant& value, QByteArray& result) {
    const bool list =
        value.metaType().id() == QMetaType::QStringList ||
        (value.metaType().id() == QMetaType::QVariantList && value.toList().size() != 1);
    if (!list) {
        appendEscapedText(valueText(value), result);
        return;
    }
    const QVariantList items = value.toList();
    if (items.isEmpty()) {
        // An empty list reads back as no value, whose list is empty.
        result += "@Invalid()";
        return;
    }
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i != 0) {
            result += ", ";
        }
        appendEscapedText(valueText(items[i]), result);
    }
}

bool readIniDevice(QIODevice& device, QSettings::SettingsMap& map) {
    // Read by pieces: a read of the bound at once takes the bound's memory
    // for a file of a few bytes.
    constexpr qint64 kPieceBytes = qint64(1) << 16;
    QByteArray text;
    while (text.size() <= kMaxIniTextBytes) {
        const QByteArray piece = device.read(kPieceBytes);
        if (piece.isEmpty()) {
            break;
        }
        text += piece;
    }
    if (text.size() > kMaxIniTextBytes) {
        return false;
    }
    std::vector<IniEntry> entries;
    try {
        entries = readIniEntries(text);
    } catch (const FormatError&) {
        return false;
    }
    for (const IniEntry& entry : entries) {
        map.insert(entry.key, iniEntryValue(entry));
    }
    return true;
}

bool writeIniDevice(QIODevice& device, const QSettings::SettingsMap& map) {
    const QByteArray text = writeIniText(map);
    return device.write(text) == text.size();
}

}  // namespace

std::vector<IniEntry> readIniEntries(QByteArrayView text) {
    if (text.startsWith("\xef\xbb\xbf")) {
        text = text.sliced(3);
    }
    std::vector<IniEntry> entries;
    QString section;
    qsizetype pos = 0;
    qsizetype values = 0;
    while (const std::optional<IniLine> line = nextLine(text, pos)) {
        const QByteArrayView bytes = text.sliced(line->start, line->length);
        if (bytes.startsWith('[')) {
            qsizetype close = bytes.indexOf(']');
            if (close < 0) {
                close = bytes.size();
            }
            const QByteArrayView name = bytes.first(close).sliced(1).trimmed();
            if (name.compare("general", Qt::CaseInsensitive) == 0) {
                section.clear();
            } else {
                section = name.compare("%general", Qt::CaseInsensitive) == 0
                              ? QString::fromLatin1(name.sliced(1))
                              : unescapedKey(name);
                section += u'/';
            }
            continue;
        }
        if (line->equals < 0) {
            continue;
        }
        const qsizetype equals = line->equals - line->start;
        countValue(values);
        IniEntry entry;
        entry.keyAsWritten = bytes.first(equals).trimmed().toByteArray();
        entry.key = section + unescapedKey(entry.keyAsWritten);
        unescapeValue(bytes.sliced(equals + 1), entry, values);
        entries.push_back(std::move(entry));
    }
    return entries;
}

QVariant iniEntryValue(const IniEntry& entry) {
    if (entry.isList) {
        QStringList texts;
        texts.reserve(entry.items.size());
        for (const QString& item : entry.items) {
            texts.append(itemText(item));
        }
        return texts;
    }
    const QString& item = entry.items.front();
    if (item == QLatin1String("@Invalid()")) {
        return QVariant();
    }
    if (item.startsWith(QLatin1String("@ByteArray(")) && item.endsWith(u')')) {
        return QStringView(item).sliced(11).chopped(1).toLatin1();
    }
    return itemText(item);
}

QByteArray writeIniText(const QSettings::SettingsMap& values) {
#ifdef Q_OS_WIN
    const QByteArray eol = "\r\n";
#else
    const QByteArray eol = "\n";
#endif
    QMap<QString, QMap<QString, QVariant>> sections;
    for (auto it = values.begin(); it != values.end(); ++it) {
        const qsizetype slash = it.key().indexOf(u'/');
        const QString section = slash < 0 ? QString() : it.key().first(slash);
        const QString key = slash < 0 ? it.key() : it.key().sliced(slash + 1);
        sections[section].insert(key, it.value());
    }
    QByteArray text;
    bool first = true;
    for (auto section = sections.begin(); section != sections.end(); ++section) {
        QByteArray header;
        appendEscapedKey(section.key(), header);
        if (header.isEmpty()) {
            header = "[General]";
        } else if (header.compare("general", Qt::CaseInsensitive) == 0) {
            header = "[%General]";
        } else {
            header = '[' + header + ']';
        }
        if (!first) {
            text += eol;
        }
        first = false;
        text += header + eol;
        for (auto entry = section->begin(); entry != section->end(); ++entry) {
            appendEscapedKey(entry.key(), text);
            text += '=';
            appendValue(entry.value(), text);
            text += eol;
        }
    }
    return text;
}

QSettings::Format iniTextFormat() {
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("ini"), readIniDevice, writeIniDevice);
    return format;
}

}  // namespace quarv
