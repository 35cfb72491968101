/*
 * Supplies the picture filters for the file dialogs and words a failed read for the user, testing
 * the reader's error code first, then the size, and otherwise reporting a damaged file.
 */
#include "ui/PictureFile.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace ui {

const FileChooser::Filters& pictureFilters() {
    static const FileChooser::Filters filters = {{u"bmp位图"_s, u"*.bmp"_s},
                                                 {u"ico图标"_s, u"*.ico"_s},
                                                 {u"JPEG图片"_s, u"*.jpg"_s},
                                                 {u"GIF图片"_s, u"*.gif"_s}};
    return filters;
}

QString pictureFailure(QImageReader::ImageReaderError error, const QString& path, QSize size,
                       const QString& what) {
    switch (error) {
        case QImageReader::FileNotFoundError:
            // The reader gives this error for a file it cannot open as well, so a file that does
            // exist gets the other wording.
            return QFileInfo(path).isFile() ? u"无法打开"_s + what + u"文件"_s : what + u"文件不存在"_s;
        case QImageReader::UnsupportedFormatError:
            return what + u"文件不是 BMP、ICO、JPEG 或 GIF 图片"_s;
        default:
            break;
    }
    // A format read whole is refused past Qt's limit for one picture.
    if (size.isValid() &&
        qint64(size.width()) * size.height() * 4 > qint64(QImageReader::allocationLimit()) * 1024 * 1024) {
        // At four bytes a pixel, 10000×8000 needs 320,000,000 bytes, over a limit of 256 MB
        // (268,435,456).
        return what + u"太大(%1×%2像素),无法显示"_s.arg(size.width()).arg(size.height());
    }
    return what + u"文件已损坏,无法读取"_s;
}

}  // namespace ui
