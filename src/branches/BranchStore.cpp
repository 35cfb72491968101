/*
 * Keeps the stored branch hierarchy consistent while branches are saved and deleted. Rows are
 * linked by the parent's name, not its id, so what lies below a branch is worked out in memory
 * from all rows, and a save uses that to check the depth limit and to carry a new name, parent or
 * level down. Save and delete each read and write inside one write transaction, and an error from
 * any step ends the work. The delete can also run on a thread and connection of its own.
 */
#include "branches/BranchStore.h"

#include <QHash>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

#include "branches/TreeData.h"
#include "db/Apart.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "db/Text.h"

using namespace Qt::StringLiterals;

namespace branches {

namespace {

// The table shares its name with its column for the branch's name, so the same text serves as both
// in the statements below.
const QString kBranches = u"隶属营业厅"_s;

// Clients deleted per statement: small enough that the window repaints between two of them.
constexpr int kClientBatch = 1000;

// Writes the level alone, with no version check; the ids come from rows read in the same
// transaction.
db::DbError setLevel(db::Connection& connection, qint64 id, int level) {
    return connection.exec(u"UPDATE \"隶属营业厅\" SET \"层次\" = ? WHERE \"id\" = ?"_s, {level, id});
}

}  // namespace

// Walks breadth first, so nearer branches come first and found and depths match index for index:
// with A over B over C, A gives B, C and depths 1, 2. An id not in the list gives empty results.
// The pointers kept here point into all, which stays unchanged.
QList<qint64> descendantsOf(const QList<Branch>& all, qint64 id, QList<int>* depths) {
    QHash<QString, QList<const Branch*>> byParent;
    const Branch* root = nullptr;
    for (const Branch& b : all) {
        byParent[db::trimBlanks(b.parent)].append(&b);
        if (b.id == id) {
            root = &b;
        }
    }
    QList<qint64> found;
    if (depths) {
        depths->clear();
    }
    if (!root) {
        return found;
    }
    // Starting with the branch itself marked as seen keeps it out of the result and ends the walk
    // where parent names form a loop.
    QSet<qint64> seen{id};
    QList<std::pair<const Branch*, int>> queue{{root, 0}};
    for (qsizetype i = 0; i < queue.size(); ++i) {
        // The pair is copied, not referenced, because the append below may reallocate the queue.
        const auto [branch, depth] = queue.at(i);
        const QString name = db::trimBlanks(branch->name);
        // First-level branches are grouped under the empty parent name, so without this test they
        // would all count as children of a nameless one.
        if (name.isEmpty()) {
            continue;  // a nameless branch is nobody's parent
        }
        for (const Branch* child : byParent.value(name)) {
            if (!seen.contains(child->id)) {
                seen.insert(child->id);
                found.append(child->id);
                if (depths) {
                    depths->append(depth + 1);
                }
                queue.append({child, depth + 1});
            }
        }
    }
    return found;
}

// Adds the greatest depth below the branch to the new level: depths 1, 1, 2 at level 2 give 4.
int deepestLevelAt(const QList<Branch>& all, qint64 id, int newLevel) {
    QList<int> depths;
    descendantsOf(all, id, &depths);
    int deepest = 0;
    for (int d : depths) {
        deepest = std::max(deepest, d);
    }
    return newLevel + deepest;
}

db::DbError saveBranch(db::Connection& connection, const BranchChange& change, qint64* id) {
    return db::writeTransaction(connection, [&]() -> db::DbError {
        QList<Branch> all;
        if (db::DbError e = readBranches(connection, &all)) {
            return e;
        }
        // Points into all, so that list must stay unchanged until the save ends.
        const Branch* old = nullptr;
        for (const Branch& b : all) {
            if (change.id != 0 && b.id == change.id) {
                old = &b;
            }
        }
        if (change.id != 0 && !old) {
            return db::rowGone(u"保存"_s, u"要保存的营业厅已不在数据库中"_s);
        }
        QList<int> depths;
        // Taken before anything is written: once the name changes, the sub-branches no longer link
        // to it.
        const QList<qint64> below = old ? descendantsOf(all, old->id, &depths) : QList<qint64>{};
        // Stored blanks around the parent's name do not count as a move; change.parent arrives
        // trimmed.
        const bool moved =
            old && (old->level != change.level || db::trimBlanks(old->parent) != change.parent);
        // Moving to level 4 with a branch two levels below would reach 6, so it is refused before
        // any write. Without a move the depth is not checked, and a rename still goes through.
        for (int d : depths) {
            if (moved && change.level + d > kMaxLevel) {
                return {db::kSqliteConstraint, u"营业厅层次不能超过5层!"_s};
            }
        }

        // The branch's own row, through a record set, which cuts the texts to their columns.
        db::Recordset rs(connection);
        if (db::DbError e = rs.open({kBranches, {}, {db::Condition::equals(u"id"_s, change.id)}, {}})) {
            return e;
        }
        if (change.id == 0) {
            rs.addNew();
        } else if (rs.rowVersion() != change.version) {
            return db::rowChanged(u"营业厅"_s);
        }
        // An empty text is written as one, never as null.
        const auto text = [](const QString& t) { return QVariant(t.isNull() ? u""_s : t); };
        for (const auto& [column, value] :
             std::initializer_list<std::pair<QString, QVariant>>{{u"隶属营业厅"_s, text(change.name)},
                                                                 {u"上层营业厅"_s, text(change.parent)},
                                                                 {u"层次"_s, change.level},
                                                                 {u"营业厅职责"_s, text(change.duties)}}) {
            if (db::DbError e = rs.setValue(column, value)) {
                return e;
            }
        }
        if (db::DbError e = rs.update()) {
            return e;
        }
        // Set before the sub-branches are updated, so the value counts only when the save returns
        // no error.
        if (id) {
            *id = rs.value(u"id"_s).toLongLong();
        }
        if (!old) {
            return {};
        }

        // The sub-branches name their parent: a rename goes into their 上层营业厅.
        const QString written = rs.text(u"隶属营业厅"_s);
        // Compares with the name read back from the record set, which may have been cut, so the
        // sub-branches get exactly what the parent's row holds.
        if (db::trimBlanks(old->name) != written) {
            for (int i = 0; i < below.size(); ++i) {
                if (depths.at(i) == 1) {
                    if (db::DbError e = connection.exec(
                            u"UPDATE \"隶属营业厅\" SET \"上层营业厅\" = ? WHERE \"id\" = ?"_s,
                            {written, below.at(i)})) {
                        return e;
                    }
                }
            }
        }
        // A branch moved to another parent or level takes the branches below it along.
        if (moved) {
            // Levels are counted from the new level, not shifted from the old ones: at level 2,
            // direct sub-branches get 3 and theirs 4, which also closes gaps in the stored levels.
            for (int i = 0; i < below.size(); ++i) {
                if (db::DbError e = setLevel(connection, below.at(i), change.level + depths.at(i))) {
                    return e;
                }
            }
        }
        return {};
    });
}

db::DbError deleteBranch(db::Connection& connection, qint64 id, const std::function<void()>& betweenBatches) {
    return db::writeTransaction(connection, [&]() -> db::DbError {
        QSqlQuery q(connection.database());
        if (db::DbError e =
                db::run(q, u"SELECT \"隶属营业厅\" FROM \"隶属营业厅\" WHERE \"id\" = ?"_s, {id})) {
            return e;
        }
        // A branch another program deleted meanwhile: its id may be another's by now, and
        // clients still filed under it are not this delete's to remove.
        if (!q.next()) {
            return db::rowGone(u"删除"_s, u"要删除的营业厅已不在数据库中"_s);
        }
        // The name must be read before the row goes, since the sub-branches are found by it.
        const QString name = db::trimBlanks(q.value(0).toString());
        // Ends the SELECT before the table it reads is changed; the query object is used again for
        // the clients.
        q.finish();
        if (db::DbError e = connection.exec(u"DELETE FROM \"隶属营业厅\" WHERE \"id\" = ?"_s, {id})) {
            return e;
        }
        // Its direct sub-branches become first-level branches; theirs keep their levels.
        if (!name.isEmpty()) {
            if (db::DbError e =
                    connection.exec(u"UPDATE \"隶属营业厅\" SET \"上层营业厅\" = '', \"层次\" = 1 "
                                    u"WHERE trim(\"上层营业厅\", ' \u3000') = ?"_s,
                                    {name})) {
                return e;
            }
        }
        // Its clients, a batch at a time through the index on the branch id.
        for (;;) {
            // The inner SELECT carries the limit because SQLite's DELETE accepts one only when
            // built with that option.
            if (db::DbError e = db::run(q,
                                        u"DELETE FROM \"客户详细资料\" WHERE \"rid\" IN (SELECT \"rid\" FROM "
                                        u"\"客户详细资料\" WHERE \"隶属营业厅\" = ? LIMIT ?)"_s,
                                        {id, kClientBatch})) {
                return e;
            }
            // A short batch is the last: 2500 clients go as 1000, 1000, 500 with two callbacks,
            // while exactly 2000 need a third, empty batch. The callback runs with the transaction
            // still open.
            if (q.numRowsAffected() < kClientBatch) {
                return {};
            }
            if (betweenBatches) {
                betweenBatches();
            }
        }
    });
}

db::DbError deleteBranchApart(const QString& path, qint64 id) {
    db::DbError error;
    // The connection is made inside the thread because Qt lets a database connection be used only
    // by the thread that created it. Capturing error by reference works since the call returns
    // after the delete is over.
    db::runApart(u"branch delete"_s, [&error, path, id] {
        db::Connection connection;
        error = connection.open(path);
        if (!error) {
            error = deleteBranch(connection, id);
        }
    });
    return error;
}

}  // namespace branches
