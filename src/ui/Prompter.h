#pragma once

#include <QPointer>
#include <QString>

class QWidget;

namespace ui {

// Every message box of the program goes through a Prompter, so that tests can answer
// them from a script. The program uses QtPrompter.
class Prompter {
public:
    enum class Buttons { Ok, OkCancel, YesNo };
    enum class Icon { None, Information, Exclamation, Error };
    enum class Answer { Ok, Cancel, Yes, No };

    virtual ~Prompter() = default;
    // detail, when given, is shown on request below the text (the engine's own message of a
    // database failure, say).
    virtual Answer ask(QWidget* parent, const QString& text, Buttons buttons, Icon icon, const QString& title,
                       const QString& detail) = 0;

    Answer ask(QWidget* parent, const QString& text, Buttons buttons, Icon icon, const QString& title) {
        return ask(parent, text, buttons, icon, title, QString());
    }
    // A box with the application title "Tavrell".
    Answer ask(QWidget* parent, const QString& text, Buttons buttons, Icon icon);
};

class QtPrompter final : public Prompter {
public:
    using Prompter::ask;
    Answer ask(QWidget* parent, const QString& text, Buttons buttons, Icon icon, const QString& title,
               const QString& detail) override;
};

// The application title, the default title of every message box.
QString applicationTitle();

// Marks the window of parent as showing a message box for as long as it lives. A window
// that shows a box must not go away under it: its closing asks hasOpenBox first and stays.
class OpenBoxMark {
public:
    explicit OpenBoxMark(QWidget* parent);
    ~OpenBoxMark();
    OpenBoxMark(const OpenBoxMark&) = delete;
    OpenBoxMark& operator=(const OpenBoxMark&) = delete;

private:
    QPointer<QWidget> window_;
    bool marked_;
};

// Whether window, or a window it owns, shows a message box now.
bool hasOpenBox(const QWidget* window);

}  // namespace ui
