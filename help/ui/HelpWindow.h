#pragma once

#include "help/HelpController.h"

#include <QListView>
#include <QPushButton>
#include <QTextEdit>
#include <QWidget>

class Prompter;
class Shell;

// The guide, one topic page at a time; shown without blocking. It opens on
// the page that fits what the user is doing.
class HelpWindow : public QWidget
{
    Q_OBJECT
public:
    HelpWindow(Shell &shell, Prompter &prompter, QWidget *parent = nullptr);

    HelpController &controller() { return m_controller; }

    QWidget *toolBar;
    QPushButton *previousButton;
    QPushButton *nextButton;
    QPushButton *contentsButton;
    QTextEdit *pageView;
    QListView *topicList;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildToolBar();
    void buildPage();
    void connectControls();
    // The first topic.
    void start();
    // The fitting page and the main window's style; the window opens beside the main window.
    void onShown();
    void layoutControls();
    void onContentsClicked();
    void fitContentsButton();
    void onPageDoubleClicked();
    void showPageText();
    void selectTopicInList(int topic);

    Shell &m_shell;
    Prompter &m_prompter;
    HelpController m_controller;
};
