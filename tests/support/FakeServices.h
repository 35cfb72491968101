#pragma once

#include <QLabel>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTest>
#include <functional>
#include <memory>

#include "app/AppContext.h"
#include "ui/FileChooser.h"
#include "ui/Prompter.h"
#include "ui/Settings.h"

// A Prompter that records every box asked and answers from a script. With no scripted
// answer left it gives the box's first button (Ok or Yes).
class FakePrompter final : public ui::Prompter {
public:
    struct Asked {
        QString text;
        Buttons buttons;
        Icon icon;
        QString title;
        QString detail;
        QWidget* parent = nullptr;
        // With showsBoxes: how the real box read the text, and what its text reads on the screen.
        Qt::TextFormat shownFormat = Qt::AutoText;
        QString shown;
    };
    using Prompter::ask;
    // The box counts as open on its parent's window while onAsk runs, as a real one does.
    Answer ask(QWidget* parent, const QString& text, Buttons buttons, Icon icon, const QString& title,
               const QString& detail) override;

    void answerNext(Answer answer) { script_.append(answer); }
    QList<Asked> asked;
    QStringList texts() const;
    void clear() { asked.clear(); }
    std::function<void(const Asked&)> onAsk;  // runs before the answer is returned
    // Each box is also shown as the program shows it, a real message box, which is read and
    // then answered with the scripted answer's button.
    bool showsBoxes = false;

private:
    QList<Answer> script_;
};

// What a run-error box of a row another program deleted (db::kSqliteNotFound, 12) has that it
// should not: its title, its icon, the code first, then each of says. Empty when it fits.
inline QString runErrorBoxMismatch(const FakePrompter::Asked& box, int code, const QStringList& says) {
    if (box.title != QStringLiteral("运行错误")) {
        return QStringLiteral("title: ") + box.title;
    }
    if (box.icon != ui::Prompter::Icon::Exclamation) {
        return QStringLiteral("not the exclamation icon");
    }
    if (!box.text.startsWith(QStringLiteral("错误：%1\r\n").arg(code))) {
        return QStringLiteral("text: ") + box.text;
    }
    for (const QString& part : says) {
        if (!box.text.contains(part)) {
            return QStringLiteral("text without ") + part + QStringLiteral(": ") + box.text;
        }
    }
    return {};
}

inline QString goneRowBoxMismatch(const FakePrompter::Asked& box, const QStringList& says) {
    return runErrorBoxMismatch(box, 12, says);
}

// What is wrong with the box of a write refused because another user changed the row since
// the window read it; empty when it is that box.
inline QString changedRowBoxMismatch(const FakePrompter::Asked& box) {
    return runErrorBoxMismatch(box, 1001, {QStringLiteral("已被其他用户修改，请重新打开后再保存。")});
}

// A test's data rows "another user" and "another program", with the column "change": how
// another user changes a row of table (its version raised, as the program does) and how
// another program does (the version left to the database).
inline void addElsewhereChangeRows(const QString& table, const QString& set, const QString& where = {}) {
    const QString tail = where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where;
    const QString quoted = u'"' + table + u'"';
    QTest::addColumn<QString>("change");
    QTest::newRow("another user")
        << QStringLiteral("UPDATE %1 SET %2, rowversion = rowversion + 1%3").arg(quoted, set, tail);
    QTest::newRow("another program") << QStringLiteral("UPDATE %1 SET %2%3").arg(quoted, set, tail);
}

// What a label shows on the screen: its text as it lays it out, rich text read as such (line
// breaks as "\n").
QString shownText(QLabel* label);

class FakeFileChooser final : public ui::FileChooser {
public:
    QString openFile(QWidget*, const QString& title, const Filters& filters) override;
    QString saveFile(QWidget*, const QString& title, const Filters& filters) override;
    QStringList answers;  // next paths, in order; none left: cancelled
    QStringList titles;
    QList<Filters> filters;
};

class FakeDesktopOpener final : public ui::DesktopOpener {
public:
    bool open(const QString& path) override {
        opened.append(path);
        return !refuses;
    }
    QStringList opened;    // every path asked for, opened or not
    bool refuses = false;  // a desktop without a program for the file
};

// A whole program context for window tests: a session, fake services, settings in a
// temporary file and an open-window registry whose ending is recorded, not acted on.
class TestApp {
    QString settingsFile_;  // first: the settings below are made on it

public:
    TestApp();
    ~TestApp();
    app::SessionState session;
    FakePrompter prompter;
    FakeFileChooser files;
    FakeDesktopOpener desktop;
    std::unique_ptr<ui::Settings> settings;
    app::OpenWindows windows;
    app::AppContext context;
    int endProgramCalls = 0;
    int lastWindowClosedCalls = 0;
    QString settingsFile() const;

    // Signs the session on to a database file as the login does: ConnectionString names it
    // and the shared connection is open on it.
    void connectTo(const QString& path);
};
