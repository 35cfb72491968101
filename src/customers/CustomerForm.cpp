#include "customers/CustomerForm.h"

#include <QImageReader>
#include <QRegularExpression>
#include <QSqlQuery>
#include <utility>

#include "app/CountTexts.h"
#include "app/MainWindowLink.h"
#include "app/SessionState.h"
#include "customers/CustomerFields.h"
#include "customers/IdNumber.h"
#include "db/Connection.h"
#include "db/Dates.h"
#include "db/Pinyin.h"
#include "db/Text.h"
#include "ui/ErrorBox.h"
#include "ui/PictureFile.h"
#include "ui/Prompter.h"
#include "ui/Style.h"
#include "ui/Twips.h"

using namespace Qt::StringLiterals;
using ui::Prompter;

namespace customers {

namespace {

const QString kClients = u"客户详细资料"_s;
const QString kClientView = u"v客户详细资料"_s;
const QString kNumber = u"客户编号"_s;
const QString kBranch = u"隶属营业厅"_s;
const QString kPhoto = u"照片路径"_s;
const QString kIdNumber = u"身份证号"_s;
const QString kBirthDate = u"出生日期"_s;
const QString kSex = u"性别"_s;

// A stored value as its box shows it: null is empty, a date its year-month-day (and its
// time of day when it carries one).
QString boxText(const QVariant& value) {
    if (value.isNull()) {
        return {};
    }
    if (value.typeId() == QMetaType::QDate) {
        return db::isoDate(value.toDate());
    }
    if (value.typeId() == QMetaType::QDateTime) {
        return db::storedDateTime(value.toDateTime());  // with the time of day it carries
    }
    return value.toString();
}

// A text written even when empty: an empty text, never null.
QVariant written(const QString& text) {
    return text.isNull() ? u""_s : text;
}

// The day of a date box's text, which may carry a time of day; invalid when it is no date.
QDate dayOf(const QString& text) {
    const QDate day = db::parseUserDate(text);
    return day.isValid() ? day : db::parseUserDateTime(text).date();
}

}  // namespace

CustomerForm::CustomerForm(app::SessionState& session, ui::Prompter& prompter,
                           app::MainWindowLink* mainWindow)
    : session_(session), prompter_(prompter), mainWindow_(mainWindow), rs_(session.sharedConnection()) {}

CustomerForm::~CustomerForm() = default;

QString CustomerForm::text(const QString& column) const {
    return texts_.value(column);
}

void CustomerForm::setText(const QString& column, const QString& text) {
    texts_.insert(column, text);
}

void CustomerForm::setBranchIndex(int index) {
    branchIndex_ = index >= 0 && index < branchNames_.size() ? index : -1;
}

QString CustomerForm::branchText() const {
    return branchIndex_ >= 0 ? branchNames_.at(branchIndex_) : QString();
}

// ---- Opening, loading, emptying ---------------------------------------------------------

void CustomerForm::LoadBranchList() {
    if (mainWindow_) {
        mainWindow_->setMainWindowEnabled(false);
    }
    // The tree lists the branches in the same order after its company node, so entry i of
    // the list is the tree's node i + 2.
    branchNames_.clear();
    branchIds_.clear();
    branchIndex_ = -1;
    rs_.close();
    lockedOnOpening_ = {};
    if (db::DbError e = rs_.open({u"隶属营业厅"_s, {u"id"_s, kBranch}, {}, {u"层次"_s, u"id"_s}})) {
        const int cause = e.code & 0xFF;
        if (cause == db::kSqliteBusy || cause == db::kSqliteLocked) {
            lockedOnOpening_ = e;
        }
    } else {
        for (; !rs_.isEOF(); rs_.moveNext()) {
            branchNames_.append(rs_.text(kBranch));
            branchIds_.append(rs_.value(u"id"_s).toLongLong());
        }
    }
    rs_.close();
    if (!session_.CurrentBranchName.isEmpty()) {
        setBranchIndex(int(branchNames_.indexOf(session_.CurrentBranchName)));
    }
}

void CustomerForm::subClear() {
    for (const Field& f : fields()) {
        if (f.family != Family::Branch && f.family != Family::Photo) {
            texts_.insert(f.column, QString());
        }
    }
    clearPhoto();
}

bool CustomerForm::subLoad() {
    rs_.close();
    // Right after a locked opening the client would only be waited for again, in vain.
    db::DbError failed = std::exchange(lockedOnOpening_, {});
    // The row's version first: were the client saved by another user in between, the boxes
    // would be newer than the version, and a save would be refused rather than overwrite.
    loaded_ = {};
    if (!failed) {
        failed = rs_.open(
            {kClients, {kNumber}, {db::Condition::trimmedEquals(kNumber, session_.CurrentCustomerId)}, {}});
        loaded_ = {rs_.rowKey(), rs_.rowVersion()};
        rs_.close();
    }
    if (!failed) {
        failed = rs_.open(
            {kClientView, {}, {db::Condition::trimmedEquals(kNumber, session_.CurrentCustomerId)}, {}});
    }
    const bool found = !failed && !rs_.isEOF();
    actions.add = true;
    actions.save = found;
    actions.del = found;
    if (!found) {
        rs_.close();
        if (failed) {
            runError(failed);
        }
        return !failed;
    }
    // Box by box in the order of the table; a box that cannot be filled ends the loading,
    // the rest keep what they held.
    for (const Field* f : loadOrder()) {
        const int index = rs_.fieldIndex(f->column);
        if (f->kind == Kind::Branch) {
            const QString name = boxText(rs_.value(kBranch));
            if (const int entry = int(branchNames_.indexOf(name)); entry >= 0) {
                branchIndex_ = entry;
            }
            LoadedBranchName = name;
        } else if (f->kind == Kind::Photo) {
            clearPhoto();
            photoPath_ = db::trimBlanks(boxText(rs_.value(kPhoto)));
            if (!photoPath_.isEmpty() && !loadPicture(photoPath_).isEmpty()) {
                break;
            }
        } else if (index < 0) {
            break;
        } else {
            texts_.insert(f->column, boxText(rs_.value(index)));
        }
    }
    rs_.close();
    return true;
}

// ---- The actions ------------------------------------------------------------------------

void CustomerForm::cmdEdit_Click(int index) {
    lockedOnOpening_ = {};  // it stands for the opening only
    switch (index) {
        case 0:
            add();
            break;
        case 1:
            save();
            break;
        case 2:
            cancel();
            break;
        case 3:
            remove();
            break;
        case 4:
            if (closeWindow) {
                closeWindow();
            }
            break;
        default:
            break;
    }
}

void CustomerForm::add() {
    AddingCustomer = true;
    subClear();  // the branch list keeps its entry: a new client starts in the branch chosen before
    actions.save = true;
    actions.cancel = true;
    actions.add = false;
    actions.del = false;
    focus = u"cmdEdit_1"_s;
}

bool CustomerForm::refuse(const QString& message, const QString& focusOn) {
    prompter_.ask(dialogParent_, message, Prompter::Buttons::Ok, Prompter::Icon::Error,
                  ui::applicationTitle());
    focus = focusOn;
    return false;
}

void CustomerForm::runError(const db::DbError& error) {
    ui::showRunError(prompter_, dialogParent_, error.code, error.description, error.detail);
}

void CustomerForm::information(const QString& message) {
    prompter_.ask(dialogParent_, message, Prompter::Buttons::Ok, Prompter::Icon::Information,
                  ui::applicationTitle());
}

void CustomerForm::save() {
    const QString number = db::trimBlanks(text(kNumber));
    if (db::trimBlanks(branchText()).isEmpty()) {
        refuse(u"隶属营业厅不能为空,请重新输入!"_s, u"cboManage"_s);
        return;
    }
    if (number.isEmpty()) {
        refuse(u"客户编号不能为空,请重新输入!"_s, u"TxtPersonal_21"_s);
        return;
    }
    if (db::trimBlanks(text(u"姓名"_s)).isEmpty()) {
        refuse(u"客户姓名不能为空,请重新输入!"_s, u"TxtPersonal_18"_s);
        return;
    }

    // Numbers are compared without their blanks, so " 001" cannot stand beside "001".
    rs_.close();
    if (db::DbError e = rs_.open({kClients, {}, {db::Condition::trimmedEquals(kNumber, number)}, {}})) {
        runError(e);
        return;
    }
    // Cut to the column, a longer number could become another client's.
    if (const int size = rs_.definedSize(kNumber); size >= 0 && db::characterCount(number) > size) {
        rs_.close();
        refuse(u"客户编号不能超过%1个字符,请重新输入!"_s.arg(size), u"TxtPersonal_21"_s);
        return;
    }
    const bool taken = !rs_.isEOF() && (AddingCustomer || number != session_.CurrentCustomerId);
    if (taken) {
        rs_.close();
        texts_.insert(kNumber, session_.CurrentCustomerId);
        refuse(u"此客户编号已在存在,请输入新的编号!"_s, u"TxtPersonal_21"_s);
        return;
    }
    if (AddingCustomer) {
        rs_.addNew();
    } else if (number != session_.CurrentCustomerId) {
        // Renumbered: the row to write is the one of the client's own number. Under the same
        // number the look-up above has found it already.
        rs_.close();
        if (db::DbError e = rs_.open(
                {kClients, {}, {db::Condition::trimmedEquals(kNumber, session_.CurrentCustomerId)}, {}})) {
            runError(e);
            return;
        }
    }
    // The client read into the boxes may have been deleted by another program since, or
    // changed by another user.
    if (!AddingCustomer && (rs_.isEOF() || rs_.rowKey() != loaded_.key)) {
        rs_.close();
        runError(db::rowGone(u"保存"_s));
        return;
    }
    if (!AddingCustomer && rs_.rowVersion() != loaded_.version) {
        rs_.close();
        information(db::rowChanged(u"客户资料"_s).description);
        return;
    }
    if (!confirmIdNumber(AddingCustomer ? QString() : rs_.text(kIdNumber))) {
        rs_.close();
        return;
    }
    // One statement writes the whole row, or nothing when a value is refused.
    if (db::DbError e = writeRow(rs_)) {
        rs_.cancelUpdate();
        rs_.close();
        if (e.code == db::kRowChanged) {
            information(db::rowChanged(u"客户资料"_s).description);
        } else if (AddingCustomer && db::isDuplicate(e)) {
            // Another user has just added a client of this number.
            refuse(u"此客户编号已在存在,请输入新的编号!"_s, u"TxtPersonal_21"_s);
        } else {
            runError(e);
        }
        return;
    }
    loaded_ = {rs_.rowKey(), rs_.rowVersion()};
    rs_.close();

    session_.CurrentCustomerId = number;
    qint64 count = 0;
    if (db::DbError e = countOfBranch(&count)) {
        runError(e);
        return;
    }
    if (AddingCustomer || db::trimBlanks(branchText()) != LoadedBranchName) {
        showBranchCount(count);
    }
    if (AddingCustomer) {
        ++session_.CustomerCount;
        showCustomerCount();
        AddingCustomer = false;
    }
    actions.add = true;
    actions.del = true;
    actions.cancel = false;
    if (mainWindow_) {
        mainWindow_->ManageLoad(0);
    }
    information(u"保存成功!"_s);
}

// The questions a typed 身份证号 raises before a save: a number that is wrong, the 18-digit
// form of an old one, a birth date or sex that the number contradicts, another client of the
// same number. False when the user chose not to save; the boxes then stay as they were. Once
// every question is answered for the save, the boxes take what the number gives: the 18-digit
// form when it was accepted, an empty 出生日期 or 性别 from the number. 年龄 is typed apart
// from 出生日期 (nothing here computes it from the date), so the number leaves it alone.
// stored is the number the client's row holds (empty for a new client): only a number other
// than that is looked for among the other clients, a look-up that reads them all.
bool CustomerForm::confirmIdNumber(const QString& stored) {
    const QString typed = text(kIdNumber);
    const QString saveAnyway = u"。\r\n仍要保存吗?"_s;
    const QDate today = QDate::currentDate();
    const IdNumberCheck id = checkIdNumber(typed, today);
    const auto yes = [this](const QString& question, Prompter::Icon icon) {
        return prompter_.ask(dialogParent_, question, Prompter::Buttons::YesNo, icon,
                             ui::applicationTitle()) == Prompter::Answer::Yes;
    };
    const auto declined = [&](const QString& question, const QString& focusOn) {
        if (yes(question, Prompter::Icon::Exclamation)) {
            return false;
        }
        focus = focusOn;
        return true;
    };
    if (!id.problem.isEmpty() &&
        declined(id.problem + u"。\r\n仍要按输入的号码保存吗?"_s, u"TxtPersonal_0"_s)) {
        return false;
    }
    QHash<QString, QString> given;  // box texts the number gives
    if (!id.eighteen.isEmpty() &&
        yes(u"身份证号为15位旧号码，是否改为18位号码 %1?"_s.arg(id.eighteen), Prompter::Icon::Information)) {
        given.insert(kIdNumber, id.eighteen);
    }
    if (id.valid) {
        QStringList contradicted;
        QString focusOn;
        const QString birth = db::trimBlanks(text(kBirthDate));
        if (birth.isEmpty()) {
            given.insert(kBirthDate, calendarText(id.birthDate));
        } else if (const QDate day = dayOf(birth); day.isValid() && day != id.birthDate) {
            contradicted.append(
                u"身份证号的出生日期 %1 与所填的 %2 不符"_s.arg(calendarText(id.birthDate), birth));
            focusOn = u"txtDate_0"_s;
        }
        const QString sex = db::trimBlanks(text(kSex));
        if (sex.isEmpty()) {
            given.insert(kSex, id.sex);
        } else if (sex != id.sex) {
            contradicted.append(u"身份证号的性别 %1 与所填的 %2 不符"_s.arg(id.sex, sex));
            if (focusOn.isEmpty()) {
                focusOn = u"cboPersonal_0"_s;
            }
        }
        if (!contradicted.isEmpty() && declined(contradicted.join(u"，"_s) + saveAnyway, focusOn)) {
            return false;
        }
    }
    const QStringList forms = idNumberForms(typed, today);
    if (!forms.isEmpty() && forms.first() != db::trimBlanks(stored).toUpper()) {
        QString other;
        if (db::DbError e = otherWithIdNumber(forms, &other)) {
            runError(e);
            return false;
        }
        if (!other.isEmpty() &&
            declined(u"身份证号与客户 %1 相同"_s.arg(other) + saveAnyway, u"TxtPersonal_0"_s)) {
            return false;
        }
    }
    for (auto it = given.cbegin(); it != given.cend(); ++it) {
        texts_.insert(it.key(), it.value());
    }
    return true;
}

// The first client by number, besides the one shown, whose 身份证号 is one of forms (upper-cased,
// as the comparison is), as "number name"; empty when there is none.
db::DbError CustomerForm::otherWithIdNumber(const QStringList& forms, QString* other) {
    QString sql =
        u"SELECT trim(\"客户编号\", ' \u3000'), \"姓名\" FROM \"客户详细资料\" "
        u"WHERE upper(trim(\"身份证号\", ' \u3000')) IN (%1)"_s.arg(
            QStringList(forms.size(), u"?"_s).join(u", "_s));
    QVariantList binds(forms.cbegin(), forms.cend());
    if (!AddingCustomer) {
        sql += u" AND trim(\"客户编号\", ' \u3000') <> ?"_s;
        binds.append(session_.CurrentCustomerId);
    }
    QSqlQuery q(session_.sharedConnection().database());
    q.setForwardOnly(true);
    if (db::DbError e = db::run(q, sql + u" ORDER BY 1 LIMIT 1"_s, binds)) {
        return e;
    }
    if (q.next()) {
        *other = u"%1 %2"_s.arg(q.value(0).toString(), db::trimBlanks(q.value(1).toString()));
    }
    return {};
}

db::DbError CustomerForm::writeRow(db::Recordset& rs) {
    using Fit = db::Recordset::Fit;
    for (const Field* f : saveOrder()) {
        QVariant value;
        Fit fit = Fit::CutToSize;
        QString typed = text(f->column);
        if (f->column == kNumber && db::cutToSize(typed, rs.definedSize(kNumber)) != typed) {
            typed = db::trimBlanks(typed);  // its blanks go rather than a part of the number
        }
        const bool blank = db::trimBlanks(typed).isEmpty();
        switch (f->kind) {
            case Kind::Branch:
                value = branchIds_.value(branchIndex_);
                break;
            case Kind::Text:
            case Kind::MultiLine:
            case Kind::FixedDrop:
            case Kind::Drop:
            case Kind::Date:
                value = blank ? QVariant() : QVariant(typed);
                break;
            case Kind::ExactDrop:
                value = written(typed);
                fit = Fit::Whole;
                break;
            case Kind::Number:
                value = blank ? QVariant() : QVariant(db::trimBlanks(typed));
                break;
            case Kind::Photo:
                value = written(photoPath_);
                break;
        }
        if (db::DbError e = rs.setValue(f->column, value, fit)) {
            return e;
        }
    }
    if (db::DbError e = db::pinyin::setReadings(rs)) {
        return e;
    }
    return rs.update();
}

db::DbError CustomerForm::countOfBranch(qint64* count) {
    QSqlQuery q(session_.sharedConnection().database());
    q.setForwardOnly(true);
    if (db::DbError e = db::run(q, u"SELECT count(*) FROM \"v客户详细资料\" WHERE \"隶属营业厅\" = ?"_s,
                                {branchText()})) {
        return e;
    }
    *count = q.next() ? q.value(0).toLongLong() : 0;
    return {};
}

void CustomerForm::showBranchCount(qint64 count) {
    if (mainWindow_ && branchIndex_ >= 0) {
        mainWindow_->setTreeNodeText(branchIndex_ + 2, app::countedNodeText(branchText(), count));
    }
}

void CustomerForm::showCustomerCount() {
    if (mainWindow_) {
        mainWindow_->setStatusPanel(3, app::customerTotalText(session_.CustomerCount));
    }
}

void CustomerForm::cancel() {
    subClear();
    subLoad();
    if (AddingCustomer) {
        AddingCustomer = false;
        actions.add = true;
        focus = u"cmdEdit_0"_s;
    }
    actions.cancel = false;
}

void CustomerForm::remove() {
    if (prompter_.ask(dialogParent_, u"确认要删除吗?"_s, Prompter::Buttons::YesNo,
                      Prompter::Icon::Information, ui::applicationTitle()) != Prompter::Answer::Yes) {
        return;
    }
    rs_.close();
    if (db::DbError e = rs_.open({kClients,
                                  {kNumber, kBranch},
                                  {db::Condition::trimmedEquals(kNumber, session_.CurrentCustomerId)},
                                  {}})) {
        runError(e);
        return;
    }
    if (rs_.isEOF()) {
        rs_.close();
        information(u"发生错误,在数据库中未找该编号的客户!"_s);
        return;
    }
    if (const int entry = int(branchIds_.indexOf(rs_.value(kBranch).toLongLong())); entry >= 0) {
        branchIndex_ = entry;
    }
    if (db::DbError e = rs_.deleteCurrent()) {
        rs_.close();
        if (e.code == db::kSqliteNotFound) {
            information(u"发生错误,在数据库中未找该编号的客户!"_s);  // gone since it was found
        } else {
            runError(e);
        }
        return;
    }
    actions.add = true;
    actions.save = false;
    actions.del = false;
    rs_.close();
    loaded_ = {};

    qint64 count = 0;
    const db::DbError counted = countOfBranch(&count);
    subClear();
    if (!counted) {
        showBranchCount(count);
    }
    --session_.CustomerCount;
    showCustomerCount();
    if (mainWindow_) {
        mainWindow_->ManageLoad(0);
    }
    session_.CurrentCustomerId.clear();
    if (counted) {
        runError(counted);
        return;
    }
    information(u"删除成功!"_s);
}

// ---- Lookup lists, photo, box checks ----------------------------------------------------

QStringList CustomerForm::LookupValues(const QString& caption) {
    const QString table = db::trimBlanks(caption);
    QStringList items;
    rs_.close();
    db::DbError error = rs_.open({table, {}, {}, {}});
    const int column = error ? -1 : rs_.fieldIndex(table);
    if (!error && column < 0) {
        error = {1, u"找不到列：%1"_s.arg(table)};
    }
    if (!error) {
        for (; !rs_.isEOF(); rs_.moveNext()) {
            const QVariant v = rs_.value(column);
            if (!v.isNull()) {  // an entry without a value offers nothing
                items.append(v.toString());
            }
        }
    }
    rs_.close();
    if (error) {
        runError(error);
    }
    return items;
}

// Shows the picture of a file. Otherwise the picture stays as it was, and the answer says
// why the file cannot be shown.
QString CustomerForm::loadPicture(const QString& path) {
    QImageReader reader(path);
    const QSize size = reader.size();
    // Only the part the box shows is read: a photo of many megapixels then takes no more
    // memory than the box, where the format can read a part (JPEG can).
    if (size.isValid()) {
        const QSize area = ui::twipsToPixels(QSize(kPhotoWidth, kPhotoHeight));
        reader.setClipRect(QRect(QPoint(0, 0), size.boundedTo(area)));
    }
    QImage image = reader.read();
    if (!image.isNull()) {
        photo_ = std::move(image);
        return {};
    }
    return ui::pictureFailure(reader.error(), path, size, u"照片"_s);
}

// The defined size of a column of the client table. The record set learns it on opening;
// over at most the one client shown, that costs next to nothing.
db::DbError CustomerForm::clientColumnSize(const QString& column, int* size) {
    rs_.close();
    const db::DbError e = rs_.open(
        {kClients, {column}, {db::Condition::trimmedEquals(kNumber, session_.CurrentCustomerId)}, {}});
    *size = e ? -1 : rs_.definedSize(column);
    rs_.close();
    return e;
}

bool CustomerForm::choosePhoto(const QString& path) {
    // 照片路径 holds the path, not the picture: a path cut to fit would lose the photo.
    int size = -1;
    if (db::DbError e = clientColumnSize(kPhoto, &size)) {
        runError(e);
        return false;
    }
    QString why;
    if (size >= 0 && db::characterCount(path) > size) {
        why = u"照片文件的路径超过%1个字符,无法保存,请把照片放到路径较短的文件夹中"_s.arg(size);
    } else {
        why = loadPicture(path);
    }
    if (!why.isEmpty()) {
        prompter_.ask(dialogParent_, why + u":\n"_s + path, Prompter::Buttons::Ok,
                      Prompter::Icon::Exclamation, ui::applicationTitle());
        return false;
    }
    photoPath_ = path;
    return true;
}

void CustomerForm::clearPhoto() {
    photoPath_.clear();
    photo_ = QImage();
}

bool CustomerForm::isDateText(const QString& text) {
    return db::parseUserDate(text).isValid() || db::parseUserDateTime(text).isValid();
}

bool CustomerForm::isNumberText(const QString& text) {
    static const QRegularExpression digits(u"^[0-9]{1,3}$"_s);
    return digits.match(db::trimBlanks(text)).hasMatch();
}

QString CustomerForm::calendarText(const QDate& date) {
    return u"%1-%2-%3"_s.arg(date.year()).arg(date.month()).arg(date.day());
}

}  // namespace customers
