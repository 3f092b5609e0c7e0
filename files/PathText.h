#pragma once

#include <QChar>
#include <QString>

// The text after the last delimiter, or the whole text when there is none.
QString afterLast(const QString &path, QChar delimiter);
// The file-name part of a path: the text after its last delimiter or drive colon.
QString fileNamePart(const QString &path, QChar delimiter);
