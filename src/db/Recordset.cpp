/*
 * Holds the result of one SELECT in memory and lets a caller walk it, edit the current row and
 * write the change back. Opening checks the wanted columns against the source's own, derives each
 * field's kind from its declared type and reads every matching row at once; moving then only
 * shifts an index. An edit gathers in a pending copy of the row until update() writes it, and any
 * move or cancel drops it. In an updatable set a row carries its key and version after its field
 * values, and saving relies on both to find the row and to notice another user's change.
 */
#include "db/Recordset.h"

#include <QDate>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

#include "db/Connection.h"
#include "db/Dates.h"
#include "db/Text.h"

namespace db {

namespace {

constexpr int kMismatch = 20;  // SQLITE_MISMATCH: a value the column cannot take
const QString kKeyColumn = QStringLiteral("rid");
const QString kVersionColumn = QStringLiteral("rowversion");

DbError notOpen() {
    return {kSqliteMisuse, QStringLiteral("记录集未打开")};
}
DbError noCurrentRow() {
    return {kSqliteMisuse, QStringLiteral("当前没有记录（已在记录集的开头或结尾）")};
}

}  // namespace

// Builds the message from what was being saved or deleted and the action that failed. The code
// differs from that of rowChanged(), so a caller can tell a vanished row from one that was
// changed.
DbError rowGone(const QString& action, const QString& what) {
    return {kSqliteNotFound, what + QStringLiteral("（可能已被其他程序删除），未能") + action + u'。'};
}

DbError rowChanged(const QString& what) {
    return {kRowChanged, u'此' + what + QStringLiteral("已被其他用户修改，请重新打开后再保存。")};
}

Recordset::Recordset(Connection& connection) : connection_(connection) {}

Recordset::~Recordset() = default;

// Reads the length out of a declared character type, in any letter case: VARCHAR(50) and nvarchar(
// 50 ) give 50. A type without a length, such as TEXT or plain VARCHAR, gives -1, meaning no
// defined size.
int definedSizeOf(const QString& declaredType) {
    static const QRegularExpression sized(QStringLiteral(R"(^\s*(?:N?VAR)?CHAR(?:ACTER)?\s*\(\s*(\d+)\s*\))"),
                                          QRegularExpression::CaseInsensitiveOption);
    const auto m = sized.match(declaredType);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Closes whatever was open first, so a failed open leaves the record set closed. open_ is set only
// once the rows have been read.
DbError Recordset::open(const Select& select) {
    close();
    if (!connection_.isOpen()) {
        return {kSqliteMisuse, QStringLiteral("数据库未连接")};
    }
    // The source's own column list is the only place names may come from.
    bool isTable = false;
    QList<Connection::Column> columns;
    if (DbError e = connection_.describe(select.source, &columns, &isTable)) {
        return e;
    }
    QList<Field> all;
    QStringList keys;
    bool integerKey = false;
    bool versioned = false;
    for (const Connection::Column& column : std::as_const(columns)) {
        Field f;
        f.name = column.name;
        f.declaredType = column.type;
        const QString type = f.declaredType.toUpper();
        // The first test that fits decides, so their order matters. A declared length wins
        // outright: VARCHAR(50) is Text with size 50. The later tests look at a prefix or a part
        // of the type name, so DATETIME becomes Date and BIGINT becomes Integer.
        if (const int size = definedSizeOf(f.declaredType); size >= 0) {
            f.kind = Field::Kind::Text;
            f.size = size;
        } else if (type.contains(QStringLiteral("CHAR")) || type.contains(QStringLiteral("TEXT")) ||
                   type.contains(QStringLiteral("CLOB")) || type == QStringLiteral("MEMO")) {
            f.kind = Field::Kind::Text;
        } else if (type.startsWith(QStringLiteral("BOOL"))) {
            f.kind = Field::Kind::Boolean;
        } else if (type.startsWith(QStringLiteral("DATE"))) {
            f.kind = Field::Kind::Date;
        } else if (type.contains(QStringLiteral("INT"))) {
            f.kind = Field::Kind::Integer;
        } else if (type.contains(QStringLiteral("REAL")) || type.contains(QStringLiteral("FLOA")) ||
                   type.contains(QStringLiteral("DOUB")) || type.contains(QStringLiteral("NUM"))) {
            f.kind = Field::Kind::Real;
        }
        // integerKey tells only about the last key column seen. That is enough, because it counts
        // below only when there is exactly one key column.
        if (column.key) {
            keys.append(f.name);
            integerKey = type == QStringLiteral("INTEGER");
        }
        versioned = versioned || f.name == kVersionColumn;
        all.append(f);
    }
    const auto find = [&all](const QString& name) -> const Field* {
        for (const Field& f : all) {
            if (f.name == name) {
                return &f;
            }
        }
        return nullptr;
    };
    QList<Field> fields;
    if (select.columns.isEmpty()) {
        // Every column of the data: a row's key and version are the record set's own.
        for (const Field& f : all) {
            if (f.name != kKeyColumn && f.name != kVersionColumn) {
                fields.append(f);
            }
        }
    } else {
        for (const QString& name : select.columns) {
            const Field* f = find(name);
            if (!f) {
                return {kSqliteError, QStringLiteral("找不到列：") + select.source + u'.' + name};
            }
            fields.append(*f);
        }
    }
    // Sort and filter columns are looked up among all columns of the source, not only the chosen
    // ones, so a set can be ordered or filtered by a column it does not return.
    QStringList referenced = select.orderBy;
    for (const Condition& c : select.where) {
        referenced.append(c.column);
    }
    for (const QString& name : referenced) {
        if (!find(name)) {
            return {kSqliteError, QStringLiteral("找不到列：") + select.source + u'.' + name};
        }
    }

    select_ = select;
    fields_ = fields;
    // Only a table can be written to. For any other source no key or version is selected, and its
    // rows hold nothing but the field values.
    updatable_ = isTable;
    // A table of the program's has a key of one integer column. A table someone added by hand
    // may lack one; its rows are told apart by the file's own row numbers, which stay as they
    // are while the record set is open.
    const bool ownKey = keys.size() == 1 && integerKey;
    key_ = ownKey ? Connection::quoteIdentifier(keys.first()) : QStringLiteral("rowid");
    versioned_ = isTable && versioned;
    // A server's rows have no number of their own: a table there without a key is read only.
    if (connection_.isServer() && !ownKey) {
        updatable_ = false;
    }
    // fetch() builds its SQL from the members set just above, so they must be in place before this
    // call.
    if (DbError e = fetch()) {
        fields_.clear();
        return e;
    }
    open_ = true;
    return {};
}

// Reads all rows for the stored selection and goes to the first. The old rows, position and edit
// state are replaced only after the whole result has been read, so a requery that fails leaves
// them as they were.
DbError Recordset::fetch() {
    QStringList names;
    for (const Field& f : fields_) {
        names.append(f.name);
    }
    QString sql = QStringLiteral("SELECT ") + Connection::quoteIdentifiers(names);
    // The key and version follow the fields in the select list, at positions fields_.size() and
    // fields_.size() + 1. rowOf(), rowKey(), rowVersion(), update() and deleteCurrent() count on
    // this order.
    if (updatable_) {
        sql += QStringLiteral(", ") + key_ + QStringLiteral(", ") + versionTerm();
    }
    sql += QStringLiteral(" FROM ") + Connection::quoteIdentifier(select_.source);
    QVariantList binds;
    sql += whereClause(select_.where, &binds, connection_.engine());
    if (!select_.orderBy.isEmpty()) {
        QStringList terms;
        for (const QString& name : select_.orderBy) {
            // Nulls first, as on the file.
            terms.append(Connection::quoteIdentifier(name) +
                         (connection_.isServer() ? QStringLiteral(" NULLS FIRST") : QString()));
        }
        sql += QStringLiteral(" ORDER BY ") + terms.join(QStringLiteral(", "));
    } else if (updatable_) {
        // Rows in the order they were added, which the file gives unasked and a server does not.
        sql += QStringLiteral(" ORDER BY ") + key_;
    }
    QSqlQuery q(connection_.database());
    q.setForwardOnly(true);
    if (DbError e = run(q, sql, binds)) {
        return e;
    }
    QList<Row> rows;
    while (q.next()) {
        rows.append(rowOf(q));
    }
    // next() returns false at the end of the rows and also on an error. Without this check a
    // result broken off halfway would pass for a complete one.
    if (q.lastError().type() != QSqlError::NoError) {
        return errorOf(q.lastError());
    }
    rows_ = rows;
    position_ = 0;
    editing_ = adding_ = false;
    return {};
}

void Recordset::close() {
    open_ = false;
    updatable_ = false;
    fields_.clear();
    rows_.clear();
    position_ = 0;
    editing_ = adding_ = false;
    pending_.clear();
    changed_.clear();
}

DbError Recordset::requery() {
    if (!open_) {
        return notOpen();
    }
    return fetch();
}

// position_ runs from -1 (before the first row) to rows_.size() (after the last). An empty set is
// at its beginning and its end at once, whatever the position.
bool Recordset::isEOF() const {
    return rows_.isEmpty() || position_ >= rows_.size();
}
bool Recordset::isBOF() const {
    return rows_.isEmpty() || position_ < 0;
}
bool Recordset::hasCurrent() const {
    return open_ && position_ >= 0 && position_ < rows_.size();
}

// A move forgets a change that was not written with update().
void Recordset::moveFirst() {
    cancelUpdate();
    position_ = 0;
}
void Recordset::moveLast() {
    cancelUpdate();
    position_ = rows_.isEmpty() ? 0 : rows_.size() - 1;
}
void Recordset::moveNext() {
    cancelUpdate();
    if (position_ < rows_.size()) {
        ++position_;
    }
}
// Steps back to -1 at the furthest, the place before the first row, where isBOF() is true and
// there is no current row.
void Recordset::movePrevious() {
    cancelUpdate();
    if (position_ >= 0) {
        --position_;
    }
}

qint64 Recordset::absolutePosition() const {
    return hasCurrent() ? position_ + 1 : 0;
}

// Counts from 1, as absolutePosition() does, and clamps to the places just outside the rows. With
// 3 rows, 1 gives index 0, 3 gives index 2, 4 or 99 gives index 3 (the end) and 0 gives -1 (the
// beginning).
void Recordset::setAbsolutePosition(qint64 position) {
    cancelUpdate();
    position_ = qBound<qint64>(-1, position - 1, rows_.size());
}

QString Recordset::fieldName(int index) const {
    return index >= 0 && index < fields_.size() ? fields_.at(index).name : QString();
}

// Names are compared exactly, letter case included. An unknown name gives -1, which the calls that
// take an index accept: value() then returns a null value and definedSize() returns -1.
int Recordset::fieldIndex(const QString& name) const {
    for (int i = 0; i < fields_.size(); ++i) {
        if (fields_.at(i).name == name) {
            return i;
        }
    }
    return -1;
}

int Recordset::definedSize(int index) const {
    return index >= 0 && index < fields_.size() ? fields_.at(index).size : -1;
}
int Recordset::definedSize(const QString& name) const {
    return definedSize(fieldIndex(name));
}

QVariant Recordset::value(int index) const {
    if (index < 0 || index >= fields_.size()) {
        return {};
    }
    // During an edit the pending values are read, so a caller sees its own unsaved changes. After
    // addNew() they are null until set, and they belong to the new row, not to the one the
    // position is still on.
    if (editing_) {
        return pending_.value(index);
    }
    return hasCurrent() ? rows_.at(position_).at(index) : QVariant();
}

QVariant Recordset::value(const QString& name) const {
    return value(fieldIndex(name));
}

// Gives dates in the form the database stores them, not in a local display form. A null value
// becomes a null string.
QString Recordset::text(const QString& name) const {
    const QVariant v = value(name);
    if (v.isNull()) {
        return {};
    }
    if (v.typeId() == QMetaType::QDate) {
        return v.toDate().toString(Qt::ISODate);
    }
    if (v.typeId() == QMetaType::QDateTime) {
        return storedDateTime(v.toDateTime());
    }
    return v.toString();
}

// Turns a value as the database holds it into the type callers work with; toStored() goes the
// other way. A date text that cannot be read is handed on unchanged, so the caller still sees what
// the column holds.
QVariant Recordset::fromStored(const Field& field, const QVariant& stored) const {
    if (stored.isNull()) {
        return {};
    }
    switch (field.kind) {
        case Field::Kind::Boolean:
            return stored.toLongLong() != 0;
        case Field::Kind::Integer:
            // A server's driver gives a bigint that is not negative as an unsigned number.
            return stored.typeId() == QMetaType::ULongLong ? QVariant(stored.toLongLong()) : stored;
        case Field::Kind::Date: {
            // A date with a time of day keeps it (files converted from a Jet database).
            const QString text = stored.toString();
            // An ISO date such as 2024-05-01 has exactly 10 characters, so a longer text must
            // carry something more, normally a time.
            if (text.size() > 10) {
                const QDateTime at = parseUserDateTime(text);
                return at.isValid() ? QVariant(at) : stored;
            }
            const QDate date = QDate::fromString(text, Qt::ISODate);
            return date.isValid() ? QVariant(date) : stored;
        }
        default:
            return stored;
    }
}

// Converts a caller's value to the form the column stores, or reports a mismatch. Null stays null
// for every kind. Blank text becomes null for dates and integers, while a Text field keeps an
// empty string as it is.
DbError Recordset::toStored(const Field& field, const QVariant& value, QVariant* stored, Fit fit) const {
    if (value.isNull() || !value.isValid()) {
        *stored = QVariant();
        return {};
    }
    switch (field.kind) {
        case Field::Kind::Text:
            *stored = fit == Fit::Whole ? value.toString() : cutToSize(value.toString(), field.size);
            return {};
        case Field::Kind::Boolean:
            *stored = qlonglong(value.toBool() ? 1 : 0);
            return {};
        case Field::Kind::Date: {
            QDate date;
            if (value.typeId() == QMetaType::QDate) {
                date = value.toDate();
            } else if (value.typeId() == QMetaType::QDateTime) {
                if (!value.toDateTime().isValid()) {
                    return {kMismatch, QStringLiteral("日期无效：") + value.toString()};
                }
                *stored = storedDateTime(value.toDateTime());
                return {};
            } else {
                const QString typed = trimBlanks(value.toString());
                if (typed.isEmpty()) {
                    *stored = QVariant();
                    return {};
                }
                // Typed text is tried as a date with a time first and as a plain date only if that
                // fails, so a time that was typed is kept.
                if (const QDateTime at = parseUserDateTime(typed); at.isValid()) {
                    *stored = storedDateTime(at);
                    return {};
                }
                date = parseUserDate(typed);
            }
            if (!date.isValid()) {
                return {kMismatch, QStringLiteral("日期无效：") + value.toString()};
            }
            *stored = date.toString(Qt::ISODate);
            return {};
        }
        case Field::Kind::Integer: {
            if (value.typeId() == QMetaType::QString) {
                const QString typed = trimBlanks(value.toString());
                if (typed.isEmpty()) {
                    *stored = QVariant();
                    return {};
                }
                bool ok = false;
                const qlonglong n = typed.toLongLong(&ok);
                if (!ok) {
                    return {kMismatch, QStringLiteral("不是整数：") + typed};
                }
                *stored = n;
                return {};
            }
            bool ok = false;
            const qlonglong n = value.toLongLong(&ok);
            if (!ok) {
                return {kMismatch, QStringLiteral("不是整数：") + value.toString()};
            }
            *stored = n;
            return {};
        }
        default:
            *stored = value;
            return {};
    }
}

// Starts a new row in the pending buffer only; nothing reaches the database before update(). The
// position does not move, so cancelling returns to the row that was current. On a closed or
// read-only set this does nothing, and a following setValue() reports the reason.
void Recordset::addNew() {
    if (!open_ || !updatable_) {
        return;
    }
    cancelUpdate();
    adding_ = editing_ = true;
    pending_ = Row(fields_.size());
    changed_ = QList<bool>(fields_.size(), false);
    fits_ = QList<Fit>(fields_.size(), Fit::CutToSize);
}

// Changes one field of the pending row; the first call on a current row begins the edit. A value
// that cannot be converted returns an error and leaves the field's pending value and changed mark
// untouched, but the edit stays begun.
DbError Recordset::setValue(int index, const QVariant& value, Fit fit) {
    if (!open_) {
        return notOpen();
    }
    if (index < 0 || index >= fields_.size()) {
        return {kSqliteRange, QStringLiteral("找不到字段：%1").arg(index)};
    }
    if (!updatable_) {
        return {kSqliteMisuse, QStringLiteral("记录集不可更新：") + select_.source};
    }
    if (!editing_) {
        if (!hasCurrent()) {
            return noCurrentRow();
        }
        editing_ = true;
        // Only the field values are copied. The key and version stay behind in rows_, where
        // update() reads them as they were when the row was last read.
        pending_ = rows_.at(position_).mid(0, fields_.size());
        changed_ = QList<bool>(fields_.size(), false);
        fits_ = QList<Fit>(fields_.size(), Fit::CutToSize);
    }
    QVariant stored;
    if (DbError e = toStored(fields_.at(index), value, &stored, fit)) {
        return e;
    }
    // The value goes to its stored form and back, so that value() at once shows what the column
    // will hold: 5 set on a Boolean field is stored as 1 and reads as true, and text cut to the
    // field's size reads as cut.
    pending_[index] = fromStored(fields_.at(index), stored);
    changed_[index] = true;
    // update() converts the pending value once more and needs the same choice again. With the
    // default, text set as Fit::Whole would be cut at that point.
    fits_[index] = fit;
    return {};
}

DbError Recordset::setValue(const QString& name, const QVariant& value, Fit fit) {
    const int index = fieldIndex(name);
    if (index < 0) {
        return {kSqliteRange, QStringLiteral("找不到字段：") + name};
    }
    return setValue(index, value, fit);
}

// Writes the pending row with an INSERT after addNew() and with an UPDATE otherwise, then puts the
// row the database returned in the cache. Without an edit it succeeds and does nothing. On an
// error the edit stays pending, so the caller can correct it and call again.
DbError Recordset::update() {
    if (!open_) {
        return notOpen();
    }
    if (!editing_) {
        return {};
    }
    QStringList names;
    QVariantList values;
    // Only fields that were set are written. A new row thus gets the column defaults for the rest,
    // and an unreadable date in an untouched field does not keep the others from being saved.
    for (int i = 0; i < fields_.size(); ++i) {
        if (changed_.at(i)) {
            QVariant stored;
            if (DbError e = toStored(fields_.at(i), pending_.at(i), &stored, fits_.at(i))) {
                return e;
            }
            names.append(fields_.at(i).name);
            values.append(stored);
        }
    }
    const QString table = Connection::quoteIdentifier(select_.source);
    // The row comes back as the database keeps it (defaults, stored forms) from the statement
    // that writes it: read after it, it could already be another user's next version, which
    // the next save would then overwrite unseen.
    QStringList returned;
    for (const Field& f : fields_) {
        returned.append(Connection::quoteIdentifier(f.name));
    }
    returned << key_ << versionTerm();
    const QString returning = QStringLiteral(" RETURNING ") + returned.join(QStringLiteral(", "));
    QSqlQuery q(connection_.database());
    q.setForwardOnly(true);
    Row row;
    if (adding_) {
        QString sql = QStringLiteral("INSERT INTO ") + table;
        // A new row with no field set still becomes a row, made of defaults alone, whereas an edit
        // that changed nothing writes nothing.
        if (names.isEmpty()) {
            sql += QStringLiteral(" DEFAULT VALUES");
        } else {
            QStringList marks(names.size(), QStringLiteral("?"));
            sql += QStringLiteral(" (") + Connection::quoteIdentifiers(names) + QStringLiteral(") VALUES (") +
                   marks.join(QStringLiteral(", ")) + u')';
        }
        if (DbError e = run(q, sql + returning, values)) {
            return e;
        }
        if (q.next()) {
            row = rowOf(q);
        } else {  // another program's trigger left the row out
            // The cache then keeps the values as typed, with null in the key and version places so
            // that the row has the usual length.
            row = pending_;
            row.append(QVariant());
            row.append(QVariant());
        }
        // Only the one row was fetched, so the statement has not run to its end. Finishing it
        // releases it, which on SQLite outside a transaction also lets the write be committed.
        q.finish();
    } else {
        if (names.isEmpty()) {
            cancelUpdate();
            return {};
        }
        const Row& read = rows_.at(position_);
        const QVariant key = read.at(fields_.size());
        QStringList sets;
        for (const QString& n : names) {
            sets.append(Connection::quoteIdentifier(n) + QStringLiteral(" = ?"));
        }
        QString where = QStringLiteral(" WHERE ") + key_ + QStringLiteral(" = ?");
        // The values must follow the order of the question marks: the changed fields, then the
        // key, then the version. The version's own SET term takes no value, as it counts up within
        // the database.
        values.append(key);
        // The update applies only if the version is still the one that was read. A row read at
        // version 3 is written as version 4; a second user who also read 3 then matches no row and
        // gets an error instead of overwriting the first change.
        if (versioned_) {
            const QString version = Connection::quoteIdentifier(kVersionColumn);
            sets.append(version + QStringLiteral(" = ") + version + QStringLiteral(" + 1"));
            where += QStringLiteral(" AND ") + version + QStringLiteral(" = ?");
            values.append(read.at(fields_.size() + 1));
        }
        if (DbError e = run(q,
                            QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") +
                                sets.join(QStringLiteral(", ")) + where + returning,
                            values)) {
            return e;
        }
        const bool written = q.next();
        if (written) {
            row = rowOf(q);
        }
        q.finish();
        // Not written: the row is gone, or another user changed it since it was read. The
        // change stays pending, as typed.
        if (!written) {
            return exists(key) ? rowChanged() : rowGone(QStringLiteral("保存"));
        }
    }
    // A new row goes to the end of the cached rows and becomes the current one, whatever the sort
    // order. An edited row likewise keeps its place even if a sort column changed; requery() puts
    // both where they belong.
    if (adding_) {
        rows_.append(row);
        position_ = rows_.size() - 1;
    } else {
        rows_[position_] = row;
    }
    editing_ = adding_ = false;
    pending_.clear();
    changed_.clear();
    return {};
}

// Tells a changed row from a deleted one after an update that matched nothing, by looking for the
// key without the version. A query that fails counts as not found.
bool Recordset::exists(const QVariant& key) const {
    QSqlQuery q(connection_.database());
    q.setForwardOnly(true);
    return !run(q,
                QStringLiteral("SELECT 1 FROM ") + Connection::quoteIdentifier(select_.source) +
                    QStringLiteral(" WHERE ") + key_ + QStringLiteral(" = ?"),
                {key}) &&
           q.next();
}

// The constant 0 stands in where the table has no version column, so the select list and the
// cached rows have the same layout either way.
QString Recordset::versionTerm() const {
    return versioned_ ? Connection::quoteIdentifier(kVersionColumn) : QStringLiteral("0");
}

// Expects the column order that fetch() and the RETURNING clause in update() both produce: the
// fields, then key and version if the set is updatable. A change to one of the three must be made
// in all.
Recordset::Row Recordset::rowOf(const QSqlQuery& q) const {
    Row row;
    row.reserve(fields_.size() + 2);
    for (int i = 0; i < fields_.size(); ++i) {
        row.append(fromStored(fields_.at(i), q.value(i)));
    }
    if (updatable_) {
        row.append(q.value(fields_.size()).toLongLong());
        row.append(q.value(fields_.size() + 1).toLongLong());
    }
    return row;
}

QVariant Recordset::rowKey() const {
    return updatable_ && hasCurrent() ? rows_.at(position_).at(fields_.size()) : QVariant();
}

qint64 Recordset::rowVersion() const {
    return updatable_ && hasCurrent() ? rows_.at(position_).at(fields_.size() + 1).toLongLong() : 0;
}

// Drops the pending change and leaves the position and the cached rows alone. fits_ can stay,
// because each new edit fills it afresh before it is read.
void Recordset::cancelUpdate() {
    editing_ = adding_ = false;
    pending_.clear();
    changed_.clear();
}

// Deletes the current row by its key, after dropping any pending edit. If the database no longer
// has the row, this returns an error and the cached copy stays.
DbError Recordset::deleteCurrent() {
    if (!open_) {
        return notOpen();
    }
    if (!updatable_) {
        return {kSqliteMisuse, QStringLiteral("记录集不可更新：") + select_.source};
    }
    cancelUpdate();
    if (!hasCurrent()) {
        return noCurrentRow();
    }
    QSqlQuery q(connection_.database());
    if (DbError e = run(q,
                        QStringLiteral("DELETE FROM ") + Connection::quoteIdentifier(select_.source) +
                            QStringLiteral(" WHERE ") + key_ + QStringLiteral(" = ?"),
                        {rows_.at(position_).at(fields_.size())})) {
        return e;
    }
    if (q.numRowsAffected() == 0) {
        return rowGone(QStringLiteral("删除"));
    }
    // The position stays, so the row after the deleted one becomes current: of 5 rows, deleting
    // index 2 makes the former index 3 current. A loop that deletes must not call moveNext() after
    // a deletion, or it skips a row. After the last row is deleted the set is at its end.
    rows_.removeAt(position_);
    return {};
}

}  // namespace db
