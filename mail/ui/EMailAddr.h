#pragma once

#include <QWidget>

// The address book window, opened without blocking from the EMail tab.
class TEMailAddr1 : public QWidget
{
    Q_OBJECT
public:
    explicit TEMailAddr1(QWidget *parent = nullptr);
};
