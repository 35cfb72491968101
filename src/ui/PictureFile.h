#pragma once

#include <QImageReader>
#include <QSize>
#include <QString>

#include "ui/FileChooser.h"

namespace ui {

// The picture files a client photo or the company logo may be (BMP, ICO, JPEG, GIF), as the
// file dialogs offer them.
const FileChooser::Filters& pictureFilters();

// Why a reader could not read the picture at path, in the user's words. size is what the
// reader said the picture's size was (invalid when it could not tell); what names the
// picture ("照片", "商标图片").
QString pictureFailure(QImageReader::ImageReaderError error, const QString& path, QSize size,
                       const QString& what);

}  // namespace ui
