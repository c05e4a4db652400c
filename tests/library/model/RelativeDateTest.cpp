/*
 * Checks that RelativeDate::text turns a moment into words measured from a fixed now, for past and
 * future spans from seconds up to years. The first test walks a table of ISO local times against a
 * single now and expects exact strings. The second test moves now to just after midnight to check
 * where minutes give way to yesterday, and checks that an invalid moment yields an empty string.
 */
#include "library/model/RelativeDate.h"

#include <gtest/gtest.h>

namespace {

// One table row: an ISO local time to parse, and the exact words expected for it.
struct Case {
    const char* date;
    const char* expected;
};

// Now is Wednesday 2026-03-18 at 12:00 local time.
const QDateTime now(QDate(2026, 3, 18), QTime(12, 0));

// Text without an offset parses as local time, so the table compares moments on the same clock as
// now.
QDateTime at(const char* text) {
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
}

} // namespace

TEST(RelativeDateTest, PastAndFutureReadAsTheFileManagerWouldSayThem) {
    const Case cases[] = {
        {"2026-03-18T11:59:30", "now"},
        {"2026-03-18T11:59:00", "1 minute ago"},
        {"2026-03-18T11:15:00", "45 minutes ago"},
        {"2026-03-18T10:30:00", "1 hour ago"},
        {"2026-03-18T00:01:00", "11 hours ago"},
        {"2026-03-17T23:00:00", "yesterday"},
        {"2026-03-17T00:00:00", "yesterday"},
        {"2026-03-16T13:00:00", "2 days ago"},
        {"2026-03-12T12:00:00", "6 days ago"},
        {"2026-03-11T12:00:00", "last week"},
        {"2026-02-24T12:00:00", "3 weeks ago"},
        {"2026-02-18T12:00:00", "last month"},
        {"2025-12-01T12:00:00", "3 months ago"},
        {"2025-04-01T12:00:00", "11 months ago"},
        {"2025-03-18T12:00:00", "last year"},
        {"2023-01-01T12:00:00", "3 years ago"},
        {"2026-03-18T12:20:00", "in 20 minutes"},
        {"2026-03-18T15:00:00", "in 3 hours"},
        {"2026-03-19T09:00:00", "tomorrow"},
        {"2026-03-22T09:00:00", "in 4 days"},
        {"2026-03-26T09:00:00", "next week"},
        {"2026-05-01T09:00:00", "next month"},
        {"2028-05-01T09:00:00", "in 2 years"},
    };
    // Each failing row prints its input date, so a broken boundary can be found in the table.
    for (const Case& c : cases)
        EXPECT_EQ(RelativeDate::text(at(c.date), now), QString::fromLatin1(c.expected)) << c.date;
}

TEST(RelativeDateTest, MinutesWinOverYesterdayJustAfterMidnight) {
    const QDateTime midnight(QDate(2026, 3, 18), QTime(0, 10));
    // Twenty minutes back still reads in minutes even though it falls on the previous calendar
    // day.
    EXPECT_EQ(RelativeDate::text(QDateTime(QDate(2026, 3, 17), QTime(23, 50)), midnight), "20 minutes ago");
    // Eighty minutes back, on the previous day, reads as yesterday rather than as an hour.
    EXPECT_EQ(RelativeDate::text(QDateTime(QDate(2026, 3, 17), QTime(22, 50)), midnight), "yesterday");
    // A default-constructed QDateTime is invalid and gets an empty string.
    EXPECT_EQ(RelativeDate::text(QDateTime(), midnight), QString());
}
