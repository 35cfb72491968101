/*
 * Holds the caller in a nested event loop until the worker thread signals its end.
 */
#include "db/Apart.h"

#include <QEventLoop>
#include <QThread>
#include <memory>

namespace db {

void runApart(const QString& name, const std::function<void()>& work) {
    std::unique_ptr<QThread> worker(QThread::create(work));
    worker->setObjectName(name);
    QEventLoop wait;
    // Connected before the start; the quit is queued to this thread, so even instant work ends the
    // loop.
    QObject::connect(worker.get(), &QThread::finished, &wait, &QEventLoop::quit);
    worker->start();
    wait.exec(QEventLoop::ExcludeUserInputEvents);
    worker->wait();
}

}  // namespace db
