#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace jet {

struct TableCount {
    QString table;
    qint64 read = 0;     // rows read from the old file
    qint64 written = 0;  // rows the new file holds
};

struct ImportResult {
    QList<TableCount> tables;    // in the order imported
    QStringList missingTables;   // tables the program knows that the old file lacks
    QStringList keptAsTheyWere;  // rows the Jet file holds inconsistent, one line each
    int clearTextPasswords = 0;  // accounts whose password is still held in clear
    QString error;               // what stopped the import; the new file is not written then
    bool ok() const { return error.isEmpty(); }
};

// Brings an old Jet database over into a new Tavrell database at newPath, made from the
// program's own schema: every row of the tables the program knows, in the old file's
// physical order, with their ids (the next branch and notice ids follow the old file's
// last), every value exactly, nulls as nulls. The old file is only read. The new file is
// built beside newPath and appears there only when whole and when every table's counts
// agree; an existing file at newPath is never replaced. progress gets 0 to 100.
ImportResult importJet(const QString& oldPath, const QString& newPath,
                       const std::function<void(int percent)>& progress = {});

// The name the old file at path is kept under by convertInPlace: path + ".jet", or, when
// that is taken, ".jet.2" and so on.
QString keptName(const QString& path);

// The first start on an old Jet file at path: the old file is kept beside it under
// keptName(path) and imported back into path. When the
// import fails the old file goes back to path as it was. keptAs gets the old file's name.
ImportResult convertInPlace(const QString& path, QString* keptAs,
                            const std::function<void(int percent)>& progress = {});

}  // namespace jet
