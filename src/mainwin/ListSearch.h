#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include "db/Condition.h"
#include "db/CustomerList.h"

// The main window's list state and the search bar's rules, as plain data and functions.
namespace mainwin {

struct ListState {
    int ListScope = 0;          // 0: apply ListFilter; otherwise the whole company
    db::Conditions ListFilter;  // empty: no condition
    QString ListColumns = QStringLiteral("*");
    QString ListOrder = QStringLiteral("客户编号");
    QString QueryCaption;
    qint64 ListCount = 0;
    // Why the last search was refused; panel 1 says so, also when a load begun before it ends
    // later. The next load clears it.
    QString SearchRefusal;
};

// The search bar's operators, exactly as listed; the comparison is the text without blanks.
const QStringList& searchOperators();

// The three columns every search shows first.
QString searchColumns(const QString& column);

// What a column of the client view holds, for comparing it with a typed value.
enum class ColumnKind { Text, Number, Date };

// Mode 0 ("客户详细资料"): the condition for a column, an operator (index into
// searchOperators) and the typed value. The value is trimmed; empty means no condition.
// Like looks for the value anywhere in the column's text, % and _ in it being wildcards.
// The other operators compare texts without regard to the case of ASCII letters, numbers as
// numbers and dates as dates; a value the column cannot be compared with (年龄 < abc,
// 出生日期 < 1980-13-45) gives no condition and says why in refusal.
db::Conditions columnSearch(const QString& column, int operatorIndex, const QString& typed, ColumnKind kind,
                            QString* refusal);

// Mode 1 ("合同时间列表"): the contracts ending on or before the date ("到期"), or none ("所有").
db::Conditions contractSearch(bool due, const QDate& date);
QString contractColumns();

// What the grid loads for the state and a scope.
db::ListQuery listQuery(const ListState& state, int scope);

// Panel 1 once the list is counted.
QString listStatusText(const ListState& state, const QString& branchName, const QString& companyText,
                       qint64 count);

}  // namespace mainwin
