#pragma once

#include <QList>
#include <QString>
#include <functional>

#include "branches/NodeScheme.h"
#include "db/DbError.h"

namespace db {
class Connection;
}

namespace branches {

// The deepest level a branch may have: the company's branches form at most five levels.
constexpr int kMaxLevel = 5;

// The branches below the one with id, however deep, found through their 上层营业厅 (names
// compared without blanks), each once; the branch itself is not among them, even where
// stored rows make it its own ancestor. depths gets, for each, how many levels below the
// branch it is (1 for a direct sub-branch).
QList<qint64> descendantsOf(const QList<Branch>& all, qint64 id, QList<int>* depths = nullptr);

// The level the deepest branch below id would have with id at newLevel, or newLevel itself
// when it has none.
int deepestLevelAt(const QList<Branch>& all, qint64 id, int newLevel);

// What the branch dialog writes: a new branch (id 0) or the branch with id, as it was read at
// version. The texts are trimmed already; parent is empty for a first-level branch.
struct BranchChange {
    qint64 id = 0;
    QString name;
    QString parent;
    int level = 1;
    QString duties;
    qint64 version = 0;
};

// Writes a branch in one transaction, texts cut to their columns; a branch another user
// changed since it was read at change.version is not written (kRowChanged). For an existing branch:
// a new name is carried into its sub-branches' 上层营业厅, so they keep their parent; a new
// parent or level moves the branches below it along, each one level below its own parent.
// *id gets the branch's id (the new one's). Nothing is written on failure.
db::DbError saveBranch(db::Connection& connection, const BranchChange& change, qint64* id = nullptr);

// Deletes the branch with id and the clients filed under it, and makes its direct
// sub-branches first-level branches (their own sub-branches keep their levels), all in one
// transaction: on the first failure everything is rolled back. The clients go in batches;
// between two batches betweenBatches runs, where a window may repaint.
db::DbError deleteBranch(db::Connection& connection, qint64 id,
                         const std::function<void()>& betweenBatches = {});

// deleteBranch on a connection of its own to the database file at path, in a thread of its
// own. The calling thread's event loop runs meanwhile without user input, so the windows
// repaint however long the delete and its commit take; it returns when the delete is over.
db::DbError deleteBranchApart(const QString& path, qint64 id);

}  // namespace branches
