#pragma once

#include <QWidget>

// A control found as a user finds it: by the name of the page it is on and
// its own name. Stops the test with both names when there is none.
template <typename T = QWidget> T *findControl(const QWidget &window, const char *page, const char *name)
{
    const QWidget *on = window.findChild<QWidget *>(QString::fromLatin1(page));
    T *found = on ? on->findChild<T *>(QString::fromLatin1(name)) : nullptr;
    if (!found)
        qFatal("No control \"%s\" on \"%s\"", name, page);
    return found;
}

// A control inside parent found by its objectName. A missing control ends the
// test program with the name it was asked by.
template <typename W> W *control(const QObject *parent, const char *name)
{
    W *found = parent->findChild<W *>(QString::fromLatin1(name));
    if (!found)
        qFatal("no %s named %s", W::staticMetaObject.className(), name);
    return found;
}
