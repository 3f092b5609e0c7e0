#pragma once

#include <QImage>
#include <QString>

class Prompter;

// Reads a picture the user chose (see readPicture). Throws FileError saying why
// when it cannot be shown.
QImage loadPicture(const QString &path);

// Writes the picture in the format its extension names, replacing a file
// there only once the new one is whole. Throws FileError with the writer's
// message when it cannot.
void savePicture(const QImage &picture, const QString &path);

// Asks where to save a picture: the save dialog proposing suggested, ".jpg"
// added to a name without an extension, and then, when a file of that final
// name exists, whether to replace it. Empty when the user cancels or says No.
QString askPictureSavePath(Prompter &prompter, const QString &suggested);

// The path with ".jpg" added when it has no extension, as the save dialogs propose.
QString withDefaultSuffix(const QString &path, const QString &suffix = QStringLiteral("jpg"));
