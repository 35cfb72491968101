/*
 * Creates the connection and the two record sets on demand. Both record sets are built on the same
 * connection, so asking for either one creates the connection too.
 */
#include "app/SessionState.h"

namespace app {

db::Connection& SessionState::sharedConnection() {
    if (!SharedConnection) {
        SharedConnection = std::make_unique<db::Connection>();
    }
    return *SharedConnection;
}

db::Recordset& SessionState::sharedRecordset() {
    if (!SharedRecordset) {
        SharedRecordset = std::make_unique<db::Recordset>(sharedConnection());
    }
    return *SharedRecordset;
}

db::Recordset& SessionState::workRecordset() {
    if (!WorkRecordset) {
        WorkRecordset = std::make_unique<db::Recordset>(sharedConnection());
    }
    return *WorkRecordset;
}

// References handed out earlier are invalid after this; callers must fetch them again.
void SessionState::releaseSharedObjects() {
    // The record sets refer to the connection: they go first.
    SharedRecordset.reset();
    WorkRecordset.reset();
    SharedConnection.reset();
}

}  // namespace app
