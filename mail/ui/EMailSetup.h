#pragma once

#include <QDialog>

// The mail accounts window, shown modally from the EMail tab.
class TEMailSet1 : public QDialog
{
    Q_OBJECT
public:
    explicit TEMailSet1(QWidget *parent = nullptr);
};
