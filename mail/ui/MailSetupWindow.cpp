#include "mail/ui/MailSetupWindow.h"

#include "common/Guard.h"
#include "common/Shell.h"
#include "data/AppState.h"
#include "mail/PasswordScrambler.h"

#include <QDesktopServices>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QLineEdit *box(const QString &name, const QString &hint, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setToolTip(hint);
    e->setAccessibleDescription(name);
    return e;
}

QPushButton *button(const QString &name, const QString &text, const QString &hint, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setToolTip(hint);
    b->setAccessibleDescription(name);
    b->setAutoDefault(false);
    return b;
}

QLabel *pageLink(QWidget *parent)
{
    auto *l = new QLabel(kServerListPage, parent);
    l->setWordWrap(true);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

} // namespace

MailSetupWindow::MailSetupWindow(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("EMailSet1"));
    setWindowTitle(QStringLiteral("EMail Setup"));
    setModal(true);
    resize(520, 440);
    auto *column = new QVBoxLayout(this);
    TabControl = new QTabWidget(this);
    column->addWidget(TabControl, 1);

    auto *pop = new QWidget(TabControl);
    auto *popForm = new QFormLayout(pop);
    Email = box(QStringLiteral("Email"), QStringLiteral("Enter EMail Address"), pop);
    AccountName = box(QStringLiteral("AccountName"), QStringLiteral("Enter EMail Address Account Name"), pop);
    AccountName->setMaxLength(20);
    Email->setMaxLength(50);
    POPServer = box(QStringLiteral("POPServer"),
        QStringLiteral("Enter EMail Address pop server address - Click Go for List by Vendor"), pop);
    POPServer->setMaxLength(50);
    POPPort = box(QStringLiteral("POPPort"), QString(), pop);
    POPPort->setText(QStringLiteral("110"));
    POPAccount = box(QStringLiteral("POPAccount"), QStringLiteral("Enter User ID or Use EMail Address"), pop);
    POPAccount->setMaxLength(50);
    POPPassword = box(QStringLiteral("POPPassword"), QStringLiteral("Enter Password"), pop);
    POPPassword->setEchoMode(QLineEdit::Password);
    CHKSECURE = new QCheckBox(QStringLiteral("Use SSL Connection"), pop);
    CHKSECURE->setObjectName(QStringLiteral("CHKSECURE"));
    CHKSECURE->setToolTip(QStringLiteral("Use Secure Connection - Check Most of the Time"));
    CHKSECURE->setAccessibleDescription(QStringLiteral("CHKSECURE"));
    EMailBtn = button(QStringLiteral("EMailBtn"), QStringLiteral("EMail"),
        QStringLiteral("Add EMail Address to User ID"), pop);
    PasswordBtn = button(
        QStringLiteral("PasswordBtn"), QStringLiteral("Password"), QStringLiteral("View Password"), pop);
    GoBtn = button(QStringLiteral("GoBtn"), QStringLiteral("Go"), QString(), pop);
    auto withButton = [](QWidget *field, QWidget *b) {
        auto *row = new QHBoxLayout;
        row->addWidget(field, 1);
        row->addWidget(b);
        return row;
    };
    popForm->addRow(QStringLiteral("Your Email Address:"), withButton(Email, EMailBtn));
    popForm->addRow(QStringLiteral("EMail Account Name:"), AccountName);
    popForm->addRow(QStringLiteral("Incoming Mail Server (POP):"), withButton(POPServer, GoBtn));
    popForm->addRow(QStringLiteral("Port:"), withButton(POPPort, CHKSECURE));
    popForm->addRow(QStringLiteral("User Account:"), POPAccount);
    popForm->addRow(QStringLiteral("Password:"), withButton(POPPassword, PasswordBtn));
    popForm->addRow(pageLink(pop));
    TabControl->addTab(pop, QStringLiteral("POP 3 Settings"));

    auto *smtp = new QWidget(TabControl);
    auto *smtpForm = new QFormLayout(smtp);
    SMTPServer
        = box(QStringLiteral("SMTPServer"), QStringLiteral("SMTP Server Address - Click Go for List"), smtp);
    SMTPServer->setMaxLength(50);
    SMTPPort = box(QStringLiteral("SMTPPort"), QString(), smtp);
    SMTPPort->setText(QStringLiteral("25"));
    cboAuthType = new QComboBox(smtp);
    cboAuthType->setObjectName(QStringLiteral("cboAuthType"));
    cboAuthType->setAccessibleDescription(QStringLiteral("cboAuthType"));
    cboAuthType->addItems({ QStringLiteral("None"), QStringLiteral("Simple Login") });
    cboAuthType->setCurrentIndex(1);
    SMTPAccount
        = box(QStringLiteral("SMTPAccount"), QStringLiteral("Enter User ID or Use EMail Address"), smtp);
    SMTPAccount->setMaxLength(50);
    SMTPPassword = box(QStringLiteral("SMTPPassword"), QStringLiteral("Password to Account"), smtp);
    SMTPPassword->setEchoMode(QLineEdit::Password);
    PasswordBtn2 = button(QStringLiteral("PasswordBtn2"), QStringLiteral("Password"),
        QStringLiteral("Show or Hide Password"), smtp);
    smtpForm->addRow(QStringLiteral("Outgoing Mail Server (SMTP):"), SMTPServer);
    smtpForm->addRow(QStringLiteral("Port:"), SMTPPort);
    smtpForm->addRow(QStringLiteral("Type:"), cboAuthType);
    smtpForm->addRow(QStringLiteral("Account:"), SMTPAccount);
    smtpForm->addRow(QStringLiteral("Password:"), withButton(SMTPPassword, PasswordBtn2));
    smtpForm->addRow(pageLink(smtp));
    TabControl->addTab(smtp, QStringLiteral("SMTP 3 Settings"));

    auto *records = new QHBoxLayout;
    AddBtn = button(QStringLiteral("AddBtn"), QStringLiteral("Add"), QStringLiteral("Add New"), this);
    EditBtn = button(
        QStringLiteral("EditBtn"), QStringLiteral("Edit"), QStringLiteral("Edit Mode if get error"), this);
    SaveBtn = button(
        QStringLiteral("SaveBtn"), QStringLiteral("Save"), QStringLiteral("Save EMail Account"), this);
    DeleteBtn = button(
        QStringLiteral("DeleteBtn"), QStringLiteral("Delete"), QStringLiteral("Delete EMail Account"), this);
    SendBtn = button(QStringLiteral("SendBtn"), QStringLiteral("Send"),
        QStringLiteral("Send EMail Account Info to another Device on the LAN"), this);
    NextBtn = button(
        QStringLiteral("NextBtn"), QStringLiteral("Next"), QStringLiteral("Next EMail Account"), this);
    PriorBtn = button(
        QStringLiteral("PriorBtn"), QStringLiteral("Prior"), QStringLiteral("Previous EMail Account"), this);
    for (QPushButton *b : { AddBtn, EditBtn, SaveBtn, DeleteBtn, SendBtn, PriorBtn, NextBtn })
        records->addWidget(b);
    column->addLayout(records);
    auto *bottom = new QHBoxLayout;
    OKBtn = button(QStringLiteral("OKBtn"), QStringLiteral("OK"), QString(), this);
    CancelBtn = button(QStringLiteral("CancelBtn"), QStringLiteral("Cancel"), QString(), this);
    HelpBtn = button(QStringLiteral("HelpBtn"), QStringLiteral("Help"),
        QStringLiteral("Help with Setting up an EMail Account"), this);
    bottom->addStretch(1);
    bottom->addWidget(OKBtn);
    bottom->addWidget(CancelBtn);
    bottom->addWidget(HelpBtn);
    column->addLayout(bottom);
    openUrl = [](const QString &url) { QDesktopServices::openUrl(QUrl(url)); };
}

MailSetupWindow::~MailSetupWindow() = default;

void MailSetupWindow::bind(AppState &state, MailAccount &account, const PasswordScrambler &scrambler,
    const Clock &clock, Shell &shell, Prompter &prompter)
{
    m_state = &state;
    m_account = &account;
    m_scrambler = &scrambler;
    m_shell = &shell;
    m_prompter = &prompter;
    m_records = std::make_unique<AccountRecords>(scrambler, clock);
    connectControls();
}

void MailSetupWindow::connectControls()
{
    // Failures of the table layer are shown with their own text; the window stays open.
    auto on = [this](QPushButton *b, void (MailSetupWindow::*handler)()) {
        connect(b, &QPushButton::clicked, this,
            [this, handler] { guarded(*m_prompter, [&] { (this->*handler)(); }); });
    };
    on(AddBtn, &MailSetupWindow::AddBtnClick);
    on(EditBtn, &MailSetupWindow::EditBtnClick);
    on(SaveBtn, &MailSetupWindow::SaveBtnClick);
    on(DeleteBtn, &MailSetupWindow::DeleteBtnClick);
    on(SendBtn, &MailSetupWindow::SendBtnClick);
    on(NextBtn, &MailSetupWindow::NextBtnClick);
    on(PriorBtn, &MailSetupWindow::PriorBtnClick);
    on(OKBtn, &MailSetupWindow::OKBtnClick);
    on(EMailBtn, &MailSetupWindow::EMailBtnClick);
    on(GoBtn, &MailSetupWindow::OpenServerListPage);
    connect(CancelBtn, &QPushButton::clicked, this, [this] { reject(); });
    connect(HelpBtn, &QPushButton::clicked, this, [this] { m_shell->showHelp(); });
    connect(PasswordBtn, &QPushButton::clicked, this, [this] {
        POPPassword->setEchoMode(
            POPPassword->echoMode() == QLineEdit::Password ? QLineEdit::Normal : QLineEdit::Password);
    });
    connect(PasswordBtn2, &QPushButton::clicked, this, [this] {
        SMTPPassword->setEchoMode(
            SMTPPassword->echoMode() == QLineEdit::Password ? QLineEdit::Normal : QLineEdit::Password);
    });
    connect(CHKSECURE, &QCheckBox::toggled, this,
        [this](bool checked) { guarded(*m_prompter, [&] { CHKSECUREChange(checked); }); });
    connect(POPServer, &QLineEdit::editingFinished, this, [this] {
        guarded(*m_prompter, [&] {
            writeBound(POPServer, QStringLiteral("POPServer"));
            POPServerExit();
        });
    });
    connect(POPPassword, &QLineEdit::editingFinished, this, [this] { POPPasswordExit(); });
    connect(Email, &QLineEdit::textChanged, this, [this] {
        // A change of the address shows the current account's user names.
        POPAccount->setText(m_account->popUser);
        SMTPAccount->setText(m_account->smtpUser);
    });
    const QList<QPair<QLineEdit *, QString>> bound { { Email, QStringLiteral("EMailAddress") },
        { AccountName, QStringLiteral("AccountName") }, { POPPort, QStringLiteral("POPPort") },
        { SMTPServer, QStringLiteral("SMTPServer") }, { SMTPPort, QStringLiteral("SMTPPort") } };
    for (const auto &[edit, field] : bound) {
        QLineEdit *e = edit;
        const QString f = field;
        connect(e, &QLineEdit::editingFinished, this,
            [this, e, f] { guarded(*m_prompter, [&] { writeBound(e, f); }); });
    }
    connect(cboAuthType, &QComboBox::activated, this, [this](int index) {
        guarded(*m_prompter,
            [&] { m_records->setField(QStringLiteral("SMTPType"), cboAuthType->itemText(index)); });
    });
}

void MailSetupWindow::writeBound(QLineEdit *box, const QString &field)
{
    if (m_filling || !m_records->isOpen() || box->text() == m_records->text(field))
        return;
    if (field.endsWith(QLatin1String("Port"))) {
        bool ok = false;
        const int port = box->text().toInt(&ok);
        m_records->setField(field, ok ? QVariant(port) : QVariant());
        return;
    }
    m_records->setField(field, box->text());
}

void MailSetupWindow::writeAllBound()
{
    writeBound(Email, QStringLiteral("EMailAddress"));
    writeBound(AccountName, QStringLiteral("AccountName"));
    writeBound(POPServer, QStringLiteral("POPServer"));
    writeBound(POPPort, QStringLiteral("POPPort"));
    writeBound(SMTPServer, QStringLiteral("SMTPServer"));
    writeBound(SMTPPort, QStringLiteral("SMTPPort"));
}

void MailSetupWindow::showRecord()
{
    m_filling = true;
    Email->setText(m_records->text(QStringLiteral("EMailAddress")));
    AccountName->setText(m_records->text(QStringLiteral("AccountName")));
    POPServer->setText(m_records->text(QStringLiteral("POPServer")));
    POPPort->setText(m_records->text(QStringLiteral("POPPort")));
    SMTPServer->setText(m_records->text(QStringLiteral("SMTPServer")));
    SMTPPort->setText(m_records->text(QStringLiteral("SMTPPort")));
    const int type = cboAuthType->findText(m_records->text(QStringLiteral("SMTPType")));
    if (type >= 0)
        cboAuthType->setCurrentIndex(type);
    m_filling = false;
}

void MailSetupWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    guarded(*m_prompter, [&] {
        OpenDataSet10();
        if (m_records->isEmpty()) {
            // The defaults of a new record apply, though nothing is stored.
            m_filling = true;
            POPPort->setText(QStringLiteral("110"));
            SMTPPort->setText(QStringLiteral("25"));
            m_filling = false;
            CHKSECURE->setChecked(false);
        } else {
            POPPassword->setText(m_account->popPassword);
            SMTPPassword->setText(m_account->smtpPassword);
        }
        showRecord();
        SyncSecureCheckBox();
        TabControl->setCurrentIndex(0);
    });
}

void MailSetupWindow::done(int result)
{
    if (m_records)
        m_records->close();
    QDialog::done(result);
}

void MailSetupWindow::OpenDataSet10()
{
    m_records->OpenDataSet10(m_state->rootPath, m_state->pathDelimiter);
}

void MailSetupWindow::SyncSecureCheckBox()
{
    if (POPPort->text() == QLatin1String("110"))
        CHKSECURE->setChecked(false);
    else if (POPPort->text() == QLatin1String("995"))
        CHKSECURE->setChecked(true);
}

void MailSetupWindow::CHKSECUREChange(bool checked)
{
    if (!m_records->isOpen())
        return;
    m_records->setField(QStringLiteral("POPPort"), checked ? 995 : 110);
    m_records->setField(QStringLiteral("SMTPPort"), checked ? 465 : 25);
    m_filling = true;
    POPPort->setText(checked ? QStringLiteral("995") : QStringLiteral("110"));
    SMTPPort->setText(checked ? QStringLiteral("465") : QStringLiteral("25"));
    m_filling = false;
}

void MailSetupWindow::POPServerExit()
{
    if (!SMTPServer->text().isEmpty())
        return;
    const QString server = POPServer->text();
    const int at = server.indexOf(QLatin1String("pop"));
    if (at < 0)
        return;
    const QString guess = server.left(at) + QStringLiteral("smtp") + server.mid(at + 3);
    SMTPServer->setText(guess);
    m_records->setField(QStringLiteral("SMTPServer"), guess);
}

void MailSetupWindow::POPPasswordExit()
{
    if (SMTPPassword->text().isEmpty())
        SMTPPassword->setText(POPPassword->text());
}

void MailSetupWindow::EMailBtnClick()
{
    if (Email->text().trimmed().isEmpty())
        return;
    POPAccount->setText(Email->text());
    SMTPAccount->setText(Email->text());
}

void MailSetupWindow::AddBtnClick()
{
    m_records->append();
    showRecord();
    CHKSECURE->setChecked(false);
    AccountName->clear();
    Email->setFocus();
}

void MailSetupWindow::EditBtnClick()
{
    m_records->edit();
    POPServer->setFocus();
}

void MailSetupWindow::SaveBtnClick()
{
    m_account->popPassword = POPPassword->text();
    m_account->smtpPassword = SMTPPassword->text();
    // The record shown is stored whether or not Edit was pressed first.
    m_records->edit();
    writeAllBound();
    m_records->setField(QStringLiteral("SMTPType"), cboAuthType->currentText());
    m_records->setField(QStringLiteral("POPAccount"), POPAccount->text());
    m_records->setField(QStringLiteral("SMTPAccount"), SMTPAccount->text());
    m_records->post(POPPassword->text(), SMTPPassword->text());
    m_records->table().flush();
}

void MailSetupWindow::DeleteBtnClick()
{
    if (m_records->isEmpty() && !m_records->isEditing())
        return;
    m_records->deleteCurrent();
    showRecord();
}

void MailSetupWindow::SendBtnClick()
{
    if (!m_records->hasCurrent() || !sendAccount)
        return;
    QVariantMap fields;
    for (const char *f : { "AccountName", "POPServer", "POPPort", "POPAccount", "POPPassword", "EMailAddress",
             "SMTPServer", "SMTPPort", "SMTPType", "SMTPAccount", "SMTPPassword" })
        fields.insert(QLatin1String(f), m_records->text(QLatin1String(f)));
    sendAccount(fields);
}

void MailSetupWindow::fillAccountBoxesFromRecord()
{
    POPAccount->setText(m_records->text(QStringLiteral("POPAccount")));
    SMTPAccount->setText(m_records->text(QStringLiteral("SMTPAccount")));
    POPPassword->setText(m_scrambler->UnConvertPassword(m_records->text(QStringLiteral("POPPassword"))));
    SMTPPassword->setText(m_scrambler->UnConvertPassword(m_records->text(QStringLiteral("SMTPPassword"))));
    SyncSecureCheckBox();
}

void MailSetupWindow::NextBtnClick()
{
    m_records->next(POPPassword->text(), SMTPPassword->text());
    showRecord();
    fillAccountBoxesFromRecord();
}

void MailSetupWindow::PriorBtnClick()
{
    m_records->prior(POPPassword->text(), SMTPPassword->text());
    showRecord();
    fillAccountBoxesFromRecord();
}

bool MailSetupWindow::ValidateAccountBoxes()
{
    const QList<QLineEdit *> boxes = TabControl->currentIndex() == 0
        ? QList<QLineEdit *> { AccountName, POPServer, POPAccount, POPPassword, Email }
        : QList<QLineEdit *> { SMTPServer, SMTPAccount, SMTPPassword };
    for (QLineEdit *b : boxes) {
        if (b->text().trimmed().isEmpty()) {
            b->setFocus();
            return false;
        }
    }
    return true;
}

void MailSetupWindow::OKBtnClick()
{
    if (!ValidateAccountBoxes())
        return;
    bool ok = false;
    MailAccount &a = *m_account;
    a.popServer = POPServer->text();
    a.popPort = POPPort->text().toInt(&ok);
    if (!ok)
        a.popPort = 110;
    a.popUser = POPAccount->text();
    a.popPassword = POPPassword->text();
    a.smtpServer = SMTPServer->text();
    a.smtpPort = SMTPPort->text().toInt(&ok);
    if (!ok)
        a.smtpPort = 25;
    a.smtpUser = SMTPAccount->text();
    a.smtpPassword = SMTPPassword->text();
    a.authType = cboAuthType->currentIndex();
    m_state->fromEmail = Email->text();
    accept();
}

void MailSetupWindow::OpenServerListPage()
{
    if (openUrl)
        openUrl(kServerListPage);
}
