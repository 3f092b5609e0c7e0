#pragma once

#include <QDateTime>
#include <QString>

// One folder or file of a drive, as a service listed it.
struct CloudItem
{
    QString id;
    QString parentId; // empty at the drive's top level
    QString name;
    QString path; // the item's full name on the service ("/Photos/holiday.jpg")
    bool isFolder = false;
    qint64 size = 0;
    QDateTime created; // invalid when the service gives none
    QDateTime modified; // invalid when the service gives none
    QString link; // an address given with the listing, where the service gives one
};
