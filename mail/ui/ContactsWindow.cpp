/*
 * A non-modal window for editing address records kept in a Table, with a name box, an address box,
 * a list of the records and a row of buttons. The constructor only builds widgets. bind must run
 * before the window is first shown, because showEvent and every handler use m_table, m_prompter
 * and m_model unchecked. The boxes mirror the table's current record: showRecord copies its fields
 * in, writeBoxes copies them back after opening the record, and refreshList reloads the model and
 * selects that record's row. Select sends the address box out through addressChosen.
 */
#include "mail/ui/ContactsWindow.h"

#include "common/Guard.h"
#include "common/Shell.h"
#include "common/ui/ConnectGuarded.h"
#include "common/ui/KeyboardReach.h"
#include "common/ui/WindowPlacement.h"
#include "data/Table.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

QPushButton *button(const QString &name, const QString &text, const QString &hint, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setToolTip(hint);
    return b;
}

} // namespace

ContactsWindow::ContactsWindow(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("contactsWindow"));
    setWindowTitle(QStringLiteral("EMail Contacts"));
    resize(460, 380);
    auto *column = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    nameEdit = new QLineEdit(this);
    nameEdit->setObjectName(QStringLiteral("nameEdit"));
    nameEdit->setToolTip(QStringLiteral("Enter To EMail Name"));
    nameEdit->setMaxLength(150);
    addressEdit = new QLineEdit(this);
    addressEdit->setObjectName(QStringLiteral("addressEdit"));
    addressEdit->setToolTip(QStringLiteral("Enter To EMail Address"));
    addressEdit->setMaxLength(150);
    form->addRow(QStringLiteral("To EMail Name"), nameEdit);
    form->addRow(QStringLiteral("To EMail Address"), addressEdit);
    column->addLayout(form);
    addressList = new QTableView(this);
    addressList->setObjectName(QStringLiteral("addressList"));
    addressList->setAccessibleName(QStringLiteral("Address list"));
    addressList->setSelectionBehavior(QAbstractItemView::SelectRows);
    addressList->setSelectionMode(QAbstractItemView::SingleSelection);
    addressList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    addressList->verticalHeader()->setVisible(false);
    // The last column takes the room left, so its heading is never cut.
    addressList->horizontalHeader()->setStretchLastSection(true);
    column->addWidget(addressList, 1);
    auto *buttons = new QHBoxLayout;
    selectButton = button(QStringLiteral("selectButton"), QStringLiteral("Select"),
        QStringLiteral("Select EMail Address to Send"), this);
    newButton = button(
        QStringLiteral("newButton"), QStringLiteral("New"), QStringLiteral("Add New EMail Address"), this);
    saveButton = button(
        QStringLiteral("saveButton"), QStringLiteral("Save"), QStringLiteral("Save EMail Address"), this);
    deleteButton = button(QStringLiteral("deleteButton"), QStringLiteral("Delete"),
        QStringLiteral("Delete EMail Address"), this);
    cancelButton = button(QStringLiteral("cancelButton"), QStringLiteral("Cancel"),
        QStringLiteral("Close EMail Address Window"), this);
    helpButton = button(QStringLiteral("helpButton"), QStringLiteral("Help"),
        QStringLiteral("Help with EMail Address Window"), this);
    for (QPushButton *b : { selectButton, newButton, saveButton, deleteButton, cancelButton, helpButton })
        buttons->addWidget(b);
    column->addLayout(buttons);
    KeyboardReach::manage(this);
}

ContactsWindow::~ContactsWindow() = default;

void ContactsWindow::bind(Table &addresses, Shell &shell, Prompter &prompter)
{
    // The three objects are kept as plain pointers, so each must outlive this window.
    m_table = &addresses;
    m_shell = &shell;
    m_prompter = &prompter;
    m_model = std::make_unique<AddressBookModel>(addresses);
    addressList->setModel(m_model.get());
    // Select, New, Save and Delete run member handlers, Cancel closes the window and Help goes to
    // the shell. Every connection goes through the prompter, as do list clicks, which pass on only
    // the clicked row.
    const QList<QPair<QPushButton *, void (ContactsWindow::*)()>> buttons {
        { selectButton, &ContactsWindow::onSelectClicked }, { newButton, &ContactsWindow::onNewClicked },
        { saveButton, &ContactsWindow::onSaveClicked }, { deleteButton, &ContactsWindow::onDeleteClicked }
    };
    for (const auto &[button, handler] : buttons)
        connectGuarded(button, &QPushButton::clicked, this, prompter, handler);
    connectGuarded(cancelButton, &QPushButton::clicked, this, prompter, &QWidget::close);
    connectGuarded(helpButton, &QPushButton::clicked, this, prompter, [this] { m_shell->showHelp(); });
    connectGuarded(addressList, &QTableView::clicked, this, prompter,
        [this](const QModelIndex &index) { onAddressClicked(index.row()); });
}

void ContactsWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Beside the main window, where it hides neither.
    if (m_shell && !event->spontaneous())
        placeBeside(this, m_shell->mainWindowFrame());
    // Each show leaves the table editing something. With records, the current one is opened; with
    // none, a new record is appended. An edit already under way is left as it is. The boxes then
    // show that record.
    guarded(*m_prompter, [&] {
        if (!m_table->isEmpty()) {
            if (!m_table->isEditing())
                m_table->edit();
        } else if (!m_table->isEditing()) {
            m_table->append();
        }
        refreshList();
        showRecord();
        nameEdit->setFocus();
    });
}

void ContactsWindow::refreshList()
{
    m_model->refresh();
    addressList->setColumnHidden(0, true);
    addressList->setColumnHidden(3, true);
    addressList->setColumnWidth(1, 150);
    addressList->setColumnWidth(2, 150);
    // The selection follows the table's current record. With an empty table, or an id the model
    // does not list, row is -1 and nothing is selected.
    const int row = m_table->isEmpty() ? -1 : m_model->rowOf(m_table->id());
    if (row >= 0)
        addressList->selectRow(row);
}

void ContactsWindow::showRecord()
{
    // A record being edited is shown even when the table is empty, such as a newly appended one.
    // Only with no records and nothing open are both boxes cleared.
    const bool any = m_table->isEditing() || !m_table->isEmpty();
    nameEdit->setText(any ? m_table->text(QStringLiteral("EMailName")) : QString());
    addressEdit->setText(any ? m_table->text(QStringLiteral("EMailAddr")) : QString());
}

void ContactsWindow::writeBoxes()
{
    // setField needs the table in edit or append mode: an empty table gets a new record, otherwise
    // the current one is edited. The record is left unposted, and callers post or cancel it.
    if (!m_table->isEditing()) {
        if (m_table->isEmpty())
            m_table->append();
        else
            m_table->edit();
    }
    m_table->setField(QStringLiteral("EMailName"), nameEdit->text());
    m_table->setField(QStringLiteral("EMailAddr"), addressEdit->text());
}

void ContactsWindow::onSelectClicked()
{
    // Sends the address box as typed, saved or not; no pending change is posted here.
    Q_EMIT addressChosen(addressEdit->text());
    close();
}

void ContactsWindow::onNewClicked()
{
    // An open edit is dropped before appending, so unsaved typing is lost.
    if (m_table->isEditing())
        m_table->cancel();
    m_table->append();
    showRecord();
    nameEdit->setFocus();
}

void ContactsWindow::onSaveClicked()
{
    writeBoxes();
    m_table->post();
    refreshList();
}

void ContactsWindow::onDeleteClicked()
{
    // Any open edit or unposted new record is cancelled before deleteCurrent runs. The boxes then
    // show the record the table is on, or clear once it is empty and not editing.
    if (m_table->isEditing())
        m_table->cancel();
    m_table->deleteCurrent();
    refreshList();
    showRecord();
}

void ContactsWindow::onAddressClicked(int row)
{
    const qint64 id = m_model->idAt(row);
    if (id < 0)
        return;
    // Leaving a record with changes keeps them, as moving in the table does.
    if (m_table->isEditing()) {
        // Example: while record A is open, changing its address box and clicking record B's row
        // posts the change to A before moving. Clicking with both boxes unchanged cancels instead,
        // which also drops a new record that was appended but never filled.
        const bool changed = nameEdit->text() != m_table->text(QStringLiteral("EMailName"))
            || addressEdit->text() != m_table->text(QStringLiteral("EMailAddr"));
        if (changed) {
            writeBoxes();
            m_table->post();
        } else {
            m_table->cancel();
        }
    }
    m_table->locateId(id);
    m_table->edit();
    refreshList();
    showRecord();
}
