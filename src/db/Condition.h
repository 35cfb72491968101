#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include "db/Connection.h"

namespace db {

// A row condition held as data: a column from the database's own list, an operator from a
// fixed list and a value that is always bound, never placed into query text.
struct Condition {
    enum class Op {
        Equal,
        NotEqual,
        Less,
        Greater,
        LessEqual,
        GreaterEqual,
        Contains,      // column like '%' || value || '%'; the value's own % and _ are wildcards
        TrimmedEqual,  // the column without its leading and trailing blanks equals the value
        OtherDay,      // a stored date, or date and time, falls on another day than the value's
        // Contains, or a name column's pinyin reads as the value (pinyin::readsAs): for a
        // value of Latin letters typed for a name.
        ContainsOrPinyin,
    };

    QString column;
    Op op = Op::Equal;
    QVariant value;
    // Texts compare without regard to the case of ASCII letters, as like already does.
    bool ignoreCase = false;

    static Condition equals(const QString& column, const QVariant& value) {
        return {column, Op::Equal, value};
    }
    static Condition trimmedEquals(const QString& column, const QVariant& value) {
        return {column, Op::TrimmedEqual, value};
    }
    friend bool operator==(const Condition&, const Condition&) = default;
};

using Conditions = QList<Condition>;

// "=", "<>", "<", ">", "<=", ">=" or "like".
QString sqlOperator(Condition::Op op);

// " WHERE a = ? AND b LIKE ?" (empty when there is no condition), in the engine's terms; the
// values are appended to binds in placeholder order. Column names are quoted. Both engines
// compare alike: like and ignoreCase fold ASCII letters only, a value's % and _ are wildcards
// and a backslash is none.
QString whereClause(const Conditions& conditions, QVariantList* binds, Connection::Engine engine);

}  // namespace db
