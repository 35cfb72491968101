#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>

#include "db/DbError.h"

namespace db {
class Connection;
}

// Made-up but plausible content for a Tavrell database: the company, its branch hierarchy,
// clients, the lookup lists and notices. Everything follows from a seed and a "today", so
// the same options give the same file; the demo database and large generated ones share
// these parts and differ only in their options.
namespace demo {

// A small deterministic generator (xoshiro256**): the same sequence on every platform and
// library, unlike the standard distributions.
class Random {
public:
    explicit Random(quint64 seed);
    quint64 next();
    int below(int n);                // 0 .. n-1
    int between(int low, int high);  // low .. high, both included
    bool chance(double probability);

private:
    quint64 state_[4];
};

// How the clients spread over the branches: Similar gives every office about the same
// share (the regional offices less); Varied is a real company's spread, a few flagship
// offices with tens of times the clients of a small one and a few new offices with none.
enum class BranchSizes { Similar, Varied };

struct Options {
    qint64 clients = 300;
    int branches = 20;
    int levels = 3;  // 1 .. 5
    quint64 seed = 20240521;
    QDate today = QDate::currentDate();  // ages and contract states are relative to it
    BranchSizes branchSizes = BranchSizes::Similar;
    // The share of clients given one of the most frequent full names (张伟, 王芳 ...) on top
    // of the names made of a surname and given characters: enough for a short list to show
    // namesakes. Some hundred thousand clients show them by themselves, at a real list's
    // rate, with a share of about 0.001.
    double commonNameShare = 0.06;
    // Told the number of clients written so far, now and then while they are written.
    std::function<void(qint64)> progress;
};

// One row of 隶属营业厅 before it is written; place indexes the table of cities the names,
// addresses and ID numbers draw on.
struct Branch {
    QString name;
    QString parent;  // the parent's name; empty for the first level
    QString duty;
    int level = 1;
    int place = 0;
};

// count branches spread over levels (each level non-empty, more branches further down),
// every one under a branch of the level above, names unique.
QList<Branch> planBranches(Random& random, int count, int levels);

// The lookup tables in the order 可查询列表清单 lists them, with their entries.
struct Lookup {
    QString table;
    QStringList entries;
};
const QList<Lookup>& lookups();

// The check character of an 18-character resident ID number, from its first 17 digits.
QChar idCheckCharacter(QStringView first17);

// Whole years from birth to day.
int ageOn(QDate birth, QDate day);

// Makes client rows one after another. Numbers are zero-padded to the width of the
// largest, at least six digits. Each row draws on a generator of its own, seeded from the
// options' seed and its number, so a client's name, branch and numbers do not depend on
// the rows before it nor on the day (only dates and what follows from them do).
class ClientMaker {
public:
    struct BranchRef {
        qint64 id = 0;
        int place = 0;
        int level = 1;
    };
    ClientMaker(const Options& options, QList<BranchRef> branches);
    ~ClientMaker();
    ClientMaker(const ClientMaker&) = delete;
    ClientMaker& operator=(const ClientMaker&) = delete;

    // The columns of 客户详细资料 that make() fills, in the order of its values.
    static const QStringList& columns();
    // The row of the client numbered number (1-based): values in columns() order, null as
    // an invalid QVariant, dates as ISO text.
    QVariantList make(qint64 number);

private:
    struct State;
    State* d_;
};

// Writers for the parts of a database. They run on an open connection inside the caller's
// transaction, with prepared statements and bound values.
db::DbError writeCompany(db::Connection& connection);
db::DbError writeLookups(db::Connection& connection);
db::DbError writeBranches(db::Connection& connection, const QList<Branch>& branches,
                          QList<ClientMaker::BranchRef>* written);
db::DbError writeClients(db::Connection& connection, ClientMaker& maker, qint64 count,
                         const std::function<void(qint64)>& progress = {});
db::DbError writeNotices(db::Connection& connection, QDate today);

// Everything above for the given options: company, lookups, branches, clients, notices.
db::DbError fill(db::Connection& connection, const Options& options);

// Names for the ordinary demo accounts, none equal to the super user's.
QStringList ordinaryAccountNames(const QString& superUser);

}  // namespace demo
