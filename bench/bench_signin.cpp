// Times the start of a session through the program's own code: Startup to the login dialog
// listing its accounts (the 50 ms connect timer included), refusals of a wrong password and
// of an unknown account (which must cost the same), a sign-in (one Argon2id check) and the
// main window opening. Prints the median of five runs.
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/Session.h"
#include "db/Connection.h"
#include "db/Password.h"
#include "db/Schema.h"
#include "login/frmLogin.h"
#include "mainwin/frmInfo.h"
#include "ui/FileChooser.h"
#include "ui/Prompter.h"
#include "ui/Settings.h"
#include "ui/Style.h"

namespace {

// Answers every box with OK and counts them: the timed refusals ask "密码错误!".
class CountingPrompter final : public ui::Prompter {
public:
    using Prompter::ask;
    Answer ask(QWidget*, const QString&, Buttons, Icon, const QString&, const QString&) override {
        ++asked;
        return Answer::Ok;
    }
    int asked = 0;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ui::applyApplicationStyle(application);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Data.mdb"));
    {
        db::Connection c;
        if (c.open(path, db::Connection::Mode::CreateNew) || db::schema::create(c) ||
            c.exec(QStringLiteral("INSERT INTO 系统管理员 (用户名, 密码, 权限) VALUES ('admin', ?, 1)"),
                   {db::password::hash(QStringLiteral("bench"))})) {
            std::fprintf(stderr, "cannot make the database\n");
            return 1;
        }
    }

    std::vector<double> toLogin, wrongPassword, unknownAccount, toSignedIn, toMainWindow;
    for (int run = 0; run < 5; ++run) {
        app::SessionState session;
        CountingPrompter prompter;
        ui::QtFileChooser files;
        ui::QtDesktopOpener desktop;
        ui::Settings settings(dir.filePath(QStringLiteral("settings.ini")));
        app::OpenWindows windows;
        app::AppContext context{session, {prompter, files, desktop, settings}, windows, {}, nullptr, path,
                                [] {}};
        frmLogin* login = nullptr;
        QElapsedTimer clock;
        context.factory.showLogin = [&] { (login = new frmLogin(context))->show(); };
        context.factory.showMainWindow = [&] {
            toSignedIn.push_back(clock.nsecsElapsed() / 1e6);
            clock.restart();
            frmInfo::open(context);
            QApplication::processEvents();
            toMainWindow.push_back(clock.nsecsElapsed() / 1e6);
        };

        clock.start();
        app::Startup(context);
        while (!login->cboName->isVisible() || login->cboName->count() == 0) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        toLogin.push_back(clock.nsecsElapsed() / 1e6);

        const auto attempt = [&](const QString& account, const QString& password) {
            login->cboName->setItemText(0, account);
            login->txtPassword->setText(password);
            clock.restart();
            login->cmdOK_Click();
            return clock.nsecsElapsed() / 1e6;
        };
        wrongPassword.push_back(attempt(QStringLiteral("admin"), QStringLiteral("wrong")));
        unknownAccount.push_back(attempt(QStringLiteral("nobody"), QStringLiteral("wrong")));
        const int refusals = prompter.asked;
        attempt(QStringLiteral("admin"), QStringLiteral("bench"));
        if (refusals != 2 || prompter.asked != 2 || toSignedIn.size() != size_t(run + 1)) {
            std::fprintf(stderr, "the sign-in did not go as expected\n");
            return 1;
        }
        session.ConfirmOnExit = false;
        app::CloseAllWindows(context, false);
        QApplication::processEvents();
    }
    std::printf("%-44s %10s\n", "operation (median of 5)", "ms");
    std::printf("%-44s %10.1f\n", "Startup to the login dialog's account list", median(toLogin));
    std::printf("%-44s %10.1f\n", "refused: wrong password", median(wrongPassword));
    std::printf("%-44s %10.1f\n", "refused: unknown account", median(unknownAccount));
    std::printf("%-44s %10.1f\n", "sign-in to the main window's opening", median(toSignedIn));
    std::printf("%-44s %10.1f\n", "main window frame shown", median(toMainWindow));
    return 0;
}
