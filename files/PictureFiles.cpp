/*
 * Loads and saves pictures, turning errors into FileError exceptions, and asks the user where to
 * save one. savePicture writes through a QSaveFile, so a failed write is cancelled and whatever
 * file the path held stays as it was.
 */
#include "files/PictureFiles.h"

#include "common/Errors.h"
#include "common/Prompter.h"
#include "data/DialogFilter.h"
#include "pictures/Picture.h"

#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>

QImage loadPicture(const QString &path)
{
    Result<QImage> picture = readPicture(path);
    if (!picture)
        throw FileError(QStringLiteral("Cannot open the picture \"%1\": %2").arg(path, picture.error()));
    return std::move(picture).value();
}

void savePicture(const QImage &picture, const QString &path)
{
    if (picture.isNull())
        throw FileError(QStringLiteral("Cannot save \"%1\": there is no picture to save.").arg(path));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw FileError(QStringLiteral("Cannot save the picture \"%1\": %2").arg(path, file.errorString()));
    // The format is the path's suffix in lower case, so "a.PNG" is written as png.
    QImageWriter writer(&file, QFileInfo(path).suffix().toLower().toLatin1());
    if (!writer.write(picture)) {
        file.cancelWriting();
        throw FileError(QStringLiteral("Cannot save the picture \"%1\": %2").arg(path, writer.errorString()));
    }
    if (!file.commit())
        throw FileError(QStringLiteral("Cannot save the picture \"%1\": %2").arg(path, file.errorString()));
}

QString askPictureSavePath(Prompter &prompter, const QString &suggested)
{
    const QString chosen = prompter.saveFileName(
        QStringLiteral("Save"), qtDialogFilter(DialogFilters::SavePicture), suggested);
    if (chosen.isEmpty())
        return {};
    // The suffix is added before the existence check, so the question is about the file that would
    // really be replaced: "shot" is asked about as "shot.jpg".
    const QString path = withDefaultSuffix(chosen);
    if (QFileInfo::exists(path)
        && !prompter.askYesNo(
            QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(QFileInfo(path).fileName())))
        return {};
    return path;
}

QString withDefaultSuffix(const QString &path, const QString &suffix)
{
    return QFileInfo(path).suffix().isEmpty() ? path + QLatin1Char('.') + suffix : path;
}
