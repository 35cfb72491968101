#pragma once

#include <QDialog>
#include <QList>
#include <QMap>
#include <QSet>

#include "customers/CustomerFields.h"
#include "customers/CustomerForm.h"

class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMouseEvent;
class QPushButton;
class QTabWidget;

namespace app {
struct AppContext;
class MainWindowLink;
}  // namespace app

namespace customers {
class DatePicker;
}  // namespace customers

// The client editor window "客户资料-编辑": the 当前记录 frame, the tabs 基本档案 and 股民信息
// laid out from the field table, the calendars, the photo and the button row. Its boxes
// show the texts of a CustomerForm, which holds the record rules; each command copies the
// boxes into the form, runs the rule and shows the form again.
class frmEdit : public QDialog {
    Q_OBJECT
public:
    frmEdit(app::AppContext& context, app::MainWindowLink* mainWindow);
    ~frmEdit() override;

    // What the main window runs after opening the editor. subLoad is false, with the user
    // told why, when the client could not be read: the editor then shows no record.
    void cmdEdit_Click(int index);
    bool subLoad();

    customers::CustomerForm& form() { return form_; }

    // A box's text by its column, as the user sees it.
    QString boxText(const QString& column) const;
    QWidget* box(const QString& column) const;

    QGroupBox* fraCurrent;  // fraEdit(2) 当前记录
    QGroupBox* fraPhoto;    // fraEdit(3) 一寸照片
    QComboBox* cboManage;
    QTabWidget* stbEdit;
    QMap<int, QWidget*> TxtPersonal;  // QLineEdit, or QPlainTextEdit for the multi-line ones
    QMap<int, QComboBox*> cboPersonal;
    QMap<int, QLineEdit*> txtDate;
    QMap<int, customers::DatePicker*> DTPDate;
    QMap<int, QLineEdit*> txtCorp;
    QMap<QString, QLabel*> labels;  // by caption
    QLabel* imgPersonal;
    QList<QPushButton*> cmdPersonal;  // (0) 添加照片, (1) 清除照片
    QList<QPushButton*> cmdEdit;      // (0) 添加, (1) 保存, (2) 取消, (3) 删除, (4) 关闭

    // The photo box's size without a picture, in twips.
    static constexpr int kPhotoWidth = customers::CustomerForm::kPhotoWidth;
    static constexpr int kPhotoHeight = customers::CustomerForm::kPhotoHeight;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeBox(const customers::Field& field, QWidget* parent);
    // The labelled boxes of one place, in three columns by the field table's rows.
    QGridLayout* layOut(QWidget* area, customers::Place place);
    void readBoxes();
    void showForm();
    void setBoxText(const customers::Field& field, const QString& text);
    void refill(int index);
    void checkBox(QWidget* box);
    void choosePhoto();
    void showPhoto();
    bool clickPastSuggestions(QWidget* list, QMouseEvent* event);

    app::AppContext& context_;
    app::MainWindowLink* mainWindow_;
    customers::CustomerForm form_;
    QSet<const QObject*> suggestionLists_;  // the drop-downs' suggestion lists
};
