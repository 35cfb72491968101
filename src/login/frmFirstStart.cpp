/*
 * Lets the user pick a new empty database, a demo one or an existing file, and goes on to sign-in
 * once there is a file to open. The radio buttons decide which boxes are enabled and which way
 * accept goes. An existing file only changes the session's ConnectionString and the saved setting;
 * a new one is built by create at the path ConnectionString already holds. Both ways end in
 * signIn, which closes the window. busy_ spans the building and holds off a second accept and any
 * close.
 */
#include "login/frmFirstStart.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cerrno>
#include <cstring>

#include "app/OpenWindows.h"
#include "app/Session.h"
#include "db/Apart.h"
#include "db/FileEntry.h"
#include "db/Files.h"
#include "db/Password.h"
#include "db/Text.h"
#include "demo/NewDatabase.h"
#include "ui/FileChooser.h"
#include "ui/Prompter.h"
#include "ui/Settings.h"
#include "ui/Style.h"
#include "ui/Twips.h"
#include "ui/WindowFrame.h"

using namespace Qt::StringLiterals;
using ui::Prompter;

namespace {

constexpr int kMaxName = 50;      // 系统管理员.用户名
constexpr int kMaxCompany = 100;  // 公司信息.公司名称

// The folder the database goes into, made for its owner only when it is not there yet.
db::DbError makeFolderFor(const QString& path) {
    const QString folder = QFileInfo(path).absolutePath();
    // A folder that is already there keeps its permissions; only one made here is narrowed to its
    // owner.
    if (QFileInfo(folder).isDir()) {
        return {};
    }
    const QByteArray local = QFile::encodeName(folder);
    int error = 0;
    if (!QDir().mkpath(folder)) {
        // mkpath does not say why; the last step it could not take does.
        error = ::mkdir(local.constData(), S_IRWXU) == 0 ? 0 : errno;
        // EEXIST leaves two cases: the folder has appeared since, which is fine, or something else
        // has that name, which is reported as ENOTDIR.
        if (error == 0 || error == EEXIST) {
            error = QFileInfo(folder).isDir() ? 0 : ENOTDIR;
        }
    }
    // mkpath gives the permissions the umask allows, so the owner-only mode is set afterwards. If
    // that fails the whole call fails, although the folder now exists.
    if (error == 0 && ::chmod(local.constData(), S_IRWXU) != 0) {
        error = errno;
    }
    if (error == 0) {
        return {};
    }
    db::DbError e = db::systemError(error);
    // Both values go into one arg call, so a folder name that itself contains %2 is not filled in.
    e.description = u"无法建立它所在的文件夹 %1：%2"_s.arg(QDir::toNativeSeparators(folder), e.description);
    return e;
}

}  // namespace

frmFirstStart::frmFirstStart(app::AppContext& context)
    : QDialog(nullptr), context_(context) {
    setObjectName(u"frmFirstStart"_s);
    ui::setDialogFrame(this, ui::FrameBox::Close);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(ui::applicationTitle() + u" - 首次使用"_s);
    setFont(ui::windowFont(u"宋体"_s, 9));
    app::registerWindow(context_.windows, this);

    auto* layout = new QVBoxLayout(this);
    lblInfo = new QLabel(u"没有找到数据库文件：%1\n请选择如何开始："_s.arg(
                             QDir::toNativeSeparators(context_.session.ConnectionString)),
                         this);
    lblInfo->setObjectName(u"lblInfo"_s);
    lblInfo->setTextFormat(Qt::PlainText);  // a path as it is
    lblInfo->setWordWrap(true);
    layout->addWidget(lblInfo);
    optCreate = new QRadioButton(u"新建空数据库(&N)"_s, this);
    optCreate->setObjectName(u"optCreate"_s);
    optDemo = new QRadioButton(u"新建演示数据库(&D)：约 300 个客户，供试用"_s, this);
    optDemo->setObjectName(u"optDemo"_s);
    optOpen = new QRadioButton(u"打开已有的数据库文件(&E)..."_s, this);
    optOpen->setObjectName(u"optOpen"_s);
    // choiceChanged uses the line edits, which are created further down. No button may be checked
    // before they exist, so the first choice is set at the end of the constructor.
    for (QRadioButton* o : {optCreate, optDemo, optOpen}) {
        layout->addWidget(o);
        connect(o, &QRadioButton::toggled, this, &frmFirstStart::choiceChanged);
    }

    auto* account = new QGroupBox(u"新数据库"_s, this);
    account->setObjectName(u"fraAccount"_s);
    auto* form = new QFormLayout(account);
    const auto box = [this](const QString& name, bool secret) {
        auto* line = new QLineEdit(this);
        line->setObjectName(name);
        if (secret) {
            line->setEchoMode(QLineEdit::Password);
        }
        return line;
    };
    txtAdmin = box(u"txtAdmin"_s, false);
    txtAdmin->setText(u"admin"_s);
    txtAdmin->setMaxLength(kMaxName);
    txtPassword = box(u"txtPassword"_s, true);
    txtConfirm = box(u"txtConfirm"_s, true);
    txtCompany = box(u"txtCompany"_s, false);
    txtCompany->setMaxLength(kMaxCompany);
    form->addRow(u"用户名(&U):"_s, txtAdmin);
    form->addRow(u"密码(&P):"_s, txtPassword);
    form->addRow(u"确认密码(&Q):"_s, txtConfirm);
    form->addRow(u"公司名称(&M):"_s, txtCompany);
    layout->addWidget(account);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cmdOK = new QPushButton(u"确定(&O)"_s, this);
    cmdOK->setObjectName(u"cmdOK"_s);
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(u"取消(&C)"_s, this);
    cmdCancel->setObjectName(u"cmdCancel"_s);
    // With autoDefault off, Enter goes to cmdOK even while this button has the focus.
    cmdCancel->setAutoDefault(false);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    layout->addLayout(buttons);
    connect(cmdOK, &QPushButton::clicked, this, &frmFirstStart::accept);
    connect(cmdCancel, &QPushButton::clicked, this, &QWidget::close);

    // The toggled signal this sends runs choiceChanged and so puts the boxes in their first state.
    optCreate->setChecked(true);
    ui::applyWindowStyle(this);
    // The width is at least 6000 twips, 4 1/6 inches at 1440 to the inch. The 0 leaves the height
    // to the size hint.
    setFixedSize(sizeHint().expandedTo(QSize(ui::twipsToPixels(QSize(6000, 0)).width(), 0)));
}

// A change of choice calls this twice, for the button going off and the one going on. It reads the
// current states, so the last call leaves the boxes right.
void frmFirstStart::choiceChanged() {
    const bool account = !optOpen->isChecked();
    for (QLineEdit* line : {txtAdmin, txtPassword, txtConfirm}) {
        line->setEnabled(account);
    }
    txtCompany->setEnabled(optCreate->isChecked());
}

void frmFirstStart::accept() {
    if (busy_) {
        return;
    }
    if (optOpen->isChecked()) {
        const QString chosen = context_.services.fileChooser.openFile(
            this, u"打开数据库"_s, {{u"数据库文件"_s, u"*.mdb"_s}, {u"所有文件"_s, u"*"_s}});
        if (chosen.isEmpty()) {
            return;
        }
        // Set before signIn because frmLogin::Connect takes its path from here. The file is not
        // examined in this window; opening it, or converting a Jet file, happens there.
        context_.session.ConnectionString = chosen;
        context_.services.settings.setValue(app::openedDatabaseKey(), chosen);  // the next start too
        context_.services.settings.sync();
        signIn();
        return;
    }
    if (create(optDemo->isChecked())) {
        signIn();
    }
}

// Returns true only when the finished file stands at the session's path. On false the user has
// been told why and the window stays open for another try.
bool frmFirstStart::create(bool withDemo) {
    Prompter& prompter = context_.services.prompter;
    const QString name = db::trimBlanks(txtAdmin->text());
    if (name.isEmpty()) {
        prompter.ask(this, u"用户名不能为空,请重新输入!"_s, Prompter::Buttons::Ok, Prompter::Icon::Exclamation);
        txtAdmin->setFocus();
        return false;
    }
    // Passwords are compared as typed, blanks included, while the name and company are trimmed.
    if (txtPassword->text().isEmpty() || txtPassword->text() != txtConfirm->text()) {
        prompter.ask(this, u"新密码与确认密码输入不一致或都为空,请重新输入新密码!"_s, Prompter::Buttons::Ok,
                     Prompter::Icon::Exclamation);
        txtPassword->clear();
        txtConfirm->clear();
        txtPassword->setFocus();
        return false;
    }
    const QString path = context_.session.ConnectionString;
    demo::NewDatabase what;
    what.withDemo = withDemo;
    what.company = withDemo ? QString() : db::trimBlanks(txtCompany->text());
    const QString password = txtPassword->text();
    db::DbError error;
    busy_ = true;
    setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The work refers to locals of this method and error is read right after, so runApart must not
    // return before the work has ended.
    db::runApart(u"first start"_s, [&] {
        if ((error = makeFolderFor(path))) {
            return;
        }
        what.accounts.append({name, db::password::hash(password), true});
        if (withDemo) {
            // The demo's other accounts share the typed password, but their last field is false
            // where the typed account has true.
            for (const QString& other : demo::ordinaryAccountNames(name)) {
                what.accounts.append({other, db::password::hash(password), false});
            }
        }
        // Built beside the file and put in place when whole, never over a file there.
        db::PendingFile pending(db::temporaryBeside(path));
        // Clears a leftover under the temporary name so that the build starts without one. When
        // there is none, remove just returns false.
        QFile::remove(pending.path());
        if ((error = demo::buildDatabase(pending.path(), what))) {
            return;
        }
        // A file that has appeared at path in the meantime is kept, and the user gets the error
        // instead.
        if (const int e = db::putInPlace(pending.path(), path, db::Existing::NoReplace)) {
            error = db::systemError(e);
        }
    });
    QApplication::restoreOverrideCursor();
    setEnabled(true);
    // Must be reset before signIn, whose close would otherwise be ignored by closeEvent.
    busy_ = false;
    // The cause in the text; the system's or the engine's own words in the details.
    if (error) {
        prompter.ask(this, u"无法创建数据库 %1：%2"_s.arg(QDir::toNativeSeparators(path), error.description),
                     Prompter::Buttons::Ok, Prompter::Icon::Error, ui::applicationTitle(), error.detail);
        return false;
    }
    return true;
}

void frmFirstStart::signIn() {
    // The sign-in window first, so that the program does not end between the two.
    if (context_.factory.showLogin) {
        context_.factory.showLogin();
    }
    close();
}

void frmFirstStart::closeEvent(QCloseEvent* event) {
    // Closing deletes the window, so it is refused while create is still running or a message box
    // is open on it.
    if (busy_ || ui::hasOpenBox(this)) {
        event->ignore();
        return;
    }
    event->accept();
    context_.windows.remove(this);
}
