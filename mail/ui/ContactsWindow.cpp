#include "mail/ui/ContactsWindow.h"

#include "common/Guard.h"
#include "common/Shell.h"
#include "data/AppState.h"
#include "data/Table.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

namespace {

QPushButton *button(const QString &name, const QString &text, const QString &hint, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setToolTip(hint);
    b->setAccessibleDescription(name);
    return b;
}

} // namespace

ContactsWindow::ContactsWindow(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("EMailAddr1"));
    setWindowTitle(QStringLiteral("EMail Contacts"));
    resize(460, 380);
    auto *column = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setToolTip(QStringLiteral("Enter To EMail Name"));
    Edit1->setAccessibleDescription(QStringLiteral("Edit1"));
    Edit1->setMaxLength(150);
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setToolTip(QStringLiteral("Enter To EMail Address"));
    Edit2->setAccessibleDescription(QStringLiteral("Edit2"));
    Edit2->setMaxLength(150);
    form->addRow(QStringLiteral("To EMail Name"), Edit1);
    form->addRow(QStringLiteral("To EMail Address"), Edit2);
    column->addLayout(form);
    Grid1 = new QTableView(this);
    Grid1->setObjectName(QStringLiteral("Grid1"));
    Grid1->setAccessibleName(QStringLiteral("Address list"));
    Grid1->setAccessibleDescription(QStringLiteral("Grid1"));
    Grid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid1->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid1->verticalHeader()->setVisible(false);
    column->addWidget(Grid1, 1);
    auto *buttons = new QHBoxLayout;
    SelectBtn = button(QStringLiteral("SelectBtn"), QStringLiteral("Select"),
        QStringLiteral("Select EMail Address to Send"), this);
    AddBtn = button(
        QStringLiteral("AddBtn"), QStringLiteral("New"), QStringLiteral("Add New EMail Address"), this);
    SaveBtn = button(
        QStringLiteral("SaveBtn"), QStringLiteral("Save"), QStringLiteral("Save EMail Address"), this);
    DelBtn = button(
        QStringLiteral("DelBtn"), QStringLiteral("Delete"), QStringLiteral("Delete EMail Address"), this);
    CancelBtn = button(QStringLiteral("CancelBtn"), QStringLiteral("Cancel"),
        QStringLiteral("Close EMail Address Window"), this);
    HelpBtn = button(QStringLiteral("HelpBtn"), QStringLiteral("Help"),
        QStringLiteral("Help with EMail Address Window"), this);
    for (QPushButton *b : { SelectBtn, AddBtn, SaveBtn, DelBtn, CancelBtn, HelpBtn })
        buttons->addWidget(b);
    column->addLayout(buttons);
}

ContactsWindow::~ContactsWindow() = default;

void ContactsWindow::bind(AppState &state, Table &addresses, Shell &shell, Prompter &prompter)
{
    m_state = &state;
    m_table = &addresses;
    m_shell = &shell;
    m_prompter = &prompter;
    m_model = std::make_unique<AddressBookModel>(addresses);
    Grid1->setModel(m_model.get());
    auto on = [this](QPushButton *b, void (ContactsWindow::*handler)()) {
        connect(b, &QPushButton::clicked, this,
            [this, handler] { guarded(*m_prompter, [&] { (this->*handler)(); }); });
    };
    on(SelectBtn, &ContactsWindow::SelectBtnClick);
    on(AddBtn, &ContactsWindow::AddBtnClick);
    on(SaveBtn, &ContactsWindow::SaveBtnClick);
    on(DelBtn, &ContactsWindow::DelBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, [this] { close(); });
    connect(HelpBtn, &QPushButton::clicked, this, [this] { m_shell->showHelp(); });
    connect(Grid1, &QTableView::clicked, this,
        [this](const QModelIndex &index) { guarded(*m_prompter, [&] { Grid1Click(index.row()); }); });
}

void ContactsWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    guarded(*m_prompter, [&] {
        if (!m_table->isEmpty()) {
            if (!m_table->isEditing())
                m_table->edit();
        } else if (!m_table->isEditing()) {
            m_table->append();
        }
        refreshGrid();
        showRecord();
        Edit1->setFocus();
    });
}

void ContactsWindow::refreshGrid()
{
    m_model->refresh();
    Grid1->setColumnHidden(0, true);
    Grid1->setColumnHidden(3, true);
    Grid1->setColumnWidth(1, 150);
    Grid1->setColumnWidth(2, 150);
    const int row = m_table->isEmpty() ? -1 : m_model->rowOf(m_table->id());
    if (row >= 0)
        Grid1->selectRow(row);
}

void ContactsWindow::showRecord()
{
    const bool any = m_table->isEditing() || !m_table->isEmpty();
    Edit1->setText(any ? m_table->text(QStringLiteral("EMailName")) : QString());
    Edit2->setText(any ? m_table->text(QStringLiteral("EMailAddr")) : QString());
}

void ContactsWindow::writeBoxes()
{
    if (!m_table->isEditing()) {
        if (m_table->isEmpty())
            m_table->append();
        else
            m_table->edit();
    }
    m_table->setField(QStringLiteral("EMailName"), Edit1->text());
    m_table->setField(QStringLiteral("EMailAddr"), Edit2->text());
}

void ContactsWindow::SelectBtnClick()
{
    m_state->selectedEmailAddress = Edit2->text();
    if (selectAddress)
        selectAddress(m_state->selectedEmailAddress);
    close();
}

void ContactsWindow::AddBtnClick()
{
    if (m_table->isEditing())
        m_table->cancel();
    m_table->append();
    showRecord();
    Edit1->setFocus();
}

void ContactsWindow::SaveBtnClick()
{
    writeBoxes();
    m_table->post();
    refreshGrid();
}

void ContactsWindow::DelBtnClick()
{
    if (m_table->isEditing())
        m_table->cancel();
    m_table->deleteCurrent();
    refreshGrid();
    showRecord();
}

void ContactsWindow::Grid1Click(int row)
{
    const qint64 id = m_model->idAt(row);
    if (id < 0)
        return;
    // Leaving a record with changes keeps them, as moving in the table does.
    if (m_table->isEditing()) {
        const bool changed = Edit1->text() != m_table->text(QStringLiteral("EMailName"))
            || Edit2->text() != m_table->text(QStringLiteral("EMailAddr"));
        if (changed) {
            writeBoxes();
            m_table->post();
        } else {
            m_table->cancel();
        }
    }
    m_table->locateId(id);
    m_table->edit();
    refreshGrid();
    showRecord();
}
