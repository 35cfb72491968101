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

namespace {

QString anywhere(const QVariant& value) {
    return u'%' + value.toString() + u'%';
}

// A name that reads as typed, or holds the typed text, on a server. The reading is tested on
// its letters in order first (a like, which most names fail at their first letter), then by
// its regular expression. A name holds typed Latin letters only where its reading does, so
// the reading's like comes before the name's, which folds every name it tests. Both are
// compared byte by byte, as the file compares them.
//
// One CASE, which the planner cannot see into: it takes it for half the clients and walks the
// order's index, which finds a screenful soonest. Seen into, its parts' small estimates
// multiplied would have the planner read and sort the whole table.
QString serverPinyinMatch(const Condition& c, QVariantList* binds) {
    const QString typed = pinyin::typedForm(c.value.toString());
    const QString reading =
        Connection::quoteIdentifier(pinyin::readingColumn(c.column)) + QStringLiteral(" COLLATE \"C\"");
    const QString name = u"CAST(%1 AS TEXT) COLLATE \"C\""_s.arg(Connection::quoteIdentifier(c.column));
    QString letters;
    for (const QChar ch : typed) {
        if (ch != u' ') {
            letters += ch + u'%';
        }
    }
    binds->append(letters);
    binds->append(pinyin::readsAsPattern(typed));
    binds->append(u'%' + pinyin::heldInReading(c.value.toString()) + u'%');
    binds->append(anywhere(c.value));
    return u"CASE WHEN %1 LIKE ? AND %1 ~ ? THEN TRUE ELSE (%1 IS NULL OR %1 LIKE ?) AND %2 ILIKE ? ESCAPE '' END"_s
        .arg(reading, name);
}

}  // namespace

QString whereClause(const Conditions& conditions, QVariantList* binds, Connection::Engine engine) {
    const bool server = engine == Connection::Engine::Server;
    // The file's like ignores the case of ASCII letters and knows no escape character; on a
    // server both sides are folded by the program's own function and the escape is turned off.
    const auto like = [server](const QString& column) {
        return server ? u"tavrell_fold(CAST(%1 AS TEXT)) LIKE tavrell_fold(?) ESCAPE ''"_s.arg(column)
                      : column + u" LIKE ?"_s;
    };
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
            // Two characters, no wildcard among them: the server finds them among its names'
            // pairs of characters, which its trigrams cannot serve. (One character walks the
            // number order and stops at a screenful; a common one is there at once.)
            const QString typed = c.value.toString();
            if (server && pinyin::isNameColumn(c.column) && typed.toUcs4().size() == 2 &&
                !typed.contains(u'%') && !typed.contains(u'_')) {
                parts.append(
                    u"tavrell_pairs(tavrell_fold(CAST(%1 AS TEXT))) @> ARRAY[tavrell_fold(?)]"_s.arg(column));
                binds->append(typed);
            }
            parts.append(like(column));
            binds->append(anywhere(c.value));
        } else if (c.op == Condition::Op::ContainsOrPinyin && server) {
            parts.append(serverPinyinMatch(c, binds));
        } else if (c.op == Condition::Op::ContainsOrPinyin) {
            // The initials begin with the typed value's first letter: a comparison, which
            // passes few names, before the reading is matched. Tested first, as it fails
            // sooner than the text's like.
            const QString typed = pinyin::typedForm(c.value.toString());
            const QString initials = Connection::quoteIdentifier(pinyin::initialsColumn(c.column));
            const QString reading = Connection::quoteIdentifier(pinyin::readingColumn(c.column));
            parts.append(u"((%1 >= ? AND %1 < ? AND pinyin_match(%2, ?)) OR %3 LIKE ?)"_s.arg(
                initials, reading, column));
            const QChar first = typed.isEmpty() ? QChar(u'a') : typed.at(0);
            binds->append(QString(first));
            binds->append(QString(QChar(first.unicode() + 1)));
            binds->append(typed);
            binds->append(anywhere(c.value));
        } else if (c.ignoreCase && server) {
            parts.append(u"tavrell_fold(%1) %2 tavrell_fold(?)"_s.arg(column, sqlOperator(c.op)));
            binds->append(c.value);
        } else {
            parts.append(column + u' ' + sqlOperator(c.op) + QStringLiteral(" ?") +
                         (c.ignoreCase ? QStringLiteral(" COLLATE NOCASE") : QString()));
            binds->append(c.value);
        }
    }
    return parts.isEmpty() ? QString() : QStringLiteral(" WHERE ") + parts.join(QStringLiteral(" AND "));
}

}  // namespace db
