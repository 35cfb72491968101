#include "ui/Style.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QTranslator>
#include <QWidget>

namespace ui {

namespace {
// Simplified Chinese glyphs whatever the locale: fontconfig would pick Japanese shapes under C.
const QString kChineseFallback = QStringLiteral("Noto Sans CJK SC");
// The Fusion look, with password boxes masking every character with "*".
class ProgramStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_LineEdit_PasswordCharacter) {
            return u'*';
        }
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

}  // namespace

QFont windowFont(const QString& family, double points) {
    QFont font;
    font.setFamilies({family, kChineseFallback, QStringLiteral("WenQuanYi Micro Hei")});
    font.setPointSizeF(points);
    return font;
}

void applyApplicationStyle(QApplication& app) {
    app.setFont(windowFont(QStringLiteral("宋体"), 9));
    app.setStyle(new ProgramStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
    // Standard buttons read 是/否/确定/取消.
    auto* translator = new QTranslator(&app);
    if (translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                         QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(translator);
    } else {
        delete translator;
    }
}

void applyWindowStyle(QWidget* window) {
    // The look is the application's Fusion style; a window needs nothing of its own yet.
    Q_UNUSED(window);
}

}  // namespace ui
