#pragma once

#include <QString>

// Database files as they were before this version of the program, for the upgrade tests:
// each made with a few rows in every table.
namespace legacy {

enum class Kind {
    Version1,    // made by version 1 of the schema (tests/support/schema-v1.sql)
    TablesOnly,  // the program's tables, their declared types an older program's, and a plain
                 // view v客户详细资料; no helper view, no index, no application id, version 0
};

// Makes the file at path; with duplicateAccount two accounts share one name. False, with a
// warning, when it cannot.
bool make(Kind kind, const QString& path, bool duplicateAccount = false);

}  // namespace legacy
