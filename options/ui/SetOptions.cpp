/*
 * Sets up the bare Options dialog's object name, title and starting size.
 */
#include "options/ui/SetOptions.h"

TSetOptn1::TSetOptn1(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("SetOptn1"));
    setWindowTitle(QStringLiteral("Tovalen"));
    resize(357, 563);
}
