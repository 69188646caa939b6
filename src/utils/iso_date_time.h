#pragma once

#include <QString>
#include <chrono>
#include <optional>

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

// A fresh number of microseconds since the epoch: the current time, or one
// more than the last value given out when the clock has not moved on since,
// so that identifiers made from it never repeat within a run.
qint64 uniqueEpochMicroseconds();

}  // namespace quarv
