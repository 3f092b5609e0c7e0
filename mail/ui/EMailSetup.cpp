/*
 * Sets up an empty, titled dialog with its object name and starting size.
 */
#include "mail/ui/EMailSetup.h"

TEMailSet1::TEMailSet1(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("EMailSet1"));
    setWindowTitle(QStringLiteral("EMail Setup"));
    resize(480, 430);
}
