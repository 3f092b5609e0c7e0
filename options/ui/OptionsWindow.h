#pragma once

#include "options/KnownComputerList.h"
#include "options/OptionsController.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeView>
#include <array>

// A combo box that assistive technology names by its label rather than by
// the text it holds.
class LabelledComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit LabelledComboBox(QWidget *parent = nullptr);
};

struct AppState;
class Clock;
class ProgramTables;
class Prompter;
class Shell;

// The Options window, shown modally from every tab's Options button. It has
// no OK and no Cancel: "Save" stores, the close button closes, and what was
// not saved stays as it is in memory.
class OptionsWindow : public QDialog
{
    Q_OBJECT
public:
    OptionsWindow(AppState &state, ProgramTables &tables, Shell &shell, Prompter &prompter, Clock &clock,
        QWidget *parent = nullptr);

    // The peers found on the network, for the Users tab's lower list.
    void setPeerModel(QAbstractItemModel *model);

    OptionsController &controller() { return m_controller; }
    // The LAN side's known computers, for the Computers tab; null leaves it empty.
    void setKnownComputers(KnownComputers *source);

    QWidget *toolBar;
    QPushButton *saveButton;
    QPushButton *addUserButton;
    QPushButton *deleteUserButton;
    QPushButton *helpButton;
    QPushButton *findPeersButton;
    QPushButton *forgetComputerButton;
    QPushButton *forgetAllComputersButton;
    QTabWidget *tabs;

    QWidget *generalTab;
    QLabel *receivedFilesLabel;
    QLineEdit *receivedFilesEdit;
    QLabel *locateHintLabel;
    QLabel *notificationSoundLabel;
    QLineEdit *notificationSoundEdit;
    QLabel *fontLabel;
    QComboBox *fontCombo;
    QLabel *fontSizeLabel;
    QComboBox *fontSizeCombo;
    QCheckBox *boldCheck;
    QCheckBox *italicCheck;
    // Desktop switches, kept in Tovalen.ini and in force at once.
    QCheckBox *notifyCheck;
    QCheckBox *trayCheck;
    QCheckBox *loginStartCheck; // the desktop's autostart entry; shows whether it exists
    QLabel *fontColorLabel;
    QPushButton *fontColorButton; // shows the colour; a click opens the colour dialog
    QLabel *startupUsersLabel;
    QListView *startupUserList;
    QLabel *remoteUserLabel;
    QLineEdit *remoteUserEdit;
    QLabel *localUserLabel;
    QLineEdit *localUserEdit;
    QLabel *lanPasswordLabel;
    QLineEdit *lanPasswordEdit;
    QLabel *lanPasswordDefaultLabel;
    QGroupBox *permissionGroup;
    QRadioButton *listedUsersRadio;
    QRadioButton *allUsersRadio;

    QWidget *usersTab;
    QListView *userList;
    QLabel *usersHintLabel;
    QListView *peerList;
    QLabel *userNameLabel;
    QLineEdit *userNameEdit;
    QCheckBox *blockUserCheck;

    QWidget *stylesTab;
    QListView *styleList;

    QWidget *mailTab;
    QLabel *fromLabel;
    QLineEdit *fromEdit;
    QLabel *toLabel;
    std::array<QLineEdit *, 10> recipientEdits; // ToEMail1..10, two columns, left to right
    QCheckBox *autoFillToCheck;
    QLabel *gmailCountLabel;
    QSpinBox *gmailCountSpin;

    QWidget *computersTab;
    QLabel *computersHintLabel;
    QTreeView *knownComputerList;
    QLabel *computersUnreadableLabel;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildToolBar();
    void buildGeneralTab();
    void buildFolderAndFontControls(QWidget *p);
    void buildStartupControls(QWidget *p);
    void buildPermissionGroup(QWidget *p);
    void buildUsersTab();
    void buildStylesTab();
    void buildEMailTab();
    void buildComputersTab();
    void showKnownComputers();
    void connectControls();

    void onShown();
    void layoutControls();
    void onTabChanged(int index);
    void onStyleClicked(const QModelIndex &index);
    void onPeerClicked(const QModelIndex &index);

    // Runs one event: controls into the fields, the operation, the fields back
    // (also when the operation throws, before the failure goes on to the guard).
    template <typename F> void apply(F &&operation);
    void storeDesktopSwitch(const QString &key, bool on);
    void readControls();
    void showFields();
    void setColorChoice(quint32 color);
    void selectStyle(int index);

    OptionsController m_controller;
    KnownComputerList m_knownComputers;
    Shell &m_shell;
    Prompter &m_prompter;
    QString m_rootPath;
    bool m_showingFields = false;
};
