#include "dxf/dxf_entity.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "cam/planning_progress.h"

namespace quarv {
namespace {

bool isBlank(QChar c) {
    return c.isSpace();
}

QString trimmedRight(QStringView line) {
    qsizetype end = line.size();
    while (end > 0 && isBlank(line[end - 1])) {
        --end;
    }
    return line.left(end).toString();
}

// The group code of a trimmed line; -1 when it is not an integer in range.
int parseGroupCode(QStringView line) {
    bool ok = false;
    const int code = line.trimmed().toInt(&ok);
    return ok ? code : -1;
}

// Spellings of values that are no finite number, as writers print them:
// "nan", "inf" and "infinity" in any case with an optional sign, and the
// "1.#INF", "-1.#IND", "1.#QNAN" of older C libraries (digits may follow).
// NaN or an infinity of its sign; none for any other text.
std::optional<double> nonFiniteValue(const std::string& s) {
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    std::string word;
    for (std::size_t j = i; j < s.size(); ++j) {
        word += static_cast<char>(std::tolower(static_cast<unsigned char>(s[j])));
    }
    const auto hashForm = word.find(".#");
    if (hashForm != std::string::npos && hashForm > 0 &&
        word.find_first_not_of("0123456789") == hashForm) {
        word = word.substr(hashForm + 2);
        while (!word.empty() && word.back() >= '0' && word.back() <= '9') {
            word.pop_back();
        }
        if (word == "ind" || word == "qnan" || word == "snan") {
            word = "nan";
        }
    }
    if (word == "nan") {
        return std::numeric_limits<double>::quiet_NaN();
    }
    if (word == "inf" || word == "infinity") {
        return negative ? -std::numeric_limits<double>::infinity()
                        : std::numeric_limits<double>::infinity();
    }
    return std::nullopt;
}

}  // namespace

void DxfEntity::add(int code, const QString& value) {
    groups.emplace_back(code, value);
}

std::optional<QString> DxfEntity::getString(int code) const {
    for (auto it = groups.rbegin(); it != groups.rend(); ++it) {
        if (it->first == code) {
            return it->second;
        }
    }
    return std::nullopt;
}

std::optional<QString> DxfEntity::getFirstString(int code) const {
    for (const auto& [groupCode, value] : groups) {
        if (groupCode == code) {
            return value;
        }
    }
    return std::nullopt;
}

std::vector<QString> DxfEntity::getStrings(int code) const {
    std::vector<QString> result;
    for (const auto& [groupCode, value] : groups) {
        if (groupCode == code) {
            result.push_back(value);
        }
    }
    return result;
}

std::optional<double> DxfEntity::getDouble(int code) const {
    const std::optional<QString> text = getString(code);
    return text ? parseDxfNumber(*text) : std::nullopt;
}

std::vector<double> DxfEntity::getDoubles(int code) const {
    std::vector<double> result;
    for (const auto& [groupCode, value] : groups) {
        if (groupCode == code) {
            result.push_back(parseDxfNumber(value).value_or(0));
        }
    }
    return result;
}

std::optional<double> parseDxfNumber(const QString& text) {
    const QString trimmed = text.trimmed();
    // Checked by hand: the grammar is narrower than strtod's (no hex, no
    // point-only forms like "."); the spellings of non-finite values are
    // told apart from other text only when the grammar fails.
    const std::string s = trimmed.toStdString();
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    const std::size_t numberStart = i;
    std::size_t digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        ++i;
        ++digits;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            ++i;
            ++digits;
        }
    }
    if (digits == 0) {
        return nonFiniteValue(s);
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) {
            ++j;
        }
        const std::size_t expStart = j;
        while (j < s.size() && s[j] >= '0' && s[j] <= '9') {
            ++j;
        }
        if (j == expStart) {
            return std::nullopt;
        }
        i = j;
    }
    if (i != s.size()) {
        return nonFiniteValue(s);
    }
    double value = 0;
    const char* first = s.data() + numberStart;
    const char* last = s.data() + s.size();
    const auto [ptr, ec] = std::from_chars(first, last, value);
    if (ec == std::errc::result_out_of_range) {
        // Too large or too small for a double: which one the exponent says.
        const std::size_t e = s.find_first_of("eE", numberStart);
        const bool tiny = e != std::string::npos && e + 1 < s.size() && s[e + 1] == '-';
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (ec != std::errc() || ptr != last) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

std::vector<DxfEntity> parseDxfEntities(const QString& text) {
    std::vector<DxfEntity> result;
    readDxfEntities(text, [&result](DxfEntity&& entity) { result.push_back(std::move(entity)); });
    return result;
}

namespace {

// The records of the ENTITIES section, from the lines `nextLine` gives in
// turn (false after the last one); each line it gives stays in place while
// the next is read. `read` gives how much of the whole has been read so far.
template <typename NextLine, typename Read>
void readEntities(NextLine&& nextLine, Read&& read, std::size_t whole,
                  const std::function<void(DxfEntity&&)>& onEntity) {
    std::optional<DxfEntity> current;
    bool inEntities = false;
    QStringView codeLine;
    QStringView valueLine;
    while (nextLine(codeLine) && nextLine(valueLine)) {
        const int code = parseGroupCode(codeLine);
        const QString value = trimmedRight(valueLine);
        if (code == 0) {
            // A beat of a long import at every record, of any section:
            // where the reading stands, and where a cancel stops it.
            PlanningProgress::share(PlanningProgress::Stage::importing, read(), whole);
            if (current && inEntities) {
                onEntity(std::move(*current));
            }
            current.reset();
            if (value == QLatin1String("ENDSEC")) {
                inEntities = false;
            } else if (value != QLatin1String("SECTION") && value != QLatin1String("EOF")) {
                current = DxfEntity{value, {}};
            }
        } else if (code == 2 && value == QLatin1String("ENTITIES")) {
            inEntities = true;
        } else if (current && inEntities) {
            current->add(code, value);
        }
    }
    if (current && inEntities) {
        onEntity(std::move(*current));
    }
}

}  // namespace

void readDxfEntities(const QString& text, const std::function<void(DxfEntity&&)>& onEntity) {
    const QStringView all(text);
    qsizetype pos = 0;
    // The next piece of the text split at every line feed, without a carriage
    // return just before that line feed; false after the last piece.
    readEntities(
        [&](QStringView& line) {
            if (pos > all.size()) {
                return false;
            }
            qsizetype end = all.indexOf(u'\n', pos);
            if (end < 0) {
                end = all.size();
            }
            line = all.mid(pos, end - pos);
            if (!line.isEmpty() && line.back() == u'\r') {
                line.chop(1);
            }
            pos = end + 1;
            return true;
        },
        [&pos] { return static_cast<std::size_t>(pos); }, static_cast<std::size_t>(all.size()),
        onEntity);
}

void readDxfEntitiesFromBytes(const QByteArray& bytes,
                              const std::function<void(DxfEntity&&)>& onEntity) {
    // A line feed or a carriage return is no byte of a longer sequence, so
    // each line decodes alone as it does inside the whole text. The code
    // line and the value line are read into two texts in turn.
    QString lines[2];
    int turn = 0;
    qsizetype pos = 0;
    readEntities(
        [&](QStringView& line) {
            if (pos > bytes.size()) {
                return false;
            }
            qsizetype end = bytes.indexOf('\n', pos);
            if (end < 0) {
                end = bytes.size();
            }
            qsizetype stop = end;
            if (stop > pos && bytes[stop - 1] == '\r') {
                --stop;
            }
            QString& text = lines[turn];
            turn ^= 1;
            text = QString::fromUtf8(bytes.constData() + pos, stop - pos);
            // The decoder drops a byte order mark that starts what it is
            // given: only the text's first one goes.
            if (pos > 0 &&
                QByteArrayView(bytes).sliced(pos, stop - pos).startsWith("\xEF\xBB\xBF")) {
                text.prepend(QChar(0xFEFF));
            }
            line = text;
            pos = end + 1;
            return true;
        },
        [&pos] { return static_cast<std::size_t>(pos); }, static_cast<std::size_t>(bytes.size()),
        onEntity);
}

}  // namespace quarv
