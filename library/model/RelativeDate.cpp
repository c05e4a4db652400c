/*
 * Turns the gap between two instants into English words. Under a minute gives "now" and under an
 * hour gives minutes. Hours are used within the same local calendar day, then yesterday or
 * tomorrow, days up to six, weeks below one whole calendar month, then months and years. Both
 * instants are converted to local time first, so day and month counts follow the local calendar,
 * while minutes and hours follow the clock.
 */
#include "library/model/RelativeDate.h"

namespace {

// Pluralises with a bare "s" whenever count is not 1: 1 gives "1 minute ago", 3 gives "in 3 days".
QString counted(qint64 count, const char* unit, bool past) {
    const QString words = QStringLiteral("%1 %2%3").arg(count).arg(
        QLatin1String(unit), count == 1 ? QString() : QStringLiteral("s"));
    return past ? words + QStringLiteral(" ago") : QStringLiteral("in ") + words;
}

// "last week" / "next week" for one unit, else the counted form.
QString named(qint64 count, const char* unit, bool past) {
    if (count == 1)
        return (past ? QStringLiteral("last ") : QStringLiteral("next ")) + QLatin1String(unit);
    return counted(count, unit, past);
}

} // namespace

namespace RelativeDate {

QString text(const QDateTime& date, const QDateTime& now) {
    if (!date.isValid() || !now.isValid())
        return {};
    const QDateTime here = date.toLocalTime(), today = now.toLocalTime();
    // Equal instants count as past; they end as "now" anyway.
    const bool past = here <= today;
    const qint64 seconds = past ? here.secsTo(today) : today.secsTo(here);
    const qint64 days = past ? here.date().daysTo(today.date()) : today.date().daysTo(here.date());
    if (seconds < 60)
        return QStringLiteral("now");
    // Minutes win over "yesterday" just after midnight.
    if (seconds < 3600)
        return counted(seconds / 60, "minute", past);
    // Same calendar day and at least an hour apart: 09:00 to 14:30 is 19800 s, which gives "5
    // hours ago".
    if (days == 0)
        return counted(seconds / 3600, "hour", past);
    if (days == 1)
        return past ? QStringLiteral("yesterday") : QStringLiteral("tomorrow");
    if (days <= 6)
        return counted(days, "day", past);
    // Whole calendar months between the two days, the later day-of-month deciding a partial one.
    const QDate early = past ? here.date() : today.date(), late = past ? today.date() : here.date();
    qint64 months = (late.year() - early.year()) * 12 + (late.month() - early.month());
    // Jan 31 to Mar 30: 2 months minus 1, since 30 < 31, gives "last month".
    if (late.day() < early.day())
        --months;
    if (months < 1)
        return named(std::max<qint64>(1, days / 7), "week", past);
    if (months < 12)
        return named(months, "month", past);
    // Years truncate: 23 whole months give "last year".
    return named(months / 12, "year", past);
}

QString text(const QDateTime& date) {
    return text(date, QDateTime::currentDateTime());
}

} // namespace RelativeDate
