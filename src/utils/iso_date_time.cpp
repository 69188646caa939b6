/*
 * Reads ISO-8601 text into microsecond times and gives out current and unrepeated clock values.
 * Both readers treat the second and its fraction apart: Qt's date types yield milliseconds for the
 * whole second, then clockTime checks their range and adds the microseconds. The UTF-8 reader has
 * a quick path for one fixed local form, which asks LocalTimeMemo for the milliseconds, and passes
 * other text to the pattern reader.
 */
#include "utils/iso_date_time.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>
#include <algorithm>
#include <atomic>

namespace quarv {

MicroTime currentMicroTime() {
    return std::chrono::floor<std::chrono::microseconds>(std::chrono::system_clock::now());
}

namespace {

// Only times the system clock holds (its ticks are nanoseconds in 64 bits:
// about 1678 to 2262): every time read may be turned into one, and a year
// such as 3909 or 999999 would overflow on the way.
std::optional<MicroTime> clockTime(qint64 millis, int fractionMicros) {
    using std::chrono::milliseconds;
    using Clock = std::chrono::system_clock;
    constexpr qint64 kFirstMillis =
        std::chrono::duration_cast<milliseconds>(Clock::duration::min()).count() + 1;
    constexpr qint64 kLastMillis =
        std::chrono::duration_cast<milliseconds>(Clock::duration::max()).count() - 1;
    if (millis < kFirstMillis || millis > kLastMillis) {
        return std::nullopt;
    }
    // The fraction counts forward before 1970 too: half a second before the epoch comes as -1000
    // and 500000, which gives -500000.
    return MicroTime(std::chrono::microseconds(millis * 1000 + fractionMicros));
}

}  // namespace

std::optional<MicroTime> parseIsoDateTime(const QString& text) {
    // The year's digits give way when the rest needs them: "20240517" first tries 202405 as the
    // year, then settles on 2024, 05 and 17.
    static const QRegularExpression pattern(
        QStringLiteral("^([+-]?\\d{4,6})-?(\\d{2})-?(\\d{2})"
                       "(?:[Tt ](\\d{2})(?::?(\\d{2})(?::?(\\d{2})(?:[.,](\\d+))?)?)?"
                       "\\s?(?:([Zz])|([+-])(\\d{2})(?::?(\\d{2}))?)?)?$"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    // A group that took no part is empty and reads as 0, so a date alone becomes midnight.
    const auto number = [&](int group) { return match.captured(group).toInt(); };
    const QDate date(number(1), number(2), number(3));
    const QTime time(number(4), number(5), number(6));
    if (!date.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    QString fraction = match.captured(7).left(6);
    // Padded on the right, since the digits are decimal places: "5" becomes 500000, not 5.
    const int fractionMicros = fraction.isEmpty() ? 0 : fraction.leftJustified(6, u'0').toInt();

    QDateTime dateTime;
    if (match.hasCaptured(8)) {
        dateTime = QDateTime(date, time, QTimeZone::utc());
    } else if (match.hasCaptured(9)) {
        const int hours = number(10);
        const int minutes = number(11);
        if (hours > 23 || minutes > 59) {
            return std::nullopt;
        }
        // The sign is kept apart from the hours, so that "-00:30" still gives -1800 seconds.
        const int sign = match.captured(9) == QLatin1String("-") ? -1 : 1;
        dateTime = QDateTime(date, time, QTimeZone(sign * (hours * 3600 + minutes * 60)));
    } else {
        dateTime = QDateTime(date, time);
    }
    if (!dateTime.isValid()) {
        return std::nullopt;
    }
    return clockTime(dateTime.toMSecsSinceEpoch(), fractionMicros);
}

std::optional<qint64> LocalTimeMemo::toMSecsSinceEpoch(QDate date, QTime time) {
    const auto direct = [](QDate day, QTime at) -> std::optional<qint64> {
        const QDateTime dateTime(day, at);
        if (!dateTime.isValid()) {
            return std::nullopt;
        }
        return dateTime.toMSecsSinceEpoch();
    };
    const qint64 day = date.toJulianDay();
    const int hour = time.hour();
    auto found = std::find_if(hours_.begin(), hours_.end(), [&](const Hour& known) {
        return known.day == day && known.hour == hour;
    });
    if (found == hours_.end()) {
        // The slots are refilled in turn, the one filled longest ago first, however recently it
        // was used.
        found = hours_.begin() + static_cast<std::ptrdiff_t>(next_);
        next_ = (next_ + 1) % hours_.size();
        const std::optional<qint64> first = direct(date, QTime(hour, 0, 0));
        const std::optional<qint64> last = direct(date, QTime(hour, 59, 59));
        // An offset change within the hour makes this difference something other than 3599000 ms.
        // The hour is then kept without a start, so that later calls skip this test and go
        // straight to QDateTime.
        const bool even = first && last && *last - *first == 3599 * 1000;
        *found = Hour{day, hour, even ? first : std::nullopt};
    }
    if (!found->start) {
        return direct(date, time);
    }
    // For 14:03:22 this adds 202000 ms. Milliseconds in `time` are not counted: the caller passes
    // whole seconds and adds the fraction itself.
    return *found->start + (time.minute() * 60 + time.second()) * 1000;
}

std::optional<MicroTime> parseIsoDateTime(std::string_view text, LocalTimeMemo& memo) {
    // "yyyy-MM-ddTHH:mm:ss", then "." and digits or nothing: the form the
    // files are written in, which the general reader reads as local time.
    constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:dd";
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    // One character more than the shape cannot be a point with digits, so the general reader
    // decides on it, as for a final "Z".
    bool written = text.size() >= kShape.size() && text.size() != kShape.size() + 1;
    for (std::size_t i = 0; written && i < text.size(); ++i) {
        const char want = i < kShape.size() ? kShape[i] : i == kShape.size() ? '.' : 'd';
        written = want == 'd' ? isDigit(text[i]) : text[i] == want;
    }
    if (!written) {
        return parseIsoDateTime(QString::fromUtf8(text.data(), qsizetype(text.size())));
    }
    const auto number = [&](std::size_t at, std::size_t digits) {
        int value = 0;
        for (std::size_t i = at; i < at + digits; ++i) {
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    const QDate date(number(0, 4), number(5, 2), number(8, 2));
    const QTime time(number(11, 2), number(14, 2), number(17, 2));
    if (!date.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    int fractionMicros = 0;
    // Missing places count as 0 and digits after the sixth are left out: ".123" gives 123000.
    for (std::size_t i = 0; i < 6; ++i) {
        const std::size_t at = kShape.size() + 1 + i;
        fractionMicros = fractionMicros * 10 + (at < text.size() ? text[at] - '0' : 0);
    }
    const std::optional<qint64> millis = memo.toMSecsSinceEpoch(date, time);
    if (!millis) {
        return std::nullopt;
    }
    return clockTime(*millis, fractionMicros);
}

qint64 uniqueEpochMicroseconds() {
    static std::atomic<qint64> last{0};
    const qint64 now = currentMicroTime().time_since_epoch().count();
    qint64 previous = last.load();
    qint64 next = 0;
    do {
        // With 1000 given out last, a clock at 1000 or set back to 900 gives 1001. When another
        // thread stores first, the failed exchange loads its value into `previous` and the number
        // is worked out again.
        next = std::max(now, previous + 1);
    } while (!last.compare_exchange_weak(previous, next));
    return next;
}

}  // namespace quarv
