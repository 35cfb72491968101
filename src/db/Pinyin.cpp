#include "db/Pinyin.h"

#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>

#include <QHash>
#include <QStringList>
#include <memory>

namespace db::pinyin {

namespace {

// ICU's transliterators are costly to make and not safe to share between threads while they
// run: each thread keeps its own pair.
struct Transliterators {
    std::unique_ptr<icu::Transliterator> surname;
    std::unique_ptr<icu::Transliterator> ordinary;
    // What each character read as: a transliteration takes tens of microseconds, and names
    // are made of a few thousand characters.
    QHash<char32_t, QString> surnames;
    QHash<char32_t, QString> ordinaries;
};

std::unique_ptr<icu::Transliterator> make(const char* id) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> t(
        icu::Transliterator::createInstance(icu::UnicodeString::fromUTF8(id), UTRANS_FORWARD, status));
    return U_SUCCESS(status) ? std::move(t) : nullptr;
}

Transliterators& transliterators() {
    thread_local Transliterators t{
        make("Han-Latin/Names; Latin-ASCII; Lower"), make("Han-Latin; Latin-ASCII; Lower"), {}, {}};
    return t;
}

bool isHan(char32_t c) {
    UErrorCode status = U_ZERO_ERROR;
    return uscript_getScript(UChar32(c), &status) == USCRIPT_HAN && U_SUCCESS(status);
}

// The syllable of one Han character, or empty when ICU has no reading for it.
QString syllableOf(icu::Transliterator* t, char32_t c) {
    if (!t) {
        return {};
    }
    icu::UnicodeString text{UChar32(c)};
    t->transliterate(text);
    std::string utf8;
    text.toUTF8String(utf8);
    const QString syllable = QString::fromStdString(utf8);
    for (const QChar ch : syllable) {
        if (ch < u'a' || ch > u'z') {
            return {};  // still the character itself, or something other than a syllable
        }
    }
    return syllable;
}

}  // namespace

Reading ofName(const QString& name) {
    Transliterators& t = transliterators();
    QStringList syllables;
    QString run;  // characters without a reading, standing for themselves
    const auto endRun = [&] {
        if (!run.isEmpty()) {
            syllables.append(run.toLower());
            run.clear();
        }
    };
    bool first = true;
    for (const char32_t c : name.toUcs4()) {
        const QString self = QString::fromUcs4(&c, 1);
        if (QChar::isSpace(c)) {
            endRun();
            continue;
        }
        QString syllable;
        if (isHan(c)) {
            QHash<char32_t, QString>& known = first ? t.surnames : t.ordinaries;
            auto it = known.constFind(c);
            if (it == known.constEnd()) {
                it = known.insert(c, syllableOf(first ? t.surname.get() : t.ordinary.get(), c));
            }
            syllable = *it;
        }
        first = false;
        if (syllable.isEmpty()) {
            if (isHan(c)) {  // a Han character with no reading is a syllable of its own
                endRun();
                syllables.append(self);
            } else {
                run.append(self);
            }
            continue;
        }
        endRun();
        syllables.append(syllable);
    }
    endRun();
    Reading reading;
    reading.full = syllables.join(u' ');
    for (const QString& s : std::as_const(syllables)) {
        reading.initials.append(s.at(0).isHighSurrogate() ? s.left(2) : s.left(1));
    }
    return reading;
}

}  // namespace db::pinyin
