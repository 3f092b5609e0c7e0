#pragma once

#include <QString>

// Dialog filters are written as description and pattern pairs joined by "|"
// ("Jpg | *.jpg;|Png | *.png"). Qt's dialogs want "Jpg (*.jpg);;Png (*.png)".
// The descriptions stay as written; "*.*" becomes "*" so that files without a
// dot are listed too, as they are on Windows.
QString qtDialogFilter(const QString &pairs);

// The filters of the share panel and thumbnail dialogs, as the program shows them.
namespace DialogFilters {
inline const QString OpenPicture = QStringLiteral(
    "Bitmap | *.bmp;|Icon | *.ico;|Jpg | *.jpg;|Jpeg | *.jpeg;|Png | *.png;|Gif | *.gif;|Tif | *.tif;|Wmf | "
    "*.wmf;|All Files | *.bmp;*.ico;*.jpg;*.jpeg;*.png;*.gif;*.tif;*.wmf");
inline const QString SavePicture = QStringLiteral("Jpg | *.jpg;|Jpeg | *.jpeg;|Png | *.png;|Gif | *.gif");
inline const QString AllFiles = QStringLiteral("All Files | *.*");
} // namespace DialogFilters
