#include "utils/iso_date_time.h"

#include <gtest/gtest.h>

#include <QDateTime>

namespace quarv {
namespace {

qint64 micros(const char* text) {
    const auto time = parseIsoDateTime(QString::fromLatin1(text));
    return time ? time->time_since_epoch().count() : -1;
}

TEST(IsoDateTime, ReadsTheCommonForms) {
    const qint64 base = micros("2024-05-17T14:03:22Z");
    ASSERT_EQ(base,
              QDateTime(QDate(2024, 5, 17), QTime(14, 3, 22), Qt::UTC).toMSecsSinceEpoch() * 1000);
    EXPECT_EQ(micros("2024-05-17T14:03:22.123456Z"), base + 123456);
    EXPECT_EQ(micros("2024-05-17T14:03:22.1Z"), base + 100000);
    EXPECT_EQ(micros("2024-05-17T14:03:22.1234567Z"), base + 123456);
    EXPECT_EQ(micros("2024-05-17 16:03:22+02:00"), base);
    EXPECT_EQ(micros("20240517T120322-0200"), base);
    EXPECT_EQ(micros(" 2024-05-17T14:03:22,5z "), base + 500000);
    EXPECT_EQ(micros("2024-05-17T14:03Z"), base - 22 * 1000000);
    const qint64 local = QDateTime(QDate(2024, 5, 17), QTime(14, 3, 22)).toMSecsSinceEpoch() * 1000;
    EXPECT_EQ(micros("2024-05-17T14:03:22.000"), local);
    EXPECT_EQ(micros("2024-05-17"),
              QDateTime(QDate(2024, 5, 17), QTime(0, 0)).toMSecsSinceEpoch() * 1000);
}

TEST(IsoDateTime, RefusesNonsense) {
    for (const char* text : {"", "hier", "2024-13-01", "2024-02-30T00:00", "2024-05-17T25:00",
                             "2024-05-17T10:00+25:00", "2024-05-17T10:00:00.Z"}) {
        EXPECT_FALSE(parseIsoDateTime(QString::fromLatin1(text)).has_value()) << text;
    }
}

// Every time read may become a system clock time (nanoseconds in 64 bits):
// a contour bank folder created in 3909 overflowed it when saved again.
TEST(IsoDateTime, RefusesTimesBeyondTheSystemClock) {
    for (const char* text : {"3909-05-17T14:03:22.123456", "2262-04-12T00:00Z", "1677-09-21T00:00Z",
                             "+999999-12-31T23:59:59.999999Z", "-999999-01-01T00:00Z"}) {
        EXPECT_FALSE(parseIsoDateTime(QString::fromLatin1(text)).has_value()) << text;
    }
    for (const char* text :
         {"2262-04-10T23:59:59.999999Z", "1677-09-22T00:00Z", "1970-01-01T00:00Z"}) {
        EXPECT_TRUE(parseIsoDateTime(QString::fromLatin1(text)).has_value()) << text;
    }
}

TEST(IsoDateTime, UniqueMicrosecondsNeverRepeat) {
    qint64 last = 0;
    for (int i = 0; i < 10000; ++i) {
        const qint64 next = uniqueEpochMicroseconds();
        ASSERT_GT(next, last);
        last = next;
    }
}

}  // namespace
}  // namespace quarv
