#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

// A control inside parent found as a user names it: by its objectName. A
// missing control ends the test program with the name it was asked by.
template <typename W> W *control(const QObject *parent, const char *name)
{
    W *found = parent->findChild<W *>(QString::fromLatin1(name));
    if (!found)
        qFatal("no %s named %s", W::staticMetaObject.className(), name);
    return found;
}
