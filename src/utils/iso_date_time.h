#pragma once

#include <QDate>
#include <QString>
#include <QTime>
#include <array>
#include <chrono>
#include <optional>
#include <string_view>

namespace quarv {

// A point in time with the precision that the files keep: microseconds.
using MicroTime = std::chrono::sys_time<std::chrono::microseconds>;

// The current time, cut to microseconds.
MicroTime currentMicroTime();

// Reads an ISO-8601 date and time: "2024-05-17T14:03:22.123456", with or
// without seconds, with any number of fraction digits (cut to microseconds),
// a "T", "t" or blank between date and time, the compact forms without
// separators, a date alone (midnight), and an optional zone designator ("Z",
// "+02:00", "-0530", "+02"). Without a designator the time is local time.
// Surrounding blanks are ignored. Nothing for anything else, and for a time
// the system clock cannot hold (before 1677 or after 2262).
std::optional<MicroTime> parseIsoDateTime(const QString& text);

// Remembers, an hour at a time, how local times map to the clock, so that
// reading many dates of the same hours asks the time zone rules only once
// per hour. Meant for one run of reading: a change of the time zone made
// while it is kept is not seen.
class LocalTimeMemo {
  public:
    // Milliseconds since the epoch of `time` on `date` in local time, as
    // QDateTime gives them; nothing for a time QDateTime finds invalid.
    std::optional<qint64> toMSecsSinceEpoch(QDate date, QTime time);

  private:
    struct Hour {
        qint64 day = 0;
        int hour = -1;
        // The start of the hour, when every second of it is that many
        // seconds after it (no change of offset within the hour).
        std::optional<qint64> start{};
    };
    std::array<Hour, 8> hours_{};
    std::size_t next_ = 0;
};

// The same for UTF-8 text, with the local times of the form the files are
// written in ("2024-05-17T14:03:22.123") read through `memo`.
std::optional<MicroTime> parseIsoDateTime(std::string_view text, LocalTimeMemo& memo);

// A fresh number of microseconds since the epoch: the current time, or one
// more than the last value given out when the clock has not moved on since,
// so that identifiers made from it never repeat within a run.
qint64 uniqueEpochMicroseconds();

}  // namespace quarv
