#pragma once

#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

class TabToolBar;

// The body of the "EMail" tab.
class EMailPage : public QWidget
{
    Q_OBJECT
public:
    explicit EMailPage(QWidget *parent = nullptr);

    TabToolBar *ToolBar6;
    QPushButton *TOptnBtn5;
    QPushButton *HelpBtn5;
    QWidget *Panel7;
    QLineEdit *Edit18; // the To box
};
