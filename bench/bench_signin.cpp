// Times the start of a session through the program's own code on a generated database of
// 1,000,000 clients: Startup to the login dialog listing its accounts (the 50 ms connect
// timer included), refusals of a wrong password and of an unknown account (which must cost
// the same), a sign-in (one Argon2id check) and the main window opening. Median of five
// runs. Beside each stands the bare work: libsqlite3 opening the file with the program's
// settings and reading the accounts, then, for each attempt, the account read the program
// ran (its statements recorded as it ran them) and libsodium's check of the stored hash (for
// an unknown account, one Argon2id computation at the same limits).
//
//   build/bench/bench_signin [--clients N]     (1,000,000 by default; 10,000,000 is not run
//                                               by default: build/bench/bench_signin --clients 10000000)
//
// The database is build/bench-data/clients-N.mdb, made with tavrell-db generate when it is
// not there yet; its super user is bench, password bench-only.
#include <sodium.h>
#include <sqlite3.h>

#include "BenchData.h"
#include "Measure.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <vector>

#include "app/Session.h"
#include "db/Connection.h"
#include "login/frmLogin.h"
#include "mainwin/frmInfo.h"
#include "ui/FileChooser.h"
#include "ui/Prompter.h"
#include "ui/Settings.h"
#include "ui/Style.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int kRuns = 5;
const QString kAccount = u"bench"_s;
const QString kPassword = u"bench-only"_s;

using bench::fail;
using bench::median;
using bench::Recorder;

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

// Steps every row of a statement; the first column of its first row.
QByteArray step(sqlite3* db, const QByteArray& sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &s, nullptr) != SQLITE_OK) {
        fail(QString::fromUtf8(sqlite3_errmsg(db)));
    }
    QByteArray first;
    bool any = false;
    int rc = SQLITE_OK;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(s); ++c) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, c));
            if (!any && c == 0 && text) {
                first = text;
            }
        }
        any = true;
    }
    sqlite3_finalize(s);
    if (rc != SQLITE_DONE) {  // a failed statement is no bare time
        fail(u"bare SQLite: "_s + QString::fromUtf8(sqlite3_errmsg(db)));
    }
    return first;
}

sqlite3* openBare(const QString& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        fail(u"cannot open "_s + path);
    }
    for (const char* pragma :
         {"PRAGMA user_version", "PRAGMA secure_delete = ON", "PRAGMA cache_size = -16384",
          "PRAGMA mmap_size = 16777216", "PRAGMA temp_store = MEMORY", "PRAGMA application_id"}) {
        step(db, pragma);
    }
    return db;
}

double timeMs(const std::function<void()>& run) {
    QElapsedTimer clock;
    clock.start();
    run();
    return clock.nsecsElapsed() / 1e6;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ui::applyApplicationStyle(application);
    if (sodium_init() < 0) {
        fail(u"libsodium does not start"_s);
    }
    qint64 clients = 1'000'000;
    const QStringList args = application.arguments();
    if (const qsizetype at = args.indexOf(u"--clients"_s); at >= 0 && at + 1 < args.size()) {
        clients = args.at(at + 1).toLongLong();
    }
    const QString path = bench::database(clients);
    QTemporaryDir dir;

    struct Row {
        const char* operation;
        std::vector<double> ours, bare;
    };
    std::vector<Row> rows = {{"Startup to the login dialog's account list", {}, {}},
                             {"refused: wrong password", {}, {}},
                             {"refused: unknown account", {}, {}},
                             {"sign-in to the main window's opening", {}, {}},
                             {"main window frame shown", {}, {}}};
    for (int run = 0; run < kRuns; ++run) {
        app::SessionState session;
        CountingPrompter prompter;
        ui::QtFileChooser files;
        ui::QtDesktopOpener desktop;
        ui::Settings settings(dir.filePath(u"settings.ini"_s));
        app::OpenWindows windows;
        app::AppContext context{session, {prompter, files, desktop, settings}, windows, {}, nullptr, path,
                                [] {}};
        frmLogin* login = nullptr;
        QElapsedTimer clock;
        context.factory.showLogin = [&] { (login = new frmLogin(context))->show(); };
        context.factory.showMainWindow = [&] {
            rows[3].ours.push_back(clock.nsecsElapsed() / 1e6);
            clock.restart();
            frmInfo::open(context);
            QApplication::processEvents();
            rows[4].ours.push_back(clock.nsecsElapsed() / 1e6);
        };

        clock.start();
        app::Startup(context);
        while (!login->cboName->isVisible() || login->cboName->count() == 0) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        rows[0].ours.push_back(clock.nsecsElapsed() / 1e6);

        Recorder recorder(session.sharedConnection().nativeHandle());
        const auto attempt = [&](const QString& account, const QString& password, QList<QByteArray>* ran) {
            login->cboName->setItemText(0, account);
            login->txtPassword->setText(password);
            recorder.start();
            clock.restart();
            login->cmdOK_Click();
            const double ms = clock.nsecsElapsed() / 1e6;
            *ran = recorder.stop();
            return ms;
        };
        QList<QByteArray> wrongRan, unknownRan, rightRan;
        rows[1].ours.push_back(attempt(kAccount, u"wrong"_s, &wrongRan));
        rows[2].ours.push_back(attempt(u"nobody"_s, u"wrong"_s, &unknownRan));
        const int refusals = prompter.asked;
        attempt(kAccount, kPassword, &rightRan);
        if (refusals != 2 || prompter.asked != 2 || rows[3].ours.size() != size_t(run + 1)) {
            fail(u"the sign-in did not go as expected"_s);
        }
        session.ConfirmOnExit = false;
        app::CloseAllWindows(context, false);
        QApplication::processEvents();

        // The bare work: the file opened with the program's settings and its accounts read;
        // each attempt's account read as the program ran it, and the hash check.
        sqlite3* db = nullptr;
        rows[0].bare.push_back(timeMs([&] {
            db = openBare(path);
            step(db, "SELECT * FROM \"系统管理员\" ORDER BY \"用户名\"");
        }));
        const QByteArray stored = step(db, "SELECT \"密码\" FROM \"系统管理员\" WHERE \"用户名\" = 'bench'");
        const auto check = [&](const QList<QByteArray>& ran, const QByteArray& typed) {
            for (const QByteArray& sql : ran) {
                step(db, sql);
            }
            return crypto_pwhash_str_verify(stored.constData(), typed.constData(), quint64(typed.size())) == 0;
        };
        rows[1].bare.push_back(timeMs([&] {
            if (check(wrongRan, "wrong")) {
                fail(u"a wrong password checks"_s);
            }
        }));
        rows[2].bare.push_back(timeMs([&] {
            for (const QByteArray& sql : unknownRan) {
                step(db, sql);
            }
            unsigned char out[32];
            unsigned char salt[crypto_pwhash_SALTBYTES] = {};
            if (crypto_pwhash(out, sizeof out, "wrong", 5, salt, crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0) {
                fail(u"Argon2id failed"_s);
            }
        }));
        rows[3].bare.push_back(timeMs([&] {
            if (!check(rightRan, kPassword.toUtf8())) {
                fail(u"the password does not check bare"_s);
            }
        }));
        sqlite3_close(db);
    }
    std::printf("%lld clients, median of %d\n", clients, kRuns);
    std::printf("%-44s %10s %10s %7s\n", "operation", "ours ms", "bare ms", "ratio");
    for (const Row& r : rows) {
        const double ours = median(r.ours);
        if (r.bare.empty()) {
            std::printf("%-44s %10.1f %10s %7s\n", r.operation, ours, "-", "-");
            continue;
        }
        const double b = median(r.bare);
        std::printf("%-44s %10.1f %10.1f %7.2f\n", r.operation, ours, b, b > 0 ? ours / b : 0.0);
    }
    std::printf("(the login dialog connects 50 ms after it opens, by design; the bare side has no timer)\n");
    return 0;
}
