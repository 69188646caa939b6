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

std::optional<MicroTime> parseIsoDateTime(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral("^([+-]?\\d{4,6})-?(\\d{2})-?(\\d{2})"
                       "(?:[Tt ](\\d{2})(?::?(\\d{2})(?::?(\\d{2})(?:[.,](\\d+))?)?)?"
                       "\\s?(?:([Zz])|([+-])(\\d{2})(?::?(\\d{2}))?)?)?$"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const auto number = [&](int group) { return match.captured(group).toInt(); };
    const QDate date(number(1), number(2), number(3));
    const QTime time(number(4), number(5), number(6));
    if (!date.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    QString fraction = match.captured(7).left(6);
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
        const int sign = match.captured(9) == QLatin1String("-") ? -1 : 1;
        dateTime = QDateTime(date, time, QTimeZone(sign * (hours * 3600 + minutes * 60)));
    } else {
        dateTime = QDateTime(date, time);
    }
    if (!dateTime.isValid()) {
        return std::nullopt;
    }
    // Only times the system clock holds (its ticks are nanoseconds in 64
    // bits: about 1678 to 2262): every time read may be turned into one, and
    // a year such as 3909 or 999999 would overflow on the way.
    using std::chrono::milliseconds;
    using Clock = std::chrono::system_clock;
    constexpr qint64 kFirstMillis =
        std::chrono::duration_cast<milliseconds>(Clock::duration::min()).count() + 1;
    constexpr qint64 kLastMillis =
        std::chrono::duration_cast<milliseconds>(Clock::duration::max()).count() - 1;
    const qint64 millis = dateTime.toMSecsSinceEpoch();
    if (millis < kFirstMillis || millis > kLastMillis) {
        return std::nullopt;
    }
    return MicroTime(std::chrono::microseconds(millis * 1000 + fractionMicros));
}

qint64 uniqueEpochMicroseconds() {
    static std::atomic<qint64> last{0};
    const qint64 now = currentMicroTime().time_since_epoch().count();
    qint64 previous = last.load();
    qint64 next = 0;
    do {
        next = std::max(now, previous + 1);
    } while (!last.compare_exchange_weak(previous, next));
    return next;
}

}  // namespace quarv
