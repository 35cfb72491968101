#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

class QSqlQuery;

#include "db/Condition.h"
#include "db/DbError.h"

namespace db {

class Connection;

// The failure of a write or delete (action: "保存", "删除") of a row that was read but is no
// longer there: another program deleted it meanwhile. what says which row is gone.
DbError rowGone(const QString& action, const QString& what = QStringLiteral("这条记录已不存在"));
// The failure of a write of a row another user changed since it was read (what: "客户资料").
DbError rowChanged(const QString& what = QStringLiteral("记录"));

// The size in characters a column's declared type gives it (VARCHAR(20): 20); -1 for a type
// without one.
int definedSizeOf(const QString& declaredType);

// What a record set selects: a table or view of the database, its columns, a condition
// and a sort order. Every name is checked against the database's own lists and quoted.
struct Select {
    QString source;       // table or view
    QStringList columns;  // empty: every column, in the source's order
    Conditions where;     // AND-ed
    QStringList orderBy;  // ascending
};

// The client-side, updatable record set the windows use for small row sets. It fetches
// the whole result, keeps the rows, and writes changes back as parameterized INSERT,
// UPDATE and DELETE keyed by the row's key (only when the source is a table). A table with a
// row version ("rowversion") has a row written only while it is the version that was read.
// Every column of a source (no columns named) leaves out the key "rid" and the version.
//
// Values: null is an invalid QVariant; text QString; integers qlonglong; reals double;
// BOOLEAN columns bool; DATE columns QDate (a stored text that is not a date stays text).
// Text written is cut to the column's defined size in characters.
class Recordset {
public:
    explicit Recordset(Connection& connection);
    ~Recordset();
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    DbError open(const Select& select);
    void close();
    bool isOpen() const { return open_; }
    DbError requery();  // re-runs the same select in place; the position goes to the first row

    // Position. The record set is at EOF past its last row and BOF before its first;
    // an empty record set is at both.
    bool isEOF() const;
    bool isBOF() const;
    void moveFirst();
    void moveLast();
    void moveNext();
    void movePrevious();
    qint64 recordCount() const { return rows_.size(); }
    qint64 absolutePosition() const;  // 1-based; 0 at BOF or EOF
    void setAbsolutePosition(qint64 position);

    // Fields of the current row.
    int fieldCount() const { return fields_.size(); }
    QString fieldName(int index) const;
    int fieldIndex(const QString& name) const;  // -1 when there is no such field
    int definedSize(int index) const;           // characters; -1 for unlimited or not text
    int definedSize(const QString& name) const;
    QVariant value(int index) const;
    QVariant value(const QString& name) const;
    QString text(const QString& name) const;  // value as text; null gives ""

    // Changes. setValue starts editing the current row (or the new row after addNew).
    bool isUpdatable() const { return updatable_; }
    bool isEditing() const { return editing_; }
    bool isNewRow() const { return adding_; }
    void addNew();
    // A text is cut to the column's defined size unless it is to be written whole.
    enum class Fit { CutToSize, Whole };
    DbError setValue(int index, const QVariant& value, Fit fit = Fit::CutToSize);
    DbError setValue(const QString& name, const QVariant& value, Fit fit = Fit::CutToSize);
    // A change or delete that reaches no row (another program deleted it since it was read)
    // fails with kSqliteNotFound, a change of a row another user changed since with
    // kRowChanged: the change stays pending, the row stays current.
    DbError update();         // writes the pending change or new row
    void cancelUpdate();      // forgets it; a cancelled new row goes away
    DbError deleteCurrent();  // the row after it becomes current (EOF after the last)

    const Select& select() const { return select_; }
    // The current row's key and version, as read or last written (null and 0 without one).
    QVariant rowKey() const;
    qint64 rowVersion() const;

private:
    struct Field {
        QString name;
        QString declaredType;
        int size = -1;
        enum class Kind { Other, Text, Boolean, Date, Integer, Real } kind = Kind::Other;
    };
    using Row = QList<QVariant>;  // fields, then the key and the version

    DbError fetch();
    Row rowOf(const QSqlQuery& query) const;
    bool exists(const QVariant& key) const;
    QString versionTerm() const;
    QVariant fromStored(const Field& field, const QVariant& stored) const;
    DbError toStored(const Field& field, const QVariant& value, QVariant* stored,
                     Fit fit = Fit::CutToSize) const;
    bool hasCurrent() const;

    Connection& connection_;
    Select select_;
    bool open_ = false;
    bool updatable_ = false;
    QString key_;  // the key column as query text
    bool versioned_ = false;
    QList<Field> fields_;
    QList<Row> rows_;
    qint64 position_ = 0;  // 0-based index into rows_; -1 BOF, rows_.size() EOF
    bool editing_ = false;
    bool adding_ = false;
    Row pending_;
    QList<bool> changed_;
    QList<Fit> fits_;
};

}  // namespace db
