#pragma once

#include <QString>
#include <functional>

#include "db/DbError.h"

// The backup of a database on a PostgreSQL server: the server's own tools, pg_dump and
// pg_restore (Debian's postgresql-client), with the archive in their custom format. They
// reach the server as the program does, through the same URI; its password is libpq's
// (~/.pgpass, PGPASSWORD) and never on their command line.
namespace db::dump {

using Progress = std::function<void(int percent)>;

// Whether the file at path is one of pg_dump's custom archives (it begins "PGDMP").
bool isArchive(const QString& path);

// Where a desk keeps what it writes of the database at uri: a folder of its own per server and
// database under the user's data folder.
QString folderFor(const QString& uri);

// Dumps the program's schema of the database at uri, its objects and rows from one consistent
// state, into target, an empty private file. progress runs from `from` to `to` as the tables go.
DbError dumpDatabase(const QString& uri, const QString& target, const Progress& progress, int from, int to);

// Whether the archive at path, shown as shownAs, is a whole backup of this program's server
// database, of this or an older version: pg_restore reads its table of contents, which must
// hold every table of the program, and its version. full also reads every row it holds.
DbError checkArchive(const QString& path, const QString& shownAs, bool full);

// Whether a backup may be restored into the database at uri now, and why not: refused while
// another session than the caller's own uses it, and when it holds another program's tables.
// *holdsData tells whether it holds this program's, which a restore keeps first.
DbError prepareRestore(const QString& uri, bool* holdsData);

// Puts the archive at path in the place of the program's schema of the database at uri in
// one transaction: the database is the old one or the restored one, never a mix. A session
// whose lock the restore would wait for ends it, told, rather than holding it.
DbError restoreArchive(const QString& path, const QString& uri, const Progress& progress, int from, int to);

}  // namespace db::dump
