#pragma once

class QLineEdit;
class QPlainTextEdit;

namespace ui {

// Lets a box hold at most characters characters (Unicode code points, so a character beyond
// the BMP counts once and is never split). Typing or pasting past the limit is refused in a
// line box; a multi-line box keeps the first characters.
void limitCharacters(QLineEdit* box, int characters);
void limitCharacters(QPlainTextEdit* box, int characters);

}  // namespace ui
