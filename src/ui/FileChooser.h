#pragma once

#include <QList>
#include <QString>
#include <utility>

class QWidget;

namespace ui {

// File open and save dialogs. A filter is a list of (description, pattern) pairs, e.g.
// {"图片文件", "*.bmp;*.jpg"}. An empty result means the user cancelled.
class FileChooser {
public:
    using Filters = QList<std::pair<QString, QString>>;
    virtual ~FileChooser() = default;
    virtual QString openFile(QWidget* parent, const QString& title, const Filters& filters) = 0;
    virtual QString saveFile(QWidget* parent, const QString& title, const Filters& filters) = 0;
};

class QtFileChooser final : public FileChooser {
public:
    QString openFile(QWidget* parent, const QString& title, const Filters& filters) override;
    QString saveFile(QWidget* parent, const QString& title, const Filters& filters) override;
};

// "Open this file on the desktop" (the spreadsheet application for a workbook).
class DesktopOpener {
public:
    virtual ~DesktopOpener() = default;
    virtual bool open(const QString& path) = 0;
};

class QtDesktopOpener final : public DesktopOpener {
public:
    bool open(const QString& path) override;
};

// Qt's filter string: "图片文件 (*.bmp *.jpg);;所有文件 (*.*)".
QString qtFilterString(const FileChooser::Filters& filters);

}  // namespace ui
