/*
 * Limits the text of edit boxes by code points, while Qt stores and measures it in UTF-16 units. A
 * line box gets a validator, which turns an edit down before it lands. A multi-line box has no
 * validator, so its text is cut back after each change. Both ways count alike.
 */
#include "ui/TextLimit.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QValidator>

namespace ui {

namespace {

// A low surrogate is passed over only straight after a high one, so a letter and a pair, three
// units, give 2, while a lone half counts as one.
qsizetype codePoints(const QString& text) {
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!(text.at(i).isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate())) {
            ++n;
        }
    }
    return n;
}

// The first characters of text, never half a surrogate pair.
QString firstCharacters(const QString& text, int characters) {
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!(text.at(i).isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate())) {
            // Here i is the start of the first character too many, so a pair followed by a letter,
            // with a limit of 1, is cut at 2.
            if (n == characters) {
                return text.left(i);
            }
            ++n;
        }
    }
    return text;
}

class CharacterLimit final : public QValidator {
public:
    CharacterLimit(int characters, QObject* parent) : QValidator(parent), characters_(characters) {}
    State validate(QString& input, int&) const override {
        return codePoints(input) <= characters_ ? Acceptable : Invalid;
    }

private:
    int characters_;
};

}  // namespace

void limitCharacters(QLineEdit* box, int characters) {
    box->setMaxLength(2 * characters);  // room for a pair per character; the validator counts
    box->setValidator(new CharacterLimit(characters, box));
}

void limitCharacters(QPlainTextEdit* box, int characters) {
    QObject::connect(box, &QPlainTextEdit::textChanged, box, [box, characters] {
        const QString text = box->toPlainText();
        if (codePoints(text) <= characters) {
            return;
        }
        const int position = box->textCursor().position();
        const QString kept = firstCharacters(text, characters);
        // This emits textChanged again; the nested call finds the text within the limit and
        // returns. It also resets the cursor, hence the position saved before it.
        box->setPlainText(kept);
        QTextCursor cursor = box->textCursor();
        // The old position may lie beyond the shortened text.
        cursor.setPosition(std::min<int>(position, kept.size()));
        box->setTextCursor(cursor);
    });
}

}  // namespace ui
