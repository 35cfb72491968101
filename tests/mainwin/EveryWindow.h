// Every top-level window the program makes, each opened as the user opens it where the
// main window can (its menus, its list's buttons), for tests that go over all of them.
#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "ListFixture.h"
#include "app/Session.h"
#include "branches/frmProperty.h"
#include "login/frmFirstStart.h"
#include "login/frmLogin.h"
#include "notices/frmNote.h"
#include "notices/frmView.h"
#include "ui/Prompter.h"

struct OpenedWindow {
    QString name;
    bool fixedSize = true;  // a dialog of a fixed size, as against a window the user sizes
    bool closeBox = true;   // its title bar has a close box
    // Opens the window over the main window w; null when it did not open.
    std::function<QWidget*(ListApp& app, frmInfo* w)> open;
};

// The window a command has just opened: the newest of the program's open windows.
inline QWidget* newest(ListApp& app) {
    const QList<QWidget*> open = app.windows.list();
    return open.isEmpty() ? nullptr : open.last();
}

inline QWidget* byAction(ListApp& app, QAction* action) {
    action->trigger();
    return newest(app);
}

// Runs inside a message box's own event loop: hands the box to inspect, then closes it.
inline void messageBox(const std::function<void(QWidget*)>& inspect) {
    ui::QtPrompter boxes;
    QTimer::singleShot(0, [&] {
        QTRY_VERIFY(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()));
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(QTest::qWaitForWindowExposed(box));
        inspect(box);
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    boxes.ask(nullptr, u"保存成功!"_s, ui::Prompter::Buttons::Ok, ui::Prompter::Icon::Information);
}

inline void closeEveryWindow(ListApp& app) {
    app.session.ConfirmOnExit = false;
    app::CloseAllWindows(app.context, false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

inline const QList<OpenedWindow>& everyWindow() {
    static const QList<OpenedWindow> windows = {
        {u"sign-in"_s, true, false,
         [](ListApp& app, frmInfo*) -> QWidget* {
             app.session.MainWindowLoaded = false;
             auto* login = new frmLogin(app.context);
             login->show();
             return QTest::qWaitFor([login] { return login->txtPassword->isVisible(); }) ? login : nullptr;
         }},
        {u"first start"_s, true, true,
         [](ListApp& app, frmInfo*) -> QWidget* {
             auto* first = new frmFirstStart(app.context);
             first->show();
             return first;
         }},
        {u"main window"_s, false, true, [](ListApp&, frmInfo* w) -> QWidget* { return w; }},
        {u"关于"_s, true, false, [](ListApp& app, frmInfo* w) { return byAction(app, w->mnuAbout); }},
        {u"客户资料-编辑"_s, true, true,
         [](ListApp& app, frmInfo* w) {
             QTest::mouseClick(w->cmdButton[0], Qt::LeftButton);
             return newest(app);
         }},
        {u"基本数据"_s, true, true, [](ListApp& app, frmInfo* w) { return byAction(app, w->mnuBasic); }},
        {u"证券公司信息"_s, true, true,
         [](ListApp& app, frmInfo* w) { return byAction(app, w->mnuEdit[0]); }},
        {u"隶属营业厅"_s, true, true, [](ListApp& app, frmInfo* w) { return byAction(app, w->mnuEdit[1]); }},
        {u"属性"_s, true, true,
         [](ListApp& app, frmInfo* w) -> QWidget* {
             auto* view = new frmProperty(app.context, w, nodeText(w, u"C2"_s));
             view->show();
             return view;
         }},
        {u"用户"_s, true, true, [](ListApp& app, frmInfo* w) { return byAction(app, w->mnuUser); }},
        {u"备份与恢复"_s, true, true, [](ListApp& app, frmInfo* w) { return byAction(app, w->mnuOut[0]); }},
        {u"输出"_s, true, true, [](ListApp& app, frmInfo* w) { return byAction(app, w->mnuOut[1]); }},
        {u"导入资料"_s, true, true,
         [](ListApp& app, frmInfo* w) {
             app.session.IsSuperUser = true;
             return byAction(app, w->mnuOut[2]);
         }},
        // The two notice windows are modal; opened here without their own event loop.
        {u"系统公告"_s, false, true,
         [](ListApp& app, frmInfo* w) -> QWidget* {
             auto* note = new frmNote(app.context, w);
             note->show();
             return note;
         }},
        {u"公告信息"_s, false, true,
         [](ListApp& app, frmInfo* w) -> QWidget* {
             auto* view = new frmView(app.context, w);
             view->show();
             return view;
         }},
    };
    return windows;
}
