/*
 * Builds the mail account dialog with a POP tab, an SMTP tab and rows of record and closing
 * buttons; bind must run before the window is shown, since it supplies the settings, tab state,
 * account, passwords and prompter and creates the AccountRecords that showEvent and the handlers
 * use. showRecord copies the current record's fields into the boxes with m_filling set, during
 * which writeBound writes nothing, while writeBound otherwise writes a changed box back to its
 * field. Passwords go through MailPasswords and the connection security is stored beside the
 * record. OK checks the current tab's boxes and copies them into the shared MailAccount.
 */
#include "mail/ui/MailSetupWindow.h"

#include "common/Shell.h"
#include "common/ui/ConnectGuarded.h"
#include "common/ui/KeyboardReach.h"
#include "data/AppState.h"
#include "mail/MailError.h"
#include "mail/MailPasswords.h"
#include "mail/MailTabState.h"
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
    // The edit is owned by parent; the object name and tooltip are all it sets.
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setToolTip(hint);
    return e;
}

QPushButton *button(const QString &name, const QString &text, const QString &hint, QWidget *parent)
{
    // Push buttons in a QDialog are auto-default otherwise, so Return in a box would press
    // whichever button Qt picks as default.
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setToolTip(hint);
    b->setAutoDefault(false);
    return b;
}

QHBoxLayout *withButton(QWidget *field, QWidget *b)
{
    // The field takes all spare width with stretch 1; the button keeps its size hint.
    auto *row = new QHBoxLayout;
    row->addWidget(field, 1);
    row->addWidget(b);
    return row;
}

// A form's label that names field for assistive technology, as QFormLayout's own labels do; a
// row whose field shares its line with a button needs one made by hand.
QLabel *labelFor(const QString &text, QWidget *field, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setBuddy(field);
    return l;
}

QLabel *pageLink(QWidget *parent)
{
    // Selectable text rather than a link, so the address can be copied; the Go button is what
    // opens it.
    auto *l = new QLabel(kServerListPage, parent);
    l->setWordWrap(true);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

} // namespace

MailSetupWindow::MailSetupWindow(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("mailSetupWindow"));
    setWindowTitle(QStringLiteral("EMail Setup"));
    // Modal, yet the controller shows it with open(), so no nested event loop runs.
    setModal(true);
    resize(520, 440);
    auto *column = new QVBoxLayout(this);
    tabs = new QTabWidget(this);
    column->addWidget(tabs, 1);
    tabs->addTab(buildPopTab(), QStringLiteral("POP 3 Settings"));
    tabs->addTab(buildSmtpTab(), QStringLiteral("SMTP 3 Settings"));
    buildButtons(column);
    KeyboardReach::manage(this);
    // A replaceable hook; by default it hands the address to the desktop and ignores the result.
    openUrl = [](const QString &url) { QDesktopServices::openUrl(QUrl(url)); };
}

QWidget *MailSetupWindow::buildPopTab()
{
    auto *pop = new QWidget(tabs);
    auto *popForm = new QFormLayout(pop);
    emailEdit = box(QStringLiteral("emailEdit"), QStringLiteral("Enter EMail Address"), pop);
    accountNameEdit
        = box(QStringLiteral("accountNameEdit"), QStringLiteral("Enter EMail Address Account Name"), pop);
    // Typing is capped at 20 characters for the account name and 50 for the address, the server
    // and the user; the port and password boxes have no cap.
    accountNameEdit->setMaxLength(20);
    emailEdit->setMaxLength(50);
    popServerEdit = box(QStringLiteral("popServerEdit"),
        QStringLiteral("Enter EMail Address pop server address - Click Go for List by Vendor"), pop);
    popServerEdit->setMaxLength(50);
    popPortEdit = box(QStringLiteral("popPortEdit"), QString(), pop);
    // 110 is shown for POP and 25 for SMTP below; syncSecureCheck reads 110 and 995 to set the SSL
    // box.
    popPortEdit->setText(QStringLiteral("110"));
    popUserEdit
        = box(QStringLiteral("popUserEdit"), QStringLiteral("Enter User ID or Use EMail Address"), pop);
    popUserEdit->setMaxLength(50);
    popPasswordEdit = box(QStringLiteral("popPasswordEdit"), QStringLiteral("Enter Password"), pop);
    popPasswordEdit->setEchoMode(QLineEdit::Password);
    secureCheck = new QCheckBox(QStringLiteral("Use SSL Connection"), pop);
    secureCheck->setObjectName(QStringLiteral("secureCheck"));
    secureCheck->setToolTip(QStringLiteral("Use Secure Connection - Check Most of the Time"));
    securityCombo = new QComboBox(pop);
    securityCombo->setObjectName(QStringLiteral("securityCombo"));
    // Each item carries its MailSecurity as an int, which chosenSecurity reads back and
    // showSecurity finds with findData; this list only fixes the display order.
    for (const MailSecurity s : { MailSecurity::SslTls, MailSecurity::StartTls, MailSecurity::None })
        securityCombo->addItem(mailSecurityName(s), int(s));
    securityCombo->setToolTip(QStringLiteral(
        "How the POP3 and SMTP connections are protected. SSL/TLS: encrypted from the start. STARTTLS: "
        "the server must offer encryption before the password is sent. None: if the server offers no "
        "encryption, the password is sent readable."));
    securityWarning = new QLabel(
        QStringLiteral("With None, the password travels readable to a server that offers no encryption: "
                       "anyone on the network path can read it."),
        pop);
    securityWarning->setObjectName(QStringLiteral("securityWarning"));
    securityWarning->setWordWrap(true);
    // Hidden until showSecurity selects None.
    securityWarning->setVisible(false);
    useAddressButton = button(QStringLiteral("useAddressButton"), QStringLiteral("EMail"),
        QStringLiteral("Add EMail Address to User ID"), pop);
    showPopPasswordButton = button(QStringLiteral("showPopPasswordButton"), QStringLiteral("Password"),
        QStringLiteral("View Password"), pop);
    serverListButton = button(QStringLiteral("serverListButton"), QStringLiteral("Go"), QString(), pop);
    popForm->addRow(labelFor(QStringLiteral("Your Email Address:"), emailEdit, pop),
        withButton(emailEdit, useAddressButton));
    popForm->addRow(QStringLiteral("EMail Account Name:"), accountNameEdit);
    popForm->addRow(labelFor(QStringLiteral("Incoming Mail Server (POP):"), popServerEdit, pop),
        withButton(popServerEdit, serverListButton));
    // The SSL box shares the port's row because toggling it rewrites both ports.
    popForm->addRow(
        labelFor(QStringLiteral("Port:"), popPortEdit, pop), withButton(popPortEdit, secureCheck));
    popForm->addRow(QStringLiteral("Connection security:"), securityCombo);
    popForm->addRow(securityWarning);
    popForm->addRow(QStringLiteral("User Account:"), popUserEdit);
    popForm->addRow(labelFor(QStringLiteral("Password:"), popPasswordEdit, pop),
        withButton(popPasswordEdit, showPopPasswordButton));
    popForm->addRow(pageLink(pop));
    return pop;
}

QWidget *MailSetupWindow::buildSmtpTab()
{
    auto *smtp = new QWidget(tabs);
    auto *smtpForm = new QFormLayout(smtp);
    smtpServerEdit = box(
        QStringLiteral("smtpServerEdit"), QStringLiteral("SMTP Server Address - Click Go for List"), smtp);
    smtpServerEdit->setMaxLength(50);
    smtpPortEdit = box(QStringLiteral("smtpPortEdit"), QString(), smtp);
    smtpPortEdit->setText(QStringLiteral("25"));
    authTypeCombo = new QComboBox(smtp);
    authTypeCombo->setObjectName(QStringLiteral("authTypeCombo"));
    authTypeCombo->addItems({ QStringLiteral("None"), QStringLiteral("Simple Login") });
    // Simple Login is preselected; onOkClicked stores the index, 0 for None and 1 for Simple
    // Login, while the record keeps the item's text.
    authTypeCombo->setCurrentIndex(1);
    smtpUserEdit
        = box(QStringLiteral("smtpUserEdit"), QStringLiteral("Enter User ID or Use EMail Address"), smtp);
    smtpUserEdit->setMaxLength(50);
    smtpPasswordEdit = box(QStringLiteral("smtpPasswordEdit"), QStringLiteral("Password to Account"), smtp);
    smtpPasswordEdit->setEchoMode(QLineEdit::Password);
    showSmtpPasswordButton = button(QStringLiteral("showSmtpPasswordButton"), QStringLiteral("Password"),
        QStringLiteral("Show or Hide Password"), smtp);
    smtpForm->addRow(QStringLiteral("Outgoing Mail Server (SMTP):"), smtpServerEdit);
    smtpForm->addRow(QStringLiteral("Port:"), smtpPortEdit);
    smtpForm->addRow(QStringLiteral("Type:"), authTypeCombo);
    smtpForm->addRow(QStringLiteral("Account:"), smtpUserEdit);
    smtpForm->addRow(labelFor(QStringLiteral("Password:"), smtpPasswordEdit, smtp),
        withButton(smtpPasswordEdit, showSmtpPasswordButton));
    smtpForm->addRow(pageLink(smtp));
    return smtp;
}

void MailSetupWindow::buildButtons(QBoxLayout *column)
{
    auto *records = new QHBoxLayout;
    addButton = button(QStringLiteral("addButton"), QStringLiteral("Add"), QStringLiteral("Add New"), this);
    editButton = button(
        QStringLiteral("editButton"), QStringLiteral("Edit"), QStringLiteral("Edit Mode if get error"), this);
    saveButton = button(
        QStringLiteral("saveButton"), QStringLiteral("Save"), QStringLiteral("Save EMail Account"), this);
    deleteButton = button(QStringLiteral("deleteButton"), QStringLiteral("Delete"),
        QStringLiteral("Delete EMail Account"), this);
    sendButton = button(QStringLiteral("sendButton"), QStringLiteral("Send"),
        QStringLiteral("Send EMail Account Info to another Device on the LAN"), this);
    nextButton = button(
        QStringLiteral("nextButton"), QStringLiteral("Next"), QStringLiteral("Next EMail Account"), this);
    priorButton = button(QStringLiteral("priorButton"), QStringLiteral("Prior"),
        QStringLiteral("Previous EMail Account"), this);
    // Added in this list's order, Prior before Next, not in the order they were made.
    for (QPushButton *b :
        { addButton, editButton, saveButton, deleteButton, sendButton, priorButton, nextButton })
        records->addWidget(b);
    column->addLayout(records);
    auto *bottom = new QHBoxLayout;
    okButton = button(QStringLiteral("okButton"), QStringLiteral("OK"), QString(), this);
    cancelButton = button(QStringLiteral("cancelButton"), QStringLiteral("Cancel"), QString(), this);
    helpButton = button(QStringLiteral("helpButton"), QStringLiteral("Help"),
        QStringLiteral("Help with Setting up an EMail Account"), this);
    bottom->addStretch(1);
    bottom->addWidget(okButton);
    bottom->addWidget(cancelButton);
    bottom->addWidget(helpButton);
    column->addLayout(bottom);
}

MailSetupWindow::~MailSetupWindow() = default;

void MailSetupWindow::bind(const AppState &settings, MailTabState &state, MailAccount &account,
    const MailPasswords &passwords, const Clock &clock, Shell &shell, Prompter &prompter)
{
    // Only pointers are kept, so every bound object must outlive this window.
    m_settings = &settings;
    m_state = &state;
    m_account = &account;
    m_passwords = &passwords;
    m_shell = &shell;
    m_prompter = &prompter;
    // The records are built here with the passwords' scrambler and the clock; before bind,
    // m_records is null.
    m_records = std::make_unique<AccountRecords>(passwords.scrambler(), clock);
    connectControls();
}

void MailSetupWindow::connectControls()
{
    // Failures of the table layer are shown with their own text; the window stays open.
    Prompter &p = *m_prompter;
    // Buttons whose handler is a plain member without arguments are wired in one loop, each click
    // running its handler through connectGuarded.
    const QList<QPair<QPushButton *, void (MailSetupWindow::*)()>> buttons {
        { addButton, &MailSetupWindow::onAddClicked }, { editButton, &MailSetupWindow::onEditClicked },
        { saveButton, &MailSetupWindow::onSaveClicked }, { deleteButton, &MailSetupWindow::onDeleteClicked },
        { sendButton, &MailSetupWindow::onSendClicked }, { nextButton, &MailSetupWindow::onNextClicked },
        { priorButton, &MailSetupWindow::onPriorClicked }, { okButton, &MailSetupWindow::onOkClicked },
        { useAddressButton, &MailSetupWindow::onUseAddressClicked },
        { serverListButton, &MailSetupWindow::openServerListPage }
    };
    for (const auto &[button, handler] : buttons)
        connectGuarded(button, &QPushButton::clicked, this, p, handler);
    connectGuarded(cancelButton, &QPushButton::clicked, this, p, &QDialog::reject);
    connectGuarded(helpButton, &QPushButton::clicked, this, p, [this] { m_shell->showHelp(); });
    connectGuarded(
        showPopPasswordButton, &QPushButton::clicked, this, p, [this] { toggleEcho(popPasswordEdit); });
    connectGuarded(
        showSmtpPasswordButton, &QPushButton::clicked, this, p, [this] { toggleEcho(smtpPasswordEdit); });
    connectGuarded(secureCheck, &QCheckBox::toggled, this, p, &MailSetupWindow::onSecureToggled);
    connectGuarded(securityCombo, &QComboBox::activated, this, p, &MailSetupWindow::onSecurityActivated);
    connectGuarded(popServerEdit, &QLineEdit::editingFinished, this, p, [this] {
        // The POP server is written to the record first; only then may an SMTP server be guessed
        // from it.
        writeBound(popServerEdit, QStringLiteral("POPServer"));
        onPopServerEdited();
    });
    connectGuarded(
        popPasswordEdit, &QLineEdit::editingFinished, this, p, &MailSetupWindow::onPopPasswordEdited);
    // setText also emits textChanged, so this runs when showRecord fills the address too, which is
    // why Next and Prior refill the user boxes after showRecord.
    connectGuarded(emailEdit, &QLineEdit::textChanged, this, p, [this] {
        // A change of the address shows the current account's user names.
        popUserEdit->setText(m_account->popUser);
        smtpUserEdit->setText(m_account->smtpUser);
    });
    const QList<QPair<QLineEdit *, QString>> bound { { emailEdit, QStringLiteral("EMailAddress") },
        { accountNameEdit, QStringLiteral("AccountName") }, { popPortEdit, QStringLiteral("POPPort") },
        { smtpServerEdit, QStringLiteral("SMTPServer") }, { smtpPortEdit, QStringLiteral("SMTPPort") } };
    for (const auto &[edit, field] : bound) {
        // Copies of the pair's members are captured, since a lambda cannot capture structured
        // bindings before C++20.
        QLineEdit *e = edit;
        const QString f = field;
        connectGuarded(e, &QLineEdit::editingFinished, this, p, [this, e, f] { writeBound(e, f); });
    }
    connectGuarded(authTypeCombo, &QComboBox::activated, this, p, [this](int index) {
        // The type is stored as the item's text, the form that showRecord looks up with findText.
        m_records->setField(QStringLiteral("SMTPType"), authTypeCombo->itemText(index));
    });
}

void MailSetupWindow::toggleEcho(QLineEdit *box)
{
    box->setEchoMode(box->echoMode() == QLineEdit::Password ? QLineEdit::Normal : QLineEdit::Password);
}

void MailSetupWindow::writeBound(QLineEdit *box, const QString &field)
{
    // Nothing is written while showRecord fills the boxes, when no records are open, or when the
    // box already matches the field; a port field stored as 110 and a box reading 110 compare
    // equal and are skipped.
    if (m_filling || !m_records->isOpen() || box->text() == m_records->text(field))
        return;
    // Fields whose names end in Port are stored as numbers; text that is not a whole number, such
    // as a blank box or 80a, stores a null QVariant instead.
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
    // Each of the six bound boxes is written in turn and skipped on its own when unchanged.
    writeBound(emailEdit, QStringLiteral("EMailAddress"));
    writeBound(accountNameEdit, QStringLiteral("AccountName"));
    writeBound(popServerEdit, QStringLiteral("POPServer"));
    writeBound(popPortEdit, QStringLiteral("POPPort"));
    writeBound(smtpServerEdit, QStringLiteral("SMTPServer"));
    writeBound(smtpPortEdit, QStringLiteral("SMTPPort"));
}

void MailSetupWindow::showRecord()
{
    // m_filling stays set for the whole fill, so any writeBound call made meanwhile does nothing.
    m_filling = true;
    emailEdit->setText(m_records->text(QStringLiteral("EMailAddress")));
    accountNameEdit->setText(m_records->text(QStringLiteral("AccountName")));
    popServerEdit->setText(m_records->text(QStringLiteral("POPServer")));
    popPortEdit->setText(m_records->text(QStringLiteral("POPPort")));
    smtpServerEdit->setText(m_records->text(QStringLiteral("SMTPServer")));
    smtpPortEdit->setText(m_records->text(QStringLiteral("SMTPPort")));
    // A stored type that is not among the items leaves the combo as it was.
    const int type = authTypeCombo->findText(m_records->text(QStringLiteral("SMTPType")));
    if (type >= 0)
        authTypeCombo->setCurrentIndex(type);
    m_filling = false;
}

void MailSetupWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The whole preparation runs under guarded with the prompter, as the button handlers run under
    // connectGuarded.
    guarded(*m_prompter, [&] {
        openRecords();
        // Accounts received from peers since the start keep their passwords in the table until now.
        movePasswordsToKeyring();
        if (m_records->isEmpty()) {
            // The defaults of a new record apply, though nothing is stored.
            m_filling = true;
            popPortEdit->setText(QStringLiteral("110"));
            smtpPortEdit->setText(QStringLiteral("25"));
            m_filling = false;
            secureCheck->setChecked(false);
            showSecurity(MailSecurity::StartTls);
        } else {
            // With stored records the password boxes start from the account in use, not from the
            // shown record; Next and Prior load each record's own passwords.
            popPasswordEdit->setText(m_account->popPassword);
            smtpPasswordEdit->setText(m_account->smtpPassword);
        }
        showRecord();
        // The SSL box follows the port just shown; for a stored record the security saved for its
        // name and port then overrides it.
        syncSecureCheck();
        if (!m_records->isEmpty())
            showStoredSecurity();
        // The POP tab always comes up first, so OK checks the POP boxes until the user switches
        // tabs.
        tabs->setCurrentIndex(0);
    });
}

void MailSetupWindow::done(int result)
{
    // OK, Cancel, Escape and the close button all end in done, so the records are closed on every
    // close; m_records is null if bind never ran.
    if (m_records)
        m_records->close();
    QDialog::done(result);
}

void MailSetupWindow::openRecords()
{
    m_records->open(m_settings->rootPath, m_settings->pathDelimiter);
}

void MailSetupWindow::syncSecureCheck()
{
    // Only the two POP ports decide: 110 clears the box, 995 checks it, any other port leaves it;
    // the signal is not blocked, so a change runs onSecureToggled.
    if (popPortEdit->text() == QLatin1String("110"))
        secureCheck->setChecked(false);
    else if (popPortEdit->text() == QLatin1String("995"))
        secureCheck->setChecked(true);
}

void MailSetupWindow::onSecureToggled(bool checked)
{
    // Checking selects SSL/TLS; unchecking falls back to STARTTLS only when SSL/TLS was chosen, so
    // None and STARTTLS stay as they are.
    if (checked)
        showSecurity(MailSecurity::SslTls);
    else if (chosenSecurity() == MailSecurity::SslTls)
        showSecurity(MailSecurity::StartTls);
    // Without open records only the security list changes and the ports stay as typed.
    if (!m_records->isOpen())
        return;
    // Both ports move as a pair: 995 and 465 with SSL, 110 and 25 without; the boxes are set under
    // m_filling so writeBound writes nothing meanwhile.
    m_records->setField(QStringLiteral("POPPort"), checked ? 995 : 110);
    m_records->setField(QStringLiteral("SMTPPort"), checked ? 465 : 25);
    m_filling = true;
    popPortEdit->setText(checked ? QStringLiteral("995") : QStringLiteral("110"));
    smtpPortEdit->setText(checked ? QStringLiteral("465") : QStringLiteral("25"));
    m_filling = false;
}

void MailSetupWindow::onSecurityActivated(int)
{
    const MailSecurity chosen = chosenSecurity();
    // A changed SSL box runs onSecureToggled first, which rewrites the ports; e.g. going from
    // SSL/TLS to None unchecks it and sets 110 and 25, then showSecurity shows None and its
    // warning.
    secureCheck->setChecked(chosen == MailSecurity::SslTls);
    showSecurity(chosen);
}

MailSecurity MailSetupWindow::chosenSecurity() const
{
    return MailSecurity(securityCombo->currentData().toInt());
}

void MailSetupWindow::showSecurity(MailSecurity security)
{
    // With the SSL box's signal blocked, showing a security never runs onSecureToggled and so
    // never rewrites the ports.
    const QSignalBlocker blockBox(secureCheck);
    securityCombo->setCurrentIndex(securityCombo->findData(int(security)));
    secureCheck->setChecked(security == MailSecurity::SslTls);
    securityWarning->setVisible(security == MailSecurity::None);
}

void MailSetupWindow::showStoredSecurity()
{
    // The security is looked up by the record's account name and POP port, and shown as
    // storedMailSecurity answers.
    showSecurity(storedMailSecurity(m_settings->rootPath, m_records->text(QStringLiteral("AccountName")),
        m_records->text(QStringLiteral("POPPort")).toInt()));
}

void MailSetupWindow::onPopServerEdited()
{
    // A guess is made only while the SMTP box is empty.
    if (!smtpServerEdit->text().isEmpty())
        return;
    const QString server = popServerEdit->text();
    // Case-sensitive, first match only: pop.mail.example.net gives smtp.mail.example.net,
    // mypop3.example gives mysmtp3.example, and POP.example gives no guess.
    const int at = server.indexOf(QLatin1String("pop"));
    if (at < 0)
        return;
    const QString guess = server.left(at) + QStringLiteral("smtp") + server.mid(at + 3);
    smtpServerEdit->setText(guess);
    m_records->setField(QStringLiteral("SMTPServer"), guess);
}

void MailSetupWindow::onPopPasswordEdited()
{
    // A typed SMTP password is never overwritten; only an empty box takes the POP password.
    if (smtpPasswordEdit->text().isEmpty())
        smtpPasswordEdit->setText(popPasswordEdit->text());
}

void MailSetupWindow::onUseAddressClicked()
{
    // A blank or all-space address is ignored; otherwise the untrimmed text fills both user boxes.
    if (emailEdit->text().trimmed().isEmpty())
        return;
    popUserEdit->setText(emailEdit->text());
    smtpUserEdit->setText(emailEdit->text());
}

void MailSetupWindow::onAddClicked()
{
    m_records->append();
    showRecord();
    // A new record starts with SSL off and STARTTLS chosen, as an empty table does in showEvent;
    // if the box was checked, unchecking it runs onSecureToggled, which writes ports 110 and 25
    // into the new record.
    secureCheck->setChecked(false);
    showSecurity(MailSecurity::StartTls);
    accountNameEdit->clear();
    emailEdit->setFocus();
}

void MailSetupWindow::onEditClicked()
{
    m_records->edit();
    popServerEdit->setFocus();
}

void MailSetupWindow::onSaveClicked()
{
    // The typed passwords go into the account in use before the record is stored.
    m_account->popPassword = popPasswordEdit->text();
    m_account->smtpPassword = smtpPasswordEdit->text();
    // The record shown is stored whether or not Edit was pressed first.
    m_records->edit();
    writeAllBound();
    m_records->setField(QStringLiteral("SMTPType"), authTypeCombo->currentText());
    m_records->setField(QStringLiteral("POPAccount"), popUserEdit->text());
    m_records->setField(QStringLiteral("SMTPAccount"), smtpUserEdit->text());
    // The passwords reach the record through post, apart from the fields written with setField
    // above.
    m_records->post(popPasswordEdit->text(), smtpPasswordEdit->text());
    // The table is flushed before the keyring move, which is given the table's file path.
    m_records->table().flush();
    movePasswordsToKeyring();
    // Beside the record, so EMailCfg.cds keeps its format.
    if (!storeMailSecurity(m_settings->rootPath, accountNameEdit->text(), chosenSecurity()))
        throw MailError(QStringLiteral("The account was saved, but its connection security could not be "
                                       "written to Tovalen.ini; check that the program folder is writable."));
}

void MailSetupWindow::movePasswordsToKeyring()
{
    // A failed move is only shown on the status bar; the window stays as it is.
    m_passwords->moveToKeyring(m_records->table().filePath(), this, [this](const Status &moved) {
        if (!moved)
            m_shell->setStatusText(moved.error());
    });
}

void MailSetupWindow::onDeleteClicked()
{
    // An empty table has nothing to delete unless a new record is being edited.
    if (m_records->isEmpty() && !m_records->isEditing())
        return;
    // Only a positive returned id has its stored passwords forgotten; zero or less leaves them
    // alone.
    if (const qint64 removed = m_records->deleteCurrent(); removed > 0)
        m_passwords->forget(removed, this);
    showRecord();
}

void MailSetupWindow::onSendClicked()
{
    // Without a current record nothing is sent.
    if (!m_records->hasCurrent())
        return;
    QVariantMap fields;
    // All eleven fields are copied as the table's text first.
    for (const char *f : { "AccountName", "POPServer", "POPPort", "POPAccount", "POPPassword", "EMailAddress",
             "SMTPServer", "SMTPPort", "SMTPType", "SMTPAccount", "SMTPPassword" })
        fields.insert(QLatin1String(f), m_records->text(QLatin1String(f)));
    // Peers expect the passwords scrambled in the message, wherever this copy keeps them.
    for (const auto which : { MailPasswords::Which::Pop, MailPasswords::Which::Smtp }) {
        const QString field = MailPasswords::field(which);
        // Each password field is inserted again with the scrambled value MailPasswords gives for
        // this record's id and the table's text.
        fields.insert(field, m_passwords->scrambled(m_records->id(), which, m_records->text(field)));
    }
    Q_EMIT accountSendRequested(fields);
}

void MailSetupWindow::fillAccountBoxesFromRecord()
{
    // The record's user names overwrite what the address change put into the user boxes.
    popUserEdit->setText(m_records->text(QStringLiteral("POPAccount")));
    smtpUserEdit->setText(m_records->text(QStringLiteral("SMTPAccount")));
    const auto stored = [this](MailPasswords::Which which) {
        // Each password comes from MailPasswords by the record's id and which password, with the
        // table's field text passed along.
        return m_passwords->plain(m_records->id(), which, m_records->text(MailPasswords::field(which)));
    };
    popPasswordEdit->setText(stored(MailPasswords::Which::Pop));
    smtpPasswordEdit->setText(stored(MailPasswords::Which::Smtp));
    syncSecureCheck();
    showStoredSecurity();
}

void MailSetupWindow::onNextClicked()
{
    // The typed passwords are handed over with the move; the new record is then shown and its
    // account boxes filled.
    m_records->next(popPasswordEdit->text(), smtpPasswordEdit->text());
    showRecord();
    fillAccountBoxesFromRecord();
}

void MailSetupWindow::onPriorClicked()
{
    // Same steps as Next, moving back one record.
    m_records->prior(popPasswordEdit->text(), smtpPasswordEdit->text());
    showRecord();
    fillAccountBoxesFromRecord();
}

bool MailSetupWindow::validateAccountBoxes()
{
    using Box = std::pair<QLineEdit *, const char *>;
    // Only the current tab's boxes are checked, in the order listed; e.g. on the POP tab a blank
    // account name is reported before a blank server.
    const QList<Box> boxes = tabs->currentIndex() == 0
        ? QList<Box> { { accountNameEdit, "EMail Account Name" },
              { popServerEdit, "Incoming Mail Server (POP)" }, { popUserEdit, "User Account" },
              { popPasswordEdit, "Password" }, { emailEdit, "Your Email Address" } }
        : QList<Box> { { smtpServerEdit, "Outgoing Mail Server (SMTP)" }, { smtpUserEdit, "Account" },
              { smtpPasswordEdit, "Password" } };
    for (const auto &[box, name] : boxes) {
        // The first blank or all-space box gets the focus and ends the check.
        if (box->text().trimmed().isEmpty()) {
            box->setFocus();
            // Said, not only shown by the focus: a user who does not see where the cursor went learns why
            // OK did nothing.
            if (m_prompter)
                m_prompter->notify(QStringLiteral("Fill in \"%1\" before OK.").arg(QLatin1String(name)));
            return false;
        }
    }
    return true;
}

void MailSetupWindow::onOkClicked()
{
    if (!validateAccountBoxes())
        return;
    bool ok = false;
    MailAccount &a = *m_account;
    a.popServer = popServerEdit->text();
    // A port that is not a whole number falls back to 110 for POP and 25 for SMTP; ok is reset by
    // each conversion, so reusing it is sound.
    a.popPort = popPortEdit->text().toInt(&ok);
    if (!ok)
        a.popPort = 110;
    a.popUser = popUserEdit->text();
    a.popPassword = popPasswordEdit->text();
    a.smtpServer = smtpServerEdit->text();
    a.smtpPort = smtpPortEdit->text().toInt(&ok);
    if (!ok)
        a.smtpPort = 25;
    a.smtpUser = smtpUserEdit->text();
    a.smtpPassword = smtpPasswordEdit->text();
    // The auth type is kept as the combo index, 0 for None and 1 for Simple Login.
    a.authType = authTypeCombo->currentIndex();
    a.security = chosenSecurity();
    // The address goes to the tab state, not to the account.
    m_state->fromEmail = emailEdit->text();
    // OK changes only the account in use and the tab state; only Save stores the record, and
    // accept ends in done, which closes the records.
    accept();
}

void MailSetupWindow::openServerListPage()
{
    // Does nothing if the hook has been cleared.
    if (openUrl)
        openUrl(kServerListPage);
}
