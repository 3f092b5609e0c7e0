#include "files/PictureFiles.h"

#include "common/Errors.h"

#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>

QImage loadPicture(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QImage picture = reader.read();
    if (picture.isNull())
        throw FileError(QStringLiteral("Cannot open the picture \"%1\": %2").arg(path, reader.errorString()));
    return picture;
}

void savePicture(const QImage &picture, const QString &path)
{
    if (picture.isNull())
        throw FileError(QStringLiteral("Cannot save \"%1\": there is no picture to save.").arg(path));
    QImageWriter writer(path);
    if (!writer.write(picture))
        throw FileError(QStringLiteral("Cannot save the picture \"%1\": %2").arg(path, writer.errorString()));
}

QString withDefaultSuffix(const QString &path, const QString &suffix)
{
    return QFileInfo(path).suffix().isEmpty() ? path + QLatin1Char('.') + suffix : path;
}
