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
    void setMessageListTextColor(const QColor &color);
    QColor messageListTextColor() const { return m_messageListTextColor; }

    // MailView
    QString boxText(Box box) const override;
    void setBoxText(Box box, const QString &text) override;
    void focusBox(Box box) override;
    void setDateText(const QString &text) override { dateLabel->setText(text); }
    void setDateVisible(bool visible) override { dateLabel->setVisible(visible); }
    void setModeLine(const QString &text) override { modeLabel->setText(text); }
    QString modeLine() const override { return modeLabel->text(); }
    void setSendCaption(const QString &text) override { sendButton->setText(text); }
    QString sendCaption() const override { return sendButton->text(); }
    void setAttachButtonsEnabled(bool add, bool remove) override;
    void setSaveEnabled(bool enabled) override { saveAttachmentButton->setEnabled(enabled); }
    bool zipChecked() const override { return zipCheck->isChecked(); }
    void setBusy(bool busy) override;
    void setStatus(const QString &text) override;
    void setGMailMode(bool on) override;
    void selectMessageRow(int row) override;
    bool busy() const { return m_busy; }

    // Where status texts go: the main window's status bar.
    std::function<void(const QString &)> statusSink;

    TabToolBar *toolBar;
    QComboBox *accountCombo;
    QPushButton *setupButton;
    QPushButton *receiveButton;
    QPushButton *sendButton;
    QPushButton *replyButton;
    QPushButton *forwardButton;
    QPushButton *addressBookButton;
    QPushButton *gmailButton;
    QPushButton *optionsButton;
    QPushButton *helpButton;

    // The message list and its buttons.
    QTableView *messageList;
    QPushButton *viewButton;
    QPushButton *deleteMessageButton;
    QProgressBar *busyIndicator;
    QLabel *modeLabel;

    // The compose panel: reading and writing boxes, attachments, zip file.
    QWidget *composePanel;
    QLineEdit *fromEdit;
    QLineEdit *toEdit;
    QLineEdit *ccEdit;
    QLineEdit *subjectEdit;
    QPlainTextEdit *messageEdit;
    QLabel *attachmentsLabel;
    QListView *attachmentList;
    QLabel *dateLabel;
    QLabel *zipPathLabel;
    QLineEdit *zipPathEdit;
    QCheckBox *zipCheck;
    QPushButton *addAttachmentButton;
    QPushButton *saveAttachmentButton;
    QPushButton *deleteAttachmentButton;

Q_SIGNALS:
    void zipPathDoubleClicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *boxEdit(Box box) const;
    QColor m_messageListTextColor;
    bool m_busy = false;
};
