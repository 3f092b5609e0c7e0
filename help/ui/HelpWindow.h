#pragma once

#include "help/HelpController.h"

#include <QListView>
#include <QPushButton>
#include <QTextEdit>
#include <QWidget>

struct AppState;
class Prompter;
class Shell;

// The guide, one topic page at a time; shown without blocking. It opens on
// the page that fits what the user is doing.
class HelpWindow : public QWidget
{
    Q_OBJECT
public:
    HelpWindow(AppState &state, Shell &shell, Prompter &prompter, QWidget *parent = nullptr);

    HelpController &controller() { return m_controller; }

    QWidget *ToolBar1;
    QPushButton *PreviousBtn;
    QPushButton *NextBtn;
    QPushButton *ContentBtn;
    QTextEdit *Memo1;
    QListView *ListBox1;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    void FormShow();
    void FormResize();
    void ContentBtnClick();
    void fitContentButton();
    void Memo1DblClick();
    void showPageText();
    void selectTopicInList(int topic);

    Shell &m_shell;
    HelpController m_controller;
};
