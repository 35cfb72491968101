#include "FakeServices.h"

#include <QDir>
#include <QPointer>
#include <QTemporaryFile>

ui::Prompter::Answer FakePrompter::ask(QWidget* parent, const QString& text, Buttons buttons, Icon icon,
                                       const QString& title, const QString& detail) {
    const Asked a{text, buttons, icon, title, detail, parent};
    asked.append(a);
    if (onAsk) {
        const ui::OpenBoxMark open(parent);
        onAsk(a);
    }
    if (!script_.isEmpty()) {
        return script_.takeFirst();
    }
    return buttons == Buttons::YesNo ? Answer::Yes : Answer::Ok;
}

QStringList FakePrompter::texts() const {
    QStringList out;
    for (const Asked& a : asked) {
        out.append(a.text);
    }
    return out;
}

QString FakeFileChooser::openFile(QWidget*, const QString& title, const Filters& f) {
    titles.append(title);
    filters.append(f);
    return answers.isEmpty() ? QString() : answers.takeFirst();
}

QString FakeFileChooser::saveFile(QWidget* parent, const QString& title, const Filters& f) {
    return openFile(parent, title, f);
}

namespace {
QString newSettingsFile() {
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/tavrell-settings-XXXXXX.ini"));
    file.setAutoRemove(false);
    file.open();
    return file.fileName();
}
}  // namespace

TestApp::TestApp()
    : settingsFile_(newSettingsFile()),
      settings(std::make_unique<ui::Settings>(settingsFile_)),
      context{session, {prompter, files, desktop, *settings}, windows, {}, nullptr, {}, {}} {
    context.endProgram = [this] { ++endProgramCalls; };
    windows.onLastClosed = [this] { ++lastWindowClosedCalls; };
}

TestApp::~TestApp() {
    // Newest first; a dialog goes with the window that owns it.
    QList<QPointer<QWidget>> open;
    for (QWidget* w : windows.list()) {
        open.prepend(w);
    }
    for (const QPointer<QWidget>& w : open) {
        delete w.data();
    }
    QFile::remove(settingsFile_);
}

QString TestApp::settingsFile() const {
    return settingsFile_;
}

void TestApp::connectTo(const QString& path) {
    session.ConnectionString = path;
    if (const db::DbError e = session.sharedConnection().open(path, db::Connection::Mode::ReadWrite)) {
        qFatal("cannot connect to the test database: %s", qPrintable(e.description));
    }
}
