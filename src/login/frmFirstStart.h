#pragma once

#include <QDialog>

#include "app/AppContext.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The first start, when there is no database where the program keeps it: a new empty
// database (its super user and the company's name), the demo database, or an existing file.
// Sign-in follows; closing the window ends the program.
class frmFirstStart : public QDialog {
    Q_OBJECT
public:
    explicit frmFirstStart(app::AppContext& context);

    QLabel* lblInfo;
    QRadioButton* optCreate;
    QRadioButton* optDemo;
    QRadioButton* optOpen;
    QLineEdit* txtAdmin;
    QLineEdit* txtPassword;
    QLineEdit* txtConfirm;
    QLineEdit* txtCompany;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void choiceChanged();
    void accept() override;
    bool create(bool withDemo);
    void signIn();

    app::AppContext& context_;
    bool busy_ = false;
};
