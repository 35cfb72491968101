#pragma once

#include <QString>
#include <memory>

#include "db/Connection.h"
#include "db/Recordset.h"

namespace app {

// The program-wide variables through which the windows hand the signed-in user, the
// database connection, the selected branch and client and a few flags to each other.
// main() creates the one SessionState; windows get it by constructor.
struct SessionState {
    QString CurrentUserName;
    bool IsSuperUser = false;
    QString ConnectionString;  // the database file's path

    QString CurrentBranchName;
    QString SelectedBranchNode;  // key of the selected tree node; empty: none
    QString CurrentCustomerId;
    qint64 BranchCount = 0;
    qint64 CustomerCount = 0;
    bool ConfirmOnExit = false;
    bool MainWindowLoaded = false;
    bool ConnectionFailed = false;

    // The shared objects come into being at their first use, and again after
    // CloseAllWindows has released them.
    db::Connection& sharedConnection();
    db::Recordset& sharedRecordset();
    db::Recordset& workRecordset();
    bool hasSharedConnection() const { return SharedConnection != nullptr; }
    void releaseSharedObjects();

private:
    std::unique_ptr<db::Connection> SharedConnection;
    std::unique_ptr<db::Recordset> SharedRecordset;
    std::unique_ptr<db::Recordset> WorkRecordset;
};

}  // namespace app
