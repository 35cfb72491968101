#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>

namespace ui {

// The program's picture lists, numbered from 1 as the windows address them.
//
// iltPic (14 pictures): 1 the company; 2-6 branch levels 1 to 5 (6 also stands for a
// client); 7 branches; 8 lookup data; 9 company information; 10 users; 11 backup;
// 12 export; 13 search; 14 editing.
// iltTool (5 pictures): the toolbar's 证券公司, 营业厅, 数据, 备份, 导出.
namespace iltPic {
constexpr int kCount = 14;
QPixmap picture(int number);  // 16x16 logical pixels; null for a number out of range
QIcon icon(int number);
}  // namespace iltPic

namespace iltTool {
constexpr int kCount = 5;
QIcon icon(int number);
}  // namespace iltTool

// The program's own picture, the company's (iltPic 1), drawn at pixels × pixels: the
// windows' icon and the desktop's.
QImage programPicture(int pixels);

}  // namespace ui
