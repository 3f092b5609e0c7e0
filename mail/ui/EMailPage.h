#pragma once

#include "mail/EMailPanelLayout.h"
#include "mail/MailView.h"

#include <QColor>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLayout;
class QLineEdit;
class QListView;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableView;
class TabToolBar;
class MailReader;

// The body of the "EMail" tab: the tool bar, the message list on the left and
// the reading and writing boxes on the right. The mail controllers fill it
// through MailView; it tells what the user asked for through its signals.
class EMailPage : public QWidget, public MailView
{
    Q_OBJECT
public:
    explicit EMailPage(QWidget *parent = nullptr);

    // Binds the account list, the message list and the attachments list.
    void bindModels(MailReader &reader);

    // Places the compose panel's controls by the layout rule for the panel's size.
    void layoutPanel();
    // The compose panel's controls where they are now, and placed anew.
    EMailPanelGeometry panelGeometry() const;
    void setPanelGeometry(const EMailPanelGeometry &g);

    // The text colour of the message list, which suits the stored style; an invalid colour: the style's own.
    void setMessageListTextColor(const QColor &color);
    QColor messageListTextColor() const { return m_messageListTextColor; }

    // The message list's current row, or -1.
    int currentMessageRow() const;

    // MailView
    QString boxText(Box box) const override;
    void setBoxText(Box box, const QString &text) override;
    void focusBox(Box box) override;
    void setDateText(const QString &text) override;
    void setDateVisible(bool visible) override;
    void setModeLine(const QString &text) override;
    QString modeLine() const override;
    void setSendCaption(const QString &text) override;
    QString sendCaption() const override;
    void setAttachButtonsEnabled(bool add, bool remove) override;
    void setSaveEnabled(bool enabled) override;
    bool zipChecked() const override;
    void setBusy(bool busy) override;
    void setStatus(const QString &text) override;
    void setGMailMode(bool on) override;
    void selectMessageRow(int row) override;
    bool busy() const { return m_busy; }

Q_SIGNALS:
    // The tool bar.
    void accountChosen(const QString &name);
    void setupRequested();
    void receiveRequested();
    // "New" when reading, "Send" when writing.
    void sendRequested();
    void replyRequested();
    void forwardRequested();
    void addressBookRequested();
    void gmailRequested();
    void optionsRequested();
    void helpRequested();
    // The message list and its buttons; row: the list's current row, or -1.
    void messageClicked(int row);
    // The current row moved (by the keys as well as by a click).
    void currentMessageChanged(int row);
    void viewRequested();
    void deleteMessageRequested(int row);
    // The attachments; row: the attachment list's current row, or -1.
    void attachmentDoubleClicked(int row);
    void addAttachmentRequested();
    void saveAttachmentRequested(int row);
    void deleteAttachmentRequested(int row);
    void zipPathDoubleClicked();
    // What the page says for the status bar.
    void statusChanged(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildToolBar();
    QLayout *buildMessageList();
    void buildComposePanel();
    void connectControls();
    QLineEdit *boxEdit(Box box) const;
    void fitMessageColumns();

    QColor m_messageListTextColor;
    bool m_busy = false;

    TabToolBar *m_toolBar;
    QComboBox *m_accountCombo;
    QPushButton *m_setupButton;
    QPushButton *m_receiveButton;
    QPushButton *m_sendButton;
    QPushButton *m_replyButton;
    QPushButton *m_forwardButton;
    QPushButton *m_addressBookButton;
    QPushButton *m_gmailButton;
    QPushButton *m_optionsButton;
    QPushButton *m_helpButton;

    QTableView *m_messageList;
    QPushButton *m_viewButton;
    QPushButton *m_deleteMessageButton;
    QProgressBar *m_busyIndicator;
    QLabel *m_modeLabel;

    QWidget *m_composePanel;
    QLineEdit *m_fromEdit;
    QLineEdit *m_toEdit;
    QLineEdit *m_ccEdit;
    QLineEdit *m_subjectEdit;
    QPlainTextEdit *m_messageEdit;
    QLabel *m_attachmentsLabel;
    QListView *m_attachmentList;
    QLabel *m_dateLabel;
    QLabel *m_zipPathLabel;
    QLineEdit *m_zipPathEdit;
    QCheckBox *m_zipCheck;
    QPushButton *m_addAttachmentButton;
    QPushButton *m_saveAttachmentButton;
    QPushButton *m_deleteAttachmentButton;
};
