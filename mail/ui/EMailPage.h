#pragma once

#include "mail/EMailPanelLayout.h"
#include "mail/MailView.h"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QWidget>
#include <functional>

class TabToolBar;
class MailReader;

// The body of the "EMail" tab: the tool bar, the message list on the left and
// the reading and writing boxes on the right.
class EMailPage : public QWidget, public MailView
{
    Q_OBJECT
public:
    explicit EMailPage(QWidget *parent = nullptr);

    // Binds the account list, the message list and the attachments list.
    void bindModels(MailReader &reader);

    // The compose panel's controls where they are now, and placed anew.
    EMailPanelGeometry panelGeometry() const;
    void setPanelGeometry(const EMailPanelGeometry &g);

    // The text colour of the message list, which suits the style worn.
    void setGridTextColor(const QColor &color);
    QColor gridTextColor() const { return m_gridTextColor; }

    // MailView
    QString boxText(Box box) const override;
    void setBoxText(Box box, const QString &text) override;
    void focusBox(Box box) override;
    void setDateText(const QString &text) override { Label24->setText(text); }
    void setDateVisible(bool visible) override { Label24->setVisible(visible); }
    void setModeLine(const QString &text) override { Label25->setText(text); }
    QString modeLine() const override { return Label25->text(); }
    void setSendCaption(const QString &text) override { EMSendBtn->setText(text); }
    QString sendCaption() const override { return EMSendBtn->text(); }
    void setAttachButtonsEnabled(bool add, bool remove) override;
    void setSaveEnabled(bool enabled) override { SaveAttBtn->setEnabled(enabled); }
    bool zipChecked() const override { return CHKZIP->isChecked(); }
    void setBusy(bool busy) override;
    void setStatus(const QString &text) override;
    void setGMailMode(bool on) override;
    void selectMessageRow(int row) override;
    bool busy() const { return m_busy; }

    // Where status texts go: the main window's status bar.
    std::function<void(const QString &)> statusSink;

    TabToolBar *ToolBar6;
    QComboBox *CMBEMADDR;
    QPushButton *EMSetupBtn;
    QPushButton *EMRecvBtn;
    QPushButton *EMSendBtn;
    QPushButton *EMReplyBtn;
    QPushButton *EMFrwdBtn;
    QPushButton *EMAddrBtn;
    QPushButton *GMailBtn;
    QPushButton *TOptnBtn5;
    QPushButton *HelpBtn5;

    // The message list and its buttons.
    QTableView *StringGrid4;
    QPushButton *ViewBtn;
    QPushButton *DellMsgBtn;
    QProgressBar *AniIndicator1;
    QLabel *Label25;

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

Q_SIGNALS:
    void zipPathDoubleClicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *edit(Box box) const;
    QColor m_gridTextColor;
    bool m_busy = false;
};
