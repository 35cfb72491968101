/*
 * Fills a text box with the notices while the window is being constructed, so the text is in place
 * before showNoticeViewer runs the dialog. Load opens a read-only connection for this one pass,
 * counts the rows, then appends blocks in descending ID order until the text budget is reached. If
 * notices remain, a closing line says how many.
 */
#include "notices/frmView.h"

#include <QPlainTextEdit>
#include <QSqlQuery>

#include "app/MainWindowLink.h"
#include "db/Connection.h"
#include "notices/NoticeText.h"
#include "ui/Twips.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int kWidthTwips = 7200;
constexpr int kHeightTwips = 5400;

}  // namespace

frmView::frmView(app::AppContext& context, app::MainWindowLink* mainWindow)
    : FeatureDialog(context, mainWindow, u"frmView"_s, u"公告信息"_s) {
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    Text1 = new QPlainTextEdit(this);
    Text1->setObjectName(u"Text1"_s);
    Text1->setAccessibleName(u"公告内容"_s);
    Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The size must be set before the move, because the centring below uses rect().
    resize(ui::twipsToPixels(QSize(kWidthTwips, kHeightTwips)));
    if (const QWidget* owner = parentWidget()) {
        move(owner->frameGeometry().center() - rect().center());
    }
    Load();
}

void frmView::Load() {
    beginOpen();
    db::Connection connection;
    if (connection.open(context_.session.ConnectionString, db::Connection::Mode::ReadOnly)) {
        return;
    }
    QString text;
    {
        // Both queries live in this inner block so that they are destroyed before
        // connection.close().
        QSqlQuery count(connection.database());
        qint64 total = 0;
        // db::run's result tests true on failure, hence the negation; a failed count leaves total
        // at 0, and then no closing line is added.
        if (!db::run(count, uR"(SELECT count(*) FROM "Note")"_s) && count.next()) {
            total = count.value(0).toLongLong();
        }
        QSqlQuery notes(connection.database());
        notes.setForwardOnly(true);
        if (db::run(notes, uR"(SELECT "isDay", "Note" FROM "Note" ORDER BY "ID" DESC)"_s)) {
            return;
        }
        qint64 shown = 0;
        while (notes.next()) {
            const QString block = notices::noticeBlock(notes.value(0).toString(), notes.value(1).toString());
            // Notices go in whole or not at all: with 10 rows and room for 7, the loop stops at
            // the eighth and the closing line reports 3.
            if (text.size() + block.size() > notices::kTextBudget) {
                break;
            }
            text += block;
            ++shown;
        }
        if (shown < total) {
            text += notices::leftOutLine(total - shown);
        }
    }
    connection.close();
    Text1->setPlainText(text);
}

void frmView::resizeEvent(QResizeEvent* event) {
    FeatureDialog::resizeEvent(event);
    const int margin = ui::twipsToPixels(5);
    Text1->setGeometry(margin, margin, width(), height());
}

namespace notices {

void showNoticeViewer(app::AppContext& context, app::MainWindowLink* mainWindow) {
    (new frmView(context, mainWindow))->exec();
}

}  // namespace notices
