#pragma once

#include <QDate>
#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "db/Recordset.h"

class QWidget;

namespace app {
struct SessionState;
class MainWindowLink;
}  // namespace app
namespace ui {
class Prompter;
}

namespace customers {

// The client editor's record rules on a plain record of box texts: loading a client into
// the boxes, emptying them, adding, saving (with the questions a 身份证号 raises), cancelling
// and deleting, the lookup lists of the drop-downs, the photo and the checks of the date and
// number boxes. The editor window shows these texts in its boxes and runs these operations;
// nothing here needs a widget.
class CustomerForm {
public:
    CustomerForm(app::SessionState& session, ui::Prompter& prompter, app::MainWindowLink* mainWindow);
    ~CustomerForm();

    // The boxes' texts by column (the branch list and the photo have their own members).
    QString text(const QString& column) const;
    void setText(const QString& column, const QString& text);

    // The branch list: the names in tree order and the parallel ids, and the chosen entry.
    const QStringList& branchNames() const { return branchNames_; }
    const QList<qint64>& BranchIds() const { return branchIds_; }
    int branchIndex() const { return branchIndex_; }  // -1: none chosen
    void setBranchIndex(int index);
    QString branchText() const;

    // The photo: its file's full path and the picture shown; both empty without one.
    const QString& PhotoPath() const { return photoPath_; }
    const QImage& photo() const { return photo_; }
    // Shows the picture of a file and takes its path; a file that cannot be shown, or whose
    // path 照片路径 cannot hold, is refused with a message that says why and changes nothing.
    bool choosePhoto(const QString& path);
    void clearPhoto();
    // The photo box's size without a picture, in twips. It shows the picture's top-left
    // corner at the picture's own size, so no more than this is read of a picture.
    static constexpr int kPhotoWidth = 980;
    static constexpr int kPhotoHeight = 1275;

    bool AddingCustomer = false;
    QString LoadedBranchName;
    // Which of 添加, 保存, 取消 and 删除 can be used; 关闭 always can.
    struct Actions {
        bool add = true;
        bool save = true;
        bool cancel = false;
        bool del = true;
        friend bool operator==(const Actions&, const Actions&) = default;
    };
    Actions actions;
    // The client's row as the boxes hold it: its key and version as read, or as the last save
    // wrote them (null and 0 without one).
    QVariant loadedKey() const { return loaded_.key; }
    qint64 loadedVersion() const { return loaded_.version; }
    // The control an operation put the focus into (its object name: cboManage,
    // TxtPersonal_21, cmdEdit_1 …); the window moves the focus there and clears it.
    QString focus;

    void LoadBranchList();
    // False, with the user told why, when the client could not be read (another program
    // holds the file, say); a client that is not there is no failure.
    bool subLoad();
    void subClear();
    // 0 add, 1 save, 2 cancel, 3 delete, 4 close.
    void cmdEdit_Click(int index);
    // The entries of the lookup table a drop-down's caption names.
    QStringList LookupValues(const QString& caption);

    // The parent of the message boxes; the window sets itself.
    void setDialogParent(QWidget* parent) { dialogParent_ = parent; }
    // Closes the window (关闭).
    std::function<void()> closeWindow;

    // What the date and number boxes accept when they lose the focus.
    static bool isDateText(const QString& text);
    static bool isNumberText(const QString& text);
    // A date as the calendars write it: year-month-day without leading zeros.
    static QString calendarText(const QDate& date);

private:
    void add();
    void save();
    void cancel();
    void remove();
    bool refuse(const QString& message, const QString& focusOn);
    void runError(const db::DbError& error);
    void information(const QString& message);
    bool confirmIdNumber(const QString& stored);
    db::DbError otherWithIdNumber(const QStringList& forms, QString* other);
    db::DbError writeRow(db::Recordset& rs);
    db::DbError countOfBranch(qint64* count);
    void showBranchCount(qint64 count);
    void showCustomerCount();
    QString loadPicture(const QString& path);
    db::DbError clientColumnSize(const QString& column, int* size);

    app::SessionState& session_;
    ui::Prompter& prompter_;
    app::MainWindowLink* mainWindow_;
    QWidget* dialogParent_ = nullptr;
    db::Recordset rs_;
    // The client's row as the boxes were filled from it: a save writes it only while it is
    // still that row in that version, so another user's change in between is not overwritten.
    struct LoadedRow {
        QVariant key;
        qint64 version = 0;
    } loaded_;

    QHash<QString, QString> texts_;
    QStringList branchNames_;
    QList<qint64> branchIds_;
    int branchIndex_ = -1;
    QString photoPath_;
    QImage photo_;
    // The branch list could not be read on opening because the file was locked.
    db::DbError lockedOnOpening_;
};

}  // namespace customers
