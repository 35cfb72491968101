#pragma once

#include "app/FeatureDialog.h"

class QPlainTextEdit;

// The notice viewer "公告信息": every notice of the table Note as one running text, newest
// first, each under its day. The main window shows it once after each sign-in. It reads the
// table on a connection of its own; a database it cannot read leaves the box empty.
class frmView : public app::FeatureDialog {
    Q_OBJECT
public:
    explicit frmView(app::AppContext& context, app::MainWindowLink* mainWindow = nullptr);

    QPlainTextEdit* Text1;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Load();
};

namespace notices {
// Shows a new viewer modally over the main window, as the program does once after sign-in.
void showNoticeViewer(app::AppContext& context, app::MainWindowLink* mainWindow);
}  // namespace notices
