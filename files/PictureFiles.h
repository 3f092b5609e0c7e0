#pragma once

#include <QImage>
#include <QString>

// Reads a picture with Qt's image readers (by content and extension). Throws
// FileError with the reader's own message when it cannot be decoded.
QImage loadPicture(const QString &path);

// Writes the picture in the format its extension names. Throws FileError with
// the writer's message when it cannot.
void savePicture(const QImage &picture, const QString &path);

// The path with ".jpg" added when it has no extension, as the save dialogs propose.
QString withDefaultSuffix(const QString &path, const QString &suffix = QStringLiteral("jpg"));
