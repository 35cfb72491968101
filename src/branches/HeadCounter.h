#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <atomic>
#include <memory>

#include "branches/NodeScheme.h"
#include "db/DbError.h"

class QThread;

namespace branches {

// Counts the clients of every branch and of the whole company off the user-interface
// thread, on a reading connection of its own: at a million clients the count takes a tenth
// of a second, at ten million a second, which the window spends drawing and answering the
// user instead. Without head counts only the company's total is counted. A new count drops
// the one running.
class HeadCounter : public QObject {
    Q_OBJECT
public:
    explicit HeadCounter(QObject* parent = nullptr);
    ~HeadCounter() override;

    void start(const QString& databasePath, const QList<Branch>& branches, bool withHeadCounts = true);
    void cancel();
    bool isCounting() const { return counting_; }

signals:
    // byName is empty when only the total was counted.
    void counted(const QHash<QString, qint64>& byName, qint64 total);
    void failed(const db::DbError& error);

private:
    struct Run;
    void finish(quint64 generation, const QHash<QString, qint64>& byName, qint64 total,
                const db::DbError& error);

    QThread* thread_ = nullptr;
    std::shared_ptr<Run> run_;
    quint64 generation_ = 0;
    bool counting_ = false;
};

}  // namespace branches
