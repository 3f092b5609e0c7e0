#pragma once

#include "mail/EMailPanelLayout.h"

#include <QCheckBox>
#include <QColor>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>

class TabToolBar;

// The body of the "EMail" tab.
class EMailPage : public QWidget
{
    Q_OBJECT
public:
    explicit EMailPage(QWidget *parent = nullptr);

    // The compose panel's controls where they are now, and placed anew.
    EMailPanelGeometry panelGeometry() const;
    void setPanelGeometry(const EMailPanelGeometry &g);

    // The text colour of the message list, which suits the style worn.
    void setGridTextColor(const QColor &color);
    QColor gridTextColor() const { return m_gridTextColor; }

    TabToolBar *ToolBar6;
    QPushButton *TOptnBtn5;
    QPushButton *HelpBtn5;

    // The compose panel: reading and writing boxes, attachments, zip file.
    QWidget *Panel7;
    QLineEdit *Edit15; // From
    QLineEdit *Edit18; // To
    QLineEdit *Edit16; // Cc
    QLineEdit *Edit17; // Subject
    QPlainTextEdit *Memo4;
    QLabel *Label20;
    QListView *ListBox9;
    QLabel *Label24;
    QLabel *Label8;
    QLineEdit *Edit20;
    QCheckBox *CHKZIP;
    QPushButton *AttachBtn;
    QPushButton *SaveAttBtn;
    QPushButton *DellAttBtn;

private:
    QColor m_gridTextColor;
};
