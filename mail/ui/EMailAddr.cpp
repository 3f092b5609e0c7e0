/*
 * A top-level window given only its object name, title and starting size.
 */
#include "mail/ui/EMailAddr.h"

TEMailAddr1::TEMailAddr1(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("EMailAddr1"));
    setWindowTitle(QStringLiteral("EMail Contacts"));
    resize(460, 380);
}
