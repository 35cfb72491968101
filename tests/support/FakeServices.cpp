/*
 * Stands in for the services a window asks for, so that tests run without a user at the screen.
 * Questions and file choices are recorded and answered from queues the test fills beforehand, and
 * TestApp ties these fakes to a session, a settings file and a window registry in one context. A
 * test makes a TestApp, gives its context to a window and then reads the records. On destruction
 * TestApp deletes the windows still registered, then the settings file.
 */
#include "FakeServices.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>

QString shownText(QLabel* label) {
    // What the label laid out, selected whole: as many characters as its text has when it
    // lays out each of them, else by its own Ctrl+A (given to it alone: a window may have
    // Ctrl+A as a shortcut of its own).
    const Qt::TextInteractionFlags flags = label->textInteractionFlags();
    // A label keeps a selection only while its text is selectable, so the flags are widened here
    // and put back after the selected text has been read.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // With a buddy, '&' marks a shortcut and is not drawn: "&Name" has five characters but shows
    // four, so the length of the text would not match what is laid out.
    if (label->textFormat() == Qt::PlainText && !label->buddy() && !label->text().contains(u'\r')) {
        label->setSelection(0, int(label->text().size()));
    } else {
        QKeyEvent selectAll(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, QStringLiteral("\x01"));
        QApplication::sendEvent(label, &selectAll);
    }
    QString shown = label->selectedText();
    label->setTextInteractionFlags(flags);
    // Qt gives line breaks in selected text as U+2029 and U+2028, not as "\n".
    return shown.replace(QChar::ParagraphSeparator, u'\n').replace(QChar::LineSeparator, u'\n');
}

ui::Prompter::Answer FakePrompter::ask(QWidget* parent, const QString& text, Buttons buttons, Icon icon,
                                       const QString& title, const QString& detail) {
    asked.append({text, buttons, icon, title, detail, parent, Qt::AutoText, {}});
    // The answer is taken from the script before any box or callback runs, so a question asked
    // from within onAsk gets the next one.
    const Answer answer =
        !script_.isEmpty() ? script_.takeFirst() : (buttons == Buttons::YesNo ? Answer::Yes : Answer::Ok);
    if (showsBoxes) {
        // Queued before the box opens, because the real prompter blocks in its own event loop and
        // the timer fires inside it. The record is found by index, as a reference could dangle
        // once the list grows.
        QTimer::singleShot(0, [this, at = asked.size() - 1, answer] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) {
                return;
            }
            Asked& a = asked[at];
            auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            a.shownFormat = label ? label->textFormat() : box->textFormat();
            a.shown = label ? shownText(label) : QString();
            const QMessageBox::StandardButton button = answer == Answer::Yes      ? QMessageBox::Yes
                                                       : answer == Answer::No     ? QMessageBox::No
                                                       : answer == Answer::Cancel ? QMessageBox::Cancel
                                                                                  : QMessageBox::Ok;
            if (QAbstractButton* b = box->button(button)) {
                QTest::mouseClick(b, Qt::LeftButton);
            }
        });
        // The real box's result is dropped; the scripted answer is what the caller gets.
        ui::QtPrompter().ask(parent, text, buttons, icon, title, detail);
    }
    if (onAsk) {
        const ui::OpenBoxMark open(parent);
        onAsk(asked.last());
    }
    return answer;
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

// Shares one queue with openFile, so answers must be listed in the order of the calls, whichever
// kind they are.
QString FakeFileChooser::saveFile(QWidget* parent, const QString& title, const Filters& f) {
    return openFile(parent, title, f);
}

namespace {
QString newSettingsFile() {
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/tavrell-settings-XXXXXX.ini"));
    // The file must outlive this object, which serves only to reserve a unique name; ~TestApp
    // removes it.
    file.setAutoRemove(false);
    file.open();
    return file.fileName();
}
}  // namespace

// Members are made in the order the class declares them: the file name, then the settings on it,
// then the context, whose initializer dereferences settings.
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
    // The list is copied before anything is deleted. When a window takes its dialog with it, the
    // dialog's QPointer becomes null and the later delete does nothing.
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
    // A DbError is true on failure. qFatal ends the whole test program, since no later check would
    // mean anything without the database.
    if (const db::DbError e = session.sharedConnection().open(path, db::Connection::Mode::ReadWrite)) {
        qFatal("cannot connect to the test database: %s", qPrintable(e.description));
    }
}
