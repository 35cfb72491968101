#include "customers/frmEdit.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWindow>

#include "app/AppContext.h"
#include "app/MainWindowLink.h"
#include "app/OpenWindows.h"
#include "customers/CustomerFields.h"
#include "customers/DatePicker.h"
#include "db/Text.h"
#include "ui/FileChooser.h"
#include "ui/PictureFile.h"
#include "ui/Prompter.h"
#include "ui/Style.h"
#include "ui/Twips.h"
#include "ui/WindowFrame.h"

using namespace Qt::StringLiterals;
using namespace customers;

namespace {

constexpr int kBoxWidth = 1700;  // twips: one column's box
constexpr int kMultiLineHeight = 800;

const QString& familyName(Family f) {
    static const QMap<Family, QString> names = {{Family::TxtPersonal, u"lblTxtPersonal"_s},
                                                {Family::cboPersonal, u"lblCboPersonal"_s},
                                                {Family::txtDate, u"lblDate"_s},
                                                {Family::txtCorp, u"lblCorp"_s},
                                                {Family::Branch, u"lblManage"_s},
                                                {Family::Photo, u"lblPhoto"_s}};
    return names.find(f).value();
}

QString plainText(const QWidget* w) {
    if (const auto* line = qobject_cast<const QLineEdit*>(w)) {
        return line->text();
    }
    if (const auto* multi = qobject_cast<const QPlainTextEdit*>(w)) {
        return multi->toPlainText();
    }
    if (const auto* combo = qobject_cast<const QComboBox*>(w)) {
        return combo->currentText();
    }
    return {};
}

}  // namespace

frmEdit::frmEdit(app::AppContext& context, app::MainWindowLink* mainWindow)
    : QDialog(mainWindow ? mainWindow->ownerWindow() : nullptr),
      context_(context),
      mainWindow_(mainWindow),
      form_(context.session, context.services.prompter, mainWindow) {
    setObjectName(u"frmEdit"_s);
    ui::setDialogFrame(this, ui::FrameBox::Close);
    setWindowTitle(u"客户资料-编辑"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(ui::windowFont(u"宋体"_s, 9));
    form_.setDialogParent(this);
    form_.closeWindow = [this] { close(); };

    auto* layout = new QVBoxLayout(this);

    // 当前记录: the branch, the number and the name.
    fraCurrent = new QGroupBox(u"当前记录"_s, this);
    fraCurrent->setObjectName(u"fraEdit_2"_s);
    layOut(fraCurrent, Place::Current);
    layout->addWidget(fraCurrent);

    stbEdit = new QTabWidget(this);
    stbEdit->setObjectName(u"stbEdit"_s);
    for (const auto& [place, caption] :
         {std::pair{Place::Basic, u"基本档案"_s}, std::pair{Place::Stock, u"股民信息"_s}}) {
        auto* page = new QWidget;
        QGridLayout* grid = layOut(page, place);
        grid->setRowStretch(grid->rowCount(), 1);
        stbEdit->addTab(page, caption);
    }
    layout->addWidget(stbEdit);

    // The button row, at the bottom right: 添加, 保存, 删除, 取消, 关闭.
    const QStringList captions = {u"添加(&A)"_s, u"保存(&S)"_s, u"取消(&C)"_s, u"删除(&D)"_s, u"关闭(&C)"_s};
    for (int i = 0; i < captions.size(); ++i) {
        auto* button = new QPushButton(captions[i], this);
        button->setObjectName(u"cmdEdit_%1"_s.arg(i));
        button->setAutoDefault(false);
        button->setMinimumWidth(ui::twipsToPixels(1100));
        connect(button, &QPushButton::clicked, this, [this, i] { cmdEdit_Click(i); });
        cmdEdit.append(button);
    }
    cmdEdit[4]->setDefault(true);
    cmdEdit[2]->setEnabled(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (int i : {0, 1, 3, 2, 4}) {
        buttons->addWidget(cmdEdit[i]);
    }
    layout->addLayout(buttons);

    ui::applyWindowStyle(this);
    setFixedSize(sizeHint());
    if (const QScreen* screen = this->screen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
    app::registerWindow(context_.windows, this);

    form_.LoadBranchList();
    showForm();
}

frmEdit::~frmEdit() = default;

QWidget* frmEdit::makeBox(const Field& f, QWidget* parent) {
    QWidget* box = nullptr;
    switch (f.kind) {
        case Kind::Branch:
            cboManage = new QComboBox(parent);
            cboManage->setEditable(false);
            box = cboManage;
            break;
        case Kind::Text: {
            auto* line = new QLineEdit(parent);
            TxtPersonal.insert(f.index, line);
            box = line;
            break;
        }
        case Kind::MultiLine: {
            auto* multi = new QPlainTextEdit(parent);
            multi->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            multi->setTabChangesFocus(true);
            multi->setFixedHeight(ui::twipsToPixels(kMultiLineHeight));
            TxtPersonal.insert(f.index, multi);
            box = multi;
            break;
        }
        case Kind::FixedDrop:
        case Kind::Drop:
        case Kind::ExactDrop: {
            auto* combo = new QComboBox(parent);
            combo->setEditable(true);
            combo->setInsertPolicy(QComboBox::NoInsert);
            // The entries are suggestions: they show below the box while the user types and
            // never replace what was typed. Qt's own completer would complete inline, and a
            // case-blind one would also swap "abc" for an entry "ABC" when the box is left.
            auto* completer = new QCompleter(combo->model(), combo);
            completer->setCompletionMode(QCompleter::PopupCompletion);
            completer->setCaseSensitivity(Qt::CaseSensitive);
            combo->setCompleter(completer);
            // Seen after the completer's own watch on its list, which would take a click
            // outside the list for itself (closing the list) and leave the focus here.
            completer->popup()->installEventFilter(this);
            suggestionLists_.insert(completer->popup());
            if (f.kind == Kind::FixedDrop) {
                combo->addItems({u"男"_s, u"女"_s});
            } else {
                combo->installEventFilter(this);
            }
            combo->setEditText(QString());
            cboPersonal.insert(f.index, combo);
            box = combo;
            break;
        }
        case Kind::Date: {
            auto* line = new QLineEdit(parent);
            line->installEventFilter(this);
            // Only the calendar's button shows, inside the box at its right end.
            auto* picker = new DatePicker(line);
            picker->setObjectName(u"DTPDate_%1"_s.arg(f.index));
            picker->setAccessibleName(u"选择"_s + f.column);
            if (f.index == 0) {
                picker->setDateRange(QDate(1900, 1, 1), QDate(2100, 12, 31));
            }
            auto* inner = new QHBoxLayout(line);
            inner->setContentsMargins(0, 0, 1, 0);
            inner->addStretch();
            inner->addWidget(picker);
            line->setTextMargins(0, 0, picker->sizeHint().width(), 0);
            connect(picker, &DatePicker::dateChanged, line,
                    [line](const QDate& d) { line->setText(CustomerForm::calendarText(d)); });
            txtDate.insert(f.index, line);
            DTPDate.insert(f.index, picker);
            box = line;
            break;
        }
        case Kind::Number: {
            auto* line = new QLineEdit(parent);
            line->setMaxLength(3);
            line->installEventFilter(this);
            txtCorp.insert(f.index, line);
            box = line;
            break;
        }
        case Kind::Photo: {
            fraPhoto = new QGroupBox(u"一寸照片"_s, parent);
            fraPhoto->setObjectName(u"fraEdit_3"_s);
            auto* row = new QHBoxLayout(fraPhoto);
            // The picture shows at its own size from the top-left, clipped by this area.
            auto* clip = new QWidget(fraPhoto);
            clip->setFixedSize(ui::twipsToPixels(QSize(kPhotoWidth, kPhotoHeight)));
            imgPersonal = new QLabel(clip);
            imgPersonal->setObjectName(u"imgPersonal"_s);
            imgPersonal->setFrameStyle(QFrame::Box | QFrame::Plain);
            imgPersonal->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            row->addWidget(clip, 0, Qt::AlignTop);
            auto* side = new QVBoxLayout;
            for (const QString& caption : {u"添加照片"_s, u"清除照片"_s}) {
                auto* button = new QPushButton(caption, fraPhoto);
                button->setObjectName(u"cmdPersonal_%1"_s.arg(cmdPersonal.size()));
                button->setAutoDefault(false);
                side->addWidget(button);
                cmdPersonal.append(button);
            }
            side->addStretch();
            row->addLayout(side);
            connect(cmdPersonal[0], &QPushButton::clicked, this, &frmEdit::choosePhoto);
            connect(cmdPersonal[1], &QPushButton::clicked, this, [this] {
                form_.clearPhoto();
                showPhoto();
            });
            return fraPhoto;
        }
    }
    box->setObjectName(customers::objectName(f));
    if (f.kind != Kind::MultiLine) {
        box->setMinimumWidth(ui::twipsToPixels(kBoxWidth));
    }
    return box;
}

// The separating lines stand in rows of their own, above the rows the table names.
QGridLayout* frmEdit::layOut(QWidget* area, Place place) {
    auto* grid = new QGridLayout(area);
    const QList<int> separators = separatorsAbove(place);
    const auto gridRow = [&](int row) {
        int r = row;
        for (int s : separators) {
            r += s <= row ? 1 : 0;
        }
        return r;
    };
    for (int s : separators) {
        auto* line = new QFrame(area);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        grid->addWidget(line, gridRow(s) - 1, 0, 1, 6);
    }
    for (const Field& f : fields()) {
        if (f.place != place) {
            continue;
        }
        const int row = gridRow(f.row);
        const int col = 2 * (f.col - 1);
        QWidget* box = makeBox(f, area);
        if (f.kind == Kind::Photo) {
            grid->addWidget(box, row, col, f.rowSpan, 2);
            continue;
        }
        auto* label = new QLabel(f.column, area);
        label->setObjectName(familyName(f.family) +
                             (f.family == Family::Branch ? QString() : u"_%1"_s.arg(f.index)));
        label->setBuddy(box);
        labels.insert(f.column, label);
        grid->addWidget(label, row, col,
                        Qt::AlignRight | (f.kind == Kind::MultiLine ? Qt::AlignTop : Qt::AlignVCenter));
        grid->addWidget(box, row, col + 1, 1, 2 * f.span - 1);
    }
    return grid;
}

QWidget* frmEdit::box(const QString& column) const {
    const Field* f = fieldOf(column);
    return f ? findChild<QWidget*>(customers::objectName(*f)) : nullptr;
}

QString frmEdit::boxText(const QString& column) const {
    return plainText(box(column));
}

void frmEdit::setBoxText(const Field& f, const QString& text) {
    QWidget* w = box(f.column);
    if (auto* line = qobject_cast<QLineEdit*>(w)) {
        line->setText(text);
    } else if (auto* multi = qobject_cast<QPlainTextEdit*>(w)) {
        if (multi->toPlainText() != text) {
            multi->setPlainText(text);
        }
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        combo->setEditText(text);
    }
}

// ---- Between the boxes and the record -------------------------------------------------

void frmEdit::readBoxes() {
    for (const Field& f : fields()) {
        if (f.kind != Kind::Branch && f.kind != Kind::Photo) {
            form_.setText(f.column, boxText(f.column));
        }
    }
    form_.setBranchIndex(cboManage->currentIndex());
}

void frmEdit::showForm() {
    if (cboManage->count() != form_.branchNames().size()) {
        cboManage->clear();
        cboManage->addItems(form_.branchNames());
    }
    cboManage->setCurrentIndex(form_.branchIndex());
    for (const Field& f : fields()) {
        if (f.kind != Kind::Branch && f.kind != Kind::Photo) {
            setBoxText(f, form_.text(f.column));
        }
    }
    showPhoto();
    cmdEdit[0]->setEnabled(form_.actions.add);
    cmdEdit[1]->setEnabled(form_.actions.save);
    cmdEdit[2]->setEnabled(form_.actions.cancel);
    cmdEdit[3]->setEnabled(form_.actions.del);
    if (!form_.focus.isEmpty()) {
        if (auto* w = findChild<QWidget*>(form_.focus)) {
            w->setFocus();
        }
        form_.focus.clear();
    }
}

void frmEdit::showPhoto() {
    const QImage& photo = form_.photo();
    if (photo.isNull()) {
        imgPersonal->clear();
        imgPersonal->resize(ui::twipsToPixels(QSize(kPhotoWidth, kPhotoHeight)));
    } else {
        imgPersonal->setPixmap(QPixmap::fromImage(photo));
        imgPersonal->resize(photo.size() + QSize(2, 2) * imgPersonal->frameWidth());
    }
}

void frmEdit::cmdEdit_Click(int index) {
    // A command by its key leaves the focus where it was: the box there gets the check it
    // would get on being left, as a click on the button would have made it.
    checkBox(focusWidget());
    readBoxes();
    form_.cmdEdit_Click(index);
    if (index != 4) {
        showForm();
    }
}

bool frmEdit::subLoad() {
    readBoxes();
    const bool read = form_.subLoad();
    showForm();
    // The client opened, the caret is in the first box that takes typing (the branch list
    // before it would take keys as a choice of branch, and shows no caret).
    for (QWidget* w = cboManage->nextInFocusChain(); w && w != cboManage; w = w->nextInFocusChain()) {
        if (qobject_cast<QLineEdit*>(w) && w->isVisibleTo(this) && w->isEnabled() && w->window() == this) {
            w->setFocus(Qt::OtherFocusReason);
            break;
        }
    }
    return read;
}

void frmEdit::choosePhoto() {
    const QString path =
        context_.services.fileChooser.openFile(this, u"选择客户照片"_s, ui::pictureFilters());
    if (!path.isEmpty() && form_.choosePhoto(path)) {
        showPhoto();
    }
}

// A drop-down entered gets the lookup table's entries again, keeping what was typed.
void frmEdit::refill(int index) {
    QComboBox* combo = cboPersonal.value(index);
    const QString typed = combo->currentText();
    const QString kept = db::trimBlanks(typed).isEmpty() ? QString() : typed;
    combo->clear();
    combo->setEditText(kept);
    const Field* f = fieldOf(Family::cboPersonal, index);
    combo->addItems(form_.LookupValues(labels.value(f->column)->text()));
    // The list opens on the entry the box holds, or on none.
    combo->setCurrentIndex(combo->findText(kept, Qt::MatchFixedString | Qt::MatchCaseSensitive));
    combo->setEditText(kept);
}

// A date or number box left with what is not one is emptied.
void frmEdit::checkBox(QWidget* w) {
    auto* line = qobject_cast<QLineEdit*>(w);
    if (!line) {
        return;
    }
    const bool date = txtDate.key(line, -1) >= 0;
    const bool number = txtCorp.key(line, -1) >= 0;
    if ((date && !CustomerForm::isDateText(line->text())) ||
        (number && !CustomerForm::isNumberText(line->text()))) {
        line->clear();
    }
}

// A click outside a drop-down's open suggestions, which Qt hands to the list while it is
// open, closes the list and goes on to the control under the pointer, as if the list had not
// been there: that control takes the focus and the press, and the release that follows. The
// box keeps what was typed.
bool frmEdit::clickPastSuggestions(QWidget* list, QMouseEvent* event) {
    const QPoint global = event->globalPosition().toPoint();
    if (list->rect().contains(list->mapFromGlobal(global))) {
        return false;
    }
    list->hide();
    QWidget* target = QApplication::widgetAt(global);
    if (!target || target->window() != this || !target->isEnabled()) {
        return true;
    }
    if (target->focusPolicy() & Qt::ClickFocus) {
        target->setFocus(Qt::MouseFocusReason);
    }
    // Through the window, which makes the target the receiver of the release as well.
    QWindow* window = windowHandle();
    const QPointF local = window->mapFromGlobal(event->globalPosition());
    QMouseEvent press(QEvent::MouseButtonPress, local, local, event->globalPosition(), event->button(),
                      event->buttons(), event->modifiers(), event->pointingDevice());
    QCoreApplication::sendEvent(window, &press);
    return true;
}

bool frmEdit::eventFilter(QObject* watched, QEvent* event) {
    if (suggestionLists_.contains(watched)) {
        return event->type() == QEvent::MouseButtonPress
                   ? clickPastSuggestions(static_cast<QWidget*>(watched), static_cast<QMouseEvent*>(event))
                   : QDialog::eventFilter(watched, event);
    }
    const bool in = event->type() == QEvent::FocusIn;
    // The focus going to the box's own list, its suggestions or its calendar, and coming
    // back, is not the user leaving or entering the box: a refill then would clear the
    // entries while the choice is applied.
    if ((!in && event->type() != QEvent::FocusOut) ||
        static_cast<QFocusEvent*>(event)->reason() == Qt::PopupFocusReason) {
        return QDialog::eventFilter(watched, event);
    }
    if (!in) {
        checkBox(qobject_cast<QWidget*>(watched));
    } else if (const int index = cboPersonal.key(qobject_cast<QComboBox*>(watched), 0); index != 0) {
        refill(index);
    }
    return QDialog::eventFilter(watched, event);
}

void frmEdit::keyPressEvent(QKeyEvent* event) {
    // Esc does not close the editor: what was typed is not thrown away by a stray key.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void frmEdit::closeEvent(QCloseEvent* event) {
    if (ui::hasOpenBox(this)) {
        event->ignore();  // the box is answered first; the window must not go away under it
        return;
    }
    QDialog::closeEvent(event);
    if (event->isAccepted()) {
        context_.windows.remove(this);
        if (mainWindow_) {
            mainWindow_->setMainWindowEnabled(true);
        }
    }
}
