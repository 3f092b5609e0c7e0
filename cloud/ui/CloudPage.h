#pragma once

#include <QPushButton>
#include <QWidget>

class TabToolBar;

// The body of the "Cloud" tab.
class CloudPage : public QWidget
{
    Q_OBJECT
public:
    explicit CloudPage(QWidget *parent = nullptr);

    TabToolBar *ToolBar5;
    QPushButton *TOptnBtn4;
    QPushButton *HelpBtn4;
};
