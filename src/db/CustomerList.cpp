#include "db/CustomerList.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <atomic>
#include <mutex>

#include "db/Connection.h"
#include "db/Pinyin.h"
#include "db/Schema.h"
#include "db/ServerAddress.h"

namespace db {

namespace {

const QString kListView = QStringLiteral("v客户列表");
const QString kRid = QStringLiteral("rid");
const QString kNumber = QStringLiteral("客户编号");
const QString kName = QStringLiteral("姓名");
const QString kBranch = QStringLiteral("隶属营业厅");
const QString kClients = QStringLiteral("客户详细资料");
constexpr int kInterrupted = SQLITE_INTERRUPT;
constexpr int kCachedPages = 8;
// Rows the grid takes in at once: ten million rows come in steps of this many.
constexpr int kGrowStep = 131072;

// Whether the planner can keep walking the sort order's index and test the condition on it:
// the number index carries 姓名; a branch or number equality is a short index look-up. Any
// other condition would walk the whole index with a row look-up each, ten times slower than
// reading the table once and sorting what matched.
bool servedByOrderIndex(const Condition& c, const QString& order) {
    if (c.column == order) {
        return true;
    }
    if (order == kNumber && c.column == kName) {
        return true;
    }
    return c.op == Condition::Op::Equal && !c.ignoreCase && (c.column == kBranch || c.column == kNumber);
}

using Row = QVector<QVariant>;  // rid, then the columns

// Lets go of a long list's ids in another thread: the system takes milliseconds to take back
// the tens of megabytes that ten million hold, which the window would wait for.
void letGo(RowIds& ids) {
    constexpr qsizetype kLong = 1000000;
    if (ids.size() >= kLong) {
        QThreadPool::globalInstance()->start(
            std::function<void()>([old = std::move(ids)]() mutable { old.clear(); }));
    }
    ids.clear();
}

// The query's current row, its first width values.
Row readRow(const QSqlQuery& q, int width) {
    Row row(width);
    for (int i = 0; i < width; ++i) {
        // A server's driver gives a null number as a null variant that still reads as 0, and a
        // bigint that is not negative as an unsigned number.
        if (!q.isNull(i)) {
            const QVariant v = q.value(i);
            row[i] = v.typeId() == QMetaType::ULongLong ? QVariant(v.toLongLong()) : v;
        }
    }
    return row;
}

// The rows of ids[begin, end) in that order, read by id; a row deleted since stays blank.
DbError readById(const Connection& connection, const QStringList& columns, const RowIds& ids, qsizetype begin,
                 qsizetype end, QList<Row>* out) {
    QVector<qint64> wanted;
    ids.copy(begin, end, &wanted);
    out->clear();
    if (wanted.isEmpty()) {
        return {};  // "IN ()" is no query a server takes
    }
    QStringList marks;
    QVariantList binds;
    for (const qint64 id : std::as_const(wanted)) {
        marks.append(QStringLiteral("?"));
        binds.append(id);
    }
    const QString sql = QStringLiteral("SELECT ") +
                        Connection::quoteIdentifiers(QStringList{kRid} + columns) + QStringLiteral(" FROM ") +
                        Connection::quoteIdentifier(kListView) + QStringLiteral(" WHERE ") +
                        Connection::quoteIdentifier(kRid) + QStringLiteral(" IN (") + marks.join(u',') + u')';
    QSqlQuery q(connection.database());
    q.setForwardOnly(true);
    if (DbError e = run(q, sql, binds)) {
        return e;
    }
    QHash<qint64, Row> byId;
    const int width = static_cast<int>(columns.size()) + 1;
    while (q.next()) {
        Row row = readRow(q, width);
        const qint64 id = row.at(0).toLongLong();
        byId.insert(id, std::move(row));
    }
    if (DbError e = errorOf(q.lastError())) {
        return e;
    }
    out->clear();
    out->reserve(end - begin);
    for (const qint64 id : std::as_const(wanted)) {
        out->append(byId.value(id, Row(width)));
    }
    return {};
}

}  // namespace

ListSql listSql(const ListQuery& query, int pageSize, Connection::Engine engine) {
    ListSql sql;
    const QString where = whereClause(query.where, &sql.binds, engine);
    bool scanThenSort = false;
    bool namesBranch = query.orderBy == kBranch;
    for (const Condition& c : query.where) {
        scanThenSort = scanThenSort || !servedByOrderIndex(c, query.orderBy);
        namesBranch = namesBranch || c.column == kBranch;
    }
    // Clients with equal keys list in number order, and the row id settles what is left: the
    // order is stable from load to load. Names list by their pinyin, then by their characters:
    // their reading index holds the initials, the name and the number after the reading, in
    // the order's terms, so it needs no sort. (The initials follow from the reading; as a term
    // they change nothing but let the index serve.) The number is unique in practice, and its
    // index (which ends in 姓名, its reading and the row id) gives a stable order as it is.
    QStringList keys = {query.orderBy};
    if (pinyin::isNameColumn(query.orderBy)) {
        keys =
            QStringList{pinyin::readingColumn(query.orderBy), pinyin::initialsColumn(query.orderBy)} + keys;
    }
    keys += query.orderBy == kNumber
                ? QStringList{kName, pinyin::readingColumn(kName), pinyin::initialsColumn(kName), kRid}
                : QStringList{kNumber, kRid};
    // The other way round, every term named so that the index is walked from its end.
    QStringList ascending;
    QStringList reversedTerms;
    // Nulls come first, as on the file; a server puts them last unless told.
    const bool server = engine == Connection::Engine::Server;
    for (const QString& key : std::as_const(keys)) {
        QString term = Connection::quoteIdentifier(key);
        if (ascending.isEmpty() && scanThenSort && !server) {
            term.prepend(u'+');  // sorted after the scan, not walked on an index in order
        }
        ascending.append(server ? term + QStringLiteral(" NULLS FIRST") : term);
        reversedTerms.append(term + (server ? QStringLiteral(" DESC NULLS LAST") : QStringLiteral(" DESC")));
    }
    // A server's planner may sort what it found instead of walking an index: there every term
    // is named, so that clients equal in the first come in one order whatever the plan.
    const QString order =
        (query.orderBy == kNumber && !server ? ascending.mid(0, 1) : ascending).join(QStringLiteral(", "));
    const QString reversed = reversedTerms.join(QStringLiteral(", "));
    const QString from = QStringLiteral(" FROM ") + Connection::quoteIdentifier(kListView);
    // Every client lists once whatever its branch, so the view and the table hold the same rows.
    const QString fromClients = QStringLiteral(" FROM ") + Connection::quoteIdentifier(kClients);
    const QString rid = Connection::quoteIdentifier(kRid);
    // No limit at all for a negative size.
    const QString limit = pageSize < 0 ? QString() : QStringLiteral(" LIMIT ") + QString::number(pageSize);
    const QString columns =
        QStringLiteral("SELECT ") + Connection::quoteIdentifiers(QStringList{kRid} + query.columns);
    const QString idsFrom = namesBranch ? from : fromClients;
    // A condition tested on the order's index: a server finds the screen's ids first and then
    // their rows. Walking an index that holds the columns tested and the row id, it reads no
    // row it passes over (the file's walk reads none either).
    const bool idsFirst = server && pageSize >= 0 && !query.where.isEmpty() && !scanThenSort && !namesBranch;
    const auto page = [&](const QString& terms) {
        if (!idsFirst) {
            return columns + from + where + QStringLiteral(" ORDER BY ") + terms + limit;
        }
        return columns + from + QStringLiteral(" WHERE ") + rid + QStringLiteral(" IN (SELECT ") + rid +
               idsFrom + where + QStringLiteral(" ORDER BY ") + terms + limit +
               QStringLiteral(") ORDER BY ") + terms;
    };
    sql.firstPage = page(order);
    sql.lastPage = page(reversed);
    // The company's whole list counts as the tree counts the company (a server keeps its total).
    sql.count = query.where.isEmpty() ? schema::clientTotalQuery(server)
                                      : QStringLiteral("SELECT count(*)") + idsFrom + where;
    sql.ids = QStringLiteral("SELECT ") + rid + idsFrom + where + QStringLiteral(" ORDER BY ") + order;
    sql.countFromIds = !query.where.isEmpty() && !scanThenSort;
    // A server's connection reads one result at a time: the rows of the first screen cannot be
    // read while the walk for the ids is under way.
    sql.pageFromIds = sql.countFromIds && !namesBranch && !server;
    return sql;
}

// Shared between the model and its worker: the latest load, and what interrupts the query
// the worker runs: the file engine's handle, or on a server the worker's server process while
// a query of it runs there.
struct ListWorkerState {
    std::atomic<quint64> latest{0};
    std::atomic<void*> handle{nullptr};
    std::atomic<qint64> runningOnServer{0};
};

// Runs the loads on its own connection in the worker thread. A load whose generation is no
// longer the latest stops at its next step; an interrupted step of the latest load runs again.
class ListWorker : public QObject {
public:
    ListWorker(CustomerListModel* model, QString path, ListWorkerState* state)
        : model_(model),
          path_(std::move(path)),
          latest_(&state->latest),
          handle_(&state->handle),
          runningOnServer_(&state->runningOnServer) {}

    ~ListWorker() override {
        handle_->store(nullptr);
        connection_.reset();
    }

    void run(quint64 generation, const ListSql& sql, const QStringList& columns) {
        if (stale(generation)) {
            return;
        }
        if (!connection_) {
            connection_ = std::make_unique<Connection>();
            if (DbError e = connection_->open(path_, Connection::Mode::ReadOnly)) {
                connection_.reset();
                report(generation, e);
                return;
            }
            handle_->store(connection_->nativeHandle());
            connection_->useScanCache();
            if (connection_->isServer()) {
                QSqlQuery q(connection_->database());
                serverProcess_ = q.exec(QStringLiteral("SELECT pg_backend_pid()")) && q.next()
                                     ? q.value(0).toLongLong()
                                     : 0;
            }
        }
        if (sql.pageFromIds) {
            walk(generation, sql, columns);
            return;
        }
        QList<Row> rows;
        if (!step(generation, sql.firstPage, sql.binds, [&](QSqlQuery& q) {
                const int width = static_cast<int>(columns.size()) + 1;
                while (q.next()) {
                    rows.append(readRow(q, width));
                }
            })) {
            return;
        }
        deliver([=](CustomerListModel* m) { m->onPage(generation, columns, rows); });

        // A first screen that is not full is the whole list.
        if (rows.size() < CustomerListModel::kPageSize) {
            RowIds ids;
            ids.reserve(rows.size());
            for (const Row& row : rows) {
                ids.append(row.at(0).toLongLong());
            }
            deliverCountAndIds(generation, ids);
            return;
        }

        qint64 count = 0;
        if (!sql.countFromIds) {
            if (!step(generation, sql.count, sql.binds, [&](QSqlQuery& q) {
                    if (q.next()) {
                        count = q.value(0).toLongLong();
                    }
                })) {
                return;
            }
            deliver([=](CustomerListModel* m) { m->onCount(generation, count); });
        }

        RowIds ids;
        if (!step(generation, sql.ids, sql.binds, [&](QSqlQuery& q) {
                ids.reserve(static_cast<qsizetype>(count));
                while (q.next()) {
                    ids.append(q.value(0).toLongLong());
                    if ((ids.size() & 0xFFFF) == 0 && stale(generation)) {
                        return;
                    }
                }
            })) {
            return;
        }
        if (sql.countFromIds) {
            deliverCountAndIds(generation, ids);
        } else if (!stale(generation)) {
            deliver([=, ids = std::move(ids)](CustomerListModel* m) { m->onIds(generation, ids); });
        }
    }

private:
    bool stale(quint64 generation) const { return latest_->load() != generation; }

    // One walk for the ids finds the first screen on its way: once it has a screen of ids,
    // their rows are read by id and shown while the walk goes on to the end.
    void walk(quint64 generation, const ListSql& sql, const QStringList& columns) {
        for (;;) {
            RowIds ids;
            bool shown = false;
            DbError pageError;
            const auto show = [&] {
                QList<Row> rows;
                const qsizetype end = std::min<qsizetype>(ids.size(), CustomerListModel::kPageSize);
                pageError = readById(*connection_, columns, ids, 0, end, &rows);
                if (!pageError) {
                    deliver([=](CustomerListModel* m) { m->onPage(generation, columns, rows); });
                    shown = true;
                }
                return shown;
            };
            if (!step(generation, sql.ids, sql.binds, [&](QSqlQuery& q) {
                    ids.clear();
                    while (q.next()) {
                        ids.append(q.value(0).toLongLong());
                        if (!shown && ids.size() == CustomerListModel::kPageSize && !show()) {
                            return;
                        }
                        if ((ids.size() & 0xFFFF) == 0 && stale(generation)) {
                            return;
                        }
                    }
                })) {
                return;
            }
            if (!shown && !pageError) {
                show();
            }
            if (pageError.code == kInterrupted && !stale(generation)) {
                continue;  // interrupted just as this load began
            }
            if (pageError) {
                report(generation, pageError);
                return;
            }
            deliverCountAndIds(generation, ids);
            return;
        }
    }

    // Runs fn(model) on the model's thread. The call holds the model, not this worker, which
    // may be gone by the time it runs; it is dropped with the model.
    template <typename Fn>
    void deliver(Fn&& fn) {
        CustomerListModel* model = model_;
        QMetaObject::invokeMethod(
            model, [model, fn = std::forward<Fn>(fn)] { fn(model); }, Qt::QueuedConnection);
    }

    void deliverCountAndIds(quint64 generation, const RowIds& ids) {
        if (!stale(generation)) {
            deliver([=](CustomerListModel* m) {
                m->onCount(generation, ids.size());
                m->onIds(generation, ids);
            });
        }
    }

    void report(quint64 generation, const DbError& e) {
        if (!stale(generation)) {
            deliver([=](CustomerListModel* m) { m->onFailed(generation, e); });
        }
    }

    // One query of a load; false when the load is over (stale, or failed and reported).
    template <typename Fn>
    bool step(quint64 generation, const QString& sql, const QVariantList& binds, Fn&& read) {
        for (;;) {
            if (stale(generation)) {
                return false;
            }
            QSqlQuery q(connection_->database());
            q.setForwardOnly(true);
            runningOnServer_->store(serverProcess_);
            DbError e = db::run(q, sql, binds);
            if (!e) {
                read(q);
                if (q.lastError().type() != QSqlError::NoError) {
                    e = errorOf(q.lastError());
                }
            }
            runningOnServer_->store(0);
            if (!e) {
                return !stale(generation);
            }
            if (e.code == kInterrupted) {
                continue;  // interrupted for a newer load, or just as this one began
            }
            report(generation, e);
            return false;
        }
    }

    CustomerListModel* model_;
    QString path_;
    std::atomic<quint64>* latest_;
    std::atomic<void*>* handle_;
    std::atomic<qint64>* runningOnServer_;
    qint64 serverProcess_ = 0;
    std::unique_ptr<Connection> connection_;
};

CustomerListModel::CustomerListModel(QObject* parent) : QAbstractTableModel(parent) {}

CustomerListModel::~CustomerListModel() {
    close();
}

DbError readColumnKinds(Connection& connection, const QString& source, ColumnKinds* kinds) {
    QList<Connection::Column> columns;
    if (DbError e = connection.describe(source, &columns)) {
        return e;
    }
    *kinds = {};
    for (const Connection::Column& column : std::as_const(columns)) {
        const QString type = column.type.toUpper();
        kinds->names.append(column.name);
        if (type.startsWith(QStringLiteral("DATE"))) {
            kinds->dates.append(column.name);
        } else if (type.contains(QStringLiteral("INT")) || type.startsWith(QStringLiteral("NUM")) ||
                   type.startsWith(QStringLiteral("REAL")) || type.startsWith(QStringLiteral("DOUB"))) {
            kinds->numbers.append(column.name);
        }
    }
    return {};
}

bool CustomerListModel::isOpen() const {
    return reader_ != nullptr;
}

DbError CustomerListModel::open(const QString& path) {
    close();
    auto reader = std::make_unique<Connection>();
    if (DbError e = reader->open(path, Connection::Mode::ReadOnly)) {
        return e;
    }
    if (DbError e = readColumnKinds(*reader, QStringLiteral("v客户详细资料"), &view_)) {
        return e;
    }
    reader_ = std::move(reader);
    path_ = path;
    state_ = std::make_unique<ListWorkerState>();
    thread_ = new QThread;
    thread_->setObjectName(QStringLiteral("client list"));
    worker_ = new ListWorker(this, path_, state_.get());
    worker_->moveToThread(thread_);
    connect(thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_->start();
    return {};
}

void CustomerListModel::close() {
    if (thread_) {
        state_->latest.store(~quint64(0));  // every load is stale now
        interruptLoad();
        thread_->quit();
        thread_->wait();
        delete thread_;
        thread_ = nullptr;
        worker_ = nullptr;
        state_.reset();
    }
    stopTail();
    reader_.reset();
    loading_ = false;
    ++generation_;  // what the stopped worker still had on its way is dropped
}

// The worker's query, if one runs, is stopped: the file's engine is told so, a server asked to
// cancel it from this thread's connection. A query of the latest load stopped so runs again.
void CustomerListModel::interruptLoad() {
    if (void* handle = state_->handle.load()) {
        sqlite3_interrupt(static_cast<sqlite3*>(handle));
    }
    if (const qint64 process = state_->runningOnServer.load(); process > 0 && reader_) {
        QSqlQuery q(reader_->database());
        q.exec(QStringLiteral("SELECT pg_cancel_backend(%1)").arg(process));
    }
}

DbError CustomerListModel::load(const ListQuery& query) {
    if (!reader_) {
        return {kSqliteMisuse, QStringLiteral("数据库未连接")};
    }
    ListQuery q = query;
    if (q.columns.isEmpty()) {
        q.columns = view_.names;
    }
    QStringList named = q.columns;
    named.append(q.orderBy);
    for (const Condition& c : q.where) {
        named.append(c.column);
    }
    for (const QString& name : named) {
        if (!view_.names.contains(name)) {
            return {kSqliteError, QStringLiteral("找不到列：") + name};
        }
    }
    query_ = query;
    const quint64 generation = ++generation_;
    loading_ = true;
    error_ = {};
    state_->latest.store(generation);
    interruptLoad();  // the running load is stale
    const ListSql sql =
        listSql(q, kPageSize, isServerUri(path_) ? Connection::Engine::Server : Connection::Engine::File);
    sql_ = sql;
    stopTail();
    const QStringList columns = q.columns;
    ListWorker* worker = worker_;
    QMetaObject::invokeMethod(
        worker, [worker, generation, sql, columns] { worker->run(generation, sql, columns); },
        Qt::QueuedConnection);
    // Another list takes this one's place: the grid lets go of its rows but the first screen
    // while the worker looks for the new one. Ten million take it milliseconds, which now pass
    // while the query runs. (The same clients in another order keep their rows.)
    if (rows_ > kPageSize && pages_.contains(0) && (columns != columns_ || query_.where != shownWhere_)) {
        beginResetModel();
        rows_ = targetRows_ = static_cast<int>(pages_.value(0).size());
        rowsAreCount_ = false;
        endResetModel();
    }
    return {};
}

void CustomerListModel::onPage(quint64 generation, const QStringList& columns, const QList<Row>& rows) {
    if (generation != generation_) {
        return;
    }
    pages_.clear();
    pageOrder_.clear();
    pages_.insert(0, rows);
    pageOrder_.append(0);
    letGo(ids_);
    idsIn_ = false;
    idsAnnounced_ = false;
    count_ = -1;
    tail_.clear();
    tailAsked_ = false;
    // The same columns and condition in another order (a header click): the list holds the
    // same clients as the one shown, so its rows stay as many until the count says otherwise,
    // and the grid keeps its place for each; a reset would make the grid forget and take
    // ten million rows in again. A first screen that is not full is the whole list.
    const bool sameRows = columns == columns_ && shownWhere_ == query_.where && rowsAreCount_ &&
                          rows.size() == kPageSize && rows.size() <= targetRows_;
    shownWhere_ = query_.where;
    if (sameRows && rows_ > 0) {
        emit dataChanged(index(0, 0), index(rows_ - 1, columnCount() - 1));
    } else {
        beginResetModel();
        columns_ = columns;
        rows_ = targetRows_ = static_cast<int>(rows.size());
        rowsAreCount_ = false;
        endResetModel();
    }
    emit firstPageArrived();
}

void CustomerListModel::setRowTarget(int rows) {
    targetRows_ = rows;
    rowsAreCount_ = true;
    if (rows < rows_) {  // changed since the first screen
        beginRemoveRows({}, rows, rows_ - 1);
        rows_ = rows;
        endRemoveRows();
    }
    growRows(false);
}

// The grid keeps a little for every row it knows, ten million rows take a while to take in:
// they are added a step at a time between the window's events, unless all are wanted now.
void CustomerListModel::growRows(bool all) {
    if (rows_ >= targetRows_) {
        return;
    }
    const int step = all ? targetRows_ - rows_ : std::min(targetRows_ - rows_, kGrowStep);
    beginInsertRows({}, rows_, rows_ + step - 1);
    rows_ += step;
    endInsertRows();
    if (rows_ < targetRows_ && !growPending_) {
        growPending_ = true;
        QTimer::singleShot(0, this, [this] {
            growPending_ = false;
            growRows(false);
        });
    }
    announceIds();
}

void CustomerListModel::announceIds() {
    if (idsIn_ && rows_ == targetRows_ && !idsAnnounced_) {
        idsAnnounced_ = true;
        emit idsArrived();
    }
}

void CustomerListModel::completeRows() {
    growRows(true);
}

void CustomerListModel::onCount(quint64 generation, qint64 count) {
    if (generation != generation_) {
        return;
    }
    count_ = count;
    setRowTarget(static_cast<int>(count));
    emit countArrived(count);
}

void CustomerListModel::onIds(quint64 generation, const RowIds& ids) {
    if (generation != generation_) {
        return;
    }
    const QList<Row> first = pages_.value(0);
    bool firstMatches = first.size() <= ids.size();
    QVector<qint64> firstIds;
    ids.copy(0, first.size(), &firstIds);
    for (qsizetype i = 0; firstMatches && i < first.size(); ++i) {
        firstMatches = first.at(i).at(0).toLongLong() == firstIds.at(i);
    }
    ids_ = ids;
    idsIn_ = true;
    count_ = ids.size();
    tail_.clear();  // the rows are read by id from now on
    if (!firstMatches) {
        pages_.clear();
        pageOrder_.clear();
    }
    loading_ = false;
    const int known = rows_;
    setRowTarget(static_cast<int>(ids.size()));
    if (std::min(known, rows_) > 0) {
        emit dataChanged(index(0, 0), index(std::min(known, rows_) - 1, columnCount() - 1));
    }
    announceIds();
}

// The last screen of a list whose ids are not in yet, read from the other end of its order
// in a thread of its own: Ctrl+End soon after a sort need not wait for the whole list.
void CustomerListModel::requestTail() const {
    if (tailAsked_ || path_.isEmpty()) {
        return;
    }
    tailAsked_ = true;
    stopTail();
    auto run = std::make_shared<TailRun>();
    tailRun_ = run;
    const quint64 generation = generation_;
    auto* model = const_cast<CustomerListModel*>(this);
    tailThread_ = QThread::create([run, model, generation, path = path_, sql = sql_, columns = columns_] {
        QList<Row> rows;
        DbError error;
        {
            Connection connection;
            error = connection.open(path, Connection::Mode::ReadOnly);
            if (!error) {
                {
                    const std::lock_guard lock(run->mutex);
                    run->handle = connection.nativeHandle();
                }
                if (!run->cancelled) {
                    QSqlQuery q(connection.database());
                    q.setForwardOnly(true);
                    error = db::run(q, sql.lastPage, sql.binds);
                    const int width = static_cast<int>(columns.size()) + 1;
                    while (!error && q.next()) {
                        rows.prepend(readRow(q, width));
                    }
                }
                const std::lock_guard lock(run->mutex);
                run->handle = nullptr;
            }
        }
        const std::lock_guard lock(run->mutex);
        if (!error && !run->cancelled) {
            QMetaObject::invokeMethod(
                model, [model, generation, rows] { model->onTail(generation, rows); }, Qt::QueuedConnection);
        }
    });
    tailThread_->setObjectName(QStringLiteral("client list end"));
    tailThread_->start();
}

void CustomerListModel::stopTail() const {
    if (!tailThread_) {
        return;
    }
    {
        const std::lock_guard lock(tailRun_->mutex);
        tailRun_->cancelled = true;
        if (tailRun_->handle) {
            sqlite3_interrupt(static_cast<sqlite3*>(tailRun_->handle));
        }
    }
    tailThread_->wait();
    delete tailThread_;
    tailThread_ = nullptr;
    tailRun_.reset();
}

void CustomerListModel::onTail(quint64 generation, const QList<Row>& rows) {
    if (generation != generation_ || idsIn_ || rows.isEmpty()) {
        return;
    }
    const int end = count_ >= 0 ? static_cast<int>(count_) : targetRows_;
    tail_ = rows;
    tailStart_ = end - static_cast<int>(rows.size());
    const int first = std::max(0, tailStart_);
    if (first < rows_) {
        emit dataChanged(index(first, 0), index(rows_ - 1, columnCount() - 1));
    }
}

void CustomerListModel::onFailed(quint64 generation, const DbError& error) {
    if (generation != generation_) {
        return;
    }
    loading_ = false;
    error_ = error;
    if (idsIn_) {
        setRowTarget(static_cast<int>(ids_.size()));  // the list shown is whole again
    }
    emit loadFailed(error);
}

bool CustomerListModel::fetchPage(int page) const {
    const qsizetype begin = qsizetype(page) * kPageSize;
    if (!reader_ || begin >= ids_.size()) {
        return false;
    }
    const qsizetype end = std::min<qsizetype>(begin + kPageSize, ids_.size());
    QList<Row> rows;
    if (readById(*reader_, columns_, ids_, begin, end, &rows)) {
        return false;
    }
    pages_.insert(page, rows);
    pageOrder_.append(page);
    while (pageOrder_.size() > kCachedPages) {
        const int oldest = pageOrder_.takeFirst();
        if (oldest != page) {
            pages_.remove(oldest);
        }
    }
    return true;
}

const CustomerListModel::Row* CustomerListModel::rowAt(int row) const {
    if (row < 0 || row >= rowCount()) {
        return nullptr;
    }
    const int page = row / kPageSize;
    auto it = pages_.constFind(page);
    if (it == pages_.cend()) {
        if (!idsIn_) {
            // Before the ids, only the last screen can be had, from the list's other end.
            if (!tail_.isEmpty() && row >= tailStart_ && row - tailStart_ < tail_.size()) {
                return &tail_.at(row - tailStart_);
            }
            if (rowsAreCount_ && row >= targetRows_ - kPageSize) {
                requestTail();
            }
            return nullptr;
        }
        if (!fetchPage(page)) {
            return nullptr;
        }
        it = pages_.constFind(page);
    }
    const int offset = row % kPageSize;
    return offset < it->size() ? &it->at(offset) : nullptr;
}

QVariant CustomerListModel::value(int row, const QString& column) const {
    const int c = static_cast<int>(columns_.indexOf(column));
    const Row* r = rowAt(row);
    return c >= 0 && r ? r->value(c + 1) : QVariant();
}

QString CustomerListModel::text(int row, const QString& column) const {
    const QVariant v = value(row, column);
    return v.isNull() ? QString() : v.toString();
}

int CustomerListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int CustomerListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant CustomerListModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid()) {
        return {};
    }
    const Row* r = rowAt(index.row());
    if (!r) {
        return {};
    }
    const QVariant& v = r->at(index.column() + 1);
    return v.isNull() ? QVariant() : v;
}

QVariant CustomerListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role == Qt::DisplayRole && orientation == Qt::Horizontal && section >= 0 &&
        section < columns_.size()) {
        return columns_.at(section);
    }
    if (role == Qt::DisplayRole && orientation == Qt::Vertical) {
        return section + 1;
    }
    return {};
}

bool CustomerListModel::waitUntilLoaded(int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (isLoading() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    return !isLoading();
}

}  // namespace db
