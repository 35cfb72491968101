#include "db/Condition.h"

#include "db/Connection.h"
#include "db/Pinyin.h"

using namespace Qt::StringLiterals;

namespace db {

QString sqlOperator(Condition::Op op) {
    switch (op) {
        case Condition::Op::Equal:
        case Condition::Op::TrimmedEqual:
            return QStringLiteral("=");
        case Condition::Op::NotEqual:
        case Condition::Op::OtherDay:
            return QStringLiteral("<>");
        case Condition::Op::Less:
            return QStringLiteral("<");
        case Condition::Op::Greater:
            return QStringLiteral(">");
        case Condition::Op::LessEqual:
            return QStringLiteral("<=");
        case Condition::Op::GreaterEqual:
            return QStringLiteral(">=");
        case Condition::Op::Contains:
        case Condition::Op::ContainsOrPinyin:
            return QStringLiteral("LIKE");
    }
    return QStringLiteral("=");
}

QString whereClause(const Conditions& conditions, QVariantList* binds) {
    const auto anywhere = [](const QVariant& value) { return u'%' + value.toString() + u'%'; };
    QStringList parts;
    for (const Condition& c : conditions) {
        const QString column = Connection::quoteIdentifier(c.column);
        if (c.op == Condition::Op::TrimmedEqual) {
            // Without its blanks, full-width ones too (trimBlanks); the same expression as the
            // index on the trimmed client number, so that the index serves it.
            parts.append(QStringLiteral("trim(") + column + u", ' \u3000')"_s + QStringLiteral(" = ?"));
            binds->append(c.value);
        } else if (c.op == Condition::Op::OtherDay) {
            parts.append(QStringLiteral("substr(") + column + QStringLiteral(", 1, 10) <> ?"));
            binds->append(c.value);
        } else if (c.op == Condition::Op::Contains) {
            parts.append(column + QStringLiteral(" LIKE ?"));
            binds->append(anywhere(c.value));
        } else if (c.op == Condition::Op::ContainsOrPinyin) {
            // The initials begin with the typed value's first letter: a comparison, which
            // passes few names, before the reading is matched. Tested first, as it fails
            // sooner than the text's like.
            const QString typed = pinyin::typedForm(c.value.toString());
            const QString initials = Connection::quoteIdentifier(pinyin::initialsColumn(c.column));
            parts.append(u"((%1 >= ? AND %1 < ? AND pinyin_match(%2, ?)) OR %3 LIKE ?)"_s.arg(
                initials, Connection::quoteIdentifier(pinyin::readingColumn(c.column)), column));
            const QChar first = typed.isEmpty() ? QChar(u'a') : typed.at(0);
            binds->append(QString(first));
            binds->append(QString(QChar(first.unicode() + 1)));
            binds->append(typed);
            binds->append(anywhere(c.value));
        } else {
            parts.append(column + u' ' + sqlOperator(c.op) + QStringLiteral(" ?") +
                         (c.ignoreCase ? QStringLiteral(" COLLATE NOCASE") : QString()));
            binds->append(c.value);
        }
    }
    return parts.isEmpty() ? QString() : QStringLiteral(" WHERE ") + parts.join(QStringLiteral(" AND "));
}

}  // namespace db
