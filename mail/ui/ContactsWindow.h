#pragma once

#include "mail/AddressBook.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QWidget>
#include <memory>

class Table;
class Shell;
class Prompter;

// The address book window, opened without blocking from the EMail tab. It
// works on the main window's handle on EMailAddr.cds.
class ContactsWindow : public QWidget
{
    Q_OBJECT
public:
    explicit ContactsWindow(QWidget *parent = nullptr);
    ~ContactsWindow() override;

    void bind(Table &addresses, Shell &shell, Prompter &prompter);

    void onSelectClicked();
    void onNewClicked();
    void onSaveClicked();
    void onDeleteClicked();
    void onAddressClicked(int row);

    QLineEdit *nameEdit;
    QLineEdit *addressEdit;
    QTableView *addressList;
    QPushButton *selectButton;
    QPushButton *newButton;
    QPushButton *saveButton;
    QPushButton *deleteButton;
    QPushButton *cancelButton;
    QPushButton *helpButton;

Q_SIGNALS:
    // Select: this address goes into the To box of the EMail tab.
    void addressChosen(const QString &address);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showRecord();
    void writeBoxes();
    void refreshList();

    Table *m_table = nullptr;
    Shell *m_shell = nullptr;
    Prompter *m_prompter = nullptr;
    std::unique_ptr<AddressBookModel> m_model;
};
