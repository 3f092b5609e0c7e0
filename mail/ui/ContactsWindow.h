#pragma once

#include "mail/AddressBook.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QWidget>
#include <functional>
#include <memory>

struct AppState;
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

    void bind(AppState &state, Table &addresses, Shell &shell, Prompter &prompter);
    // Puts the chosen address into the To box of the EMail tab.
    std::function<void(const QString &)> selectAddress;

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

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showRecord();
    void writeBoxes();
    void refreshList();

    AppState *m_state = nullptr;
    Table *m_table = nullptr;
    Shell *m_shell = nullptr;
    Prompter *m_prompter = nullptr;
    std::unique_ptr<AddressBookModel> m_model;
};
