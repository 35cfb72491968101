#pragma once

#include <QAbstractTableModel>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <algorithm>
#include <atomic>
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
ListSql listSql(const ListQuery& query, int pageSize, Connection::Engine engine);

// The row ids of a list in its order, kept small: ten million of them would take 80 MB as
// they are. Each block of 256 starts with its first id; the others follow as the difference
// to the one before, in as few bytes as it needs (one for ids in a row, as clients numbered
// in the order they were added list by number, four for ids all over a file of ten million).
class RowIds {
public:
    static constexpr int kBlock = 256;

    void reserve(qsizetype n) {
        bytes_.reserve(n);
        firsts_.reserve(n / kBlock + 1);
        starts_.reserve(n / kBlock + 1);
    }
    void append(qint64 id) {
        if (size_ % kBlock == 0) {
            firsts_.append(id);
            starts_.append(bytes_.size());
        } else {
            // The difference wraps around as unsigned, folded so that small ones of either
            // sign take few bytes, seven bits a byte.
            const auto delta = qint64(quint64(id) - quint64(last_));
            quint64 folded = (quint64(delta) << 1) ^ quint64(delta >> 63);
            while (folded >= 0x80) {
                bytes_.append(char(folded | 0x80));
                folded >>= 7;
            }
            bytes_.append(char(folded));
        }
        last_ = id;
        ++size_;
    }
    qsizetype size() const { return size_; }
    bool isEmpty() const { return size_ == 0; }
    void clear() { *this = RowIds(); }
    qint64 at(qsizetype i) const {
        QVector<qint64> one;
        copy(i, i + 1, &one);
        return one.value(0);
    }
    // The ids of [begin, end), in order.
    void copy(qsizetype begin, qsizetype end, QVector<qint64>* out) const {
        out->clear();
        end = std::min(end, size_);
        if (begin >= end) {
            return;
        }
        out->reserve(end - begin);
        qsizetype i = begin - begin % kBlock;
        qsizetype at = starts_.at(i / kBlock);
        qint64 id = firsts_.at(i / kBlock);
        for (;;) {
            if (i >= begin) {
                out->append(id);
            }
            if (++i >= end) {
                return;
            }
            if (i % kBlock == 0) {
                at = starts_.at(i / kBlock);
                id = firsts_.at(i / kBlock);
                continue;
            }
            quint64 folded = 0;
            for (int shift = 0;; shift += 7) {
                const auto byte = quint8(bytes_.at(at++));
                folded |= quint64(byte & 0x7F) << shift;
                if (byte < 0x80) {
                    break;
                }
            }
            const auto delta = qint64((folded >> 1) ^ (~(folded & 1) + 1));
            id = qint64(quint64(id) + quint64(delta));
        }
    }

private:
    QByteArray bytes_;
    QVector<qint64> firsts_;     // the first id of each block
    QVector<qsizetype> starts_;  // where each block's differences begin in bytes_
    qint64 last_ = 0;
    qsizetype size_ = 0;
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
    void interruptLoad();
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
