#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

namespace db {

// A date as users type it: year-month-day with or without leading zeros, separated by
// '-', '/' or '.', the Chinese long form (2020年1月1日), or the platform's short date form.
// Impossible dates (2023-2-30) are invalid QDates.
QDate parseUserDate(const QString& text);

// A date with a time of day, as stored ("2000-03-05 09:56:32") or typed: a date as
// parseUserDate takes it, a blank, then hours and minutes and maybe seconds. Invalid when
// text has no time of day or either part is impossible.
QDateTime parseUserDateTime(const QString& text);

// The stored form of a date with its time of day: YYYY-MM-DD HH:MM:SS, or the day alone at
// midnight.
QString storedDateTime(const QDateTime& at);

// The stored form of a typed date, with its time of day when it has one, as parseUserDateTime
// and parseUserDate read it; empty when text is no date. The forms a spreadsheet and the
// calendars write (2020-1-1, 2020-01-01 09:30:00) are read without a detour through the
// platform's time zone, which costs microseconds a date.
QString storedDateText(const QString& text);

// The platform's short date form, as the search bar shows today's date.
QString shortDateText(const QDate& date);

// The stored form: ISO YYYY-MM-DD.
inline QString isoDate(const QDate& date) {
    return date.toString(Qt::ISODate);
}

}  // namespace db
