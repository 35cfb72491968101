#include "db/Dates.h"

#include <QLocale>
#include <QRegularExpression>

#include "db/Text.h"

namespace db {

QDate parseUserDate(const QString& text) {
    const QString typed = trimBlanks(text);
    static const QRegularExpression ymd(QStringLiteral(R"(^(\d{4})[-/.](\d{1,2})[-/.](\d{1,2})$)"));
    // The long form of Chinese dates: 2020年1月1日.
    static const QRegularExpression chinese(
        QStringLiteral(R"(^(\d{4})\s*年\s*(\d{1,2})\s*月\s*(\d{1,2})\s*日$)"));
    for (const QRegularExpression* form : {&ymd, &chinese}) {
        if (const auto m = form->match(typed); m.hasMatch()) {
            return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        }
    }
    const QDate local = QLocale::system().toDate(typed, QLocale::ShortFormat);
    if (local.isValid()) {
        return local;
    }
    return QDate();
}

QDateTime parseUserDateTime(const QString& text) {
    static const QRegularExpression timed(QStringLiteral(R"(^(.+?)\s+(\d{1,2}):(\d{2})(?::(\d{2}))?$)"));
    const auto m = timed.match(trimBlanks(text));
    if (!m.hasMatch()) {
        return {};
    }
    const QDate date = parseUserDate(m.captured(1));
    const QTime time(m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
    if (!date.isValid() || !time.isValid()) {
        return {};
    }
    return QDateTime(date, time);
}

QString storedDateTime(const QDateTime& at) {
    return at.time() == QTime(0, 0) ? isoDate(at.date()) : at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString shortDateText(const QDate& date) {
    return QLocale::system().toString(date, QLocale::ShortFormat);
}

}  // namespace db
