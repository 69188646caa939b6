#include "utils/iso_date_time.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "local_time_zone.h"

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

// Whether the local time of `time` happens twice, as when the clocks go
// back: which of the two the system's conversion gives depends on the
// conversions it made before, for any reader.
bool isRepeatedLocalTime(std::optional<MicroTime> time) {
    if (!time) {
        return false;
    }
    const qint64 millis = time->time_since_epoch().count() / 1000;
    const QDateTime wall = QDateTime::fromMSecsSinceEpoch(millis).toLocalTime();
    for (const qint64 shift : {-7200, -3600, -1800, 1800, 3600, 7200}) {
        const QDateTime other = QDateTime::fromMSecsSinceEpoch(millis + shift * 1000).toLocalTime();
        if (other.date() == wall.date() && other.time() == wall.time()) {
            return true;
        }
    }
    return false;
}

// The reader of UTF-8 text with its memo of local hours gives what the
// general reader gives, for every form and in zones with summer time,
// half-hour shifts and old offsets of odd seconds: every few minutes of
// days with a change of offset, read in one run as a bank's dates are.
TEST(IsoDateTime, TextReaderWithMemoReadsAsTheGeneralReader) {
    const char* const forms[] = {
        "2024-05-17T14:03:22.123456",
        "2024-05-17T14:03:22",
        "2024-05-17T14:03:22.1",
        "2024-05-17T14:03:22.1234567",
        "2024-05-17T14:03:22.",
        "2024-05-17t14:03:22.5",
        " 2024-05-17T14:03:22.000",
        "2024-05-17T14:03:22.000 ",
        "2024-05-17 14:03:22.25",
        "2024-05-17T14:03:22Z",
        "2024-05-17T14:03:22.5+02:00",
        "20240517T140322",
        "2024-05-17",
        "2024-05-17T14:03",
        "2024-02-30T10:00:00.000",
        "2024-05-17T24:00:00.000",
        "2024-05-17T23:60:00",
        "2024-05-17T23:59:60",
        "0000-01-01T00:00:00.000",
        "1677-09-21T00:12:44.000",
        "2262-04-11T23:47:16.854",
        "3909-05-17T14:03:22.123456",
        "2024-05-17T14:03:22.12a",
        "2024-05-17T14:03:2",
        "+2024-05-17T14:03:22.000",
        "2024-05-17T14:03:22\n",
        "\xc3\xa9",
        "\303\2512024-05-17T14:03:22",
        "",
    };
    const char* const zones[] = {"UTC",
                                 "Europe/Paris",
                                 "America/New_York",
                                 "Australia/Lord_Howe",
                                 "Europe/Amsterdam",
                                 "Asia/Kolkata",
                                 "America/St_Johns"};
    // Days of changes of offset in those zones, some within an hour, and
    // ordinary ones.
    const QDate days[] = {QDate(2024, 3, 31), QDate(2024, 10, 27), QDate(2024, 3, 10),
                          QDate(2024, 11, 3), QDate(2024, 4, 7),   QDate(2024, 10, 6),
                          QDate(1937, 7, 1),  QDate(1937, 6, 30),  QDate(1942, 5, 15),
                          QDate(2024, 5, 17), QDate(1970, 1, 1),   QDate(2038, 1, 19),
                          QDate(2007, 3, 11), QDate(2007, 11, 3),  QDate(2007, 11, 4)};
    for (const char* zone : zones) {
        const testing::LocalTimeZone local(zone);
        LocalTimeMemo memo;
        std::vector<std::string> texts(std::begin(forms), std::end(forms));
        for (const QDate day : days) {
            for (int minute = 0; minute < 24 * 60; minute += 7) {
                const QTime time(minute / 60, minute % 60, (minute * 13) % 60);
                texts.push_back(
                    (day.toString(u"yyyy-MM-dd") + u'T' + time.toString(u"HH:mm:ss.zzz"))
                        .toStdString() +
                    (minute % 2 ? "123" : ""));
            }
        }
        for (const std::string& text : texts) {
            const std::optional<MicroTime> read = parseIsoDateTime(text, memo);
            const std::optional<MicroTime> general =
                parseIsoDateTime(QString::fromUtf8(text.data(), qsizetype(text.size())));
            if (!isRepeatedLocalTime(general)) {
                EXPECT_EQ(read, general) << zone << " " << text;
            }
        }
    }
}

}  // namespace
}  // namespace quarv
