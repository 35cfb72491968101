/*
 * Puts the file dialogs and the desktop opener on Qt's static functions, turning the filter pairs
 * into Qt's single string on the way.
 */
#include "ui/FileChooser.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QUrl>

namespace ui {

QString qtFilterString(const FileChooser::Filters& filters) {
    QStringList parts;
    for (const auto& [description, pattern] : filters) {
        QString patterns = pattern;
        // Qt separates patterns with spaces, so "*.bmp;*.jpg" becomes "*.bmp *.jpg".
        patterns.replace(u';', u' ');
        parts.append(description + QStringLiteral(" (") + patterns + u')');
    }
    return parts.join(QStringLiteral(";;"));
}

QString QtFileChooser::openFile(QWidget* parent, const QString& title, const Filters& filters) {
    return QFileDialog::getOpenFileName(parent, title, QString(), qtFilterString(filters));
}

QString QtFileChooser::saveFile(QWidget* parent, const QString& title, const Filters& filters) {
    return QFileDialog::getSaveFileName(parent, title, QString(), qtFilterString(filters));
}

bool QtDesktopOpener::open(const QString& path) {
    // fromLocalFile keeps characters such as # in a file name from being read as URL syntax.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

}  // namespace ui
