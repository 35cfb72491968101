/*
 * Turns dates typed in several notations into QDate and QDateTime values and into the text form
 * that is stored. storedDateText tries a hand-written reader of the purely numeric forms first;
 * what that refuses goes to parseUserDateTime and then to parseUserDate. parseUserDateTime cuts
 * off the time of day and hands the rest to parseUserDate, which tries two patterns before the
 * platform's short form. A refusal travels as an invalid date or a null text.
 */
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
    // The first pattern that matches decides: 2023-2-30 fits the first one, gives an invalid QDate
    // and is not offered to the platform's short form.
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
    // The date part is matched lazily and the time is anchored at the end, so blanks inside the
    // date stay with it: 2020年 1月 1日 9:30 is split just before 9:30.
    static const QRegularExpression timed(QStringLiteral(R"(^(.+?)\s+(\d{1,2}):(\d{2})(?::(\d{2}))?$)"));
    const auto m = timed.match(trimBlanks(text));
    if (!m.hasMatch()) {
        return {};
    }
    const QDate date = parseUserDate(m.captured(1));
    // Without seconds the fourth capture is empty and toInt gives 0, so 9:30 becomes 09:30:00.
    const QTime time(m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
    if (!date.isValid() || !time.isValid()) {
        return {};
    }
    return QDateTime(date, time);
}

QString storedDateTime(const QDateTime& at) {
    return at.time() == QTime(0, 0) ? isoDate(at.date()) : at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

namespace {

// Reads digits (ASCII, at least min and at most max of them) at text[*i] into *value.
bool digits(QStringView text, qsizetype* i, int min, int max, int* value) {
    int n = 0;
    int count = 0;
    while (*i < text.size() && count < max && text[*i] >= u'0' && text[*i] <= u'9') {
        n = n * 10 + (text[*i].unicode() - u'0');
        ++*i;
        ++count;
    }
    *value = n;
    return count >= min;
}

// Year-month-day with one separator of - / or ., and maybe a blank and a time of day: the
// stored form, or a null text when the text is not of this form (it may still be a date).
QString storedFromNumbers(QStringView text) {
    qsizetype i = 0;
    int year = 0, month = 0, day = 0;
    if (!digits(text, &i, 4, 4, &year) || i >= text.size()) {
        return {};
    }
    // The month must be followed by this same character, so 2020-1/2 is refused here and left to
    // parseUserDate, whose pattern takes mixed separators.
    const QChar separator = text[i];
    if (separator != u'-' && separator != u'/' && separator != u'.') {
        return {};
    }
    ++i;
    if (!digits(text, &i, 1, 2, &month) || i >= text.size() || text[i] != separator) {
        return {};
    }
    ++i;
    if (!digits(text, &i, 1, 2, &day)) {
        return {};
    }
    const QDate date(year, month, day);
    if (i == text.size()) {
        return date.isValid() ? isoDate(date) : QString();
    }
    if (text[i] != u' ') {
        return {};
    }
    while (i < text.size() && text[i] == u' ') {
        ++i;
    }
    int hour = 0, minute = 0, second = 0;
    if (!digits(text, &i, 1, 2, &hour) || i >= text.size() || text[i] != u':') {
        return {};
    }
    ++i;
    if (!digits(text, &i, 2, 2, &minute)) {
        return {};
    }
    if (i < text.size()) {
        if (text[i] != u':') {
            return {};
        }
        ++i;
        if (!digits(text, &i, 2, 2, &second) || i != text.size()) {
            return {};
        }
    }
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid()) {
        return {};
    }
    // A time of 00:00:00 is dropped as in storedDateTime, so both ways store the same text:
    // 2020-1-1 0:00 gives 2020-01-01.
    return time == QTime(0, 0) ? isoDate(date) : isoDate(date) + u' ' + time.toString(u"HH:mm:ss");
}

}  // namespace

QString storedDateText(const QString& text) {
    const QString typed = trimBlanks(text);
    if (QString stored = storedFromNumbers(typed); !stored.isNull()) {
        return stored;
    }
    if (const QDateTime at = parseUserDateTime(typed); at.isValid()) {
        return storedDateTime(at);
    }
    const QDate day = parseUserDate(typed);
    return day.isValid() ? isoDate(day) : QString();
}

QString shortDateText(const QDate& date) {
    return QLocale::system().toString(date, QLocale::ShortFormat);
}

}  // namespace db
