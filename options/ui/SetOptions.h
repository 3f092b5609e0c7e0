#pragma once

#include <QDialog>

// The Options window, shown modally from every tab's Options button.
class TSetOptn1 : public QDialog
{
    Q_OBJECT
public:
    explicit TSetOptn1(QWidget *parent = nullptr);
};
