// The main window on a small company of branches and clients, with helpers to drive and
// read its tree, grid and status bar.
#pragma once

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QTest>

#include "../support/FakeServices.h"
#include "../support/TempDatabase.h"
#include "../support/Typing.h"
#include "branches/BranchTreeView.h"
#include "db/CustomerList.h"
#include "db/Dates.h"
#include "mainwin/frmInfo.h"

using namespace Qt::StringLiterals;

// A company of five branches in levels 1, 1, 2, 2, 2 (the last three under the second
// level-1 branch but one, which hangs under the first) and ten clients.
struct ListApp : TempDatabase, TestApp {
    ListApp() {
        exec(u"INSERT INTO 公司信息 (公司名称) VALUES (' 恒信证券 ')"_s);
        exec(
            u"INSERT INTO 隶属营业厅 (id, 隶属营业厅, 上层营业厅, 层次) VALUES "
            u"(1, '东区', '', 1), (2, '西区', '', 1), (3, '西一', '西区', 2), (4, '西二', '西区', 2), "
            u"(5, '东一', '东区', 2)"_s);
        const QDate today = QDate::currentDate();
        const auto day = [&](int offset) { return db::isoDate(today.addDays(offset)); };
        struct Client {
            QString number, name;
            int branch;
            QVariant birth, phone, contractEnd, age = {}, email = {};
        };
        const QList<Client> clients = {
            {u"1001"_s, u"张伟"_s, 1, u"1990-05-01"_s, u"13800000001"_s, day(-30), 36,
             u"wang.li@example.com"_s},
            {u"001"_s, u"李四"_s, 1, u"1989-12-31"_s, u"13800000002"_s, day(0), 37},
            {u"0011"_s, u"王芳"_s, 1, u"1975-03-08"_s, {}, day(1), 51},
            {u"1002"_s, u"张三"_s, 2, u"1990-01-01"_s, u"13900000003"_s, day(365), 9},
            {u"1003"_s, u"O'Neil"_s, 2, {}, {}, {}},
            {u"1004"_s, u"ONeil"_s, 3, u"2001-07-15"_s, {}, day(-1)},
            {u"1005"_s, u"弓长张"_s, 3, u"1985-11-11"_s, {}, {}},
            {u"1006"_s, u"赵六"_s, 3, u"1960-02-29"_s, {}, day(-3650)},
            {u"1007"_s, u"孙七"_s, 5, u"1999-09-09"_s, {}, {}},
            {u"1008"_s, u"周八"_s, 99, {}, {}, {}},  // its branch is gone: listed, no branch name
        };
        for (const Client& c : clients) {
            exec(
                u"INSERT INTO 客户详细资料 (客户编号, 姓名, 隶属营业厅, 出生日期, 联系电话, 合同号, "
                u"合同终止日期, 年龄, 电子邮件) "
                u"VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
                {c.number, c.name, c.branch, c.birth, c.phone, u"HT-"_s + c.number, c.contractEnd, c.age,
                 c.email});
        }
        fillReadings();
        connectTo(path());
    }
};

// The branch 西二 (id 4) has no clients; 东一 (id 5) one; 东区 three of its own.

// The list loaded and the tree's head counts in.
inline bool loaded(frmInfo* w) {
    return w->listModel()->waitUntilLoaded() && QTest::qWaitFor([w] { return !w->countingHeads(); });
}

inline frmInfo* openWindow(ListApp& app) {
    frmInfo* w = frmInfo::open(app.context);
    if (!QTest::qWaitForWindowExposed(w) || !loaded(w)) {
        return nullptr;
    }
    w->tvwManage->expandAll();
    return w;
}

inline QStringList gridColumns(const frmInfo* w) {
    QStringList out;
    for (int c = 0; c < w->dgdmain->model()->columnCount(); ++c) {
        out.append(w->dgdmain->model()->headerData(c, Qt::Horizontal).toString());
    }
    return out;
}

// One column of the grid, top to bottom, as the grid reads it.
inline QStringList gridColumn(const frmInfo* w, const QString& name) {
    const QAbstractItemModel* m = w->dgdmain->model();
    const int c = int(gridColumns(w).indexOf(name));
    QStringList out;
    for (int r = 0; r < m->rowCount(); ++r) {
        out.append(m->data(m->index(r, c)).toString());
    }
    return out;
}

// A click on the grid's header over a column, which sorts by it.
inline void clickHeader(frmInfo* w, const QString& column) {
    QHeaderView* header = w->dgdmain->horizontalHeader();
    const int section = int(gridColumns(w).indexOf(column));
    QVERIFY2(section >= 0, qPrintable(column));
    if (w->dgdmain->model()->rowCount() > 0) {  // scrolled to, as a hand would
        w->dgdmain->scrollTo(w->dgdmain->model()->index(0, section));
    }
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                             header->height() / 2));
}

inline QString panel(const frmInfo* w, int n) {
    return w->statusPanel(n)->text();
}

inline void clickNode(frmInfo* w, const QString& key, Qt::MouseButton button) {
    QTreeWidgetItem* node = w->tvwManage->nodeByKey(key);
    QVERIFY2(node, qPrintable(key));
    w->tvwManage->scrollToItem(node);
    QTest::mouseClick(w->tvwManage->viewport(), button, {}, w->tvwManage->visualItemRect(node).center());
}

inline QString nodeText(const frmInfo* w, const QString& key) {
    const QTreeWidgetItem* node = w->tvwManage->nodeByKey(key);
    return node ? node->text(0) : QString();
}

// Types into a box one character at a time: Latin ones as keys, Chinese ones as an input
// method commits them.
inline void type(QWidget* box, const QString& text) {
    typeText(box, text);
}

// Picks an entry of a drop-down list as a hand does: a click shows the list, which is
// scrolled to the entry, and a click on the entry chooses it.
inline void pick(QComboBox* box, const QString& text) {
    const int index = box->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    pickEntry(box, index);
}

// Chooses a column and an operator in mode 0 and types the value over what the box held:
// a click into it, Ctrl+A, and the keys (Backspace for no value).
inline void search(frmInfo* w, const QString& column, const QString& op, const QString& value) {
    pick(w->cboFind[0], u"客户详细资料"_s);
    pick(w->cboFind[1], column);
    pick(w->cboFind[2], op);
    QTest::mouseClick(w->txtFind, Qt::LeftButton);
    QTest::keyClick(w->txtFind, Qt::Key_A, Qt::ControlModifier);
    if (value.isEmpty()) {
        QTest::keyClick(w->txtFind, Qt::Key_Backspace);
    }
    type(w->txtFind, value);
}

inline QMenu* shownPopUp(const frmInfo* w) {
    for (QMenu* menu : w->mnuPopUp) {
        if (menu->isVisible()) {
            return menu;
        }
    }
    return nullptr;
}
