#pragma once

#include <QDateTime>
#include <QString>

// The library cards' relative dates in English words ("yesterday", "3 days ago", "next week"):
// calendar days, weeks, months and years are counted in local time, minutes and hours by the
// clock. Pure; any thread.
namespace RelativeDate {

// `date` relative to `now`.
QString text(const QDateTime& date, const QDateTime& now);
// Relative to the current time.
QString text(const QDateTime& date);

} // namespace RelativeDate
