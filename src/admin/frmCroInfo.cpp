#include "admin/frmCroInfo.h"

#include <QGroupBox>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>

#include "app/MainWindowLink.h"
#include "db/Recordset.h"
#include "db/Text.h"
#include "ui/FileChooser.h"
#include "ui/ImageLists.h"
#include "ui/PictureFile.h"
#include "ui/Prompter.h"
#include "ui/Twips.h"

using namespace Qt::StringLiterals;

namespace {

// The client area of the window, in twips.
constexpr int kWidthTwips = 6840;
constexpr int kHeightTwips = 5160;
constexpr int kButtonWidth = 1200;
constexpr int kButtonHeight = 400;
constexpr int kLogoSide = 1500;

const QString kTable = u"公司信息"_s;
const QString kLogo = u"商标"_s;
const QString kCompany = u"公司"_s;

}  // namespace

frmCroInfo::frmCroInfo(app::AppContext& context, app::MainWindowLink* mainWindow)
    : FeatureDialog(context, mainWindow, u"frmCroInfo"_s, u"设置"_s) {
    stbBottom = ui::placeTwips(new QTabWidget(this), 120, 120, kWidthTwips - 240, 4380);
    stbBottom->setObjectName(u"stbBottom"_s);
    auto* page = new QWidget;
    page->setObjectName(u"stbBottomPage"_s);
    stbBottom->addTab(page, u" 公司信息"_s);

    // Each box's column is the one its label names.
    const QStringList columns = {u"公司名称"_s, u"法人代表"_s, u"电话"_s, u"传真"_s,
                                 u"邮编"_s,     u"地址"_s,     u"网址"_s};
    for (int i = 0; i < columns.size(); ++i) {
        auto* label = ui::placeTwips(new QLabel(columns.at(i), page), 180, 210 + i * 510, 900, 300);
        label->setObjectName(u"lblinfo_%1"_s.arg(i));
        auto* box = ui::placeTwips(new QLineEdit(page), 1080, 180 + i * 510, 2520, 330);
        box->setObjectName(u"txtInfo_%1"_s.arg(i));
        label->setBuddy(box);
        lblinfo.append(label);
        txtInfo.append(box);
    }

    fraLogo = ui::placeTwips(new QGroupBox(kLogo, page), 3780, 90, 2640, 3720);
    fraLogo->setObjectName(u"fraLogo"_s);
    imgBasic = ui::placeTwips(new QLabel(fraLogo), (2640 - kLogoSide) / 2, 300, kLogoSide, kLogoSide);
    imgBasic->setObjectName(u"imgBasic"_s);
    imgBasic->setFrameShape(QFrame::Box);
    imgBasic->setScaledContents(true);
    auto* advice = ui::placeTwips(
        new QLabel(u"\u3000\u3000公司商标图片请处理成正方形,否则图片会被强制拉伸成为方形!"_s, fraLogo), 120,
        1920, 2400, 900);
    advice->setObjectName(u"lblinfo_7"_s);
    advice->setWordWrap(true);
    advice->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblinfo.append(advice);
    const QStringList logoCaptions = {u"添加..."_s, u"清除"_s};
    for (int i = 0; i < logoCaptions.size(); ++i) {
        auto* button = ui::placeTwips(new QPushButton(logoCaptions.at(i), fraLogo), 180 + i * 1200, 2940,
                                      1080, kButtonHeight);
        button->setObjectName(u"cmdInfo_%1"_s.arg(i));
        connect(button, &QPushButton::clicked, this, [this, i] { cmdInfo_Click(i); });
        cmdInfo.append(button);
    }

    const QStringList captions = {u"确定(&O)"_s, u"关闭(&C)"_s};
    for (int i = 0; i < captions.size(); ++i) {
        auto* button =
            ui::placeTwips(new QPushButton(captions.at(i), this),
                           kWidthTwips - (2 - i) * (kButtonWidth + 120), 4620, kButtonWidth, kButtonHeight);
        button->setObjectName(u"cmdEdit_%1"_s.arg(i));
        connect(button, &QPushButton::clicked, this, [this, i] { cmdEdit_Click(i); });
        cmdEdit.append(button);
    }
    // 关闭 is the default and the cancel button: Enter and Esc close the dialog.
    cmdEdit[1]->setDefault(true);

    setFixedSizeTwips(kWidthTwips, kHeightTwips);
    Load();
}

frmCroInfo::~frmCroInfo() = default;

void frmCroInfo::Load() {
    beginOpen();
    stbBottom->setTabIcon(0, ui::iltPic::icon(9));

    // A table that cannot be read, or has no row, opens the dialog empty; the record set
    // stays open for the save.
    db::Recordset& rs = context_.session.workRecordset();
    rs.close();
    if (rs.open({kTable, {}, {}, {}}) || rs.isEOF()) {
        return;
    }
    showStored();
    // A logo whose file cannot be read shows nothing; its path is kept as stored.
    LogoPath = rs.text(kLogo);
    if (!LogoPath.isEmpty()) {
        showLogo(readLogo(LogoPath));
    }
}

// The boxes show the current row, each from its start.
void frmCroInfo::showStored() {
    const db::Recordset& rs = context_.session.workRecordset();
    for (int i = 0; i < txtInfo.size(); ++i) {
        txtInfo[i]->setText(rs.text(lblinfo[i]->text()));
        txtInfo[i]->setCursorPosition(0);
    }
}

void frmCroInfo::cmdInfo_Click(int index) {
    if (index == 0) {
        ChooseLogo();
    } else if (index == 1) {
        ClearLogo();
    }
}

void frmCroInfo::cmdEdit_Click(int index) {
    if (index == 0) {
        Save();
    } else if (index == 1) {
        close();
    }
}

void frmCroInfo::ChooseLogo() {
    const QString path =
        context_.services.fileChooser.openFile(this, u"选择公司商标图片"_s, ui::pictureFilters());
    if (path.isEmpty()) {
        return;
    }
    // 商标 holds the path, not the picture: a path cut to fit would lose the logo. A file that
    // cannot be shown is refused too, so that the path saved is always that of the picture shown.
    const int size = context_.session.workRecordset().definedSize(kLogo);
    QString why;
    QImage picture;
    if (size >= 0 && db::characterCount(path) > size) {
        why = u"商标图片文件的路径超过%1个字符,无法保存,请把图片放到路径较短的文件夹中"_s.arg(size);
    } else {
        picture = readLogo(path, &why);
    }
    if (!why.isEmpty()) {
        context_.services.prompter.ask(this, why + u":\n"_s + path, ui::Prompter::Buttons::Ok,
                                       ui::Prompter::Icon::Exclamation, ui::applicationTitle());
        return;
    }
    LogoPath = path;
    showLogo(picture);
}

void frmCroInfo::ClearLogo() {
    LogoPath.clear();
    showLogo({});
}

void frmCroInfo::Save() {
    db::Recordset& rs = context_.session.workRecordset();
    if (rs.isOpen() && rs.absolutePosition() == 0) {
        rs.addNew();  // the table had no row
    }
    // Texts are trimmed and cut to their columns by the record set; an empty one is written as
    // an empty text, which the columns require. 商标 is written whole: its path was checked
    // against the column when it was chosen.
    const auto text = [](const QString& t) { return t.isNull() ? u""_s : t; };
    db::DbError e;
    for (int i = 0; i < txtInfo.size() && !e; ++i) {
        e = rs.setValue(lblinfo[i]->text(), text(db::trimBlanks(txtInfo[i]->text())));
    }
    if (!e) {
        e = rs.setValue(kLogo, text(LogoPath), db::Recordset::Fit::Whole);
    }
    if (!e) {
        e = rs.update();
    }
    if (e) {
        // The boxes keep what was typed.
        rs.cancelUpdate();
        reportFailure(e);
        return;
    }
    showStored();
    rs.moveFirst();
    if (mainWindow_) {
        const QString name = db::trimBlanks(txtInfo[0]->text());
        mainWindow_->setTreeNodeText(1, name.isEmpty() ? kCompany : name);
    }
}

QImage frmCroInfo::readLogo(const QString& path, QString* why) const {
    QImageReader reader(path);
    // The box stretches the logo to its square: no more than that is read, so a large
    // picture takes no more memory than the box where the format reads scaled (JPEG does).
    const QSize size = reader.size();
    if (size.isValid()) {
        reader.setScaledSize(imgBasic->contentsRect().size() * imgBasic->devicePixelRatio());
    }
    QImage picture = reader.read();
    if (!picture.isNull() || !why) {
        return picture;
    }
    *why = ui::pictureFailure(reader.error(), path, size, u"商标图片"_s);
    return picture;
}

void frmCroInfo::showLogo(const QImage& picture) {
    if (picture.isNull()) {
        imgBasic->clear();
    } else {
        imgBasic->setPixmap(QPixmap::fromImage(picture));
    }
}
