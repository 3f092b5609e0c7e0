#pragma once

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

    QWidget *ToolBar1;
    QPushButton *SaveBtn;
    QPushButton *AddBtn;
    QPushButton *DeleteBtn;
    QPushButton *HelpBtn;
    QPushButton *GetUsers;
    QTabWidget *TabControl1;

    QWidget *TabGeneral;
    QLabel *Label1;
    QLineEdit *Edit1;
    QLabel *Label8;
    QLabel *Label10;
    QLineEdit *Edit2;
    QLabel *Label11;
    QComboBox *CMBFONT;
    QLabel *Label12;
    QComboBox *CMBSIZE;
    QCheckBox *CHKBOLD;
    QCheckBox *CHKITALIC;
    // Desktop switches, kept in Tovalen.ini and in force at once.
    QCheckBox *CHKNOTIFY;
    QCheckBox *CHKTRAY;
    QLabel *Label13;
    QPushButton *CMBCOLOR; // shows the colour; a click opens the colour dialog
    QLabel *Label6;
    QListView *ListBox3;
    QLabel *Label5;
    QLineEdit *Edit4;
    QLabel *Label9;
    QLineEdit *Edit6;
    QLabel *LabelLanPassword;
    QLineEdit *EditLanPassword;
    QLabel *LabelLanDefault;
    QGroupBox *GRPPERM;
    QRadioButton *RDUSER1;
    QRadioButton *RDUSER2;

    QWidget *TabUsers;
    QListView *ListBox2;
    QLabel *Label4;
    QListView *ListBox5;
    QLabel *Label3;
    QLineEdit *Edit3;
    QCheckBox *CHKUSER;

    QWidget *TabStyles;
    QListView *ListBox1;

    QWidget *TabEMailOp;
    QLabel *Label2;
    QLineEdit *Edit5;
    QLabel *Label7;
    QLineEdit *Edit7, *Edit16, *Edit8, *Edit9, *Edit10, *Edit11, *Edit12, *Edit13, *Edit14, *Edit15;
    QCheckBox *CHKTOEMAIL;
    QLabel *Label14;
    QSpinBox *SpinBox1;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildToolBar();
    void buildGeneralTab();
    void buildUsersTab();
    void buildStylesTab();
    void buildEMailTab();
    void connectControls();

    void FormShow();
    void FormResize();
    void TabControl1Change(int index);
    void ListBox1Click(const QModelIndex &index);
    void ListBox5Click(const QModelIndex &index);

    // Runs one event: controls into the fields, the operation, the fields back.
    template <typename F> void handle(F &&operation);
    void readControls();
    void showFields();
    void setColorChoice(quint32 color);
    void selectStyle(int index);
    QList<QLineEdit *> toEdits() const;

    OptionsController m_controller;
    Shell &m_shell;
    Prompter &m_prompter;
    QString m_rootPath;
    bool m_showingFields = false;
};
