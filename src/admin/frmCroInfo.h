#pragma once

#include <QList>
#include <QString>

#include "app/AppContext.h"
#include "app/FeatureDialog.h"

class QGroupBox;
class QImage;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace app {
class MainWindowLink;
}

// The company information dialog "设置": the securities company's particulars, held in the
// one row of 公司信息, and the path of its logo picture. A save renames the branch tree's
// root node to the company name at once.
//
// The dialog runs on the session's WorkRecordset, open over 公司信息 from opening to closing.
class frmCroInfo : public app::FeatureDialog {
    Q_OBJECT
public:
    frmCroInfo(app::AppContext& context, app::MainWindowLink* mainWindow);
    ~frmCroInfo() override;

    // The logo's full path as chosen, or empty for none; what a save writes to 商标.
    QString LogoPath;

    // What a press of cmdInfo(index) runs: (0) choose the logo, (1) clear it.
    void cmdInfo_Click(int index);
    // What a press of cmdEdit(index) runs: (0) save, (1) close.
    void cmdEdit_Click(int index);

    QTabWidget* stbBottom;
    QList<QLabel*> lblinfo;       // (0)-(6) the column names of the boxes, (7) the logo's advice
    QList<QLineEdit*> txtInfo;    // (0)-(6) 公司名称 法人代表 电话 传真 邮编 地址 网址
    QGroupBox* fraLogo;           // 商标
    QLabel* imgBasic;             // the logo, stretched to a square
    QList<QPushButton*> cmdInfo;  // (0) 添加... (1) 清除
    QList<QPushButton*> cmdEdit;  // (0) 确定 (1) 关闭

private:
    void Load();
    void ChooseLogo();
    void ClearLogo();
    void Save();
    void showStored();

    // The picture of a file, read at the size the logo box shows; a null picture when it
    // cannot be read, and then *why says in the user's words why not.
    QImage readLogo(const QString& path, QString* why = nullptr) const;
    void showLogo(const QImage& picture);
};
