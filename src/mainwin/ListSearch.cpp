#include "mainwin/ListSearch.h"

#include <QRegularExpression>
#include <algorithm>

#include "db/Dates.h"
#include "db/Pinyin.h"
#include "db/Text.h"

using namespace Qt::StringLiterals;

namespace mainwin {

const QStringList& searchOperators() {
    static const QStringList ops = {u"Like "_s, u"= "_s, u" < "_s, u" > "_s, u"<="_s, u">="_s, u"<>"_s};
    return ops;
}

QString searchColumns(const QString& column) {
    const QString fixed = u"客户编号,隶属营业厅,姓名"_s;
    if (column == u"隶属营业厅"_s || column == u"姓名"_s || column == u"客户编号"_s) {
        return fixed;
    }
    return fixed + u',' + column;
}

namespace {

// A comparison with a day: a stored date and time (converted from a Jet database) is on
// its day, so "= 2000-3-5" finds 2000-03-05 09:56:32 and "> 2000-3-5" does not. The stored
// texts sort as their moments do, so each is a range on the column, which its index serves.
db::Conditions onDay(const QString& column, db::Condition::Op op, const QDate& date) {
    using Op = db::Condition::Op;
    const QString day = db::isoDate(date);
    const QString next = db::isoDate(date.addDays(1));
    switch (op) {
        case Op::Equal:
            return {{column, Op::GreaterEqual, day}, {column, Op::Less, next}};
        case Op::NotEqual:
            return {{column, Op::OtherDay, day}};
        case Op::LessEqual:
            return {{column, Op::Less, next}};
        case Op::Greater:
            return {{column, Op::GreaterEqual, next}};
        default:
            return {{column, op, day}};  // < and >= the day's start
    }
}

}  // namespace

db::Conditions columnSearch(const QString& column, int operatorIndex, const QString& typed, ColumnKind kind,
                            QString* refusal) {
    refusal->clear();
    const QString value = db::trimBlanks(typed);
    if (value.isEmpty()) {
        return {};
    }
    using Op = db::Condition::Op;
    static const Op ops[] = {Op::Contains,  Op::Equal,        Op::Less,    Op::Greater,
                             Op::LessEqual, Op::GreaterEqual, Op::NotEqual};
    const Op op = operatorIndex >= 0 && operatorIndex < 7 ? ops[operatorIndex] : Op::Contains;
    if (op == Op::Contains) {
        // Latin letters typed for a name may be its pinyin as well (zw, zhangwei).
        if (db::pinyin::isNameColumn(column) && db::pinyin::canBePinyin(value)) {
            return {{column, Op::ContainsOrPinyin, value}};
        }
        return {{column, op, value}};  // the search value is passed as text
    }
    switch (kind) {
        case ColumnKind::Text: {
            // Only letters have a case: without one the plain comparison is the same and keeps
            // the column's index in use (a client number looked up among a million).
            const bool letters = std::any_of(value.cbegin(), value.cend(), [](QChar c) {
                return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
            });
            return {{column, op, value, letters}};
        }
        case ColumnKind::Number: {
            // Compared as numbers: as texts, every number would sort before any letter.
            static const QRegularExpression number(u"^[+-]?[0-9]+(\\.[0-9]+)?$"_s);
            if (!number.match(value).hasMatch()) {
                *refusal = u"“%1”是数字，不能与“%2”比较"_s.arg(column, value);
                return {};
            }
            bool whole = false;
            const qlonglong n = value.toLongLong(&whole);
            return {{column, op, whole ? QVariant(n) : QVariant(value.toDouble())}};
        }
        case ColumnKind::Date: {
            // Dates are stored as ISO text: 1990-1-1 must compare as 1990-01-01, not as text.
            // A date and time typed compares with the stored texts as they are.
            if (const QDateTime at = db::parseUserDateTime(value); at.isValid()) {
                return {{column, op, db::storedDateTime(at)}};
            }
            const QDate date = db::parseUserDate(value);
            if (!date.isValid()) {
                *refusal = u"“%1”是日期，“%2”不是有效的日期（如 1980-1-31）"_s.arg(column, value);
                return {};
            }
            return onDay(column, op, date);
        }
    }
    return {};
}

db::Conditions contractSearch(bool due, const QDate& date) {
    if (!due) {
        return {};
    }
    return onDay(u"合同终止日期"_s, db::Condition::Op::LessEqual, date);
}

QString contractColumns() {
    return u"客户编号,隶属营业厅,姓名,合同号,合同签订日期,合同终止日期"_s;
}

db::ListQuery listQuery(const ListState& state, int scope) {
    db::ListQuery q;
    if (state.ListColumns != u"*"_s) {
        q.columns = state.ListColumns.split(u',');
    }
    if (scope == 0) {
        q.where = state.ListFilter;
    }
    q.orderBy = state.ListOrder;
    return q;
}

QString listStatusText(const ListState& state, const QString& branchName, const QString& companyText,
                       qint64 count) {
    if (state.ListColumns != u"*"_s) {
        return u"查询 ["_s + state.QueryCaption + u"] 找到符合条件的记录"_s + QString::number(count) +
               u"条"_s;
    }
    const QString where = state.ListScope == 0 ? u"营业厅:"_s + branchName : u"公司:"_s + companyText;
    return u"["_s + where + u"]共有"_s + QString::number(state.ListCount) + u"个人"_s;
}

}  // namespace mainwin
