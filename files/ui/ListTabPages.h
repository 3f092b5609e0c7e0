#pragma once

#include <QListView>
#include <QPushButton>
#include <QWidget>

class TabToolBar;

// A tab whose body is one list under a tool bar: "Delete All", "Save",
// Options and Help. The ThumbNails, Favorites and History tabs are built on it.
class ListTabPage : public QWidget
{
    Q_OBJECT
public:
    struct Names
    {
        QString page, toolBar, list, listAccessible, deleteAll, deleteAllHint, save, saveHint, options,
            optionsHint, help;
    };
    ListTabPage(const Names &names, QWidget *parent = nullptr);

    TabToolBar *ToolBar;
    QListView *List;
    QPushButton *DeleteAllBtn;
    QPushButton *SaveBtn;
    QPushButton *OptionsBtn;
    QPushButton *HelpBtn;

Q_SIGNALS:
    // A key pressed while the list has the focus.
    void listKeyDown(int key);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

class ThumbNailsPage : public ListTabPage
{
    Q_OBJECT
public:
    explicit ThumbNailsPage(QWidget *parent = nullptr);
    QListView *ListBox4() const { return List; }
    QPushButton *Button12() const { return DeleteAllBtn; }
    QPushButton *Button13() const { return SaveBtn; }
    QPushButton *TOptnBtn2() const { return OptionsBtn; }
    QPushButton *HelpBtn2() const { return HelpBtn; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

class FavoritesPage : public ListTabPage
{
    Q_OBJECT
public:
    explicit FavoritesPage(QWidget *parent = nullptr);
    QListView *ListBox5() const { return List; }
    QPushButton *Button14() const { return DeleteAllBtn; }
    QPushButton *Button15() const { return SaveBtn; }
    QPushButton *TOptnBtn3() const { return OptionsBtn; }
    QPushButton *HelpBtn3() const { return HelpBtn; }
};

class HistoryPage : public ListTabPage
{
    Q_OBJECT
public:
    explicit HistoryPage(QWidget *parent = nullptr);
    QListView *ListBox6() const { return List; }
    QPushButton *Button16() const { return DeleteAllBtn; }
    QPushButton *Button17() const { return SaveBtn; }
    QPushButton *TOptnBtn6() const { return OptionsBtn; }
    QPushButton *HelpBtn6() const { return HelpBtn; }
};
