// The main window's "打印": the list the grid shows, into a workbook that the desktop's
// spreadsheet application opens for the user to print or save.
#include <QApplication>
#include <QDir>

#include "db/Apart.h"
#include "db/CustomerList.h"
#include "export/RecordsetToSheet.h"
#include "mainwin/frmInfo.h"
#include "ui/FileChooser.h"
#include "ui/Prompter.h"

using namespace Qt::StringLiterals;
using ui::Prompter;

void frmInfo::Print() {
    if (listModel_->rowCount() == 0 && !listModel_->isLoading()) {
        return;  // an empty list prints nothing
    }
    db::ListQuery query = listModel_->query();
    if (query.columns.isEmpty()) {
        query.columns = listModel_->viewColumns();
    }
    QStringList dates;
    for (const QString& column : std::as_const(query.columns)) {
        if (listModel_->isDateColumn(column)) {
            dates.append(column);
        }
    }
    const QString database = context_.session.ConnectionString;
    sheets::PrintResult result;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // A big list takes a while: the window repaints meanwhile, on a connection of the work's own.
    db::runApart(u"print"_s, [&result, database, query, dates] {
        result = sheets::RecordsetToSheet(database, query, dates);
    });
    QApplication::restoreOverrideCursor();

    Prompter& prompter = context_.services.prompter;
    if (!result.written.ok()) {
        prompter.ask(this, u"打印失败:"_s + result.written.error, Prompter::Buttons::Ok,
                     Prompter::Icon::Error, ui::applicationTitle(), result.written.detail);
        return;
    }
    if (result.path.isEmpty()) {
        return;  // the list had no rows by the time it was read
    }
    if (!context_.services.desktop.open(result.path)) {
        prompter.ask(this, u"打印失败:无法用电子表格程序打开 "_s + QDir::toNativeSeparators(result.path),
                     Prompter::Buttons::Ok, Prompter::Icon::Error);
    }
}
