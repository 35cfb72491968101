#pragma once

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
    virtual Answer ask(QWidget* parent, const QString& text, Buttons buttons, Icon icon,
                       const QString& title) = 0;

    // A box with the application title "Tavrell".
    Answer ask(QWidget* parent, const QString& text, Buttons buttons, Icon icon);
};

class QtPrompter final : public Prompter {
public:
    using Prompter::ask;
    Answer ask(QWidget* parent, const QString& text, Buttons buttons, Icon icon,
               const QString& title) override;
};

// The application title, the default title of every message box.
QString applicationTitle();

}  // namespace ui
