#pragma once

#include <QString>

namespace app {

// What a feature dialog may ask of the main window without knowing it.
class MainWindowLink {
public:
    virtual ~MainWindowLink() = default;
    virtual void setMainWindowEnabled(bool enabled) = 0;
    virtual void ManageLoad(int scope) = 0;
    virtual void AddTreeView() = 0;
    virtual void setStatusPanel(int panel, const QString& text) = 0;  // panels 1 to 3
};

}  // namespace app
