/*
 * Runs a client count on a worker thread and reports it by signal on the counter's own thread.
 * Each start first cancels and joins the previous worker, then takes the current generation
 * number, which travels with the result so that a late one can be told apart. The worker shares
 * only the Run object with cancel.
 */
#include "branches/HeadCounter.h"

#include <sqlite3.h>

#include <QThread>

#include "branches/TreeData.h"
#include "db/Connection.h"

namespace branches {

// What the counting thread shares with the counter: its engine handle, to interrupt it.
struct HeadCounter::Run {
    std::atomic<void*> handle{nullptr};
    // Never reset: each start makes a new Run.
    std::atomic<bool> cancelled{false};
};

HeadCounter::HeadCounter(QObject* parent) : QObject(parent) {}

// Joins the worker, whose lambda uses this object.
HeadCounter::~HeadCounter() {
    cancel();
}

// Raising the generation first makes a result already queued stale. No signal is emitted.
void HeadCounter::cancel() {
    ++generation_;
    counting_ = false;
    if (!thread_) {
        return;
    }
    // The flag is set before the handle is read, while the worker stores its handle before testing
    // the flag, so at least one side notices the other.
    run_->cancelled = true;
    if (void* handle = run_->handle.load()) {
        sqlite3_interrupt(static_cast<sqlite3*>(handle));
    }
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
    run_.reset();
}

void HeadCounter::start(const QString& databasePath, const QList<Branch>& branches, bool withHeadCounts) {
    cancel();
    const quint64 generation = generation_;
    counting_ = true;
    run_ = std::make_shared<Run>();
    // Path and branch list are captured by value, so the caller may change its own meanwhile.
    thread_ = QThread::create([this, run = run_, generation, databasePath, branches, withHeadCounts] {
        QHash<QString, qint64> byName;
        qint64 total = 0;
        db::DbError error;
        {
            db::Connection connection;
            error = connection.open(databasePath, db::Connection::Mode::ReadOnly);
            if (!error) {
                run->handle = connection.nativeHandle();
                connection.useScanCache();
                if (!run->cancelled) {
                    error = withHeadCounts ? readHeadCounts(connection, branches, &byName, &total)
                                           : readCustomerTotal(connection, &total);
                }
                run->handle = nullptr;
            }
        }
        if (!run->cancelled) {
            QMetaObject::invokeMethod(
                this, [this, generation, byName, total, error] { finish(generation, byName, total, error); },
                Qt::QueuedConnection);
        }
    });
    thread_->setObjectName(QStringLiteral("head counts"));
    thread_->start();
}

void HeadCounter::finish(quint64 generation, const QHash<QString, qint64>& byName, qint64 total,
                         const db::DbError& error) {
    // A result of generation 5 is dropped once another start has made it 6, leaving counting_ to
    // the newer count.
    if (generation != generation_) {
        return;
    }
    counting_ = false;
    if (error) {
        emit failed(error);
    } else {
        emit counted(byName, total);
    }
}

}  // namespace branches
