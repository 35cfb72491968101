#pragma once

#include <QList>
#include <QString>
#include <utility>

#include "app/MainWindowLink.h"

// The main window as a feature dialog sees it, recording what the dialog asks of it.
class FakeMainWindow final : public app::MainWindowLink {
public:
    void setMainWindowEnabled(bool e) override {
        enabled = e;
        ++enableCalls;
    }
    void ManageLoad(int scope) override { loads.append(scope); }
    void AddTreeView() override { ++treeBuilds; }
    void setStatusPanel(int, const QString&) override {}
    void setTreeNodeText(int node, const QString& text) override { nodeTexts.append({node, text}); }
    void mnuPopMenuA_Click(int index) override { branchMenuCommands.append(index); }

    bool enabled = true;
    int enableCalls = 0;
    int treeBuilds = 0;
    QList<int> loads;
    QList<int> branchMenuCommands;
    QList<std::pair<int, QString>> nodeTexts;  // (node number, text) asked, in order
};
