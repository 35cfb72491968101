#pragma once

#include <QString>

class QWidget;

namespace app {

// What a feature dialog may ask of the main window without knowing it.
class MainWindowLink {
public:
    virtual ~MainWindowLink() = default;
    virtual void setMainWindowEnabled(bool enabled) = 0;
    virtual void ManageLoad(int scope) = 0;
    virtual void AddTreeView() = 0;
    virtual void setStatusPanel(int panel, const QString& text) = 0;  // panels 1 to 3
    // Rewrites the text of the branch tree's node by its 1-based number in the order the
    // nodes were added (1 is the company).
    virtual void setTreeNodeText(int nodeNumber, const QString& text) = 0;
    // The window that owns the dialogs (their Qt parent), so that the window manager keeps
    // them above it and out of the task bar. None where there is no main window.
    virtual QWidget* ownerWindow() { return nullptr; }
    // The branch pop-up menu's command: (0) the branch administration dialog on the branch of
    // the selected node, (1) the properties view of that branch.
    virtual void mnuPopMenuA_Click(int /*index*/) {}
    // Closes the customer list's own connections to the database file, before the backup
    // dialog replaces that file; the next ManageLoad opens them again.
    virtual void releaseList() {}
};

}  // namespace app
