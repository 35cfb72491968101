#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <mutex>

#include "db/Condition.h"
#include "db/DbError.h"

class QThread;

namespace db {

class Connection;
class ListWorker;
struct ListWorkerState;

// The columns of a table or view in its order, with those its declarations make dates and
// numbers.
struct ColumnKinds {
    QStringList names;
    QStringList dates;
    QStringList numbers;
};
DbError readColumnKinds(Connection& connection, const QString& source, ColumnKinds* kinds);

// What the client list shows, held as data: columns of the client view (none: all of them),
// a condition and the column it is sorted by (ascending).
struct ListQuery {
    QStringList columns;
    Conditions where;
    QString orderBy = QStringLiteral("客户编号");
    friend bool operator==(const ListQuery&, const ListQuery&) = default;
};

// The SQL of a list query over the client list view. The first screen and the full list of
// row ids share the order; the count needs no order. The count and the ids read the client
// table itself when neither the condition nor the order names the branch, the one column
// the view joins for: its indexes then cover them.
struct ListSql {
    QString firstPage;  // rid and the columns, LIMIT one page
    QString lastPage;   // the same from the other end: the last page, last row first
    QString count;
    QString ids;  // rid only, the whole list in order
    QVariantList binds;
    // The ids come from a walk that tests the condition on an index in order, the same walk
    // the count would make: their number is the count, and the count query is left out.
    bool countFromIds = false;
    // That walk reads the client table alone: it finds the first screen's ids on its way,
    // and the first screen is read by id rather than by a walk of its own.
    bool pageFromIds = false;
};
ListSql listSql(const ListQuery& query, int pageSize);

// The row ids of a list in its order, four bytes each while they fit (ten million clients:
// 40 MB rather than 80), eight once one does not.
class RowIds {
public:
    void reserve(qsizetype n) { wide_ ? wideIds_.reserve(n) : narrowIds_.reserve(n); }
    void append(qint64 id) {
        if (!wide_ && id >= 0 && id <= qint64(std::numeric_limits<quint32>::max())) {
            narrowIds_.append(quint32(id));
            return;
        }
        widen();
        wideIds_.append(id);
    }
    qint64 at(qsizetype i) const { return wide_ ? wideIds_.at(i) : qint64(narrowIds_.at(i)); }
    qsizetype size() const { return wide_ ? wideIds_.size() : narrowIds_.size(); }
    bool isEmpty() const { return size() == 0; }
    void clear() { *this = RowIds(); }

private:
    void widen() {
        if (wide_) {
            return;
        }
        wide_ = true;
        wideIds_.reserve(std::max(narrowIds_.capacity(), narrowIds_.size() + 1));
        for (const quint32 id : std::as_const(narrowIds_)) {
            wideIds_.append(id);
        }
        narrowIds_ = {};
    }
    bool wide_ = false;
    QVector<quint32> narrowIds_;
    QVector<qint64> wideIds_;
};

// The client list behind the main window's grid. A million clients never sit in memory:
// the model keeps the row ids of the whole list in order and a few windows of rows fetched
// by id as the grid scrolls. A load runs on a reading connection of its own in a worker
// thread, in three steps that each report when done: the first screen, the count, the ids.
// A new load interrupts the one running, so typing never waits behind stale queries.
class CustomerListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kPageSize = 256;

    explicit CustomerListModel(QObject* parent = nullptr);
    ~CustomerListModel() override;

    // Opens the model's reading connections on the database file and reads the view's columns.
    DbError open(const QString& path);
    void close();
    bool isOpen() const;

    // The client view's columns, in the view's order.
    QStringList viewColumns() const { return view_.names; }
    bool isDateColumn(const QString& column) const { return view_.dates.contains(column); }
    bool isNumberColumn(const QString& column) const { return view_.numbers.contains(column); }

    // Starts loading; the grid keeps the previous rows until the first screen is there. A
    // query naming a column the view does not have is refused at once.
    DbError load(const ListQuery& query);
    const ListQuery& query() const { return query_; }

    // Loading until the ids are in and the grid knows every row.
    bool isLoading() const { return loading_ || rows_ < targetRows_; }
    // Lets the grid know every row of the list at once, rather than in steps between events:
    // for a move to the last row.
    void completeRows();
    qint64 count() const { return count_; }  // -1 until counted
    const DbError& lastError() const { return error_; }

    QStringList columnNames() const { return columns_; }
    QVariant value(int row, const QString& column) const;
    QString text(int row, const QString& column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Processes events until the running load has its ids (or failed); false on time-out.
    bool waitUntilLoaded(int timeoutMs = 30000);

signals:
    void firstPageArrived();
    void countArrived(qint64 count);
    void idsArrived();
    void loadFailed(const db::DbError& error);

private:
    friend class ListWorker;
    using Row = QVector<QVariant>;  // rid, then the columns

    void onPage(quint64 generation, const QStringList& columns, const QList<Row>& rows);
    void onCount(quint64 generation, qint64 count);
    void onIds(quint64 generation, const RowIds& ids);
    void onFailed(quint64 generation, const db::DbError& error);
    const Row* rowAt(int row) const;
    bool fetchPage(int page) const;
    void setRowTarget(int rows);
    void growRows(bool all);
    void announceIds();
    void requestTail() const;
    void stopTail() const;
    void onTail(quint64 generation, const QList<Row>& rows);

    struct TailRun {
        std::mutex mutex;
        void* handle = nullptr;
        std::atomic<bool> cancelled{false};
    };

    std::unique_ptr<Connection> reader_;  // page fetches, on this thread
    QThread* thread_ = nullptr;
    ListWorker* worker_ = nullptr;
    std::unique_ptr<ListWorkerState> state_;
    QString path_;
    ColumnKinds view_;  // the client view's columns

    ListQuery query_;
    quint64 generation_ = 0;
    bool loading_ = false;
    bool idsIn_ = false;
    qint64 count_ = -1;
    DbError error_;

    QStringList columns_;        // what the grid shows
    ListSql sql_;                // of the latest load
    Conditions shownWhere_;      // the condition of the rows shown
    int rows_ = 0;               // the rows the grid knows
    int targetRows_ = 0;         // the rows the list has, which rows_ grows to
    bool rowsAreCount_ = false;  // targetRows_ is the list's count (known, or the same list's)
    bool growPending_ = false;
    bool idsAnnounced_ = false;
    RowIds ids_;
    mutable QList<Row> tail_;  // the last screen, before the ids are in
    mutable int tailStart_ = 0;
    mutable bool tailAsked_ = false;
    mutable QThread* tailThread_ = nullptr;
    mutable std::shared_ptr<TailRun> tailRun_;
    mutable QHash<int, QList<Row>> pages_;
    mutable QList<int> pageOrder_;  // least recently fetched first
};

}  // namespace db
