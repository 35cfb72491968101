#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include "db/Condition.h"
#include "db/CustomerList.h"

// The main window's list state and the search bar's rules, as plain data and functions.
namespace mainwin {

struct ListState {
    int ListScope = 0;            // 0: apply ListFilter; otherwise the whole company
    db::Conditions ListFilter;    // empty: no condition
    QString ListColumns = QStringLiteral("*");
    QString ListOrder = QStringLiteral("客户编号");
    QString QueryCaption;
    qint64 ListCount = 0;
};

// The search bar's operators, exactly as listed; the comparison is the text without blanks.
const QStringList& searchOperators();

// The three columns every search shows first.
QString searchColumns(const QString& column);

// Mode 0 ("客户详细资料"): the condition for a column, an operator (index into
// searchOperators) and the typed value. The value is trimmed; empty means no condition. On a
// date column a value that reads as a date is compared as that date.
db::Conditions columnSearch(const QString& column, int operatorIndex, const QString& typed, bool dateColumn);

// Mode 1 ("合同时间列表"): the contracts ending on or before the date ("到期"), or none ("所有").
db::Conditions contractSearch(bool due, const QDate& date);
QString contractColumns();

// What the grid loads for the state and a scope.
db::ListQuery listQuery(const ListState& state, int scope);

// Panel 1 once the list is counted.
QString listStatusText(const ListState& state, const QString& branchName, const QString& companyText, qint64 count);

}  // namespace mainwin
