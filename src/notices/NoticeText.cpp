#include "notices/NoticeText.h"

using namespace Qt::StringLiterals;

namespace notices {

QString noticeBlock(const QString& day, const QString& note) {
    // The box keeps a line break as one '\n'.
    return day + u"------------------------------------------\n"_s + note + u"\n\n"_s;
}

QString leftOutLine(qint64 count) {
    return u"（另有 %1 条较早的公告未显示）"_s.arg(count);
}

}  // namespace notices
