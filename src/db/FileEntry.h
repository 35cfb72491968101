#pragma once

#include <QString>

#include "db/DbError.h"

// What the system says about a file, in the program's words: the cause in Chinese, the
// system's own text kept as the detail.
namespace db {

// A failure of the system (an errno) as a DbError: a Chinese cause ("没有权限", "磁盘已满" …)
// as the description, "errno N: the system's text" as the detail.
DbError systemError(int errnum);

// Checks, before anything opens it, that path names a file that can be read as one: a regular
// file, or a symbolic link to one. A FIFO, a socket or a device would block or never end
// a read; a folder, a link that cannot be followed (a loop) or that leads nowhere, a path
// through something that is not a folder are refused too, each told as what it is. noun says
// what the file is for the message ("数据库文件", "备份文件"). A path where nothing is passes
// when mayBeMissing (a file to be made), else it is refused as missing.
DbError checkFileEntry(const QString& path, const QString& noun, bool mayBeMissing = false);

}  // namespace db
