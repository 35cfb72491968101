#pragma once

#include <QDate>
#include <QString>

namespace db {

// A date as users type it: year-month-day with or without leading zeros, separated by
// '-', '/' or '.', the Chinese long form (2020年1月1日), or the platform's short date form.
// Impossible dates (2023-2-30) are invalid QDates.
QDate parseUserDate(const QString& text);

// The platform's short date form, as the search bar shows today's date.
QString shortDateText(const QDate& date);

// The stored form: ISO YYYY-MM-DD.
inline QString isoDate(const QDate& date) {
    return date.toString(Qt::ISODate);
}

}  // namespace db
